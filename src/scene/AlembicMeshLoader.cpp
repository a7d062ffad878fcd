/*
 * Loads the polygon meshes of an Alembic archive into one SceneMesh. readMeshes opens the archive,
 * collectPolyMeshes gathers every readable mesh in depth-first order, and processMesh reads each
 * chosen mesh at the requested time. processMesh then hands the mesh's arrays to one of three
 * append routines, chosen by whether UVs exist and whether they are face-varying. Each mesh is
 * placed by a world matrix from accumulateMeshTransform, which walks up to the root and drops the
 * scale of every transform it passes. One VertexBounds is shared by all meshes of a call, so the
 * final bounding box covers all of them. loadAlembicMeshes resets the mesh first and turns any
 * std::exception from the reader into a false return.
 */
#include "scene/AlembicMeshLoader.h"

#include "log/DebugLog.h"
#include "scene/AlembicMeshTopology.h"
#include "scene/MeshSizeLog.h"
#include "scene/ScreeningProgram.h"

#include <abcread/abcread.h>

#include <Imath/ImathVec.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace {

// A mesh kept together with the object it came from, so the loader can later walk its parents and
// read its name.
struct CollectedMesh {
    abcread::PolyMesh polyMesh;
    abcread::Object object;
};

// Depth-first pre-order, children in index order; a mesh nested under a mesh comes after it. The
// reader bounds the depth of the object tree, which bounds this recursion.
void collectPolyMeshes(const abcread::Object& object, std::vector<CollectedMesh>& meshes)
{
    if (abcread::PolyMesh::matches(object.getMetaData())) {
        abcread::PolyMesh polyMesh(object);
        // A mesh whose schema cannot be read is left out, so the indexes that geometryIndex
        // selects count only readable meshes.
        if (polyMesh.valid())
            meshes.push_back({std::move(polyMesh), object});
    }
    for (std::size_t i = 0; i < object.getNumChildren(); ++i)
        collectPolyMeshes(object.getChild(i), meshes);
}

// World transform with the scale of every transform on the path removed: tracked geometry is placed
// by rotation and translation only. Translations are not rescaled.
Imath::M44d accumulateMeshTransform(const abcread::Object& object, const abcread::SampleSelector& selector)
{
    Imath::M44d matrix; // identity
    const abcread::Object parent = object.getParent();
    if (parent.valid())
        matrix = accumulateMeshTransform(parent, selector);
    if (abcread::Xform::matches(object.getMetaData())) {
        const abcread::Xform xform(object);
        if (xform.valid()) {
            abcread::XformSample sample;
            xform.getSchema().get(sample, selector);
            const Imath::M44d local = sample.getMatrix();
            const double sx = axisRowLength(local, 0);
            const double sy = axisRowLength(local, 1);
            const double sz = axisRowLength(local, 2);
            // Only logged: the scale is stripped below whether or not it is exactly 1.
            if (sx != 1.0 || sy != 1.0 || sz != 1.0)
                DebugLog("[OFX] Xform '%s' has scale (%.4f,%.4f,%.4f) - STRIPPING scale from mesh transform\n",
                         object.getName().c_str(), sx, sy, sz);
            // The local matrix goes on the left of the accumulated parent matrix, so with row
            // vectors a point is moved by the child's transform first and then by each ancestor's.
            // Example: a local axis row (2,0,0) becomes (1,0,0), while a translation of (10,0,0)
            // stays (10,0,0).
            matrix = stripAxisScale(local) * matrix;
        }
    }
    return matrix;
}

// Corners of the faces that become triangles (three or four corners): the face-varying road's
// vertices, at most.
std::size_t faceVaryingCornerCount(std::span<const std::int32_t> faceCounts)
{
    std::size_t corners = 0;
    // Example: face counts {4, 3, 5} give 4 + 3 = 7 corners; the five-sided face adds nothing
    // because the face-varying road skips it.
    for (const std::int32_t n : faceCounts)
        corners += n == 3 || n == 4 ? static_cast<std::size_t>(n) : 0;
    return corners;
}

std::size_t triangleCount(std::span<const std::int32_t> faceCounts)
{
    std::size_t triangles = 0;
    // Quads split into two triangles and other counts into none, so {4, 3, 5} gives 3.
    for (const std::int32_t n : faceCounts)
        triangles += n == 3 ? 1 : (n == 4 ? 2 : 0);
    return triangles;
}

void logHierarchy(const abcread::Object& meshObject)
{
    DebugLog("[OFX] Mesh hierarchy:\n");
    abcread::Object current = meshObject;
    // Walks at most ten levels up from the mesh, printing each object's name and schema, starting
    // with the mesh.
    for (int level = 0; level < 10 && current.valid(); ++level) {
        const std::string indent(static_cast<std::size_t>(2 * level), ' ');
        DebugLog("[OFX] %s- %s (%s)\n", indent.c_str(), current.getName().c_str(),
                 current.getMetaData().get("schema").c_str());
        current = current.getParent();
    }
}

