#pragma once

// A mesh's faces, positions and default UV set from its geometry node.

#include <string>
#include <vector>

#include "NodeTree.h"
#include "fbxr/fbxr.h"

namespace fbxr {

// Fills mesh (name and instances untouched) from geometry, the Geometry node (6.x: the Model node).
// Returns false and sets error when the data is inconsistent enough to reject the file; softer
// problems (bad UV indices, unknown mappings) are repaired and noted in warnings.
bool buildMesh(const TreeNode& geometry, Mesh& mesh, std::vector<std::string>& warnings, Error& error);

}  // namespace fbxr
