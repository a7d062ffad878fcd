/*
 * Picks a scene reader by the lower-cased file extension and runs the mesh and camera loads of one
 * file under a single process-wide mutex. loadSceneFile turns frame and fps into seconds. For
 * ".fbx" it parses the file once into an FbxSceneFile that both loaders share. For any other
 * extension it calls the Alembic mesh and camera loaders in turn and logs the time each takes.
 * After the lock is released it logs the extension and a summary of the mesh, and it returns only
 * the camera result.
 */
#include "scene/SceneFileEntry.h"

#include "log/DebugLog.h"
#include "log/Timing.h"
#include "scene/AlembicCameraLoader.h"
#include "scene/AlembicMeshLoader.h"
#include "scene/FbxLoader.h"

#include <cctype>
#include <cstdint>

#if defined(_WIN32)
// winpthreads' mutex cannot be constant-initialised; nothing takes it before main.
std::mutex sceneLoadMutex;
#else
// constinit makes the mutex ready before any dynamic initialiser runs, so code in another static
// constructor may take it.
constinit std::mutex sceneLoadMutex;
#endif

std::string sceneFileExtension(const std::string& path)
{
    // Uses the last '.' of the whole path, so "Shot.ABC" gives ".abc".
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = path.substr(dot);
    // Casting to unsigned char first keeps bytes of 0x80 and above, as in UTF-8 names, out of
    // tolower's undefined negative range.
    for (char& ch : extension)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return extension;
}

bool isFbxSceneFile(const std::string& path)
{
    return sceneFileExtension(path) == ".fbx";
}

bool loadSceneFile(const std::string& path, double frame, double fps, int geometryIndex, SceneMesh& mesh,
                   SceneCamera& camera)
{
    // For example, frame 48 with fps 0 falls back to a rate of 24 and gives a time of 2.0 seconds.
    const double rate = fps > 0.0 ? fps : 24.0;
    const double time = frame / rate;
    DebugLog("[OFX] Loading scene file: %s\n", path.c_str());
    DebugLog("[OFX]   Input: frame=%.3f, fps=%.3f -> time=%.6f seconds\n", frame, rate, time);

    const std::string extension = sceneFileExtension(path);
    bool meshLoaded = false;
    bool cameraLoaded = false;
    {
        // Held across both loaders: no two scene reads overlap anywhere in the process. A scoped lock,
        // so an exception from a loader (an allocation failure) releases it on the way out.
        std::lock_guard<std::mutex> lock(sceneLoadMutex);
        // The clock starts only once the lock is held, so time spent waiting for another load is
        // not counted in the bench lines.
        const std::int64_t start = steadyNowNs();
        if (extension == ".fbx") {
            // One read and parse serves both loaders; the next render reads the file again.
            const FbxSceneFile file(path, time);
            // The mesh is read before the camera, and both read from the same parsed file, which
            // is freed when this block ends.
            meshLoaded = loadFbxMeshes(file, mesh, geometryIndex);
            cameraLoaded = loadFbxCamera(file, camera);
        } else {
            // Here each Alembic loader opens the file itself, so the file is read twice.
            meshLoaded = loadAlembicMeshes(path, mesh, time, geometryIndex);
            const std::int64_t meshDone = steadyNowNs();
            DebugLog("[Bench]   MeshLoad: %.3f ms (%zu verts, %zu tris)\n", elapsedMs(start, meshDone),
                     mesh.vertices.size(), mesh.triangles.size());
            const std::int64_t cameraStart = steadyNowNs();
            cameraLoaded = loadAlembicCamera(path, camera, time);
            const std::int64_t cameraDone = steadyNowNs();
            DebugLog("[Bench]   CameraLoad: %.3f ms\n", elapsedMs(cameraStart, cameraDone));
        }
    }
    // This and the lines below are logged after the lock is released, so they do not hold up other
    // loads.
    DebugLog("[OFX] File extension detected: '%s'\n", extension.c_str());

    // The summary follows the loader's return value, not mesh.isLoaded.
    if (meshLoaded) {
        DebugLog("[OFX] Mesh loaded: %zu vertices, %zu triangles\n", mesh.vertices.size(), mesh.triangles.size());
        if (!mesh.vertices.empty()) {
            const SceneVertex& v = mesh.vertices.front();
            DebugLog("[OFX]   First vertex: pos=(%.3f,%.3f,%.3f) uv=(%.3f,%.3f) hasUV=%d\n", v.position.x, v.position.y,
                     v.position.z, v.uv.x, v.uv.y, v.hasUV ? 1 : 0);
        }
        if (!mesh.triangles.empty()) {
            const SceneTriangle& t = mesh.triangles.front();
            DebugLog("[OFX]   First triangle: %d, %d, %d\n", t.i0, t.i1, t.i2);
        }
    } else {
        DebugLog("[OFX] Failed to load mesh\n");
    }

    // Callers learn of the mesh only through its isLoaded field.
    return cameraLoaded;
}
