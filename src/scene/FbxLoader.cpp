/*
 * Reads meshes and the first camera from an FBX file through the fbxr reader. FbxSceneFile loads
 * the scene once, evaluates its animation in place when a positive time is given, and keeps the
 * reason when loading fails. Each loader calls open, which logs that reason and returns null on
 * failure, so one loaded file can serve both the mesh and the camera loader. Meshes are placed in
 * world space by their first instance's geometry-to-world matrix and triangulated, with three
 * fresh vertices per triangle. The camera gets a world matrix with unit axis rows and a field of
 * view stored negated to mark it as horizontal, with a different axis layout for scenes whose node
 * scale marks centimetres.
 */
#include "scene/FbxLoader.h"

#include "log/DebugLog.h"
#include "scene/MeshSizeLog.h"

#include <abcread/FileCheck.h>
#include <fbxr/fbxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Picks row r out of a column vector, so the log below prints the matrix with its columns laid out
// as columns.
double component(const fbxr::Vec3& v, int r)
{
    return r == 0 ? v.x : (r == 1 ? v.y : v.z);
}

// Axis length as the mesh loader measures it: squares summed in double, the root taken in float.
float axisLengthF(const fbxr::Vec3& axis)
{
    const double squares = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    return std::sqrt(static_cast<float>(squares));
}

void logMatrixColumns(const fbxr::Matrix& g)
{
    for (int r = 0; r < 3; ++r)
        DebugLog("[OFX]   [%.3f, %.3f, %.3f, 0]\n", component(g.cols[0], r), component(g.cols[1], r),
                 component(g.cols[2], r));
    DebugLog("[OFX]   [%.3f, %.3f, %.3f, 1]\n", g.cols[3].x, g.cols[3].y, g.cols[3].z);
}

void appendMesh(const fbxr::Scene& scene, const fbxr::Mesh& source, std::size_t listIndex, SceneMesh& mesh)
{
    fbxr::Matrix g; // identity for a mesh that no node instances
    // Only the first instance places the mesh; an instance index past the node list leaves the
    // identity.
    if (!source.instances.empty() && source.instances.front() < scene.nodes.size())
        g = scene.nodes[source.instances.front()].geometryToWorld;

    const float sx = axisLengthF(g.cols[0]);
    const float sy = axisLengthF(g.cols[1]);
    const float sz = axisLengthF(g.cols[2]);

    const std::vector<fbxr::Vec3>& positions = source.vertexPosition.values;
    const std::vector<std::uint32_t>& positionIndex = source.vertexPosition.indices;
    const bool hasUV = source.vertexUv.exists;

    DebugLog("[OFX] FBX Mesh %zu: %zu faces, %zu vertices, UVs=%s\n", listIndex, source.faces.size(), positions.size(),
             hasUV ? "yes" : "no");
    DebugLog("[OFX] FBX Mesh transform (geometry_to_world):\n");
    logMatrixColumns(g);
    DebugLog("[OFX] FBX Extracted scales: X=%.3f, Y=%.3f, Z=%.3f\n", sx, sy, sz);
    // A mesh without stored positions has no first vertex to show.
    if (!positions.empty())
        DebugLog("[OFX] FBX Raw vertex[0] before transform: (%.3f, %.3f, %.3f)\n", positions[0].x, positions[0].y,
                 positions[0].z);

    // Blender-style files carry a x100 node scale with centimetre units; bring those back to metres.
    const double unitFactor = sx > 10.0f ? scene.settings.unitMeters : 1.0;

    // Each stored position is placed in the world once; its corners (six on average in a grid) take
    // that value, the one transforming every corner by itself would give.
    std::vector<Vec3> placed;
    placed.reserve(positions.size());
    for (const fbxr::Vec3& p : positions) {
        const fbxr::Vec3 world = fbxr::transformPosition(g, p);
        // Example: with a node scale of 100 (sx = 100 > 10) and unitMeters 0.01, a position that
        // lands at world x = 100 is stored as 1.
        placed.emplace_back(static_cast<float>(world.x * unitFactor), static_cast<float>(world.y * unitFactor),
                            static_cast<float>(world.z * unitFactor));
    }
    // Likewise each stored UV is rounded to float once.
    std::vector<Vec2> uvs;
    if (hasUV) {
        uvs.reserve(source.vertexUv.values.size());
        for (const fbxr::Vec2& uv : source.vertexUv.values)
            uvs.emplace_back(static_cast<float>(uv.x), static_cast<float>(uv.y));
    }
    const std::vector<std::uint32_t>& uvIndex = source.vertexUv.indices;

    // Scratch space for the corners of one face, three per triangle, sized for the mesh's largest
    // face and reused for every face.
    std::vector<std::uint32_t> indices(3 * source.maxFaceTriangles, 0);
    // The index of the first vertex this mesh appends. Each triangle gets three vertices of its
    // own, so its indices are next, next + 1 and next + 2 and no vertex is shared.
    int next = static_cast<int>(mesh.vertices.size());
    for (const fbxr::Face& face : source.faces) {
        // Points and lines make no triangle and are passed over.
        if (face.numIndices < 3)
            continue;
        // Every corner it writes indexes a stored position: it returns 0 for a face that does not.
        const std::uint32_t triangleCount = fbxr::triangulateFace(indices, source, face);
        for (std::uint32_t t = 0; t < triangleCount; ++t) {
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t corner = indices[3 * t + k];
                const Vec3& position = placed[positionIndex[corner]];
                // A corner without a UV index, or whose index lies past the stored UVs, gets a
                // vertex with a position only.
                const std::uint32_t uv = corner < uvIndex.size() ? uvIndex[corner] : UINT32_MAX;
                if (uv < uvs.size())
                    mesh.vertices.emplace_back(position, uvs[uv]);
                else
                    mesh.vertices.emplace_back(position);
            }
            mesh.triangles.emplace_back(next, next + 1, next + 2);
            next += 3;
        }
    }
}

} // namespace

