#pragma once

#include <memory>

#include "ofxhost/Instance.h"

namespace ofxhost {

// An OpenCL device (the first one found: PoCL on a machine without a GPU) with a context and an
// in-order command queue, for renders with OpenCL enabled. Attached to an instance, it turns every
// image the plug-in fetches during such a render into a cl_mem buffer (float RGBA, packed rows),
// uploads it first, and after the render waits for the queue, reads the buffers back into the host
// images and frees them.
class OpenCLDevice {
public:
    OpenCLDevice(); // throws std::runtime_error when no OpenCL device is available
    ~OpenCLDevice();
    OpenCLDevice(const OpenCLDevice&) = delete;
    OpenCLDevice& operator=(const OpenCLDevice&) = delete;

    void* queue() const;   // cl_command_queue
    void* context() const; // cl_context
    void attach(Instance& instance);
    void detach(Instance& instance);
    // A render request with OpenCL enabled on this device's queue.
    RenderRequest request(double time = 0.0) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace ofxhost
