#pragma once

// A mesh's faces, positions and default UV set from its geometry node.

#include <string>
#include <vector>

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

// Fills mesh (name and instances untouched) from geometry, the Geometry node (6.x: the Model node).
// Returns false and sets error when the data is inconsistent enough to reject the file; softer
// problems (bad UV indices, unknown mappings) are repaired and noted in warnings. The position, index
// and UV arrays are taken out of geometry as they are read: each is freed before the next is
// converted, so a large mesh is never held twice.
bool buildMesh(TreeNode& geometry, Mesh& mesh, std::vector<std::string>& warnings, Error& error);

} // namespace fbxr
