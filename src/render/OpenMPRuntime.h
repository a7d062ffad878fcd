#pragma once

// Keeps the OpenMP runtime loaded for the life of the process once a render has used it.
//
// The runtime's worker threads outlive a parallel region: they idle inside the runtime, waiting for
// the next one. A host that unloads the plug-in would otherwise unload the runtime with it (nothing
// else in the process may use it) while those threads still run its code. Call before the first
// parallel region; later calls do nothing.
void keepOpenMPRuntimeLoaded();