void logWorldMatrix(const Imath::M44d& world)
{
    DebugLog("[OFX] Mesh transform matrix:\n");
    for (int r = 0; r < 4; ++r)
        DebugLog("[OFX]   [%.3f, %.3f, %.3f, %.3f]\n", world[r][0], world[r][1], world[r][2], world[r][3]);
    const double sx = axisRowLength(world, 0);
    const double sy = axisRowLength(world, 1);
    const double sz = axisRowLength(world, 2);
    DebugLog("[OFX] Extracted scales: X=%.3f, Y=%.3f, Z=%.3f\n", sx, sy, sz);
    if (isNonUniformScale(sx, sy, sz))
        DebugLog("[OFX] WARNING: Non-uniform scale detected! This may cause distortion.\n");
}

void processMesh(const CollectedMesh& collected, std::size_t position, const abcread::SampleSelector& selector,
                 SceneMesh& mesh, VertexBounds& bounds)
{
    const abcread::Object& object = collected.object;
    const std::string& name = object.getName();
    // position is the mesh's place in the whole collected list, not in the chosen range, so the
    // hierarchy and matrix logs appear only when mesh 0 is loaded; loading geometry #2 alone
    // prints neither.
    const bool firstMesh = position == 0;
    DebugLog("[OFX] Processing mesh %d: %s\n", static_cast<int>(position + 1), name.c_str());

    if (firstMesh)
        logHierarchy(object);

    Imath::M44d world;
    const abcread::Object parent = object.getParent();
    // With an Xform parent the chain starts at that parent; otherwise it starts at the mesh object
    // itself, which adds a matrix only if it also matches the Xform schema.
    if (parent.valid() && abcread::Xform::matches(parent.getMetaData())) {
        world = accumulateMeshTransform(parent, selector);
        if (firstMesh)
            DebugLog("[OFX] Mesh has Xform parent '%s', using parent transform\n", parent.getName().c_str());
    } else {
        world = accumulateMeshTransform(object, selector);
        if (firstMesh)
            DebugLog("[OFX] Mesh has no Xform parent, using mesh's accumulated transform\n");
    }
    if (firstMesh)
        logWorldMatrix(world);

    const abcread::PolyMeshSchema& schema = collected.polyMesh.getSchema();
    abcread::PolyMeshSample sample;
    sample.reset();
    schema.get(sample, selector);
    // A mesh without points or without valid face data returns without appending anything; the
    // other meshes of the call are still processed.
    if (sample.getPositions().empty()) {
        DebugLog("[OFX] No vertex positions found in mesh %s\n", name.c_str());
        return;
    }
    DebugLog("[OFX] Loading %d vertices from mesh %s\n", static_cast<int>(sample.getPositions().size()), name.c_str());
    if (!sample.valid()) {
        DebugLog("[OFX] No face indices or face counts found in mesh %s\n", name.c_str());
        return;
    }

    AlembicMeshArrays arrays;
    arrays.positions = sample.getPositions();
    arrays.faceIndices = sample.getFaceIndices();
    arrays.faceCounts = sample.getFaceCounts();

    bool hasUVs = false;
    bool faceVarying = false;
    abcread::UvSample uvSample;
    const abcread::UvParam& uvParam = schema.getUVsParam();
    if (uvParam.valid()) {
        uvParam.getIndexed(uvSample, selector);
        const std::vector<Imath::V2f>& values = uvSample.getVals();
        if (!values.empty()) {
            hasUVs = true;
            // The scope comes from the UV value property's metadata. Any scope other than
            // face-varying takes the per-vertex road, where UV k goes with point k.
            faceVarying = abcread::getGeometryScope(uvParam.getValueProperty().getMetaData()) ==
                          abcread::GeometryScope::FaceVarying;
            arrays.uvValues = values;
            arrays.uvIndices = uvSample.getIndices();
            DebugLog("[OFX] Found UV coordinates: %d values, %d indices\n", static_cast<int>(values.size()),
                     static_cast<int>(uvSample.getIndices().size()));
            DebugLog("[OFX] UV Scope: %s\n", faceVarying ? "FACE-VARYING" : "VERTEX");
            for (std::size_t i = 0; i < values.size() && i < 5; ++i)
                DebugLog("[OFX]   UV[%d]: (%.4f, %.4f)\n", static_cast<int>(i), values[i].x, values[i].y);
        }
    }

    // The size log gets the vertex count the chosen road will produce: corners of triangles and
    // quads for face-varying UVs, stored points otherwise.
    logLargeMeshSize(hasUVs && faceVarying ? faceVaryingCornerCount(arrays.faceCounts) : arrays.positions.size(),
                     triangleCount(arrays.faceCounts));
    if (hasUVs && faceVarying) {
        const std::size_t created = appendFaceVaryingMesh(arrays, world, mesh, bounds);
        DebugLog("[OFX] Created %d vertices with face-varying UVs for mesh %s\n", static_cast<int>(created),
                 name.c_str());
    } else if (hasUVs) {
        appendPerVertexMesh(arrays, world, mesh, bounds, firstMesh);
    } else {
        appendPositionsOnlyMesh(arrays, world, mesh, bounds, firstMesh);
    }
    DebugLog("[OFX] Processed %d faces for mesh %s\n", static_cast<int>(arrays.faceCounts.size()), name.c_str());
}

