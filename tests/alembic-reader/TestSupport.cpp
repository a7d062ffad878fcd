/*
 * Provides shared helpers for the reader tests: building fixture paths under the test data folder,
 * loading JSON expectations, copying bytes to and from temporary files, and searching or walking
 * an archive's object tree. findFirstCamera and collectPolyMeshes recurse depth first and check
 * each object before its children. readEverything drives a Walker that carries one sample time and
 * one read budget through the whole walk. Each object and each property visited costs one unit of
 * that budget. Once the budget is spent, the walk stops descending, so even a huge archive
 * finishes in bounded work.
 */
#include "TestSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace abctest {

using namespace abcread;

std::string dataPath(const std::string& name)
{
    return std::string(VELMAR_TEST_DATA_DIR) + "/alembic/" + name;
}

std::string expectedPath(const std::string& name)
{
    return dataPath("expected/" + name);
}

nlohmann::json loadJson(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return nlohmann::json::parse(in);
}

std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector rather than an error, because the
    // iterator over a failed stream starts at its end.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string writeTemp(const std::vector<std::uint8_t>& bytes, const std::string& tag)
{
    // The process id keeps the paths of concurrent test processes apart. Two calls with the same
    // tag in one process share a path, and trunc overwrites the earlier bytes.
    std::string path = "/tmp/abcread-test-" + std::to_string(getpid()) + "-" + tag + ".abc";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void removeTemp(const std::string& path)
{
    std::remove(path.c_str());
}

Camera findFirstCamera(const Object& object)
{
    // Pre-order search: a matching object wins before any of its descendants are looked at.
    if (Camera::matches(object.getMetaData()))
        return Camera(object);
    for (std::size_t i = 0; i < object.getNumChildren(); ++i) {
        Camera c = findFirstCamera(object.getChild(i));
        // A subtree with no camera returns a default Camera that is not valid, so the search moves
        // on to the next sibling.
        if (c.valid())
            return c;
    }
    return Camera();
}

void collectPolyMeshes(const Object& object, std::vector<PolyMesh>& out)
{
    if (PolyMesh::matches(object.getMetaData())) {
        PolyMesh mesh(object);
        // A matching object whose wrapper is not valid is skipped, but the loop below still
        // searches its children.
        if (mesh.valid())
            out.push_back(mesh);
    }
    for (std::size_t i = 0; i < object.getNumChildren(); ++i)
        collectPolyMeshes(object.getChild(i), out);
}

namespace {

struct Walker {
    double time;
    std::size_t budget;

    // Returns false once the budget is zero and never lets it go below zero. For example, a budget
    // of 3 covers the top object and its first two properties.
    bool spend()
    {
        if (budget == 0)
            return false;
        --budget;
        return true;
    }

    void readProperty(const CompoundProperty& parent, const PropertyHeader& h)
    {
        if (!spend())
            return;
        if (h.type == PropertyType::Compound) {
            // A compound costs one unit itself, and then each of its members costs one more.
            walkCompound(parent.getCompound(h.name));
        } else if (h.type == PropertyType::Scalar) {
            ScalarProperty p = parent.getScalar(h.name);
            // A property with no samples has nothing for the selector to resolve, so it is not
            // read.
            if (p.getNumSamples() == 0)
                return;
            const SampleSelector sel(time);
            if (h.dataType.pod == PodType::String)
                p.getStrings(sel);
            else if (podSize(h.dataType.pod) != 0) {
                // A scalar sample is read into a buffer of exactly one element of its data type.
                std::vector<std::uint8_t> buf(h.dataType.elementSize());
                p.readRaw(p.getSampleIndex(sel), buf.data(), buf.size());
            }
        } else {
            ArrayProperty p = parent.getArray(h.name);
            if (p.getNumSamples() == 0 || podSize(h.dataType.pod) == 0)
                return;
            // First, chosen and last sample: different stored blocks in animated files.
            for (std::int64_t index :
                 {std::int64_t{0}, p.getSampleIndex(SampleSelector(time)), p.getNumSamples() - 1}) {
                const std::size_t n = p.getCount(index);
                // The buffer holds count × element size bytes; for example, 4 elements of 12 bytes
                // need 48 bytes.
                std::vector<std::uint8_t> buf(n * h.dataType.elementSize());
                p.readRaw(index, buf.data(), buf.size());
            }
        }
    }

    void walkCompound(const CompoundProperty& c)
    {
        // Checking the budget in the loop condition ends the loop as soon as the budget is spent.
        for (std::size_t i = 0; i < c.getNumProperties() && budget > 0; ++i)
            readProperty(c, c.getPropertyHeader(i));
    }

    void walkObject(const Object& o)
    {
        if (!spend())
            return;
        walkCompound(o.getProperties());
        const SampleSelector sel(time);
        const MetaData& md = o.getMetaData();
        if (Camera::matches(md))
            Camera(o).getSchema().getValue(sel);
        if (Xform::matches(md))
            Xform(o).getSchema().getValue(sel).getMatrix();
        if (PolyMesh::matches(md)) {
            PolyMesh m(o);
            PolyMeshSample s;
            m.getSchema().get(s, sel);
            // UVs are read only when the mesh has a valid UV parameter.
            if (m.getSchema().getUVsParam().valid()) {
                UvSample uv;
                m.getSchema().getUVsParam().getIndexed(uv, sel);
            }
        }
        for (std::size_t i = 0; i < o.getNumChildren() && budget > 0; ++i) {
            Object child = o.getChild(i);
            // Reads the name through the child's parent link, which exercises navigation back up
            // the tree.
            child.getParent().getName();
            walkObject(child);
        }
    }
};

} // namespace

void readEverything(const Archive& archive, double time, std::size_t budget)
{
    // The budget is shared by every step of the walk, not given separately to each object.
    Walker w{time, budget};
    w.walkObject(archive.getTop());
}

} // namespace abctest
