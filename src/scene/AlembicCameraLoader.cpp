#include "scene/AlembicCameraLoader.h"

#include "log/DebugLog.h"
#include "scene/ScreeningProgram.h"

#include <abcread/abcread.h>

#include <Imath/ImathMatrix.h>

#include <cmath>
#include <exception>

namespace {

constexpr double kPi = 3.141592653589793;

struct HorizontalFov {
    double radians;
    float degrees;
};

HorizontalFov horizontalFov(float horizontalAperture, float focalLength)
{
    const double radians = 2.0 * std::atan(static_cast<double>(horizontalAperture) * 0.5 / focalLength);
    if (std::isnan(radians)) {
        // 0/0 (or a NaN in the file) has no angle; a NaN here would poison every projection.
        const float fallback = 45.0f;
        return {fallback * kPi / 180.0, fallback};
    }
    return {radians, static_cast<float>(radians * 180.0 / kPi)};
}

// Depth-first, children in index order: a camera anywhere under an earlier child wins. The reader
// bounds the depth of the object tree, which bounds this recursion.
abcread::Camera findFirstCamera(const abcread::Object& object)
{
    if (abcread::Camera::matches(object.getMetaData()))
        return abcread::Camera(object);
    for (std::size_t i = 0; i < object.getNumChildren(); ++i) {
        abcread::Camera found = findFirstCamera(object.getChild(i));
        if (found.valid())
            return found;
    }
    return abcread::Camera();
}

// The product of the local matrices of every transform on the path, nearest ancestor first. Scale
// and shear stay in the product.
Imath::M44d accumulateCameraTransform(const abcread::Object& object, const abcread::SampleSelector& selector)
{
    Imath::M44d matrix; // identity
    if (!object.valid())
        return matrix;
    const abcread::Object parent = object.getParent();
    if (parent.valid())
        matrix = accumulateCameraTransform(parent, selector);
    if (abcread::Xform::matches(object.getMetaData())) {
        const abcread::Xform xform(object);
        if (xform.getSchema().valid()) {
            abcread::XformSample sample;
            xform.getSchema().get(sample, selector);
            matrix = sample.getMatrix() * matrix;
        }
    }
    return matrix;
}

std::vector<std::string> ancestorNames(const abcread::Object& object, std::size_t count)
{
    std::vector<std::string> names;
    abcread::Object current = object.getParent();
    while (names.size() < count && current.valid()) {
        names.push_back(current.getName());
        current = current.getParent();
    }
    return names;
}

bool readCamera(const std::string& path, SceneCamera& camera, double time)
{
    abcread::CoreType coreType = abcread::CoreType::Unknown;
    std::string whyNot;
    const abcread::Archive archive = abcread::Factory().getArchive(path, coreType, whyNot);
    DebugLog("[OFX] Archive core type: %d (0=HDF5, 1=Ogawa)\n", static_cast<int>(coreType));
    if (!archive.valid()) {
        // Only a build without the HDF5 back end gives an HDF5 file no archive with this core type.
        if (coreType == abcread::CoreType::Hdf5)
            DebugLog("[OFX] ERROR: HDF5 Alembic archives are not supported by this build; export the scene as "
                     "Ogawa\n");
        DebugLog("[OFX] Failed to open archive - Alembic library cannot read this file format\n");
        // Refused by the reader rather than unrecognised (the HDF5 screening, a path that changed):
        // say why.
        if (!whyNot.empty())
            DebugLog("[OFX]   %s\n", whyNot.c_str());
        return false;
    }

    const abcread::Camera found = findFirstCamera(archive.getTop());
    if (!found.valid()) {
        DebugLog("[OFX] No camera found in archive\n");
        return false;
    }

    const abcread::SampleSelector selector(time);
    abcread::CameraSample sample;
    found.getSchema().get(sample, selector);

    const float focal = static_cast<float>(sample.getFocalLength());
    const float hAperture = static_cast<float>(sample.getHorizontalAperture());
    const float hOffset = static_cast<float>(sample.getHorizontalFilmOffset());
    const float vAperture = static_cast<float>(sample.getVerticalAperture());
    const float vOffset = static_cast<float>(sample.getVerticalFilmOffset());
    DebugLog("[OFX] Raw Alembic values: focal=%.3f, h_aperture=%.3f, v_aperture=%.3f\n", focal, hAperture, vAperture);
    DebugLog("[OFX] Raw film offsets: h_offset=%.3fcm, v_offset=%.3fcm\n", hOffset, vOffset);

    // Alembic stores film values in centimetres; the renderers work in millimetres.
    camera.focalLength = focal;
    camera.horizontalAperture = hAperture * 10.0f;
    camera.verticalAperture = vAperture * 10.0f;
    camera.horizontalFilmOffset = hOffset * 10.0f;
    camera.verticalFilmOffset = vOffset * 10.0f;
    DebugLog("[OFX] After conversion: focal=%.1fmm, aperture=%.1fx%.1fmm\n", camera.focalLength,
             camera.horizontalAperture, camera.verticalAperture);
    DebugLog("[OFX] Film offsets: h=%.1fmm, v=%.1fmm\n", camera.horizontalFilmOffset, camera.verticalFilmOffset);

    const HorizontalFov fov = horizontalFov(camera.horizontalAperture, camera.focalLength);
    // Negative marks a horizontal angle; the renderers convert it for the output's aspect.
    camera.fov = -fov.degrees;
    DebugLog("[OFX] Horizontal FOV: 2*atan((%.1f*0.5)/%.1f) = %.3f rad = %.1f deg\n", camera.horizontalAperture,
             camera.focalLength, fov.radians, fov.degrees);
    DebugLog("[OFX] Using horizontal sensor fit - will convert to vertical FOV based on output aspect\n");

    camera.position = Vec3(0.0f, 0.0f, 0.0f);

    const bool orvane = isOrvaneAncestry(ancestorNames(found.getObject(), 4));
    DebugLog(orvane ? "[OFX] Detected Orvane camera hierarchy!\n" : "[OFX] Standard camera hierarchy\n");
    camera.isOrvane = orvane;
    DebugLog("[OFX] Using standard camera transform accumulation\n");

    const Imath::M44d world = accumulateCameraTransform(found.getObject(), selector);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            camera.worldMatrix.m[r][c] = static_cast<float>(world[r][c]);
    camera.position =
        Vec3(static_cast<float>(world[3][0]), static_cast<float>(world[3][1]), static_cast<float>(world[3][2]));
    DebugLog("[OFX] Camera transform matrix:\n");
    for (int r = 0; r < 4; ++r)
        DebugLog("[OFX]   [%.3f, %.3f, %.3f, %.3f]\n", world[r][0], world[r][1], world[r][2], world[r][3]);
    DebugLog("[OFX] Camera position: (%.2f, %.2f, %.2f)\n", camera.position.x, camera.position.y, camera.position.z);

    camera.isValid = true;
    return true;
}

} // namespace

