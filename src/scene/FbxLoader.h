#pragma once

// Reading the meshes and the first camera of an FBX file at a scene time into the shared scene types.

#include "scene/SceneTypes.h"

#include <memory>
#include <string>

namespace fbxr {
struct Scene;
}

// Fills mesh with the triangulated geometry of every mesh of the file (or, for geometryIndex 1..count,
// only that one), in world space, three new vertices per triangle. Returns false, leaving mesh
// untouched, when the file cannot be loaded or holds no mesh. time > 0 evaluates the default
// animation; time <= 0 reads the file's static state.
bool loadFbxMeshes(const std::string& path, SceneMesh& mesh, double time, int geometryIndex);

// Fills camera from the file's first camera. Returns false, leaving camera untouched, when the file
// cannot be loaded or holds no camera.
bool loadFbxCamera(const std::string& path, SceneCamera& camera, double time);

// An FBX file read and parsed once, and for a time > 0 evaluated at that time, so that both loaders of
// one render work from a single parse. It logs nothing itself: each loader that opens it logs what
// loading the file by itself would have logged.
class FbxSceneFile {
public:
    FbxSceneFile(const std::string& path, double time);
    ~FbxSceneFile();
    FbxSceneFile(const FbxSceneFile&) = delete;
    FbxSceneFile& operator=(const FbxSceneFile&) = delete;

    const std::string& path() const { return path_; }

    // The scene for the loader named `who` ("Mesh" or "Camera"), after logging the load failure or
    // the evaluation; null when the file could not be loaded.
    const fbxr::Scene* open(const char* who) const;

private:
    std::string path_;
    double time_;
    std::unique_ptr<fbxr::Scene> scene_;
    std::string failure_;                  // the reader's description when the load failed
    const char* notRegularKind_ = nullptr; // what the path names when it is not a regular file
    bool evaluated_ = false;
};

// The loaders above, on a file already parsed (the path and time are the file's).
bool loadFbxMeshes(const FbxSceneFile& file, SceneMesh& mesh, int geometryIndex);
bool loadFbxCamera(const FbxSceneFile& file, SceneCamera& camera);

// Scales each of the three rows to unit length; rows no longer than 1e-6 are left as they are.
void normalizeRotationRows(double (&rows)[3][3]);
