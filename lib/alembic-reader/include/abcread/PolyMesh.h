#pragma once

#include "abcread/GeometryScope.h"
#include "abcread/Object.h"
#include "abcread/Property.h"
#include "abcread/TimeSampling.h"

#include <Imath/ImathBox.h>
#include <Imath/ImathVec.h>

#include <cstdint>
#include <vector>

namespace abcread {

// One mesh sample. Reading reuses the vectors' capacity, so a sample kept across reads does not
// reallocate for meshes of similar size.
class PolyMeshSample {
public:
    void reset(); // empties the arrays (capacity kept) and marks the sample not read
    bool valid() const { return valid_; }

    const std::vector<Imath::V3f>& getPositions() const { return positions_; }
    const std::vector<std::int32_t>& getFaceIndices() const { return faceIndices_; }
    const std::vector<std::int32_t>& getFaceCounts() const { return faceCounts_; }
    const Imath::Box3d& getSelfBounds() const { return selfBounds_; }

private:
    friend class PolyMeshSchema;
    bool valid_ = false;
    std::vector<Imath::V3f> positions_;
    std::vector<std::int32_t> faceIndices_;
    std::vector<std::int32_t> faceCounts_;
    Imath::Box3d selfBounds_;
};

// A "uv" geometry-parameter sample: values plus indices (identity indices when stored unindexed).
class UvSample {
public:
    void reset();
    bool valid() const { return valid_; }
    const std::vector<Imath::V2f>& getVals() const { return vals_; }
    const std::vector<std::uint32_t>& getIndices() const { return indices_; }
    GeometryScope getScope() const { return scope_; }
    bool isIndexed() const { return indexed_; } // stored with an index array in the file

private:
    friend class UvParam;
    bool valid_ = false;
    std::vector<Imath::V2f> vals_;
    std::vector<std::uint32_t> indices_;
    GeometryScope scope_ = GeometryScope::Constant;
    bool indexed_ = false;
};

// The "uv" geometry parameter of a mesh: either an array of float32 x 2, or a compound holding
// ".vals" (float32 x 2) and ".indices" (uint32). Invalid when the mesh has none.
class UvParam {
public:
    UvParam() = default;
    UvParam(ArrayProperty values, ArrayProperty indices); // indices invalid when unindexed

    bool valid() const { return values_.valid(); }
    bool isIndexed() const { return indices_.valid(); }
    // Scope from the metadata of the value property ("uv" itself or "uv/.vals").
    GeometryScope getScope() const;
    const ArrayProperty& getValueProperty() const { return values_; }
    const ArrayProperty& getIndexProperty() const { return indices_; }
    std::int64_t getNumSamples() const;

    // Values and indices, each at its own selected sample. Error when a property has no samples.
    void getIndexed(UvSample& sample, const SampleSelector& sel = SampleSelector()) const;

private:
    ArrayProperty values_;
    ArrayProperty indices_;
};

class PolyMeshSchema {
public:
    PolyMeshSchema() = default;
    // Opens ".geom" with "P", ".faceIndices", ".faceCounts", ".selfBnds" and the optional "uv";
    // throws Error when one is missing or has the wrong type.
    explicit PolyMeshSchema(const Object& object);

    bool valid() const { return positions_.valid(); }
    // Each property is read at its own selected sample, straight into the sample's vectors.
    void get(PolyMeshSample& sample, const SampleSelector& sel = SampleSelector()) const;
    const UvParam& getUVsParam() const { return uvs_; }

    // The mesh's sample count and time sampling are those of "P".
    std::int64_t getNumSamples() const;
    const TimeSampling& getTimeSampling() const;
    std::int64_t getSampleIndex(const SampleSelector& sel) const;
    const ArrayProperty& getPositionsProperty() const { return positions_; }
    const ArrayProperty& getFaceIndicesProperty() const { return faceIndices_; }
    const ArrayProperty& getFaceCountsProperty() const { return faceCounts_; }

private:
    ArrayProperty positions_;
    ArrayProperty faceIndices_;
    ArrayProperty faceCounts_;
    ScalarProperty selfBounds_;
    UvParam uvs_;
};

// An object wrapped as a polygon mesh. Default-constructed it is invalid.
class PolyMesh {
public:
    static bool matches(const MetaData& objectMetaData); // strict matching
    PolyMesh() = default;
    explicit PolyMesh(const Object& object); // Error when the schema is broken

    bool valid() const { return object_.valid() && schema_.valid(); }
    const Object& getObject() const { return object_; }
    const PolyMeshSchema& getSchema() const { return schema_; }

private:
    Object object_;
    PolyMeshSchema schema_;
};

} // namespace abcread