float alembicHorizontalFovDegrees(float horizontalAperture, float focalLength)
{
    return horizontalFov(horizontalAperture, focalLength).degrees;
}

bool isOrvaneAncestry(const std::vector<std::string>& names)
{
    static const char* const kChain[] = {"Camera1", "Translation", "Rotation", "Scale"};
    if (names.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (names[i] != kChain[i])
            return false;
    return true;
}

bool loadAlembicCamera(const std::string& path, SceneCamera& camera, double time)
{
    DebugLog("[OFX] Loading camera from: %s at time %.3f\n", path.c_str(), time);

    // Opened without blocking: a named pipe as the path must not hold the scene-load lock forever.
    const abcread::FileCheck check = abcread::checkFile(path);
    if (!check.regular) {
        if (check.error != 0)
            DebugLog("[OFX] Cannot open file for reading: %s (errno=%d)\n", path.c_str(), check.error);
        else
            DebugLog("[OFX] Cannot open file for reading: %s (not a regular file: %s)\n", path.c_str(), check.kind);
        return false;
    }
    DebugLog("[OFX] File exists and is readable\n");
    useBundledScreeningProgram();

    try {
        return readCamera(path, camera, time);
    } catch (const std::exception& e) {
        DebugLog("[OFX] Error loading camera: %s\n", e.what());
        return false;
    }
}
