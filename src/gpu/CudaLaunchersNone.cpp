/*
 * Stands in for the CUDA launchers when VELMAR_HAVE_CUDA is undefined. CudaKernelsBuilt reports
 * whether the macro is defined. Each launcher ignores its arguments, logs its own name through
 * GpuLog and returns false, and the entry point turns that false into a failed render.
 */
#include "gpu/CudaLaunchers.h"

bool CudaKernelsBuilt()
{
#if defined(VELMAR_HAVE_CUDA)
    return true;
#else
    return false;
#endif
}

// Builds without nvcc have no CUDA kernels: every launcher reports failure, which the entry point logs.
#if !defined(VELMAR_HAVE_CUDA)
#include "gpu/GpuLog.h"

namespace {
// Shared by the four launchers so that each log line names the launcher that was called; it always
// returns false.
bool noCuda(const char* launcher)
{
    GpuLog("[CUDA GPU] %s: this build has no CUDA kernels\n", launcher);
    return false;
}
} // namespace

bool RunCudaPassthrough(void*, int, int, void*, void*)
{
    return noCuda("RunCudaPassthrough");
}

bool RunCudaWireframe(void*, int, int, const float*, const float*, float, float, float, float, float, float,
                      const CudaVertex*, int, const int*, int, void*, void*, int)
{
    return noCuda("RunCudaWireframe");
}

bool RunCudaUVUnwrap(void*, int, int, int, int, const float*, const float*, float, float, float, float, float, float,
                     const CudaVertex*, int, const int*, int, void*, void*, bool, int)
{
    return noCuda("RunCudaUVUnwrap");
}

bool RunCudaUVRewrap(void*, int, int, int, int, const float*, const float*, float, float, float, float, float, float,
                     const CudaVertex*, int, const int*, int, void*, void*, int, bool)
{
    return noCuda("RunCudaUVRewrap");
}
#endif