// A failure is not logged here; it is kept in failure_ and logged by open each time a loader asks
// for the scene.
FbxSceneFile::FbxSceneFile(const std::string& path, double time) : path_(path), time_(time)
{
    fbxr::Error error;
    scene_ = fbxr::loadFile(path, error);
    if (!scene_) {
        failure_ = error.description;
        // "File not found" also covers a named pipe, a directory or a device given as the path,
        // which the reader refuses unopened: name what it is.
        if (error.type == fbxr::ErrorType::FileNotFound) {
            const abcread::FileCheck check = abcread::checkFile(path);
            // Only a path that exists but is not a regular file sets notRegularKind_; a path that
            // is truly missing leaves it unset.
            if (check.error == 0 && !check.regular)
                notRegularKind_ = check.kind;
        }
        return;
    }
    // A time of zero or below, or a scene without animation, keeps the static pose and leaves
    // evaluated_ false.
    if (time > 0.0 && scene_->anim) {
        // Evaluated where it lies: a copy would duplicate every mesh, which animation never changes.
        // When evaluation fails the static scene is used without comment.
        fbxr::Error evalError;
        evaluated_ = fbxr::evaluateSceneInPlace(*scene_, *scene_->anim, time, evalError);
    }
}

FbxSceneFile::~FbxSceneFile() = default;

// who only names the caller in the log line.
const fbxr::Scene* FbxSceneFile::open(const char* who) const
{
    if (!scene_) {
        DebugLog("[OFX] Failed to load FBX file: %s\n", failure_.c_str());
        if (notRegularKind_)
            DebugLog("[OFX]   Not a regular file (%s): %s\n", notRegularKind_, path_.c_str());
        return nullptr;
    }
    if (evaluated_)
        DebugLog("[OFX] FBX %s: evaluated at time %.3f\n", who, time_);
    return scene_.get();
}

// Each row longer than 1e-6 is scaled to unit length; a shorter row, such as a collapsed axis, is
// left as it is.
void normalizeRotationRows(double (&rows)[3][3])
{
    double lengths[3];
    for (int r = 0; r < 3; ++r)
        lengths[r] = std::sqrt(rows[r][0] * rows[r][0] + rows[r][1] * rows[r][1] + rows[r][2] * rows[r][2]);
    for (int r = 0; r < 3; ++r) {
        if (lengths[r] > 1e-6) {
            for (int c = 0; c < 3; ++c)
                rows[r][c] /= lengths[r];
        }
    }
}

