#pragma once

// fbxr: a reader for FBX files (binary below and from 7500, zlib-compressed arrays, ASCII, 6.x).
//
// Load a file into a Scene value; read its settings, its meshes and cameras (in file order, each with
// the nodes that instance it), evaluate the default animation at a time, triangulate faces, transform
// points. Nothing here throws on bad input: failures come back as an Error value with a description
// and the place where parsing stopped.
//
// Everything is plain data. Elements refer to each other by index into the Scene's vectors, so a Scene
// can be copied (evaluation returns a modified copy). Angles are degrees, lengths are file units
// unless a name says otherwise.
//
// Where things are defined:
//   loadFile, loadMemory: src/Load*
//   parsing into a tree of nodes: src/BinaryParser*, src/AsciiParser*, src/Inflate*, src/NodeTree*,
//     src/ParseError*
//   the Scene from the tree: src/SceneBuilder*, src/MeshBuilder*, src/LegacyKeys*
//   property lookup (getPropertyValue, setPropertyValue): src/Properties*, src/SceneProps*
//   transforms (localTransform ... transformPosition, updateNodeMatrices): src/Transform*
//   triangulateFace: src/Triangulate*
//   deriveCamera: src/CameraDerive*
//   curve evaluation: src/AnimCurve*; evaluateScene and updateSceneDerived: src/Evaluate*

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fbxr {

// ---------------------------------------------------------------------------------------------
// Small math types

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct Quat {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

// Affine 3 x 4 matrix stored as four columns: images of the x, y and z axes, then the translation.
// A point p maps to cols[0]*p.x + cols[1]*p.y + cols[2]*p.z + cols[3].
struct Matrix {
    Vec3 cols[4] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}};
};

// Translation, rotation (unit quaternion) and scale; scale is applied first, translation last.
struct Transform {
    Vec3 translation;
    Quat rotation;
    Vec3 scale{1.0, 1.0, 1.0};
};

// ---------------------------------------------------------------------------------------------
// Errors

enum class ErrorType {
    None = 0,
    Unknown = 1, // the file could not be parsed or is inconsistent
    FileNotFound = 2,
    EmptyFile = 3,
};

struct Error {
    ErrorType type = ErrorType::None;
    // Short, stable text: "Failed to load", "Not an FBX file", "Empty file", "File not found".
    std::string description;
    // Extra information for some types (the path for FileNotFound).
    std::string info;
    // What failed and where, for people: e.g. "Truncated file: value at byte 10912 (Objects/Geometry)".
    std::string detail;
    // Byte offset in the file where the problem was found, when it is known.
    std::optional<std::uint64_t> offset;

    bool failed() const { return type != ErrorType::None; }
};

// ---------------------------------------------------------------------------------------------
// Scene settings

// Coordinate axis codes as the file declares them.
enum class CoordinateAxis : int {
    PositiveX = 0,
    NegativeX = 1,
    PositiveY = 2,
    NegativeY = 3,
    PositiveZ = 4,
    NegativeZ = 5,
    Unknown = 6,
};

struct CoordinateAxes {
    CoordinateAxis right = CoordinateAxis::Unknown;
    CoordinateAxis up = CoordinateAxis::Unknown;
    CoordinateAxis front = CoordinateAxis::Unknown;
};

struct SceneSettings {
    CoordinateAxes axes;
    double unitMeters = 0.01; // length of one file unit in metres
    CoordinateAxis originalAxisUp = CoordinateAxis::Unknown;
    double originalUnitMeters = 0.01;
    double framesPerSecond = 24.0; // from GlobalSettings TimeMode / CustomFrameRate
};

// ---------------------------------------------------------------------------------------------
// Elements

// Which list an index refers to.
enum class ElementKind {
    Node,
    Mesh,
    Camera,
    AnimLayer,
    Other,
};

struct ElementRef {
    ElementKind kind = ElementKind::Other;
    std::uint32_t index = 0;
};

enum class RotationOrder : int {
    XYZ = 0,
    XZY = 1,
    YZX = 2,
    YXZ = 3,
    ZXY = 4,
    ZYX = 5,
    Spheric = 6, // gives no Lcl Rotation at all
};

enum class InheritMode : int {
    Normal = 0,             // RSrs: the full parent matrix applies
    ComponentwiseScale = 1, // RrSs: file InheritType 0
    IgnoreParentScale = 2,  // Rrs: file InheritType 2
};

