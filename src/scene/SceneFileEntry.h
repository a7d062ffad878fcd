#pragma once

// The scene-file entry's shared pieces: the process-wide lock around every scene reader, and the
// extension rule that picks the reader.

#include <mutex>
#include <string>

// Serialises every use of the Alembic, HDF5 and FBX readers in the process, across all effect
// instances and render threads. Constant-initialised: usable before any static constructor runs.
extern std::mutex sceneLoadMutex;

// The text from the last '.' of the whole path (included) to the end, lower-cased; empty without a
// '.'. A '.' in a directory name counts: the extension is then the rest of the path.
std::string sceneFileExtension(const std::string& path);

// Exactly ".fbx" after lower-casing.
bool isFbxSceneFile(const std::string& path);
