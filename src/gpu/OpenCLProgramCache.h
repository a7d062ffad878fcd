#pragma once

// The process-wide OpenCL program: the embedded kernel text built once per context. Only the last
// successful build is kept (with its context); a build for another context replaces it only when it
// succeeds, and a failed build is retried on the next call.

#include <CL/cl.h>

// The program for the context, built if needed; null when it could not be made (logged). Callers do not
// release it.
cl_program getOpenCLProgram(cl_context context);

// A reference to the cached program that keeps it alive, even if a render on another context replaces
// it in the cache, until the launcher holding it has created its last kernel.
class OpenCLProgramRef {
public:
    explicit OpenCLProgramRef(cl_context context);
    ~OpenCLProgramRef();
    OpenCLProgramRef(const OpenCLProgramRef&) = delete;
    OpenCLProgramRef& operator=(const OpenCLProgramRef&) = delete;
    cl_program get() const { return program_; }
    explicit operator bool() const { return program_ != nullptr; }

private:
    cl_program program_ = nullptr;
};

// The cache's build step with another program text: for tests of build failures and rebuilds.
cl_program getOpenCLProgramFromSource(cl_context context, const char* source, bool retain);