// The node properties that decide its transforms, resolved through the object's template and the
// defaults (absent or out-of-range enumerations already mapped).
struct TransformProps {
    Vec3 translation;            // Lcl Translation
    Vec3 rotation;               // Lcl Rotation, Euler degrees in rotationOrder
    Vec3 scaling{1.0, 1.0, 1.0}; // Lcl Scaling
    Vec3 rotationOffset;
    Vec3 rotationPivot;
    Vec3 preRotation;  // Euler degrees, XYZ
    Vec3 postRotation; // Euler degrees, XYZ
    Vec3 scalingOffset;
    Vec3 scalingPivot;
    RotationOrder rotationOrder = RotationOrder::XYZ;
    InheritMode inheritMode = InheritMode::Normal;
    Vec3 geometricTranslation;
    Vec3 geometricRotation; // Euler degrees, XYZ
    Vec3 geometricScaling{1.0, 1.0, 1.0};
};

struct Node {
    std::string name;
    bool isRoot = false;                 // the implicit root, always nodes[0]
    std::optional<std::uint32_t> parent; // none only for the root
    std::vector<std::uint32_t> children; // in the order their parent links were made
    std::optional<std::uint32_t> mesh;   // attached mesh (first one), index into Scene::meshes
    std::optional<std::uint32_t> camera; // attached camera (first one), index into Scene::cameras

    TransformProps props;

    // Derived (updateNodeMatrices).
    Transform localTransform;
    Transform geometricTransform;
    Matrix nodeToParent;
    Matrix nodeToWorld;
    Matrix unscaledNodeToWorld;
    Matrix geometryToWorld;
    Vec3 inheritScale{1.0, 1.0, 1.0};
    bool hasGeometricTransform = false;
};

struct Face {
    std::uint32_t indexBegin = 0; // first corner
    std::uint32_t numIndices = 0; // corner count
};

// Values with one index per face corner.
template <typename T>
struct VertexAttribute {
    bool exists = false;
    std::vector<T> values;
    std::vector<std::uint32_t> indices; // one per corner, each < values.size()
};

struct Mesh {
    std::string name;
    std::vector<std::uint32_t> instances; // nodes instancing the mesh, in link order

    std::vector<Face> faces;
    std::size_t numIndices = 0;       // total face corners
    std::size_t maxFaceTriangles = 0; // largest (corners - 2) over faces of 3+ corners

    VertexAttribute<Vec3> vertexPosition; // values are the file's vertices
    VertexAttribute<Vec2> vertexUv;       // the default UV set (lowest set index), if any
    std::string uvSetName;
};

// Camera properties as the file gives them (object first, then its template). Values whose default
// depends on others stay unset when absent.
struct CameraProps {
    double focalLength = 0.0;         // mm
    std::optional<double> filmWidth;  // inch
    std::optional<double> filmHeight; // inch
    std::optional<double> filmSqueezeRatio;
    int apertureFormat = 0;    // 0..11, out of range -> 0
    int apertureMode = 2;      // 0..3, out of range -> 2
    int gateFit = 0;           // 0..5, out of range -> 0
    int aspectRatioMode = 0;   // 0..4, out of range -> 0
    double aspectWidth = 0.0;  // AspectWidth, else AspectW
    double aspectHeight = 0.0; // AspectHeight, else AspectH
    double fieldOfView = 0.0;  // deg
    double fieldOfViewX = 0.0;
    double fieldOfViewY = 0.0;
    int projectionType = 0; // 0 perspective, 1 orthographic
};

struct Camera {
    std::string name;
    std::vector<std::uint32_t> instances; // nodes instancing the camera, in link order
    CameraProps props;

    // Derived (deriveCamera).
    double focalLengthMm = 0.0;
    Vec2 filmSizeInch; // height already multiplied by the squeeze ratio
    Vec2 apertureSizeInch;
    double squeezeRatio = 1.0;
    Vec2 fieldOfViewDeg;
    double aspectRatio = 1.0;
    Vec2 resolution;
    int gateFitEffective = 0;
};

// ---------------------------------------------------------------------------------------------
// Animation

enum class ExtrapolationMode : int {
    Constant = 0,
    RepeatRelative = 1, // 'A'
    Slope = 2,          // 'K'
    Repeat = 3,         // 'R'
    Mirror = 4,         // 'M'
};

struct Extrapolation {
    ExtrapolationMode mode = ExtrapolationMode::Constant;
    std::int32_t repetition = -1; // negative: unlimited
};

// One curve's key arrays as stored in the file; lengths are validated at load:
// keyTime.size() == keyValue.size(); attrFlags, attrRefCount of one length m; attrData of 4m;
// the run lengths in attrRefCount cover exactly the keys.
struct AnimCurve {
    std::string name;
    std::vector<std::int64_t> keyTime; // ticks
    std::vector<double> keyValue;
    std::vector<std::int32_t> attrFlags;
    std::vector<float> attrData;
    std::vector<std::int32_t> attrRefCount;
    Extrapolation preExtrapolation;
    Extrapolation postExtrapolation;
};

// A curve node: up to three components, each a curve or a default value.
struct AnimValue {
    std::string name;
    Vec3 defaultValue;
    std::optional<std::uint32_t> curves[3]; // index into Scene::animCurves
};

