/*
 * Fills a Mesh from a geometry node of the parsed tree in a fixed order. Vertex positions come
 * first, then faces and corner indices checked against them, then a check of other layer elements,
 * then the UV sets. The usable UV set with the lowest layer index becomes the mesh's UVs. The
 * order matters, since face building reads the vertex count and UV building reads the corner
 * count, the faces and the corner vertex indices. Arrays are moved out of the tree, so the
 * geometry node is consumed, and binary int32 or point storage becomes the result's own storage
 * where it fits.
 */
#include "MeshBuilder.h"

#include <algorithm>
#include <optional>

#include "ParseError.h"

namespace fbxr {
namespace {

enum class Mapping { ByPolygonVertex, ByVertex, ByPolygon, AllSame, Unknown };

// "ByVertice" is accepted as another spelling of ByVertex; any other name is Unknown.
Mapping mappingFromName(std::string_view name)
{
    if (name == "ByPolygonVertex")
        return Mapping::ByPolygonVertex;
    if (name == "ByVertex" || name == "ByVertice")
        return Mapping::ByVertex;
    if (name == "ByPolygon")
        return Mapping::ByPolygon;
    if (name == "AllSame")
        return Mapping::AllSame;
    return Mapping::Unknown;
}

const NumberArray* childArray(const TreeNode& node, std::string_view name)
{
    const TreeNode* c = node.child(name);
    if (!c)
        return nullptr;
    // A child without an array yields this shared empty array, so callers can tell a missing child
    // (null) from an empty one.
    static const NumberArray kEmpty;
    const NumberArray* a = c->arrayValue();
    return a ? a : &kEmpty;
}

// The named child's array moved out of the tree (empty when the child has no array); nothing when
// there is no such child.
std::optional<NumberArray> takeChildArray(TreeNode& node, std::string_view name)
{
    for (TreeNode& c : node.children) {
        if (c.name != name)
            continue;
        std::optional<NumberArray> a = c.takeArray();
        return a ? std::move(a) : NumberArray();
    }
    return std::nullopt;
}

std::string_view childString(const TreeNode& node, std::string_view name)
{
    // A missing child, or one whose first value is not a string, gives an empty view.
    const TreeNode* c = node.child(name);
    if (!c)
        return {};
    return c->stringValue(0).value_or(std::string_view());
}

// index is the layer's own number, used only to choose which usable set the mesh keeps.
struct UvSet {
    std::int64_t index = 0;
    std::string name;
    VertexAttribute<Vec2> attribute;
};

bool buildFaces(TreeNode& geometry, Mesh& mesh, Error& error)
{
    std::optional<NumberArray> indices = takeChildArray(geometry, "PolygonVertexIndex");
    // With no positions every index would be out of range, so only an absent or empty index list
    // is accepted.
    if (!indices || mesh.vertexPosition.values.empty()) {
        if (indices && !indices->empty()) {
            return (error = makeError("Vertex index out of range in " + mesh.name, geometry.offset), false);
        }
        return true;
    }
    const std::size_t vertexCount = mesh.vertexPosition.values.size();
    const std::size_t count = indices->size();
    // Reads entry k before it writes out[k], so out may be the entries' own storage.
    auto convert = [&](auto values, std::uint32_t* out) {
        // A negative entry ends its face (so does the last one): faces are counted first and sized once.
        std::size_t faceCount = 0;
        for (std::size_t k = 0; k < count; ++k)
            faceCount += intOf(values[k]) < 0 ? 1 : 0;
        // Example: entries 0, 1, 2, -4, 4, 5, -7 hold two negatives, giving two faces. Had the
        // list ended in 6 instead of -7, this line would still count the final face.
        if (count > 0 && intOf(values[count - 1]) >= 0)
            ++faceCount;
        mesh.faces.reserve(faceCount);
        std::uint32_t faceBegin = 0;
        for (std::size_t k = 0; k < count; ++k) {
            std::int32_t v = static_cast<std::int32_t>(intOf(values[k]));
            const bool last = v < 0 || k + 1 == count;
            // A negative entry holds its vertex as the bitwise complement: -4 becomes 3. The
            // entries above give faces {0, 4} and {4, 3}.
            if (v < 0)
                v = ~v;
            // An index at or past the vertex count fails the whole mesh; faces pushed before it
            // stay in mesh.faces.
            if (static_cast<std::size_t>(v) >= vertexCount)
                return false;
            out[k] = static_cast<std::uint32_t>(v);
            if (last) {
                const std::uint32_t end = static_cast<std::uint32_t>(k + 1);
                mesh.faces.push_back(Face{faceBegin, end - faceBegin});
                faceBegin = end;
            }
        }
        return true;
    };
    std::vector<std::uint32_t>& out = mesh.vertexPosition.indices;
    bool inRange = false;
    // When the list is held as int32 bits, that buffer itself becomes vertexPosition.indices; any
    // other storage is converted into a vector sized to the entry count.
    if (std::optional<NumberArray::Int32Bits> bits = indices->take<NumberArray::Int32Bits>()) {
        // A binary file's int32 entries become the corner indices where they lie.
        out = std::move(*bits);
        inRange = convert(std::span(reinterpret_cast<const std::int32_t*>(out.data()), count), out.data());
    } else {
        out.resize(count);
        inRange = indices->visit([&](auto values) { return convert(values, out.data()); });
    }
    if (!inRange)
        return (error = makeError("Vertex index out of range in " + mesh.name, geometry.offset), false);
    mesh.numIndices = count;
    // A face of n corners yields n - 2 triangles, so a quad gives 2; faces of fewer than three
    // corners yield none.
    for (const Face& f : mesh.faces)
        if (f.numIndices >= 3)
            mesh.maxFaceTriangles = std::max<std::size_t>(mesh.maxFaceTriangles, f.numIndices - 2);
    return true;
}

// Returns false only for a set that makes the whole load fail; usable is false for a skipped set.
bool buildUvSet(TreeNode& layer, const Mesh& mesh, UvSet& set, bool& usable, std::vector<std::string>& warnings,
                Error& error)
{
    usable = false;
    // A layer without an integer first value counts as index 0.
    set.index = layer.intValue(0).value_or(0);
    set.name = std::string(childString(layer, "Name"));
    std::optional<NumberArray> uv = takeChildArray(layer, "UV");
    // An odd UV length fails the whole load, while a missing or empty UV array or an unknown
    // mapping only skips the set.
    if (uv && uv->size() % 2 != 0)
        return (error = makeError("UV array of odd length in " + mesh.name, layer.offset), false);
    if (!uv || uv->empty())
        return true;
    Mapping mapping = mappingFromName(childString(layer, "MappingInformationType"));
    if (mapping == Mapping::Unknown) {
        warnings.push_back("Bad mapping mode in UV set of " + mesh.name);
        return true;
    }
    const std::size_t n = uv->size() / 2;
    if (std::optional<std::vector<Vec2>> points = uv->take<std::vector<Vec2>>()) {
        set.attribute.values = std::move(*points); // a binary file's, decoded as points
    } else {
        set.attribute.values.reserve(n);
        uv->visit([&](auto values) {
            for (std::size_t k = 0; k < n; ++k)
                set.attribute.values.push_back(Vec2{realOf(values[2 * k]), realOf(values[2 * k + 1])});
        });
    }

    std::optional<NumberArray> index = takeChildArray(layer, "UVIndex");
    const std::size_t c = mesh.numIndices;
    // Per-polygon data whose index list, or whose values when there is no index list, numbers as
    // many entries as there are corners is read per corner. Example: two triangles have 6 corners,
    // so a ByPolygon UVIndex of 6 entries is read per corner.
    if (mapping == Mapping::ByPolygon && (index ? index->size() : n) == c)
        mapping = Mapping::ByPolygonVertex;

    // The face of each corner, needed only for values given per face.
    std::vector<std::uint32_t> cornerFace;
    // cornerFace[k] is the face holding corner k; the faces cover the corners in order, so every
    // entry is written.
    if (mapping == Mapping::ByPolygon) {
        cornerFace.resize(c);
        for (std::size_t f = 0; f < mesh.faces.size(); ++f)
            std::fill_n(cornerFace.begin() + mesh.faces[f].indexBegin, mesh.faces[f].numIndices,
                        static_cast<std::uint32_t>(f));
    }

    std::size_t clamped = 0;
    std::vector<std::uint32_t>& indices = set.attribute.indices;
    // Per-corner int32 indices covering every corner become the UV indices where they lie: corner k
    // reads entry k before it is rewritten.
    std::optional<NumberArray::Int32Bits> bits;
    // Only a per-corner index array at least as long as the corner count is adopted, since corner
    // k then reads exactly entry k. A longer one is trimmed after resolving.
    if (index && mapping == Mapping::ByPolygonVertex && index->size() >= c)
        bits = index->take<NumberArray::Int32Bits>();
    std::span<const std::int32_t> ownBits;
    if (bits) {
        indices = std::move(*bits);
        ownBits = std::span(reinterpret_cast<const std::int32_t*>(indices.data()), indices.size());
    } else {
        indices.resize(c);
    }
    std::uint32_t* out = indices.data();
    // Written once for every storage type and mapping, so each loop is a plain one: sourceOf gives the
    // entry a corner reads; without an index array (direct) each entry is its own value's position.
    auto resolve = [&](auto indexValues, bool direct, auto sourceOf) {
        for (std::size_t k = 0; k < c; ++k) {
            const std::size_t at = sourceOf(k);
            // Entries outside the array count as invalid and are clamped like any bad index.
            std::int64_t i = direct                     ? static_cast<std::int64_t>(at)
                             : at >= indexValues.size() ? -1
                                                        : static_cast<std::int32_t>(intOf(indexValues[at]));
            // n is at least 1 here because an empty UV array returned earlier, so n - 1 is a valid
            // value. Example: with n = 4, an entry of 7 or -1 becomes 3 and is counted as clamped.
            if (i < 0 || static_cast<std::uint64_t>(i) >= n) {
                i = static_cast<std::int64_t>(n - 1);
                ++clamped;
            }
            out[k] = static_cast<std::uint32_t>(i);
        }
    };
    auto byMapping = [&](auto indexValues, bool direct) {
        switch (mapping) {
        case Mapping::ByPolygonVertex: resolve(indexValues, direct, [](std::size_t k) { return k; }); break;
        case Mapping::ByVertex:
            // ByVertex reads the entry at the corner's vertex index; a vertex with no entry of its
            // own is clamped.
            resolve(indexValues, direct, [&](std::size_t k) -> std::size_t { return mesh.vertexPosition.indices[k]; });
            break;
        case Mapping::ByPolygon:
            resolve(indexValues, direct, [&](std::size_t k) -> std::size_t { return cornerFace[k]; });
            break;
        // Only AllSame reaches here, since Unknown returned earlier. Any index array is ignored
        // and every corner gets value 0.
        default: // every corner takes the first value
            resolve(indexValues, true, [](std::size_t) { return std::size_t(0); });
            break;
        }
    };
    // The three sources are the adopted int32 buffer, any other index array through visit, or
    // none, in which case corner positions index the values directly.
    if (bits)
        byMapping(ownBits, false);
    else if (index)
        index->visit([&](auto values) { byMapping(values, false); });
    else
        byMapping(std::span<const std::int32_t>(), true);
    indices.resize(c); // entries past the last corner are not used
    if (clamped)
        warnings.push_back("Clamped " + std::to_string(clamped) + " bad UV indices in " + mesh.name);
    set.attribute.exists = true;
    usable = true;
    return true;
}

// Layer elements we do not use can still make the file invalid.
bool checkOtherLayers(const TreeNode& geometry, const Mesh& mesh, Error& error)
{
    struct Rule {
        std::string_view layer;
        std::string_view array;
        std::size_t components;
    };
    static constexpr Rule kRules[] = {
        {"LayerElementNormal", "Normals", 3},
        {"LayerElementBinormal", "Binormals", 3},
        {"LayerElementTangent", "Tangents", 3},
        {"LayerElementColor", "Colors", 4},
    };
    for (const TreeNode& child : geometry.children) {
        for (const Rule& r : kRules) {
            if (child.name != r.layer)
                continue;
            // These layers are only checked for array length; a layer without the array passes.
            if (const NumberArray* a = childArray(child, r.array); a && a->size() % r.components != 0)
                return (error = makeError(std::string(r.array) + " length not a multiple of " +
                                              std::to_string(r.components) + " in " + mesh.name,
                                          child.offset),
                        false);
        }
        // Polygon-group and hole layers need a MappingInformationType child, whatever its value.
        if ((child.name == "LayerElementPolygonGroup" || child.name == "LayerElementHole") &&
            !child.child("MappingInformationType"))
            return (error = makeError(child.name + " without mapping in " + mesh.name, child.offset), false);
        // An AllSame material layer needs at least one entry in Materials.
        if (child.name == "LayerElementMaterial" && childString(child, "MappingInformationType") == "AllSame") {
            const NumberArray* m = childArray(child, "Materials");
            if (!m || m->empty())
                return (error = makeError("Material layer without materials in " + mesh.name, child.offset), false);
        }
    }
    return true;
}

bool buildPositions(TreeNode& geometry, Mesh& mesh, bool& present, Error& error)
{
    std::optional<NumberArray> vertices = takeChildArray(geometry, "Vertices");
    // present tells buildMesh whether Vertices existed. An empty but present array still yields an
    // existing position attribute with no values.
    present = vertices.has_value();
    if (!vertices)
        return true;
    if (vertices->size() % 3 != 0)
        return (error = makeError("Vertices length not a multiple of 3 in " + mesh.name, geometry.offset), false);
    const std::size_t count = vertices->size() / 3;
    if (std::optional<std::vector<Vec3>> points = vertices->take<std::vector<Vec3>>()) {
        mesh.vertexPosition.values = std::move(*points); // a binary file's, decoded as points
        mesh.vertexPosition.exists = true;
        return true;
    }
    mesh.vertexPosition.values.reserve(count);
    vertices->visit([&](auto values) {
        for (std::size_t k = 0; k < count; ++k)
            mesh.vertexPosition.values.push_back(
                Vec3{realOf(values[3 * k]), realOf(values[3 * k + 1]), realOf(values[3 * k + 2])});
    });
    mesh.vertexPosition.exists = true;
    return true;
}

} // namespace

bool buildMesh(TreeNode& geometry, Mesh& mesh, std::vector<std::string>& warnings, Error& error)
{
    bool present = false;
    if (!buildPositions(geometry, mesh, present, error))
        return false;
    if (!present)
        return true; // no vertices: an empty mesh

    if (!buildFaces(geometry, mesh, error))
        return false;
    if (!checkOtherLayers(geometry, mesh, error))
        return false;

    std::vector<UvSet> sets;
    for (TreeNode& child : geometry.children) {
        if (child.name != "LayerElementUV")
            continue;
        UvSet set;
        bool usable = false;
        if (!buildUvSet(child, mesh, set, usable, warnings, error))
            return false;
        if (usable)
            sets.push_back(std::move(set));
    }
    // stable_sort keeps file order among sets with equal index, so the earliest such set wins a
    // tie; only the front set is kept.
    std::stable_sort(sets.begin(), sets.end(), [](const UvSet& a, const UvSet& b) { return a.index < b.index; });
    if (!sets.empty()) {
        mesh.vertexUv = std::move(sets.front().attribute);
        mesh.uvSetName = std::move(sets.front().name);
    }
    return true;
}

} // namespace fbxr
