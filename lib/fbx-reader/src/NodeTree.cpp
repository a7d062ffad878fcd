/*
 * Implements the node-tree lookups that both parsers build on, the two-view Number constructors,
 * and the table that tells the parsers which nodes hold arrays. Each lookup is a linear scan that
 * returns the first match by name or kind. A later node or value with the same name or kind is
 * never reached through these lookups. The typed accessors return nothing rather than convert
 * between kinds. takeArray lets a builder move a large array out of the tree so that it is not
 * held twice.
 */
#include "NodeTree.h"

#include <cmath>
#include <limits>
#include <utility>

namespace fbxr {

Number numberFromInt(std::int64_t value)
{
    // Both views are exact for integers up to 2^53 in magnitude. Beyond that the real view rounds
    // to the nearest double.
    return Number{value, static_cast<double>(value)};
}

Number numberFromReal(double value)
{
    Number n;
    n.d = value;
    // NaN is tested first because it compares false against both limits, and casting it to an
    // integer is undefined.
    if (std::isnan(value)) {
        n.i = 0;
    } else if (value >= 9223372036854775808.0) {
        n.i = std::numeric_limits<std::int64_t>::max();
    } else if (value <= -9223372036854775808.0) {
        n.i = std::numeric_limits<std::int64_t>::min();
    } else {
        // The cast truncates toward zero, for example -2.7 gives -2 and 2.7 gives 2.
        n.i = static_cast<std::int64_t>(value);
    }
    return n;
}

const TreeNode* TreeNode::child(std::string_view childName) const
{
    // When several children share the name, the first in file order is returned.
    for (const TreeNode& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

std::optional<std::int64_t> TreeNode::intValue(std::size_t index) const
{
    // A number read through intValue gives its integer view, so a real stored as 3.9 reads as 3.
    if (index >= values.size() || values[index].kind != Value::Kind::Number)
        return std::nullopt;
    return values[index].number.i;
}

std::optional<double> TreeNode::realValue(std::size_t index) const
{
    if (index >= values.size() || values[index].kind != Value::Kind::Number)
        return std::nullopt;
    return values[index].number.d;
}

std::optional<std::string_view> TreeNode::stringValue(std::size_t index) const
{
    if (index >= values.size() || values[index].kind != Value::Kind::String)
        return std::nullopt;
    return std::string_view(values[index].text);
}

const NumberArray* TreeNode::arrayValue() const
{
    for (const Value& v : values)
        if (v.kind == Value::Kind::Array)
            return &v.array;
    return nullptr;
}

// Only the first array value is moved. The node keeps an empty array in its place, so arrayValue
// afterwards finds that empty array rather than nothing.
std::optional<NumberArray> TreeNode::takeArray()
{
    for (Value& v : values)
        if (v.kind == Value::Kind::Array)
            return std::exchange(v.array, NumberArray());
    return std::nullopt;
}

const TreeNode* Tree::find(std::string_view name) const
{
    for (const TreeNode& n : top)
        if (n.name == name)
            return &n;
    return nullptr;
}

TreeNode* Tree::find(std::string_view name)
{
    for (TreeNode& n : top)
        if (n.name == name)
            return &n;
    return nullptr;
}

// Both names must match as a pair. For example, ("LayerElementUV", "UV") is an array node, but a
// "UV" child of "Geometry" is not.
bool isArrayNode(std::string_view parent, std::string_view name)
{
    struct Entry {
        std::string_view parent;
        std::string_view name;
    };
    static constexpr Entry kTable[] = {
        {"Geometry", "Vertices"},
        {"Geometry", "PolygonVertexIndex"},
        {"Geometry", "Edges"},
        {"Geometry", "Normals"},
        {"Model", "Vertices"},
        {"Model", "PolygonVertexIndex"},
        {"Model", "Edges"},
        {"Model", "Normals"},
        {"LayerElementUV", "UV"},
        {"LayerElementUV", "UVIndex"},
        {"LayerElementNormal", "Normals"},
        {"LayerElementNormal", "NormalsIndex"},
        {"LayerElementNormal", "NormalsW"},
        {"LayerElementColor", "Colors"},
        {"LayerElementColor", "ColorIndex"},
        {"LayerElementBinormal", "Binormals"},
        {"LayerElementBinormal", "BinormalsIndex"},
        {"LayerElementBinormal", "BinormalsW"},
        {"LayerElementTangent", "Tangents"},
        {"LayerElementTangent", "TangentsIndex"},
        {"LayerElementTangent", "TangentsW"},
        {"LayerElementMaterial", "Materials"},
        {"LayerElementSmoothing", "Smoothing"},
        {"LayerElementEdgeCrease", "EdgeCrease"},
        {"LayerElementVertexCrease", "VertexCrease"},
        {"LayerElementVisibility", "Visibility"},
        {"LayerElementHole", "Hole"},
        {"LayerElementPolygonGroup", "PolygonGroup"},
        {"AnimationCurve", "KeyTime"},
        {"AnimationCurve", "KeyValueFloat"},
        {"AnimationCurve", "KeyAttrFlags"},
        {"AnimationCurve", "KeyAttrDataFloat"},
        {"AnimationCurve", "KeyAttrRefCount"},
        {"Channel", "Key"},
    };
    for (const Entry& e : kTable)
        if (e.name == name && e.parent == parent)
            return true;
    return false;
}

} // namespace fbxr
