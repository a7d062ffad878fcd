#pragma once

// From the node tree to the Scene: settings, templates, objects, connections, node hierarchy,
// meshes, cameras and animation.

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

// Builds scene from tree (derived values are not computed here). On failure returns false and sets error.
// Mesh arrays are moved out of the tree as they are read, so the tree is spent afterwards.
bool buildScene(Tree& tree, Scene& scene, Error& error);

} // namespace fbxr
