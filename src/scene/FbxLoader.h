#pragma once

// Reading the meshes and the first camera of an FBX file at a scene time into the shared scene types.

#include "scene/SceneTypes.h"

#include <string>

// Fills mesh with the triangulated geometry of every mesh of the file (or, for geometryIndex 1..count,
// only that one), in world space, three new vertices per triangle. Returns false, leaving mesh
// untouched, when the file cannot be loaded or holds no mesh. time > 0 evaluates the default
// animation; time <= 0 reads the file's static state.
bool loadFbxMeshes(const std::string& path, SceneMesh& mesh, double time, int geometryIndex);

// Fills camera from the file's first camera. Returns false, leaving camera untouched, when the file
// cannot be loaded or holds no camera.
bool loadFbxCamera(const std::string& path, SceneCamera& camera, double time);

// Scales each of the three rows to unit length; rows no longer than 1e-6 are left as they are.
void normalizeRotationRows(double (&rows)[3][3]);
