#pragma once

#include "abcread/Object.h"
#include "abcread/Property.h"
#include "abcread/TimeSampling.h"

#include <array>
#include <cstdint>

namespace abcread {

// The 16 core camera values. Apertures and film offsets are in centimetres, focal length in mm.
class CameraSample {
public:
    enum Index {
        FocalLength = 0,
        HorizontalAperture,
        HorizontalFilmOffset,
        VerticalAperture,
        VerticalFilmOffset,
        LensSqueezeRatio,
        OverscanLeft,
        OverscanRight,
        OverscanTop,
        OverscanBottom,
        FStop,
        FocusDistance,
        ShutterOpen,
        ShutterClose,
        NearClippingPlane,
        FarClippingPlane
    };

    CameraSample(); // the writer's defaults (35 mm, 3.6 x 2.4 cm, ...)
    double getCoreValue(int index) const { return values_.at(static_cast<std::size_t>(index)); }
    void setCoreValue(int index, double v) { values_.at(static_cast<std::size_t>(index)) = v; }
    std::array<double, 16>& values() { return values_; }
    const std::array<double, 16>& values() const { return values_; }

    double getFocalLength() const { return values_[FocalLength]; }
    double getHorizontalAperture() const { return values_[HorizontalAperture]; }
    double getHorizontalFilmOffset() const { return values_[HorizontalFilmOffset]; }
    double getVerticalAperture() const { return values_[VerticalAperture]; }
    double getVerticalFilmOffset() const { return values_[VerticalFilmOffset]; }
    double getLensSqueezeRatio() const { return values_[LensSqueezeRatio]; }
    double getNearClippingPlane() const { return values_[NearClippingPlane]; }
    double getFarClippingPlane() const { return values_[FarClippingPlane]; }

private:
    std::array<double, 16> values_;
};

class CameraSchema {
public:
    CameraSchema() = default;
    // Opens ".geom" and its ".core" (float64 x 16) under the object; throws Error when missing or mistyped.
    explicit CameraSchema(const Object& object);

    bool valid() const { return core_.valid(); }
    // Reads ".core" at the selected sample; Error when it has no samples or is damaged.
    void get(CameraSample& sample, const SampleSelector& sel = SampleSelector()) const;
    CameraSample getValue(const SampleSelector& sel = SampleSelector()) const;

    std::int64_t getNumSamples() const;
    const TimeSampling& getTimeSampling() const;
    std::int64_t getSampleIndex(const SampleSelector& sel) const;
    const ScalarProperty& getCoreProperty() const { return core_; }

private:
    ScalarProperty core_;
};

// An object wrapped as a camera. Default-constructed it is invalid.
class Camera {
public:
    static bool matches(const MetaData& objectMetaData); // strict matching
    Camera() = default;
    // Wraps without checking the header (callers test matches() first); Error when the schema is broken.
    explicit Camera(const Object& object);

    bool valid() const { return object_.valid() && schema_.valid(); }
    const Object& getObject() const { return object_; }
    const CameraSchema& getSchema() const { return schema_; }

private:
    Object object_;
    CameraSchema schema_;
};

} // namespace abcread
