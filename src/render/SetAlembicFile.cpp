/*
 * Copies the camera of a loaded scene file into the render object's controls, or flags the camera
 * as missing so the manual FOV and position controls apply.
 */
#include "render/CameraProjectionBase.h"

#include "log/DebugLog.h"
#include "scene/SceneFileEntry.h"

// The scene-file entry of the render object: the scene side loads the file, this copies its camera into
// the render controls.
void CameraProjectionBase::setAlembicFile(const std::string& path, double frame, double fps)
{
    alembicFilePath = path;
    // An empty path only marks the mesh unloaded; the camera fields keep their previous values.
    if (path.empty()) {
        mesh.isLoaded = false;
        DebugLog("[OFX] No scene file specified\n");
        return;
    }

    SceneCamera camera;
    // The loader fills mesh and camera; its result tells whether a camera was found.
    const bool cameraLoaded = loadSceneFile(path, frame, fps, geometryIndex, mesh, camera);

    if (!cameraLoaded) {
        DebugLog("[OFX] No camera found, using manual FOV/Position controls\n");
        hasCameraTransform = false;
        isOrvane = false;
        cameraNotFound = true;
        return;
    }

    DebugLog("[OFX] Camera loaded from scene file\n");
    // A negative angle from the loader is a horizontal field of view.
    if (camera.fov < 0.0f) {
        // For example, -40 becomes a 40-degree horizontal field of view.
        fov = -camera.fov;
        fovIsHorizontal = true;
    } else {
        fov = camera.fov;
        fovIsHorizontal = false;
    }
    cameraPosition = camera.position;
    horizontalAperture = camera.horizontalAperture;
    verticalAperture = camera.verticalAperture;
    sceneFilmOffsetH = camera.horizontalFilmOffset;
    sceneFilmOffsetV = camera.verticalFilmOffset;
    focalLength = camera.focalLength;
    cameraWorldMatrix = camera.worldMatrix;
    hasCameraTransform = true;
    isOrvane = camera.isOrvane;
    cameraNotFound = false;
    DebugLog("[OFX] Camera: Pos=(%.2f,%.2f,%.2f) FOV=%.1f°\n", cameraPosition.x, cameraPosition.y, cameraPosition.z,
             fov);
    // Manual rotation is zeroed whenever a scene camera is taken, since hasCameraTransform now
    // points the render at cameraWorldMatrix.
    cameraRotation = Vec3(0.0f, 0.0f, 0.0f);
    // The aspect is only logged here; nothing else uses this quotient.
    DebugLog("[OFX] Film back: %.1fmm x %.1fmm (aspect %.3f)\n", horizontalAperture, verticalAperture,
             horizontalAperture / verticalAperture);
    DebugLog("[OFX] Film offsets: h=%.1fmm, v=%.1fmm\n", sceneFilmOffsetH, sceneFilmOffsetV);
    DebugLog("[OFX] Orvane camera mode: %s\n", isOrvane ? "YES" : "NO");
}
