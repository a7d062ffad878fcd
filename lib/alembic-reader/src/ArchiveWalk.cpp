/*
 * Walks an archive depth first from its top object and forces every read a caller could make,
 * keeping nothing. Each object's property compounds are recursed into, and every stored sample of
 * each scalar and array property is read into a scratch buffer and dropped. Then the camera, xform
 * and polymesh readers run at time 0 on objects whose schema matches, and the walk goes on to the
 * children. Damaged data shows up as the Error those reads throw.
 */
#include "ArchiveWalk.h"

#include <cstdint>
#include <vector>

namespace abcread::detail {

namespace {

// Declared ahead because readCompound and readProperty call each other for nested compounds.
void readProperty(const CompoundProperty& parent, const PropertyHeader& header);

void readCompound(const CompoundProperty& compound)
{
    for (std::size_t i = 0; i < compound.getNumProperties(); ++i)
        readProperty(compound, compound.getPropertyHeader(i));
}

void readProperty(const CompoundProperty& parent, const PropertyHeader& header)
{
    if (header.type == PropertyType::Compound) {
        readCompound(parent.getCompound(header.name));
        return;
    }
    std::vector<std::uint8_t> buffer;
    if (header.type == PropertyType::Scalar) {
        const ScalarProperty p = parent.getScalar(header.name);
        for (std::int64_t i = 0; i < p.getNumSamples(); ++i) {
            // String scalars have no fixed element size, so they go through getStrings; any other
            // pod whose podSize is 0 is skipped.
            if (header.dataType.pod == PodType::String || header.dataType.pod == PodType::Wstring) {
                p.getStrings(SampleSelector::atIndex(i));
            } else if (podSize(header.dataType.pod) != 0) {
                // A scalar sample holds exactly one element of the data type, so one elementSize
                // is enough for the buffer.
                buffer.resize(header.dataType.elementSize());
                p.readRaw(i, buffer.data(), buffer.size());
            }
        }
        return;
    }
    const ArrayProperty p = parent.getArray(header.name);
    // Array properties of a pod with no fixed size, such as strings, are passed over without
    // reading any of their samples.
    if (podSize(header.dataType.pod) == 0)
        return;
    for (std::int64_t i = 0; i < p.getNumSamples(); ++i) {
        // Sized for each sample, because an array's element count can change from one sample to
        // the next; for example, 4 elements of a 12-byte type need 48 bytes.
        buffer.resize(p.getCount(i) * header.dataType.elementSize());
        p.readRaw(i, buffer.data(), buffer.size());
    }
}

// The schema readers as the scene loaders use them: only on objects whose schema is valid.
void readSchemas(const Object& object)
{
    const MetaData& md = object.getMetaData();
    // Time 0.0 with the default nearest rule, the same selector for all three schemas.
    const SampleSelector selector(0.0);
    if (Camera::matches(md)) {
        const Camera camera(object);
        if (camera.valid())
            camera.getSchema().getValue(selector);
    }
    if (Xform::matches(md)) {
        const Xform xform(object);
        if (xform.valid())
            xform.getSchema().getValue(selector).getMatrix();
    }
    if (PolyMesh::matches(md)) {
        const PolyMesh mesh(object);
        // Returning here skips nothing else, because the polymesh is the last schema this function
        // checks.
        if (!mesh.valid())
            return;
        PolyMeshSample sample;
        mesh.getSchema().get(sample, selector);
        if (mesh.getSchema().getUVsParam().valid()) {
            UvSample uv;
            mesh.getSchema().getUVsParam().getIndexed(uv, selector);
        }
    }
}

void readObject(const Object& object)
{
    readCompound(object.getProperties());
    // Raw properties are read before the schema readers, so a damaged sample fails on the plain
    // read path first.
    readSchemas(object);
    for (std::size_t i = 0; i < object.getNumChildren(); ++i)
        readObject(object.getChild(i));
}

} // namespace

void readWholeArchive(const Archive& archive)
{
    readObject(archive.getTop());
}

} // namespace abcread::detail
