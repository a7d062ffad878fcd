#pragma once

// A render object for tests of the scene-file entry, which reads and writes only its own fields.

#include "render/CameraProjectionBase.h"

#include <memory>

namespace scenetest {

class ProcessorHarness {
public:
    ProcessorHarness();
    ~ProcessorHarness();
    CameraProjectionBase& processor() { return *processor_; }

private:
    std::unique_ptr<CameraProjectionBase> processor_;
};

} // namespace scenetest
