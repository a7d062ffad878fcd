#include "gpu/CudaDevice.h"

// Builds without nvcc have no CUDA road at all.
#if !defined(VELMAR_HAVE_CUDA)
bool cudaDeviceAvailable()
{
    return false;
}
#endif
