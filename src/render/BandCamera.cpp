/*
 * Builds the CPU renderer's camera: the output size from the frame or the image bounds, a view
 * matrix from the scene camera or the fallback position, and an orthographic or perspective
 * projection with film offsets. Each build function computes the same matrix as its plain
 * counterpart and adds log lines.
 */
#include "render/BandCamera.h"

#include <cmath>

#include "log/DebugLog.h"
#include "scene/CameraMath.h"

namespace {
// The near and far planes are shared by the orthographic and perspective projections.
constexpr float kPi = 3.1415927f;
constexpr float kNear = 0.1f;
constexpr float kFar = 10000.0f;
} // namespace

OfxRectI frameOr(const OfxRectI& frame, const OfxRectI& imageBounds)
{
    // A frame counts as empty when its width or height is not positive. For example, x1 == x2
    // falls back to the image bounds.
    return frame.x2 > frame.x1 && frame.y2 > frame.y1 ? frame : imageBounds;
}

OutputSize frameSizeFor(const OfxRectI& frame, const OfxRectI& imageBounds)
{
    const OfxRectI r = frameOr(frame, imageBounds);
    return {r.x2 - r.x1, r.y2 - r.y1};
}

Matrix4 viewMatrixFor(const CameraProjectionBase& object)
{
    // With a scene camera, the view comes from its world matrix. Otherwise minus the fallback
    // position is written into row 3 of a default Matrix4, which adds no rotation.
    if (object.hasCameraTransform)
        return createViewMatrix(object.cameraWorldMatrix);
    Matrix4 view;
    view.m[3][0] = -object.cameraPosition.x;
    view.m[3][1] = -object.cameraPosition.y;
    view.m[3][2] = -object.cameraPosition.z;
    return view;
}

Matrix4 buildBandViewMatrix(const CameraProjectionBase& object)
{
    const Matrix4 view = viewMatrixFor(object);
    if (object.hasCameraTransform) {
        const auto& c = object.cameraWorldMatrix.m;
        DebugLog("[OFX] Using camera transform with rotation from Alembic\n");
        DebugLog("[OFX] Camera world position: (%.2f, %.2f, %.2f)\n", c[3][0], c[3][1], c[3][2]);
        return view;
    }
    DebugLog("[OFX] Using position-based view matrix: Pos=(%.1f,%.1f,%.1f)\n", object.cameraPosition.x,
             object.cameraPosition.y, object.cameraPosition.z);
    return view;
}

float verticalFovFromHorizontal(float hDeg, float aspect)
{
    // Converts through the tangent of the half-angle. For example, hDeg 90 with aspect 2 gives tan
    // 45° = 1, halved to 0.5, atan 26.565°, doubled to about 53.13° vertical.
    return 2.0f * atanf(tanf(hDeg * kPi / 180.0f * 0.5f) / aspect) * 180.0f / kPi;
}

static float projectionFov(const CameraProjectionBase& object, float aspect)
{
    // Only the horizontal path takes the absolute value; a vertical FOV is used as stored.
    return object.fovIsHorizontal ? verticalFovFromHorizontal(std::fabs(object.fov), aspect) : object.fov;
}

Matrix4 projectionMatrixFor(const CameraProjectionBase& object, int width, int height, float aspect)
{
    Matrix4 p;
    // projectionMode 1 gives orthographic projection in pixel units. x over ±W/2 maps to ±1, so
    // with W 1920 the value x 960 becomes 1, and z maps through kNear to kFar.
    if (object.projectionMode == 1) {
        for (auto& row : p.m)
            for (float& v : row)
                v = 0.0f;
        p.m[0][0] = 2.0f / float(width);
        p.m[1][1] = 2.0f / float(height);
        p.m[2][2] = 2.0f / (kFar - kNear);
        p.m[3][2] = -(kFar + kNear) / (kFar - kNear);
        p.m[3][3] = 1.0f;
        return p;
    }
    // The matrix is converted to float4x4 and back so the film offsets can be applied with the
    // focal length.
    p = createPerspectiveMatrix(projectionFov(object, aspect), aspect, kNear, kFar);
    // Manual and scene offsets add up; both axes follow the pinhole model (no aperture ratio).
    return toMatrix4(applyFilmOffsets(toFloat4x4(p), object.manualFilmOffsetH + object.sceneFilmOffsetH,
                                      object.manualFilmOffsetV + object.sceneFilmOffsetV, object.focalLength));
}

Matrix4 buildBandProjectionMatrix(const CameraProjectionBase& object, int width, int height, float aspect)
{
    // The matrix comes from projectionMatrixFor; everything after this line only writes log lines.
    const Matrix4 p = projectionMatrixFor(object, width, height, aspect);
    if (object.projectionMode == 1) {
        DebugLog("[OFX] Using ORTHOGRAPHIC projection: %dx%d\n", width, height);
        return p;
    }
    const float vfov = projectionFov(object, aspect);
    if (object.fovIsHorizontal)
        DebugLog("[OFX] Converting horizontal FOV %.2f\xC2\xB0 to vertical FOV %.2f\xC2\xB0 using output aspect %.3f\n",
                 std::fabs(object.fov), vfov, aspect);
    DebugLog("[OFX] Using PERSPECTIVE projection with vFOV %.2f, aspect %.3f\n", vfov, aspect);
    // The offset line is logged only for scene offsets, though the manual offsets are applied too.
    if (object.sceneFilmOffsetH != 0.0f || object.sceneFilmOffsetV != 0.0f)
        DebugLog("[OFX] Film offsets applied: h=%.1fmm v=%.1fmm (aperture %.1fx%.1fmm)\n", object.sceneFilmOffsetH,
                 object.sceneFilmOffsetV, object.horizontalAperture, object.verticalAperture);
    return p;
}
