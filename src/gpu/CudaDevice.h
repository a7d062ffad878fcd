#pragma once

// Whether the CUDA runtime sees a usable device. Without a device, or without a driver at all, the
// runtime's calls fail and this answers false; it never throws.
bool cudaDeviceAvailable();
