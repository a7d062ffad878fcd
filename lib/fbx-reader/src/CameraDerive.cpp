/*
 * Turns a camera's raw properties into the values it is viewed with: film size in inches, squeeze,
 * resolution, aspect ratio, effective gate fit, aperture size and field of view in degrees. Enum
 * properties outside their range fall back to defaults. Film size comes from explicit properties,
 * or else from the aperture format's table row. Each step of deriveCamera uses the results of the
 * steps before it, so their order matters.
 */
#include "CameraDerive.h"

#include <cmath>
#include <numbers>

namespace fbxr {

namespace {

// Film back of each aperture format in thousandths of an inch.
constexpr int kFormatThousandths[12][2] = {
    {1000, 1000}, {404, 295}, {493, 292},  {864, 630},  {816, 612},   {980, 735},
    {825, 446},   {864, 732}, {2066, 906}, {1485, 991}, {2080, 1480}, {2772, 2072},
};

constexpr int kAnamorphicFormat = 7;

enum GateFitCode { kGateNone = 0, kGateVertical = 1, kGateHorizontal = 2, kGateFill = 3, kGateOverscan = 4 };

int inRange(int v, int lo, int hi, int fallback)
{
    return (v >= lo && v <= hi) ? v : fallback;
}

} // namespace

Vec2 apertureFormatFilmSize(int apertureFormat)
{
    // Codes outside 0..11 use row 0; the row {864, 630}, for example, gives 0.864 x 0.630 inches.
    const int f = inRange(apertureFormat, 0, 11, 0);
    return {static_cast<double>(kFormatThousandths[f][0]) * 0.001,
            static_cast<double>(kFormatThousandths[f][1]) * 0.001};
}

void deriveCamera(Camera& camera)
{
    const CameraProps& p = camera.props;
    const int format = inRange(p.apertureFormat, 0, 11, 0);
    // An aperture mode outside 0..3 falls back to mode 2, where the field of view property is the
    // vertical angle.
    const int apertureMode = inRange(p.apertureMode, 0, 3, 2);
    const int gateFit = inRange(p.gateFit, 0, 5, 0);
    const int aspectMode = inRange(p.aspectRatioMode, 0, 4, 0);

    const Vec2 formatSize = apertureFormatFilmSize(format);
    const double fw = p.filmWidth ? *p.filmWidth : formatSize.x;
    double fh = p.filmHeight ? *p.filmHeight : formatSize.y;
    const double sq = p.filmSqueezeRatio ? *p.filmSqueezeRatio : (format == kAnamorphicFormat ? 2.0 : 1.0);

    double ax = p.aspectWidth, ay = p.aspectHeight;
    // Missing aspect dimensions are filled in from the film's proportions: aspectHeight 1080 on
    // 0.864 x 0.630 film gives a width of 1080/0.630*0.864, about 1481.
    if (ax <= 0.0 && ay <= 0.0) {
        ax = fw > 0.0 ? fw : 1.0;
        ay = fh > 0.0 ? fh : 1.0;
    } else if (ax <= 0.0) {
        ax = (fw > 0.0 && fh > 0.0) ? (ay / fh) * fw : ay;
    } else if (ay <= 0.0) {
        ay = (fw > 0.0 && fh > 0.0) ? (ax / fw) * fh : ax;
    }

    // Squeeze is applied to the film height only after the aspect fill-in, so the film ratio, gate
    // fit and aperture below all use the squeezed height.
    fh = fh * sq;
    camera.squeezeRatio = sq;
    camera.filmSizeInch = {fw, fh};
    camera.focalLengthMm = p.focalLength;

    Vec2 res{ax, ay};
    // Modes 3 and 4 treat one dimension as a multiplier of the other: mode 3 with 1920 and 0.5
    // gives a 1920 x 960 resolution.
    if (aspectMode == 3)
        res = {ax, ax * ay};
    else if (aspectMode == 4)
        res = {ay * ax, ay};
    camera.resolution = res;
    const double aspect = res.x / res.y;
    const double filmRatio = fw / fh;
    camera.aspectRatio = aspect;

    int fit = gateFit;
    // Fill and overscan resolve to one axis. Fill fits horizontally when the picture is wider than
    // the film, overscan when it is narrower.
    if (fit == kGateFill)
        fit = aspect > filmRatio ? kGateHorizontal : kGateVertical;
    else if (fit == kGateOverscan)
        fit = aspect < filmRatio ? kGateHorizontal : kGateVertical;
    camera.gateFitEffective = fit;
    if (fit == kGateVertical)
        camera.apertureSizeInch = {fh * aspect, fh};
    else if (fit == kGateHorizontal)
        camera.apertureSizeInch = {fw, fw / aspect};
    else
        camera.apertureSizeInch = {fw, fh};

    const double k = std::numbers::pi / 180.0;
    const double r = 180.0 / std::numbers::pi;
    Vec2 fov;
    switch (apertureMode) {
    case 0: fov = {p.fieldOfViewX, p.fieldOfViewY}; break;
    case 1: {
        fov.x = p.fieldOfView;
        // With a horizontal 90 degrees and aspect 2, tx is 1 and ty is 0.5, so the vertical field
        // of view is 2*atan(0.5), about 53.13 degrees.
        const double tx = std::tan(p.fieldOfView * (k * 0.5));
        const double ty = tx / aspect;
        fov.y = (std::atan(ty) * r) * 2.0;
        break;
    }
    case 2: {
        fov.y = p.fieldOfView;
        const double ty = std::tan(p.fieldOfView * (k * 0.5));
        const double tx = ty * aspect;
        fov.x = (std::atan(tx) * r) * 2.0;
        break;
    }
    default: {
        // Millimetres to inches with the rounded constant files' reference values were made with.
        const double mmToInch = 0.0393700787;
        // The tangent of each half-angle is half the aperture size divided by the focal length
        // converted to inches.
        const double tx = (camera.apertureSizeInch.x / (p.focalLength * mmToInch)) * 0.5;
        const double ty = (camera.apertureSizeInch.y / (p.focalLength * mmToInch)) * 0.5;
        fov = {(std::atan(tx) * r) * 2.0, (std::atan(ty) * r) * 2.0};
        break;
    }
    }
    camera.fieldOfViewDeg = fov;
}

} // namespace fbxr
