#pragma once

// The scene-file entry's scene side: the process-wide lock around every scene reader, the extension
// rule that picks the reader, and the load of one file at a frame. The render object copies the result
// into its own fields (CameraProjectionBase::setAlembicFile).

#include <mutex>
#include <string>

#include "scene/SceneTypes.h"

// Serialises every use of the Alembic, HDF5 and FBX readers in the process, across all effect
// instances and render threads. Constant-initialised where the platform allows it; on Windows
// (winpthreads) a static constructor makes it, so it must not be taken before main.
extern std::mutex sceneLoadMutex;

// The text from the last '.' of the whole path (included) to the end, lower-cased; empty without a
// '.'. A '.' in a directory name counts: the extension is then the rest of the path.
std::string sceneFileExtension(const std::string& path);

// Exactly ".fbx" after lower-casing.
bool isFbxSceneFile(const std::string& path);

// Reads the mesh (all meshes, or the one at geometryIndex) and the camera of a named scene file at
// frame / fps seconds (24 fps when fps is not positive), under sceneLoadMutex, with the load's log
// lines. Returns whether a camera was found; the mesh's isLoaded tells whether a mesh was.
bool loadSceneFile(const std::string& path, double frame, double fps, int geometryIndex, SceneMesh& mesh,
                   SceneCamera& camera);
