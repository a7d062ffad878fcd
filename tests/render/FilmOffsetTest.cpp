#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ProcessorFixture.h"
#include "render/BandCamera.h"
#include "scene/CameraMath.h"

namespace {

using namespace rendertest;
using FloatRGBA = CameraProjectionProcessor<float, 4, 1>;

class FilmOffset : public ProcessorTest {};

struct Pixel {
    double x, y;
};

// The renderer's camera for the processor's fields, applied to one world point (pixels, y up).
Pixel rendered(const CameraProjectionBase& p, const Vec3& world, int W, int H)
{
    const Matrix4 view = buildBandViewMatrix(p);
    const Matrix4 projection = buildBandProjectionMatrix(p, W, H, float(W) / float(H));
    Float3 v;
    Float2 s;
    EXPECT_EQ(projectVertexToPixel(toFloat4x4(view), toFloat4x4(projection), toFloat3(world), W, H, &v, &s), 1);
    return {s.x, s.y};
}

// A pinhole camera on the film back, in double: the point in camera space (rows of the world matrix
// are the camera axes) lands at focal * (x, y) / -z mm on the film, the film back moved by the offsets;
// the back's width spans the W pixels (horizontal fit) and pixels are square.
Pixel pinhole(const Matrix4& world, double focal, double hAperture, double offsetH, double offsetV, const Vec3& point,
              int W, int H)
{
    const auto& m = world.m;
    const double d[3] = {point.x - m[3][0], point.y - m[3][1], point.z - m[3][2]};
    double c[3];
    for (int axis = 0; axis < 3; ++axis)
        c[axis] = d[0] * m[axis][0] + d[1] * m[axis][1] + d[2] * m[axis][2];
    const double filmX = focal * c[0] / -c[2] - offsetH;
    const double filmY = focal * c[1] / -c[2] - offsetV;
    const double pixelsPerMm = W / hAperture;
    return {W / 2.0 + filmX * pixelsPerMm, H / 2.0 + filmY * pixelsPerMm};
}

Matrix4 turnedCamera()
{
    // 20 degrees about y, then up by 1.5 and back by 12: rows are the camera's axes in the world.
    const double a = 20.0 * M_PI / 180.0;
    Matrix4 m;
    m.m[0][0] = float(std::cos(a));
    m.m[0][2] = float(-std::sin(a));
    m.m[2][0] = float(std::sin(a));
    m.m[2][2] = float(std::cos(a));
    m.m[3][0] = 0.5f;
    m.m[3][1] = 1.5f;
    m.m[3][2] = 12.0f;
    return m;
}

TEST_F(FilmOffset, MatchesThePinholeCameraOnNonSquareFilmBacks)
{
    struct Case {
        float hAperture, vAperture, offsetH, offsetV;
        int W, H;
    } cases[] = {
        {36.0f, 24.0f, 1.0f, -2.0f, 960, 540}, // 3:2 back on a 16:9 frame
        {36.0f, 24.0f, 0.0f, 7.2f, 960, 540},
        {24.0f, 36.0f, -3.0f, 0.5f, 640, 480}, // portrait back
        {36.0f, 20.25f, 2.5f, -1.25f, 1920, 1080},
    };
    const Vec3 points[] = {Vec3(0.0f, 0.0f, 0.0f), Vec3(2.0f, 1.0f, -3.0f), Vec3(-1.5f, -2.0f, 1.0f)};
    const float focal = 35.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "back " << c.hAperture << "x" << c.vAperture << " offsets " << c.offsetH
                                        << ", " << c.offsetV);
        FloatRGBA p(rig.effect());
        p.setCameraParams(true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        // As the camera loaders store it: the horizontal field of view of the back and focal length.
        p.fov = float(2.0 * std::atan(c.hAperture / 2.0 / focal) * 180.0 / M_PI);
        p.fovIsHorizontal = true;
        p.focalLength = focal;
        p.horizontalAperture = c.hAperture;
        p.verticalAperture = c.vAperture;
        p.sceneFilmOffsetH = c.offsetH;
        p.sceneFilmOffsetV = c.offsetV;
        p.cameraWorldMatrix = turnedCamera();
        p.hasCameraTransform = true;
        for (const Vec3& point : points) {
            const Pixel got = rendered(p, point, c.W, c.H);
            const Pixel want = pinhole(p.cameraWorldMatrix, focal, c.hAperture, c.offsetH, c.offsetV, point, c.W, c.H);
            EXPECT_NEAR(got.x, want.x, 0.02) << "point " << point.x << "," << point.y << "," << point.z;
            EXPECT_NEAR(got.y, want.y, 0.02) << "point " << point.x << "," << point.y << "," << point.z;
        }
    }
}

TEST_F(FilmOffset, SceneCameraOffsetsMoveTheImageByWholeFilmMillimetres)
{
    // camera_static.abc: 35 mm lens, 36 x 24 mm back, offsets 1 mm / -2 mm. At 960 x 540 one film
    // millimetre is 960 / 36 pixels on both axes, so the image moves 26.7 px left and 53.3 px up.
    const std::string path = std::string(VELMAR_TEST_DATA_DIR) + "/alembic/camera_static.abc";
    FloatRGBA p(rig.effect());
    p.setAlembicFile(path, 0.0, 24.0);
    ASSERT_TRUE(p.hasCameraTransform);
    ASSERT_FLOAT_EQ(p.sceneFilmOffsetH, 1.0f);
    ASSERT_FLOAT_EQ(p.sceneFilmOffsetV, -2.0f);
    const Vec3 plane(0.0f, 0.0f, -5.0f);
    const Pixel shifted = rendered(p, plane, 960, 540);
    p.sceneFilmOffsetH = 0.0f;
    p.sceneFilmOffsetV = 0.0f;
    const Pixel centred = rendered(p, plane, 960, 540);
    EXPECT_NEAR(shifted.x - centred.x, -960.0 / 36.0, 0.02);
    EXPECT_NEAR(shifted.y - centred.y, 2.0 * 960.0 / 36.0, 0.02);
}

} // namespace