bool loadFbxMeshes(const std::string& path, SceneMesh& mesh, double time, int geometryIndex)
{
    return loadFbxMeshes(FbxSceneFile(path, time), mesh, geometryIndex);
}

bool loadFbxMeshes(const FbxSceneFile& file, SceneMesh& mesh, int geometryIndex)
{
    const fbxr::Scene* scene = file.open("Mesh");
    if (!scene)
        return false;

    const std::size_t meshCount = scene->meshes.size();
    DebugLog("[OFX] FBX loaded: %zu meshes found\n", meshCount);
    // Returns before the mesh is touched, so this failure leaves whatever the mesh already held.
    if (meshCount == 0) {
        DebugLog("[OFX] No meshes found in FBX file\n");
        return false;
    }

    mesh.vertices.clear();
    mesh.triangles.clear();
    mesh.sourcePath = file.path();

    std::vector<std::size_t> chosen;
    // An index outside 1..meshCount, including 0 and negative values, loads every mesh.
    if (geometryIndex >= 1 && static_cast<std::size_t>(geometryIndex) <= meshCount) {
        chosen.push_back(static_cast<std::size_t>(geometryIndex) - 1);
    } else {
        for (std::size_t i = 0; i < meshCount; ++i)
            chosen.push_back(i);
    }
    // Sized once up front: a million-triangle mesh would otherwise regrow (and briefly double) its lists.
    std::size_t triangleTotal = 0;
    for (std::size_t i : chosen)
        for (const fbxr::Face& face : scene->meshes[i].faces)
            triangleTotal += face.numIndices >= 3 ? face.numIndices - 2 : 0;
    logLargeMeshSize(3 * triangleTotal, triangleTotal);
    // Three vertices per triangle, matching appendMesh, which never shares a vertex between
    // triangles.
    mesh.vertices.reserve(3 * triangleTotal);
    mesh.triangles.reserve(triangleTotal);
    for (std::size_t i : chosen)
        appendMesh(*scene, scene->meshes[i], i, mesh);

    mesh.isLoaded = true;
    DebugLog("[OFX] FBX mesh loaded: %zu vertices, %zu triangles\n", mesh.vertices.size(), mesh.triangles.size());
    return true;
}

bool loadFbxCamera(const std::string& path, SceneCamera& camera, double time)
{
    return loadFbxCamera(FbxSceneFile(path, time), camera);
}

