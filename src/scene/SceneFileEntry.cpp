#include "scene/SceneFileEntry.h"

#include "plugin/DebugLog.h"
#include "render/CameraProjectionBase.h"
#include "scene/AlembicCameraLoader.h"
#include "scene/AlembicMeshLoader.h"
#include "scene/FbxLoader.h"

#include <cctype>
#include <chrono>
#include <cstdint>

#if defined(_WIN32)
// winpthreads' mutex cannot be constant-initialised; nothing takes it before main.
std::mutex sceneLoadMutex;
#else
constinit std::mutex sceneLoadMutex;
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from whole microseconds, as the [Bench] lines print them.
double elapsedMilliseconds(Clock::time_point from, Clock::time_point to)
{
    const std::int64_t nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return static_cast<double>(nanoseconds / 1000) / 1000.0;
}

} // namespace

std::string sceneFileExtension(const std::string& path)
{
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = path.substr(dot);
    for (char& ch : extension)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return extension;
}

bool isFbxSceneFile(const std::string& path)
{
    return sceneFileExtension(path) == ".fbx";
}

void CameraProjectionBase::setAlembicFile(const std::string& path, double frame, double fps)
{
    alembicFilePath = path;
    if (path.empty()) {
        mesh.isLoaded = false;
        DebugLog("[OFX] No scene file specified\n");
        return;
    }

    const double rate = fps > 0.0 ? fps : 24.0;
    const double time = frame / rate;
    DebugLog("[OFX] Loading scene file: %s\n", path.c_str());
    DebugLog("[OFX]   Input: frame=%.3f, fps=%.3f -> time=%.6f seconds\n", frame, rate, time);

    const std::string extension = sceneFileExtension(path);
    SceneCamera camera;
    bool meshLoaded = false;
    bool cameraLoaded = false;
    {
        // Held across both loaders: no two scene reads overlap anywhere in the process. A scoped lock,
        // so an exception from a loader (an allocation failure) releases it on the way out.
        std::lock_guard<std::mutex> lock(sceneLoadMutex);
        const Clock::time_point start = Clock::now();
        if (extension == ".fbx") {
            meshLoaded = loadFbxMeshes(path, mesh, time, geometryIndex);
            cameraLoaded = loadFbxCamera(path, camera, time);
        } else {
            meshLoaded = loadAlembicMeshes(path, mesh, time, geometryIndex);
            const Clock::time_point meshDone = Clock::now();
            DebugLog("[Bench]   MeshLoad: %.3f ms (%zu verts, %zu tris)\n", elapsedMilliseconds(start, meshDone),
                     mesh.vertices.size(), mesh.triangles.size());
            const Clock::time_point cameraStart = Clock::now();
            cameraLoaded = loadAlembicCamera(path, camera, time);
            const Clock::time_point cameraDone = Clock::now();
            DebugLog("[Bench]   CameraLoad: %.3f ms\n", elapsedMilliseconds(cameraStart, cameraDone));
        }
    }
    DebugLog("[OFX] File extension detected: '%s'\n", extension.c_str());

    if (meshLoaded) {
        DebugLog("[OFX] Mesh loaded: %zu vertices, %zu triangles\n", mesh.vertices.size(), mesh.triangles.size());
        if (!mesh.vertices.empty()) {
            const SceneVertex& v = mesh.vertices.front();
            DebugLog("[OFX]   First vertex: pos=(%.3f,%.3f,%.3f) uv=(%.3f,%.3f) hasUV=%d\n", v.position.x,
                     v.position.y, v.position.z, v.uv.x, v.uv.y, v.hasUV ? 1 : 0);
        }
        if (!mesh.triangles.empty()) {
            const SceneTriangle& t = mesh.triangles.front();
            DebugLog("[OFX]   First triangle: %d, %d, %d\n", t.i0, t.i1, t.i2);
        }
    } else {
        DebugLog("[OFX] Failed to load mesh\n");
    }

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
    cameraRotation = Vec3(0.0f, 0.0f, 0.0f);
    DebugLog("[OFX] Film back: %.1fmm x %.1fmm (aspect %.3f)\n", horizontalAperture, verticalAperture,
             horizontalAperture / verticalAperture);
    DebugLog("[OFX] Film offsets: h=%.1fmm, v=%.1fmm\n", sceneFilmOffsetH, sceneFilmOffsetV);
    DebugLog("[OFX] Orvane camera mode: %s\n", isOrvane ? "YES" : "NO");
}
