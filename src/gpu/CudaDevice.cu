#include "gpu/CudaDevice.h"

#include <cuda_runtime.h>

bool cudaDeviceAvailable()
{
    int count = 0;
    const cudaError_t err = cudaGetDeviceCount(&count);
    if (err != cudaSuccess) {
        cudaGetLastError(); // clear the sticky error so later calls start clean
        return false;
    }
    return count > 0;
}