bool loadFbxCamera(const FbxSceneFile& file, SceneCamera& camera)
{
    const fbxr::Scene* scene = file.open("Camera");
    if (!scene)
        return false;

    const fbxr::SceneSettings& settings = scene->settings;
    DebugLog("[OFX] FBX scene axes: right=%d, up=%d, front=%d (0=+X,1=-X,2=+Y,3=-Y,4=+Z,5=-Z)\n",
             static_cast<int>(settings.axes.right), static_cast<int>(settings.axes.up),
             static_cast<int>(settings.axes.front));
    DebugLog("[OFX] FBX scene unit_meters=%.4f, original_axis_up=%d, original_unit=%.4f\n", settings.unitMeters,
             static_cast<int>(settings.originalAxisUp), settings.originalUnitMeters);
    DebugLog("[OFX] FBX loaded: %zu cameras found\n", scene->cameras.size());
    if (scene->cameras.empty()) {
        DebugLog("[OFX] No cameras found in FBX file\n");
        return false;
    }

    const fbxr::Camera& source = scene->cameras.front();
    camera.focalLength = static_cast<float>(source.focalLengthMm);
    // Film size is stored in inches; multiplying by 25.4 gives millimetres, so 1.417 in becomes 36
    // mm.
    camera.horizontalAperture = static_cast<float>(source.filmSizeInch.x * 25.4);
    camera.verticalAperture = static_cast<float>(source.filmSizeInch.y * 25.4);
    // The file's film offsets are not used.
    camera.horizontalFilmOffset = 0.0f;
    camera.verticalFilmOffset = 0.0f;

    // Stored negated: a horizontal field of view.
    if (source.fieldOfViewDeg.x > 0.0) {
        camera.fov = -static_cast<float>(source.fieldOfViewDeg.x);
    } else if (camera.horizontalAperture > 0.0f && camera.focalLength > 0.0f) {
        // Example: a 36 mm aperture with a 50 mm focal length gives 2 * atan(0.36) = 39.6 degrees,
        // stored as -39.6.
        camera.fov = -(2.0f * std::atan(camera.horizontalAperture * 0.5f / camera.focalLength) * 180.0f / 3.1415927f);
    } else {
        camera.fov = -45.0f;
    }

    // Without a valid instance the camera keeps whatever worldMatrix and position it already held.
    if (!source.instances.empty() && source.instances.front() < scene->nodes.size()) {
        const fbxr::Matrix& n = scene->nodes[source.instances.front()].nodeToWorld;
        const fbxr::Vec3& x = n.cols[0];
        const fbxr::Vec3& y = n.cols[1];
        const fbxr::Vec3& z = n.cols[2];
        const double s = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
        // The length of the node's x column decides the layout: a length above 10 is read as a
        // scaled centimetre node.
        const bool centimetreScene = s > 10.0;
        DebugLog("[OFX] FBX Camera node_to_world col0 scale: %.1f -> %s\n", s,
                 centimetreScene ? "cm (Blender-style)" : "meters (C4D-style)");

        double rows[3][3];
        fbxr::Vec3 translation = n.cols[3];
        if (centimetreScene) {
            // The FBX camera looks along its node's +x axis: make that the camera's -z.
            const double unit = settings.unitMeters;
            // The rows become the node's z, y and -x columns, so the camera's third row points
            // against the node's viewing axis.
            const double r[3][3] = {{z.x, z.y, z.z}, {y.x, y.y, y.z}, {-x.x, -x.y, -x.z}};
            std::copy(&r[0][0], &r[0][0] + 9, &rows[0][0]);
            // The translation is scaled to metres only in this layout: 250 with unitMeters 0.01
            // becomes 2.5.
            translation = {translation.x * unit, translation.y * unit, translation.z * unit};
        } else {
            const double r[3][3] = {{x.x, x.y, x.z}, {y.x, y.y, y.z}, {z.x, z.y, z.z}};
            std::copy(&r[0][0], &r[0][0] + 9, &rows[0][0]);
        }
        // Removes the node scale from the rotation, so the x100 of a centimetre node does not
        // enlarge the camera axes.
        normalizeRotationRows(rows);

        Matrix4 world;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                world.m[r][c] = static_cast<float>(rows[r][c]);
            world.m[r][3] = 0.0f;
        }
        world.m[3][0] = static_cast<float>(translation.x);
        world.m[3][1] = static_cast<float>(translation.y);
        world.m[3][2] = static_cast<float>(translation.z);
        world.m[3][3] = 1.0f;
        camera.worldMatrix = world;
        camera.position = Vec3(world.m[3][0], world.m[3][1], world.m[3][2]);
    }

    camera.isValid = true;
    camera.isOrvane = false;

    DebugLog("[OFX] FBX Camera: focal=%.1fmm, aperture=%.1fx%.1fmm, fov=%.1f°\n", camera.focalLength,
             camera.horizontalAperture, camera.verticalAperture, -camera.fov);
    DebugLog("[OFX] FBX Camera pos: (%.2f, %.2f, %.2f)\n", camera.position.x, camera.position.y, camera.position.z);
    DebugLog("[OFX] FBX Camera transform matrix:\n");
    const Matrix4& m = camera.worldMatrix;
    // Printed column by column: each line holds one column of the upper 3x3 block, and the last
    // line holds the translation.
    for (int i = 0; i < 3; ++i)
        DebugLog("[OFX]   [%.3f, %.3f, %.3f, 0]\n", m.m[0][i], m.m[1][i], m.m[2][i]);
    DebugLog("[OFX]   [%.3f, %.3f, %.3f, 1]\n", m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}