// One animated property of one element within a layer.
struct AnimProp {
    ElementRef element;
    std::string propName;    // e.g. "Lcl Translation", "FocalLength"
    std::uint32_t animValue; // index into Scene::animValues
};

struct AnimLayer {
    std::string name;
    std::optional<double> weight; // percent; absent means 100
    std::int64_t blendMode = 0;   // 0 additive, 1 override, 2 override passthrough
    std::int64_t rotationAccumulationMode = 0;
    std::int64_t scaleAccumulationMode = 0;
    std::optional<std::uint32_t> weightAnimValue; // when the layer's own Weight is animated
    std::vector<AnimProp> props;                  // in link order
};

struct AnimStack {
    std::string name;
    double timeBegin = 0.0; // seconds
    double timeEnd = 0.0;
    std::vector<std::uint32_t> layers; // index into Scene::animLayers
};

// An animation: the layers to apply, bottom first.
struct Anim {
    std::vector<std::uint32_t> layers;
    double timeBegin = 0.0;
    double timeEnd = 0.0;
};

// ---------------------------------------------------------------------------------------------
// The scene

struct Scene {
    std::uint32_t version = 0; // e.g. 7400
    bool ascii = false;
    std::string creator;
    SceneSettings settings;
    double ticksPerSecond = 46186158000.0;

    std::vector<Node> nodes;     // nodes[0] is the root; then Models in file order
    std::vector<Mesh> meshes;    // file order
    std::vector<Camera> cameras; // file order

    std::vector<AnimStack> animStacks; // file order
    std::vector<AnimLayer> animLayers;
    std::vector<AnimValue> animValues;
    std::vector<AnimCurve> animCurves;
    // The default animation: the first stack's layers. Always present after a successful load
    // (with no layers when the file has no animation).
    std::optional<Anim> anim;

    std::vector<std::string> warnings;
};

// ---------------------------------------------------------------------------------------------
// Loading

// Load a file. On failure returns null and fills error; on success error.type is None.
std::unique_ptr<Scene> loadFile(const std::string& path, Error& error);

// Load from bytes in memory (the bytes are not kept).
std::unique_ptr<Scene> loadMemory(std::span<const std::byte> data, Error& error);

// ---------------------------------------------------------------------------------------------
// Property access by name, as animation sees it

// The current value of a named property of an element (vector properties give x, y, z; scalars x).
// Returns nothing for a name the element kind does not know.
std::optional<Vec3> getPropertyValue(const Scene& scene, ElementRef element, std::string_view name);

// Replace a named property's value (integer-coded properties take the value truncated toward zero,
// out-of-range codes fall back to their default). Returns false for an unknown name.
bool setPropertyValue(Scene& scene, ElementRef element, std::string_view name, const Vec3& value);

// ---------------------------------------------------------------------------------------------
// Transforms

Quat eulerToQuat(const Vec3& degrees, RotationOrder order);
Transform localTransform(const TransformProps& props);
Transform geometricTransform(const TransformProps& props);
Matrix transformToMatrix(const Transform& transform);
Matrix matrixMultiply(const Matrix& a, const Matrix& b);
Vec3 transformPosition(const Matrix& matrix, const Vec3& point);

// Recompute every node's derived transforms from its props, parents before children.
void updateNodeMatrices(std::vector<Node>& nodes);

// ---------------------------------------------------------------------------------------------
// Geometry

// Split a face into triangles; writes three absolute corner indices per triangle into indices and
// returns the triangle count (0 for faces of fewer than 3 corners or a too-small buffer).
std::uint32_t triangulateFace(std::span<std::uint32_t> indices, const Mesh& mesh, Face face);

// ---------------------------------------------------------------------------------------------
// Cameras

// Fill the camera's derived fields from its props.
void deriveCamera(Camera& camera);

// ---------------------------------------------------------------------------------------------
// Animation

// Value of a curve at a time in seconds; a curve without keys gives defaultValue.
double evaluateCurve(const Scene& scene, const AnimCurve& curve, double time, double defaultValue);

// Recompute everything derived from properties: node matrices, camera values.
void updateSceneDerived(Scene& scene);

// A copy of the scene with every property the animation drives set to its value at time (seconds),
// derived values recomputed. Returns null and fills error on failure.
std::unique_ptr<Scene> evaluateScene(const Scene& scene, const Anim& anim, double time, Error& error);

// The same evaluation applied to the scene itself, without copying its meshes: what evaluateScene
// returns, the scene becomes. Returns false and fills error on failure, leaving the scene unchanged.
// anim may be the scene's own. Evaluate a freshly loaded scene in place once: a property animated
// only on an upper layer blends onto its current value, so to evaluate again, load again or use
// evaluateScene.
bool evaluateSceneInPlace(Scene& scene, const Anim& anim, double time, Error& error);

} // namespace fbxr
