/*
 * Turns the parsed node tree into a Scene. It collects objects with their properties and
 * templates, resolves the connections between them, then builds the node hierarchy, then meshes
 * and cameras, then animation. build runs these steps in a fixed order because each step reads the
 * kindIndex values and connections set by the ones before it. buildElements indexes scene nodes by
 * the kindIndex that buildHierarchy assigned, and take channels look up node cameras set by
 * buildElements. Files below version 7000 find objects by "Class::Name" and take animation from
 * Takes, while newer files find objects by integer id. Any failure sets error through makeError
 * and stops the build.
 */
#include "SceneBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <unordered_map>

#include "LegacyKeys.h"
#include "MeshBuilder.h"
#include "ParseError.h"
#include "Properties.h"
#include "SceneProps.h"

namespace fbxr {
namespace {

// Root is given only to object 0. Objects of class Other are still stored so that connections can
// name them, but they produce no scene element.
enum class ObjKind { Root, Node, Mesh, Camera, AnimStack, AnimLayer, AnimValue, AnimCurve, Other };

// Only the first PropertyTemplate of an ObjectType is kept, together with its stripped sub-type.
struct Template {
    std::string className;
    std::string subType;
    PropertySet props;
};

// An object's position in objects_ is what byId_, byName_ and every Connection refer to. kindIndex
// stays 0 until the build step for its kind numbers it.
struct Object {
    ObjKind kind = ObjKind::Other;
    std::uint32_t kindIndex = 0; // index in the scene list of its kind
    std::string className;       // the node name: Model, Geometry, NodeAttribute, ...
    std::string name;
    std::string subType;
    TreeNode* tree = nullptr;
    PropertySet props;
    // templ points into templates_, which is filled completely by readTemplates before any object
    // is added and never grows afterwards, so the pointer stays valid.
    const PropertySet* templ = nullptr;

    PropertyLookup lookup() const { return PropertyLookup{&props, templ}; }
};

// src and dst are positions in objects_. Both property names are empty for a plain
// object-to-object link.
struct Connection {
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    std::string srcProp;
    std::string dstProp;
};

// For example, "FbxMesh" becomes "Mesh", while a bare "Fbx" is kept because the string must be
// longer than the prefix.
std::string stripFbx(std::string_view s)
{
    if (s.size() > 3 && s.starts_with("Fbx"))
        s.remove_prefix(3);
    return std::string(s);
}

// "Name\0\1Class" (binary) or "Class::Name" (ASCII) into name and class.
void splitObjectName(std::string_view full, std::string& name, std::string& cls)
{
    // The separator is a two-byte string_view holding bytes 0 and 1. For example, "Cube" +
    // separator + "Model" gives name "Cube" and class "Model".
    static constexpr std::string_view kBinarySep("\0\1", 2);
    if (const auto at = full.find(kBinarySep); at != std::string_view::npos) {
        name = std::string(full.substr(0, at));
        cls = std::string(full.substr(at + 2));
    } else if (const auto at2 = full.find("::"); at2 != std::string_view::npos) {
        cls = std::string(full.substr(0, at2));
        name = std::string(full.substr(at2 + 2));
    } else {
        name = std::string(full);
        cls.clear();
    }
}

// Length of one file unit in metres, snapped to a power of ten when within rounding of one.
double unitMetres(double centimetres)
{
    // The settings give the unit in centimetres, so a factor of 100 gives 1.0 metre and then snaps
    // to 1e0.
    const double v = centimetres * 0.01;
    static constexpr double kCandidates[] = {0.0, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                                             1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9};
    for (const double c : kCandidates) {
        // The tolerance is relative, at about 2^-20 of the candidate. The 0.0 candidate gets a
        // tiny absolute floor, so only near-zero values snap to 0. A factor of 2.54 gives 0.0254,
        // which matches no candidate and is returned as it is.
        const double tolerance = std::max(std::abs(c) * 0x1p-20, 7.52e-37);
        if (std::abs(v - c) <= tolerance)
            return c;
    }
    return v;
}

CoordinateAxis axisFrom(const PropertyLookup& lookup, std::string_view axisName, std::string_view signName)
{
    const auto axis = lookup.integer(axisName);
    const auto sign = lookup.integer(signName);
    // A missing sign counts as positive, but a sign of 0 counts as negative.
    const bool positive = !sign || *sign > 0;
    if (!axis || *axis < 0 || *axis > 2)
        return CoordinateAxis::Unknown;
    // Each axis takes two enum slots, positive first. For example, axis 1 with sign -1 gives the
    // value 1*2+1 = 3.
    return static_cast<CoordinateAxis>(*axis * 2 + (positive ? 0 : 1));
}

// Codes 7 and 9 repeat the rates of codes 6 and 8. Code 14 uses the custom rate only when it is
// positive. Any unlisted code, including 0, gives 24.
double framesPerSecond(std::int64_t timeMode, double custom)
{
    switch (timeMode) {
    case 1: return 120.0;
    case 2: return 100.0;
    case 3: return 60.0;
    case 4: return 50.0;
    case 5: return 48.0;
    case 6: return 30.0;
    case 7: return 30.0;
    case 8: return 29.97;
    case 9: return 29.97;
    case 10: return 25.0;
    case 11: return 24.0;
    case 12: return 1000.0;
    case 13: return 23.976;
    case 14: return custom > 0.0 ? custom : 24.0;
    case 15: return 96.0;
    case 16: return 72.0;
    case 17: return 59.94;
    case 18: return 119.88;
    default: return 24.0;
    }
}

class SceneBuilder {
public:
    SceneBuilder(Tree& tree, Scene& scene, Error& error) : tree_(tree), scene_(scene), error_(error) {}

