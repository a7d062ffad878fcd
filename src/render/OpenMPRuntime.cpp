#include "render/OpenMPRuntime.h"

#include <omp.h>

#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <dlfcn.h>
#endif

#include "log/DebugLog.h"

void keepOpenMPRuntimeLoaded()
{
#if defined(_WIN32)
    static std::once_flag pinned;
    std::call_once(pinned, [] {
        // The Windows bundle carries the runtime inside its own DLL: pin that module, so a host's
        // FreeLibrary cannot unmap the code the idle worker threads are waiting in.
        HMODULE self = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                reinterpret_cast<LPCSTR>(&omp_get_max_threads), &self))
            DebugLog("[OFX] WARNING: OpenMP runtime could not be kept loaded (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
    });
#elif defined(__unix__) || defined(__APPLE__)
    static std::once_flag pinned;
    std::call_once(pinned, [] {
        // The library that holds omp_get_max_threads is the runtime; opening it again with NODELETE
        // (and NOLOAD: it is already in the process) makes it stay when its last user is unloaded.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&omp_get_max_threads), &info) == 0 || info.dli_fname == nullptr) {
            DebugLog("[OFX] WARNING: OpenMP runtime not found; unloading the plug-in may not be safe\n");
            return;
        }
        if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
            DebugLog("[OFX] WARNING: OpenMP runtime could not be kept loaded: %s\n", dlerror());
    });
#endif
}