void logBounds(const VertexBounds& bounds)
{
    const Vec3& lo = bounds.min;
    const Vec3& hi = bounds.max;
    DebugLog("[OFX] Geometry bounding box: X=[%.3f,%.3f] Y=[%.3f,%.3f] Z=[%.3f,%.3f]\n", lo.x, hi.x, lo.y, hi.y, lo.z,
             hi.z);
    DebugLog("[OFX] Geometry size: W=%.3f H=%.3f D=%.3f center=(%.3f,%.3f,%.3f)\n", hi.x - lo.x, hi.y - lo.y,
             hi.z - lo.z, (hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f);
}

// Runs inside the try block of loadAlembicMeshes; every early false leaves the mesh as that
// function cleared it.
bool readMeshes(const std::string& path, SceneMesh& mesh, double time, int geometryIndex)
{
    useBundledScreeningProgram();
    const abcread::Archive archive = abcread::Factory().getArchive(path);
    if (!archive.valid())
        return false;

    std::vector<CollectedMesh> meshes;
    collectPolyMeshes(archive.getTop(), meshes);
    if (meshes.empty()) {
        DebugLog("[OFX] No meshes found in Alembic file\n");
        return false;
    }
    const int count = static_cast<int>(meshes.size());
    DebugLog("[OFX] Found %d mesh(es) in Alembic file\n", count);

    // geometryIndex is one-based. With three meshes, index 3 loads meshes[2] alone, index 4 is out
    // of range, and 0 or any negative value loads all three.
    std::size_t first = 0;
    std::size_t last = meshes.size();
    if (geometryIndex <= 0) {
        DebugLog("[OFX] Loading ALL geometries combined\n");
    } else {
        if (geometryIndex - 1 >= count) {
            DebugLog("[OFX] Geometry index %d out of range (max %d)\n", geometryIndex, count);
            return false;
        }
        first = static_cast<std::size_t>(geometryIndex - 1);
        last = first + 1;
        DebugLog("[OFX] Loading specific geometry #%d: %s\n", geometryIndex, meshes[first].object.getName().c_str());
    }

    // One selector and one bounds object serve every chosen mesh, so all meshes are read at the
    // same time and the bounds cover all of them.
    const abcread::SampleSelector selector(time);
    VertexBounds bounds;
    for (std::size_t position = first; position < last; ++position)
        processMesh(meshes[position], position, selector, mesh, bounds);

    // Set even when every chosen mesh was skipped for missing data; the vertex list is then empty
    // and no bounds are logged.
    mesh.isLoaded = true;
    DebugLog("[OFX] Successfully loaded ALL meshes: %d total vertices, %d total triangles\n",
             static_cast<int>(mesh.vertices.size()), static_cast<int>(mesh.triangles.size()));
    if (!mesh.vertices.empty())
        logBounds(bounds);
    return true;
}

} // namespace

double axisRowLength(const Imath::M44d& m, int r)
{
    return Imath::V3d(m[r][0], m[r][1], m[r][2]).length();
}

bool isNonUniformScale(double sx, double sy, double sz)
{
    // Example: lengths (1, 1, 1.02) have a mean of 1.0067 and a tolerance of 0.0101; 1.02 is
    // 0.0133 away, so the scale counts as non-uniform. With all three lengths at zero the
    // tolerance is zero, no difference is below it, and the result is true.
    const double mean = (sx + sy + sz) / 3.0;
    const double tolerance = 0.01 * mean;
    return !(std::fabs(sx - mean) < tolerance && std::fabs(sy - mean) < tolerance && std::fabs(sz - mean) < tolerance);
}

Imath::M44d stripAxisScale(const Imath::M44d& local)
{
    Imath::M44d stripped = local;
    for (int r = 0; r < 3; ++r) {
        // A row of length 0.001 or less, such as a zero-scaled axis, is copied unchanged instead
        // of being divided.
        const double length = axisRowLength(local, r);
        if (length > 0.001)
            for (int c = 0; c < 3; ++c)
                stripped[r][c] = local[r][c] / length;
    }
    return stripped;
}

bool loadAlembicMeshes(const std::string& path, SceneMesh& mesh, double time, int geometryIndex)
{
    DebugLog("[OFX] Loading mesh from: %s at time %.3f\n", path.c_str(), time);
    // Cleared before the archive is opened, so every failure leaves an empty, unloaded mesh whose
    // sourcePath still names the file.
    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.isLoaded = false;
    mesh.sourcePath = path;
    try {
        return readMeshes(path, mesh, time, geometryIndex);
    } catch (const std::exception& e) {
        // The reader may throw after some meshes were already appended; isLoaded is reset so those
        // partial vertices are not reported as loaded.
        mesh.isLoaded = false;
        DebugLog("[OFX] Error loading Alembic mesh: %s\n", e.what());
        return false;
    }
}