    bool build();

private:
    // Always returns false, so callers can write return fail(...).
    bool fail(const std::string& what, std::optional<std::uint64_t> offset = std::nullopt)
    {
        error_ = makeError(what, offset);
        return false;
    }

    void readHeader();
    bool readSettings(const TreeNode& node);
    bool readTemplates();
    bool readObjects();
    bool addObject(TreeNode& node, std::string_view fullName, std::string_view subType);
    void readConnections();
    void fillAnimatedAbsentProps();
    bool buildHierarchy();
    bool buildElements();
    bool buildAnimation();
    bool buildTakes();
    bool addTakeChannel(const TreeNode& channel, const std::string& propName, const Object& model, AnimLayer& layer);
    bool addTakeCurve(const TreeNode& channel, AnimValue& value, int component);

    std::optional<std::uint32_t> objectFor(const TreeNode& c, std::size_t index) const;
    // Below 7000 the file uses names instead of ids, Takes instead of animation objects, and
    // implicit attributes on Models.
    bool legacy() const { return tree_.version < 7000; }

    Tree& tree_;
    Scene& scene_;
    Error& error_;
    std::vector<Template> templates_;
    // emplace leaves an existing entry alone, so a class defined twice keeps its first template.
    std::unordered_map<std::string, std::size_t> firstTemplate_; // class name -> its first definition
    std::vector<Object> objects_;
    std::unordered_map<std::int64_t, std::uint32_t> byId_;
    std::unordered_map<std::string, std::uint32_t> byName_; // 6.x: "Class::Name"
    std::vector<Connection> connections_;
    // Set by readObjects (6.x Objects/GlobalSettings) and then by the top-level GlobalSettings.
    // Because build reads the top level later, its values replace the others.
    std::optional<PropertySet> settings_;
};

void SceneBuilder::readHeader()
{
    std::optional<std::int64_t> headerVersion;
    std::optional<std::int64_t> timeCode;
    if (const TreeNode* header = tree_.find("FBXHeaderExtension")) {
        if (const TreeNode* v = header->child("FBXHeaderVersion"))
            headerVersion = v->intValue(0);
        if (const TreeNode* flags = header->child("OtherFlags"))
            if (const TreeNode* tc = flags->child("TCDefinition"))
                timeCode = tc->intValue(0);
        if (const TreeNode* creator = header->child("Creator"))
            scene_.creator = std::string(creator->stringValue(0).value_or(""));
    }
    if (scene_.creator.empty())
        if (const TreeNode* creator = tree_.find("Creator"))
            scene_.creator = std::string(creator->stringValue(0).value_or(""));
    // A header of version 1004 or above with a TCDefinition picks the rate by whether the code is
    // 127. Without both, a file below version 8000 takes the larger rate.
    if (headerVersion && *headerVersion >= 1004 && timeCode)
        scene_.ticksPerSecond = *timeCode == 127 ? 46186158000.0 : 141120000.0;
    else
        scene_.ticksPerSecond = tree_.version < 8000 ? 46186158000.0 : 141120000.0;
}

// Reads into a local set first, so a failed read leaves any earlier settings_ in place.
bool SceneBuilder::readSettings(const TreeNode& node)
{
    PropertySet props;
    if (!props.read(node, error_))
        return false;
    settings_ = std::move(props);
    return true;
}

bool SceneBuilder::readTemplates()
{
    const TreeNode* defs = tree_.find("Definitions");
    if (!defs)
        return true;
    for (const TreeNode& type : defs->children) {
        if (type.name != "ObjectType")
            continue;
        const auto cls = type.stringValue(0);
        if (!cls)
            return fail("ObjectType without a class name", type.offset);
        Template t;
        t.className = std::string(*cls);
        // Later PropertyTemplates of the same type are ignored, but each must still carry a string
        // class name or the load fails.
        bool first = true;
        for (const TreeNode& pt : type.children) {
            if (pt.name != "PropertyTemplate")
                continue;
            const auto sub = pt.stringValue(0);
            if (!sub)
                return fail("PropertyTemplate without a class name", pt.offset);
            if (!first)
                continue;
            first = false;
            t.subType = stripFbx(*sub);
            if (!t.props.read(pt, error_))
                return false;
        }
        // The template is stored even when its class was already defined, but lookups reach only
        // the first definition.
        firstTemplate_.emplace(t.className, templates_.size());
        templates_.push_back(std::move(t));
    }
    return true;
}

bool SceneBuilder::addObject(TreeNode& node, std::string_view fullName, std::string_view subType)
{
    Object obj;
    obj.className = node.name;
    obj.tree = &node;
    std::string cls;
    // The class from the name is used only to build the 6.x lookup key.
    splitObjectName(fullName, obj.name, cls);
    obj.subType = stripFbx(subType);
    if (!obj.props.read(node, error_))
        return false;

    const std::string& n = obj.className;
    const std::string& s = obj.subType;
    // A Model of any sub-type becomes a node. A Geometry becomes a mesh, and a NodeAttribute a
    // camera, only with the matching sub-type. Everything else stays Other.
    if (n == "Model")
        obj.kind = ObjKind::Node;
    else if (n == "Geometry" && s == "Mesh")
        obj.kind = ObjKind::Mesh;
    else if (n == "NodeAttribute" && s == "Camera")
        obj.kind = ObjKind::Camera;
    else if (n == "AnimationStack")
        obj.kind = ObjKind::AnimStack;
    else if (n == "AnimationLayer")
        obj.kind = ObjKind::AnimLayer;
    else if (n == "AnimationCurveNode")
        obj.kind = ObjKind::AnimValue;
    else if (n == "AnimationCurve")
        obj.kind = ObjKind::AnimCurve;

    // The first definition of the class decides; its sub-type must match except for a few classes.
    if (const auto it = firstTemplate_.find(n); it != firstTemplate_.end()) {
        const Template& t = templates_[it->second];
        const bool anySubType = n == "Material" || n == "Model" || n == "AnimationStack" || n == "AnimationLayer";
        // A template with no records is not attached, so lookups go straight to the object's own
        // set.
        if ((anySubType || t.subType == s) && !t.props.empty())
            obj.templ = &t.props;
    }

    // Position the object would take. In 6.x an implicit attribute may take it first. For example,
    // with 5 objects a Mesh Model puts its attribute at 5 and itself at 6, links 5 to 6, and
    // "Model::Cube" maps to 6.
    const auto index = static_cast<std::uint32_t>(objects_.size());
    if (legacy()) {
        // 6.x: a Model of sub-type Mesh or Camera carries its attribute, created just before it.
        if (obj.kind == ObjKind::Node && (s == "Mesh" || s == "Camera")) {
            Object attribute;
            attribute.kind = s == "Mesh" ? ObjKind::Mesh : ObjKind::Camera;
            attribute.className = s == "Mesh" ? "Geometry" : "NodeAttribute";
            attribute.name = obj.name;
            attribute.subType = s;
            attribute.tree = &node;
            // The attribute gets its own copy of the Model's records, because the Model's records
            // are moved into objects_ afterwards.
            attribute.props = obj.props;
            objects_.push_back(std::move(attribute));
            connections_.push_back(Connection{index, index + 1, {}, {}});
        }
        // The class from the name is used when present, otherwise the node name. Because emplace
        // is used, a duplicate key keeps the first object.
        const std::string key = (cls.empty() ? n : cls) + "::" + obj.name;
        byName_.emplace(key, static_cast<std::uint32_t>(objects_.size()));
    }
    objects_.push_back(std::move(obj));
    return true;
}

bool SceneBuilder::readObjects()
{
    TreeNode* objs = tree_.find("Objects");
    if (!objs)
        return true;
    for (TreeNode& node : objs->children) {
        if (legacy()) {
            // In 6.x the settings live among the objects and are not objects themselves.
            if (node.name == "GlobalSettings") {
                if (!readSettings(node))
                    return false;
                continue;
            }
            const auto full = node.stringValue(0);
            const auto sub = node.stringValue(1);
            // Nodes without a string name are skipped silently, as are 7.x nodes lacking an id,
            // name or sub-type.
            if (!full)
                continue;
            if (!addObject(node, *full, sub.value_or("")))
                return false;
        } else {
            const auto id = node.intValue(0);
            const auto full = node.stringValue(1);
            const auto sub = node.stringValue(2);
            if (!id || !full || !sub)
                continue;
            // In 7.x no attribute is created, so this is the object's own position.
            const auto index = static_cast<std::uint32_t>(objects_.size());
            if (!addObject(node, *full, *sub))
                return false;
            // The first object with an id keeps it. Later duplicates are still stored but cannot
            // be reached by id.
            if (!byId_.emplace(*id, index).second)
                scene_.warnings.push_back("Duplicate object id " + std::to_string(*id));
        }
    }
    return true;
}

// Resolves field index of a connection or take node to an object position. In 6.x a name without a
// class is looked up as a Model; in 7.x the field is an id.
std::optional<std::uint32_t> SceneBuilder::objectFor(const TreeNode& c, std::size_t index) const
{
    if (legacy()) {
        const auto s = c.stringValue(index);
        if (!s)
            return std::nullopt;
        std::string name, cls;
        splitObjectName(*s, name, cls);
        const auto it = byName_.find((cls.empty() ? std::string("Model") : cls) + "::" + name);
        if (it == byName_.end())
            return std::nullopt;
        return it->second;
    }
    const auto id = c.intValue(index);
    if (!id)
        return std::nullopt;
    const auto it = byId_.find(*id);
    if (it == byId_.end())
        return std::nullopt;
    return it->second;
}

// Field layout depends on the kind. OO has source and destination at 1 and 2. OP adds a
// destination property at 3. PO puts the source property at 2 and the destination at 3. PP has
// source property at 2, destination at 3 and destination property at 4. Unknown kinds, missing
// properties and unresolved ends are dropped without a warning.
void SceneBuilder::readConnections()
{
    const TreeNode* conns = tree_.find("Connections");
    if (!conns)
        return;
    for (const TreeNode& c : conns->children) {
        const auto kind = c.stringValue(0);
        if (!kind)
            continue;
        Connection conn;
        std::optional<std::uint32_t> src, dst;
        if (*kind == "OO") {
            src = objectFor(c, 1);
            dst = objectFor(c, 2);
        } else if (*kind == "OP") {
            src = objectFor(c, 1);
            dst = objectFor(c, 2);
            const auto prop = c.stringValue(3);
            if (!prop)
                continue;
            conn.dstProp = std::string(*prop);
        } else if (*kind == "PO") {
            src = objectFor(c, 1);
            const auto prop = c.stringValue(2);
            dst = objectFor(c, 3);
            if (!prop)
                continue;
            conn.srcProp = std::string(*prop);
        } else if (*kind == "PP") {
            src = objectFor(c, 1);
            const auto sp = c.stringValue(2);
            dst = objectFor(c, 3);
            const auto dp = c.stringValue(4);
            if (!sp || !dp)
                continue;
            conn.srcProp = std::string(*sp);
            conn.dstProp = std::string(*dp);
        } else {
            continue;
        }
        if (!src || !dst)
            continue;
        // Only nodes may hang from the root. Any other object linked there is warned about and its
        // link dropped.
        if (objects_[*dst].kind == ObjKind::Root && objects_[*src].kind != ObjKind::Node) {
            scene_.warnings.push_back("Non-node object connected to the root: " + objects_[*src].name);
            continue;
        }
        conn.src = *src;
        conn.dst = *dst;
        connections_.push_back(std::move(conn));
    }
}

// A property that is animated but missing on its object still exists: with the template's value,
// or zero (scaling one when the object has no template at all).
void SceneBuilder::fillAnimatedAbsentProps()
{
    // This runs before buildHierarchy so that resolveTransformProps and the animation step see the
    // added records.
    for (const Connection& c : connections_) {
        if (c.dstProp.empty() || objects_[c.src].kind != ObjKind::AnimValue)
            continue;
        Object& target = objects_[c.dst];
        // An existing record is kept. After the first addition, a repeated link to the same
        // property finds the added record and adds nothing.
        if (target.props.find(c.dstProp))
            continue;
        Property p;
        // With a template that lacks the property, the record stays all zero. Scaling becomes one
        // only when the object has no template at all.
        if (target.templ) {
            if (const Property* t = target.templ->find(c.dstProp))
                p = *t;
        } else if (c.dstProp == "Lcl Scaling") {
            p.valueReal[0] = p.valueReal[1] = p.valueReal[2] = 1.0;
            p.valueInt = 1;
        }
        p.name = c.dstProp;
        target.props.add(std::move(p));
    }
}

// The root is objects_[0] and is visited first, so it always becomes scene node 0.
bool SceneBuilder::buildHierarchy()
{
    // Nodes: the root first, then Models in file order.
    std::vector<std::uint32_t> nodeObject;
    for (std::uint32_t k = 0; k < objects_.size(); ++k) {
        Object& o = objects_[k];
        if (o.kind != ObjKind::Root && o.kind != ObjKind::Node)
            continue;
        o.kindIndex = static_cast<std::uint32_t>(scene_.nodes.size());
        Node node;
        node.name = o.name;
        node.isRoot = o.kind == ObjKind::Root;
        if (!node.isRoot)
            node.props = resolveTransformProps(o.lookup());
        scene_.nodes.push_back(std::move(node));
        nodeObject.push_back(k);
    }
    // Parent: among the node's links to other nodes, the parent created last.
    std::vector<std::uint32_t> parent(scene_.nodes.size(), 0);
    for (const Connection& c : connections_) {
        if (!c.srcProp.empty() || !c.dstProp.empty())
            continue;
        const Object& s = objects_[c.src];
        const Object& d = objects_[c.dst];
        if (s.kind != ObjKind::Node || (d.kind != ObjKind::Node && d.kind != ObjKind::Root))
            continue;
        // The highest destination index wins. For example, links to nodes 3 and 7 give parent 7,
        // and a link only to the root leaves 0.
        if (d.kindIndex > parent[s.kindIndex])
            parent[s.kindIndex] = d.kindIndex;
    }
    const std::size_t count = scene_.nodes.size();
    // Walk each parent chain once: meeting a node of the walk in progress means a cycle.
    enum : std::uint8_t { Unvisited, InProgress, Reaches };
    std::vector<std::uint8_t> state(count, Unvisited);
    // The root counts as reaching the root, so every walk stops there at the latest.
    state[0] = Reaches;
    std::vector<std::uint32_t> walk;
    for (std::size_t n = 1; n < count; ++n) {
        walk.clear();
        std::uint32_t at = static_cast<std::uint32_t>(n);
        // A walk marks each new node as in progress and follows parents. For example, 1→2→1 meets
        // node 1 still in progress and fails. A self-parented node fails the same way.
        while (state[at] == Unvisited) {
            state[at] = InProgress;
            walk.push_back(at);
            at = parent[at];
        }
        if (state[at] == InProgress)
            return fail("Cyclic node hierarchy");
        // A finished chain is marked as reaching the root, so later walks stop as soon as they
        // meet it and each node is walked once.
        for (const std::uint32_t w : walk)
            state[w] = Reaches;
    }
    // Runs only after the cycle check. Children are listed in node index order.
    for (std::size_t n = 1; n < count; ++n) {
        scene_.nodes[n].parent = parent[n];
        scene_.nodes[parent[n]].children.push_back(static_cast<std::uint32_t>(n));
    }
    return true;
}

bool SceneBuilder::buildElements()
{
    for (Object& o : objects_) {
        if (o.kind == ObjKind::Mesh) {
            o.kindIndex = static_cast<std::uint32_t>(scene_.meshes.size());
            Mesh mesh;
            mesh.name = o.name;
            // One inconsistent mesh fails the whole scene.
            if (!buildMesh(*o.tree, mesh, scene_.warnings, error_))
                return false;
            scene_.meshes.push_back(std::move(mesh));
        } else if (o.kind == ObjKind::Camera) {
            o.kindIndex = static_cast<std::uint32_t>(scene_.cameras.size());
            Camera camera;
            camera.name = o.name;
            camera.props = resolveCameraProps(o.lookup());
            scene_.cameras.push_back(std::move(camera));
        }
    }
    // Instances: links from the attribute to nodes, in link order, each node once.
    std::set<std::pair<std::uint32_t, std::uint32_t>> linked; // (attribute object, node)
    for (const Connection& c : connections_) {
        if (!c.srcProp.empty() || !c.dstProp.empty())
            continue;
        const Object& s = objects_[c.src];
        const Object& d = objects_[c.dst];
        // Only Model nodes take attributes. A link to the root is skipped.
        if (d.kind != ObjKind::Node)
            continue;
        Node& node = scene_.nodes[d.kindIndex];
        std::vector<std::uint32_t>* instances = nullptr;
        if (s.kind == ObjKind::Mesh) {
            instances = &scene_.meshes[s.kindIndex].instances;
            // A node keeps the first mesh and first camera linked to it. Later ones still list the
            // node among their instances.
            if (!node.mesh)
                node.mesh = s.kindIndex;
        } else if (s.kind == ObjKind::Camera) {
            instances = &scene_.cameras[s.kindIndex].instances;
            if (!node.camera)
                node.camera = s.kindIndex;
        } else {
            continue;
        }
        // The set keeps a repeated attribute-node link from listing the node twice.
        if (linked.emplace(c.src, d.kindIndex).second)
            instances->push_back(d.kindIndex);
    }
    return true;
}

bool SceneBuilder::buildAnimation()
{
    // Number each kind first: links may point either way in the file.
    for (Object& o : objects_) {
        if (o.kind == ObjKind::AnimStack) {
            o.kindIndex = static_cast<std::uint32_t>(scene_.animStacks.size());
            AnimStack stack;
            stack.name = o.name;
            const PropertyLookup l = o.lookup();
            const Property* start = l.find("LocalStart");
            const Property* stop = l.find("LocalStop");
            // Local times are preferred, with the reference times as a fallback for each end
            // separately.
            if (!start)
                start = l.find("ReferenceStart");
            if (!stop)
                stop = l.find("ReferenceStop");
            if (start)
                stack.timeBegin = static_cast<double>(start->valueInt) / scene_.ticksPerSecond;
            if (stop)
                stack.timeEnd = static_cast<double>(stop->valueInt) / scene_.ticksPerSecond;
            scene_.animStacks.push_back(std::move(stack));
        } else if (o.kind == ObjKind::AnimLayer) {
            o.kindIndex = static_cast<std::uint32_t>(scene_.animLayers.size());
            AnimLayer layer;
            layer.name = o.name;
            const PropertyLookup l = o.lookup();
            if (const Property* w = l.find("Weight"))
                layer.weight = w->valueReal[0];
            layer.blendMode = l.integer("BlendMode").value_or(0);
            layer.rotationAccumulationMode = l.integer("RotationAccumulationMode").value_or(0);
            layer.scaleAccumulationMode = l.integer("ScaleAccumulationMode").value_or(0);
            scene_.animLayers.push_back(std::move(layer));
        } else if (o.kind == ObjKind::AnimValue) {
            o.kindIndex = static_cast<std::uint32_t>(scene_.animValues.size());
            AnimValue value;
            value.name = o.name;
            static constexpr std::string_view kPlain[3] = {"X", "Y", "Z"};
            static constexpr std::string_view kPrefixed[3] = {"d|X", "d|Y", "d|Z"};
            double* components[3] = {&value.defaultValue.x, &value.defaultValue.y, &value.defaultValue.z};
            // The "d|" record is read second, so it overrides a plain one of the same axis.
            for (int k = 0; k < 3; ++k) {
                if (const Property* p = o.props.find(kPlain[k]))
                    *components[k] = p->valueReal[0];
                if (const Property* p = o.props.find(kPrefixed[k]))
                    *components[k] = p->valueReal[0];
            }
            scene_.animValues.push_back(std::move(value));
        } else if (o.kind == ObjKind::AnimCurve) {
            o.kindIndex = static_cast<std::uint32_t>(scene_.animCurves.size());
            AnimCurve curve;
            curve.name = o.name;
            const TreeNode& t = *o.tree;
            const TreeNode* times = t.child("KeyTime");
            const TreeNode* values = t.child("KeyValueFloat");
            const TreeNode* flags = t.child("KeyAttrFlags");
            const TreeNode* data = t.child("KeyAttrDataFloat");
            const TreeNode* refs = t.child("KeyAttrRefCount");
            // All five children must exist. A child without an array value converts to an empty
            // vector.
            if (!times || !values || !flags || !data || !refs)
                return fail("AnimationCurve without all of its key arrays", t.offset);
            // Each element converted as its own function of both views; absent arrays are empty.
            auto convert = [](const TreeNode* n, auto& into, auto element) {
                if (const NumberArray* a = n->arrayValue()) {
                    a->visit([&](auto values) {
                        into.reserve(values.size());
                        for (const auto& v : values)
                            into.push_back(element(v));
                    });
                }
            };
            convert(times, curve.keyTime, [](const auto& v) { return intOf(v); });
            convert(values, curve.keyValue, [](const auto& v) { return realOf(v); });
            convert(flags, curve.attrFlags, [](const auto& v) { return static_cast<std::int32_t>(intOf(v)); });
            // ASCII files from 7200 on write each data word as the bit pattern of a float.
            const bool bitPatterns = tree_.ascii && tree_.version >= 7200;
            convert(data, curve.attrData, [bitPatterns](const auto& v) {
                return bitPatterns ? std::bit_cast<float>(static_cast<std::int32_t>(intOf(v)))
                                   : static_cast<float>(realOf(v));
            });
            convert(refs, curve.attrRefCount, [](const auto& v) { return static_cast<std::int32_t>(intOf(v)); });
            const std::size_t m = curve.attrFlags.size();
            std::uint64_t covered = 0;
            for (const std::int32_t r : curve.attrRefCount)
                covered += static_cast<std::uint64_t>(std::max(r, 0));
            // For example, flags of size 2 need at least 8 data words and 2 reference counts
            // summing to at least the key count. Refs [3, 2] cover up to 5 keys.
            if (curve.keyValue.size() != curve.keyTime.size() || curve.attrRefCount.size() != m ||
                curve.attrData.size() < 4 * m || covered < curve.keyTime.size())
                return fail("AnimationCurve key arrays of inconsistent lengths", t.offset);
            auto extrapolation = [](const TreeNode* node, Extrapolation& out) {
                if (!node)
                    return;
                const TreeNode* type = node->child("Type");
                const auto code = type ? type->intValue(0) : std::nullopt;
                if (!code)
                    return;
                // The Type value is compared with character codes. Any other code gives Constant.
                switch (*code) {
                case 'K': out.mode = ExtrapolationMode::Slope; break;
                case 'R': out.mode = ExtrapolationMode::Repeat; break;
                case 'M': out.mode = ExtrapolationMode::Mirror; break;
                case 'A': out.mode = ExtrapolationMode::RepeatRelative; break;
                default: out.mode = ExtrapolationMode::Constant; break;
                }
                if (const TreeNode* rep = node->child("Repetition"))
                    if (auto r = rep->intValue(0))
                        out.repetition = static_cast<std::int32_t>(std::clamp<std::int64_t>(*r, INT32_MIN, INT32_MAX));
            };
            extrapolation(t.child("Pre-Extrapolation"), curve.preExtrapolation);
            extrapolation(t.child("Post-Extrapolation"), curve.postExtrapolation);
            scene_.animCurves.push_back(std::move(curve));
        }
    }

    // Only these kinds can be targets of an animated property. A link to any other object is
    // skipped.
    auto elementOf = [&](const Object& o) -> std::optional<ElementRef> {
        switch (o.kind) {
        case ObjKind::Node: return ElementRef{ElementKind::Node, o.kindIndex};
        case ObjKind::Mesh: return ElementRef{ElementKind::Mesh, o.kindIndex};
        case ObjKind::Camera: return ElementRef{ElementKind::Camera, o.kindIndex};
        case ObjKind::AnimLayer: return ElementRef{ElementKind::AnimLayer, o.kindIndex};
        default: return std::nullopt;
        }
    };

    // Curves into curve-node components; layers into stacks; curve nodes into layers.
    std::vector<std::vector<std::uint32_t>> layerValues(scene_.animLayers.size());
    std::set<std::pair<std::uint32_t, std::uint32_t>> linked; // (source object, destination object)
    for (const Connection& c : connections_) {
        const Object& s = objects_[c.src];
        const Object& d = objects_[c.dst];
        if (!c.srcProp.empty())
            continue;
        // A dstProp of "Y" or "d|Y" picks component 1 and "Z" or "d|Z" picks 2. Any other name,
        // including "X", falls to component 0. The linked property's value then replaces that
        // component's default.
        if (s.kind == ObjKind::AnimCurve && d.kind == ObjKind::AnimValue && !c.dstProp.empty()) {
            const int component = (c.dstProp == "Y" || c.dstProp == "d|Y")   ? 1
                                  : (c.dstProp == "Z" || c.dstProp == "d|Z") ? 2
                                                                             : 0;
            AnimValue& value = scene_.animValues[d.kindIndex];
            value.curves[component] = s.kindIndex;
            if (const Property* p = d.props.find(c.dstProp)) {
                double* components[3] = {&value.defaultValue.x, &value.defaultValue.y, &value.defaultValue.z};
                *components[component] = p->valueReal[0];
            }
        } else if (c.dstProp.empty() && s.kind == ObjKind::AnimLayer && d.kind == ObjKind::AnimStack) {
            // The set keeps a repeated link from listing the same layer or curve node twice.
            if (linked.emplace(c.src, c.dst).second)
                scene_.animStacks[d.kindIndex].layers.push_back(s.kindIndex);
        } else if (c.dstProp.empty() && s.kind == ObjKind::AnimValue && d.kind == ObjKind::AnimLayer) {
            if (linked.emplace(c.src, c.dst).second)
                layerValues[d.kindIndex].push_back(s.kindIndex);
        } else if (!c.dstProp.empty() && s.kind == ObjKind::AnimValue && d.kind == ObjKind::AnimLayer &&
                   c.dstProp == "Weight") {
            // A curve node linked to a layer's Weight property animates the weight. A later such
            // link replaces an earlier one.
            scene_.animLayers[d.kindIndex].weightAnimValue = s.kindIndex;
        }
    }
    // Animated properties of each layer: its curve nodes in link order, each with its targets.
    std::vector<std::vector<const Connection*>> targets(scene_.animValues.size());
    // Targets are the property links from a curve node to any object other than a layer, kept in
    // link order.
    for (const Connection& c : connections_) {
        const Object& s = objects_[c.src];
        if (s.kind == ObjKind::AnimValue && !c.dstProp.empty() && c.srcProp.empty() &&
            objects_[c.dst].kind != ObjKind::AnimLayer)
            targets[s.kindIndex].push_back(&c);
    }
    // A curve node shared by many layers multiplies its targets: bound the product.
    constexpr std::size_t kMaxAnimProps = std::size_t(1) << 22;
    std::size_t animProps = 0;
    for (std::size_t l = 0; l < layerValues.size(); ++l) {
        for (const std::uint32_t v : layerValues[l]) {
            animProps += targets[v].size();
            if (animProps > kMaxAnimProps)
                return fail("Too many animated properties");
            for (const Connection* c : targets[v]) {
                const auto element = elementOf(objects_[c->dst]);
                if (!element)
                    continue;
                scene_.animLayers[l].props.push_back(AnimProp{*element, c->dstProp, v});
            }
        }
    }

    // 6.x takes are appended after any stacks built from objects.
    if (legacy() && !buildTakes())
        return false;

    // The default animation is the first stack. Without stacks it keeps Anim's defaults.
    Anim anim;
    if (!scene_.animStacks.empty()) {
        const AnimStack& first = scene_.animStacks.front();
        anim.layers = first.layers;
        anim.timeBegin = first.timeBegin;
        anim.timeEnd = first.timeEnd;
    }
    scene_.anim = std::move(anim);
    return true;
}

// 6.x: each Take is a stack with one layer; its Model blocks hold channels of curves.
bool SceneBuilder::buildTakes()
{
    const TreeNode* takes = tree_.find("Takes");
    if (!takes)
        return true;
    for (const TreeNode& take : takes->children) {
        if (take.name != "Take")
            continue;
        AnimStack stack;
        stack.name = std::string(take.stringValue(0).value_or(""));
        // LocalTime holds begin and end ticks in its first two values. A missing value counts as
        // 0.
        if (const TreeNode* local = take.child("LocalTime")) {
            stack.timeBegin = static_cast<double>(local->intValue(0).value_or(0)) / scene_.ticksPerSecond;
            stack.timeEnd = static_cast<double>(local->intValue(1).value_or(0)) / scene_.ticksPerSecond;
        }
        AnimLayer layer;
        layer.name = stack.name;
        for (const TreeNode& block : take.children) {
            if (block.name != "Model")
                continue;
            // The block's first value names the Model. Blocks that resolve to anything else are
            // skipped.
            const auto target = objectFor(block, 0);
            if (!target || objects_[*target].kind != ObjKind::Node)
                continue;
            const Object& model = objects_[*target];
            for (const TreeNode& channel : block.children) {
                if (channel.name != "Channel")
                    continue;
                const std::string name(channel.stringValue(0).value_or(""));
                // A Transform channel is split into its T, R and S sub-channels. Any other
                // sub-channel name is ignored.
                if (name != "Transform") {
                    if (!addTakeChannel(channel, name, model, layer))
                        return false;
                    continue;
                }
                for (const TreeNode& sub : channel.children) {
                    if (sub.name != "Channel")
                        continue;
                    const auto part = sub.stringValue(0).value_or("");
                    const char* prop = part == "T"   ? "Lcl Translation"
                                       : part == "R" ? "Lcl Rotation"
                                       : part == "S" ? "Lcl Scaling"
                                                     : nullptr;
                    if (prop && !addTakeChannel(sub, prop, model, layer))
                        return false;
                }
            }
        }
        // The layer's index is the scene's layer count before it is pushed.
        stack.layers.push_back(static_cast<std::uint32_t>(scene_.animLayers.size()));
        scene_.animLayers.push_back(std::move(layer));
        scene_.animStacks.push_back(std::move(stack));
    }
    return true;
}

bool SceneBuilder::addTakeChannel(const TreeNode& channel, const std::string& propName, const Object& model,
                                  AnimLayer& layer)
{
    AnimValue value;
    value.name = propName;
    // A channel with its own Key or Default is a single component, 0. Otherwise each X, Y or Z
    // sub-channel fills its own component and any other sub-channel is ignored.
    if (channel.child("Key") || channel.child("Default")) {
        if (!addTakeCurve(channel, value, 0))
            return false;
    } else {
        for (const TreeNode& sub : channel.children) {
            if (sub.name != "Channel")
                continue;
            const auto axis = sub.stringValue(0).value_or("");
            const int component = axis == "X" ? 0 : axis == "Y" ? 1 : axis == "Z" ? 2 : -1;
            if (component >= 0 && !addTakeCurve(sub, value, component))
                return false;
        }
    }
    // Properties the node does not know belong to its attribute (a camera's FocalLength).
    ElementRef element{ElementKind::Node, model.kindIndex};
    const Node& node = scene_.nodes[model.kindIndex];
    // The camera is tried only when the node lacks the property. Without a camera the node stays
    // the target.
    if (!getPropertyValue(scene_, element, propName) && node.camera)
        element = ElementRef{ElementKind::Camera, *node.camera};
    const auto index = static_cast<std::uint32_t>(scene_.animValues.size());
    scene_.animValues.push_back(std::move(value));
    layer.props.push_back(AnimProp{element, propName, index});
    return true;
}

bool SceneBuilder::addTakeCurve(const TreeNode& channel, AnimValue& value, int component)
{
    double* defaults[3] = {&value.defaultValue.x, &value.defaultValue.y, &value.defaultValue.z};
    // A Default child without a number gives 0.
    if (const TreeNode* d = channel.child("Default"))
        *defaults[component] = d->realValue(0).value_or(0.0);
    const TreeNode* key = channel.child("Key");
    if (!key)
        return true;
    const TreeNode* count = channel.child("KeyCount");
    // KeyCount must hold a number whenever Key exists. A Key without an array is decoded as an
    // empty list with that count.
    if (!count || !count->intValue(0))
        return fail("Key list without KeyCount", key->offset);
    static const NumberArray kEmpty;
    const NumberArray* list = key->arrayValue();
    AnimCurve curve;
    std::string reason;
    if (!decodeLegacyKeys(list ? *list : kEmpty, *count->intValue(0), curve, reason))
        return fail(reason, key->offset);
    // Each component gets its own curve, indexed by the scene's curve count before the push.
    value.curves[component] = static_cast<std::uint32_t>(scene_.animCurves.size());
    scene_.animCurves.push_back(std::move(curve));
    return true;
}

bool SceneBuilder::build()
{
    scene_.version = tree_.version;
    scene_.ascii = tree_.ascii;
    // A version outside 3000 to 7700 only adds a warning, and the build goes on.
    if (tree_.version < 3000 || tree_.version > 7700)
        scene_.warnings.push_back("Unsupported FBX version " + std::to_string(tree_.version));
    readHeader();

    // The root node exists before any object.
    Object root;
    root.kind = ObjKind::Root;
    root.name.clear();
    objects_.push_back(std::move(root));
    if (legacy()) {
        // 6.x files name the root "Model::Scene", so connections to that name land on object 0.
        byName_.emplace("Model::Scene", 0);
    } else {
        // Without a RootNode id the root takes id 0.
        std::int64_t rootId = 0;
        if (const TreeNode* docs = tree_.find("Documents"))
            if (const TreeNode* doc = docs->child("Document"))
                if (const TreeNode* r = doc->child("RootNode"))
                    if (const auto id = r->intValue(0))
                        rootId = *id;
        byId_.emplace(rootId, 0);
    }

    if (!readTemplates())
        return false;
    if (!readObjects())
        return false;
    // Read after the objects, so the top-level settings replace any 6.x settings read among them.
    if (const TreeNode* gs = tree_.find("GlobalSettings"))
        if (!readSettings(*gs))
            return false;
    readConnections();
    fillAnimatedAbsentProps();
    if (!buildHierarchy())
        return false;
    if (!buildElements())
        return false;
    if (!buildAnimation())
        return false;

    SceneSettings& s = scene_.settings;
    const PropertySet empty;
    // With no settings at all, every lookup below falls back to its default.
    const PropertyLookup g{settings_ ? &*settings_ : &empty, nullptr};
    s.axes.right = axisFrom(g, "CoordAxis", "CoordAxisSign");
    s.axes.up = axisFrom(g, "UpAxis", "UpAxisSign");
    s.axes.front = axisFrom(g, "FrontAxis", "FrontAxisSign");
    s.originalAxisUp = axisFrom(g, "OriginalUpAxis", "OriginalUpAxisSign");
    const double unit = g.real("UnitScaleFactor", 1.0);
    s.unitMeters = unitMetres(unit);
    // The original unit falls back to the current unit factor, not to 1.0.
    s.originalUnitMeters = unitMetres(g.real("OriginalUnitScaleFactor", unit));
    // Without TimeMode the code is 0, giving 24. The -1 custom default makes code 14 fall back to
    // 24 as well.
    s.framesPerSecond = framesPerSecond(g.integer("TimeMode").value_or(0), g.real("CustomFrameRate", -1.0));
    return true;
}

} // namespace

// The scene is filled in place and may be partly built when this returns false.
bool buildScene(Tree& tree, Scene& scene, Error& error)
{
    SceneBuilder builder(tree, scene, error);
    return builder.build();
}

} // namespace fbxr
