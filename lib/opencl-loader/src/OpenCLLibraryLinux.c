/* Finds the system's OpenCL ICD loader (libOpenCL.so.1) once per process and caches each entry
   point's address in its own slot. Opened on first use, never at load time: the plug-in has to load
   on machines without OpenCL, and most renders never use it. */
#include "OpenCLLoaderTable.h"

#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>

/* The library's name; a build may name another (the tests name one that does not exist). */
#ifndef VELMAR_OPENCL_LIBRARY
#define VELMAR_OPENCL_LIBRARY "libOpenCL.so.1"
#endif

enum { kSlotCount = 128 }; /* more than the entry points of OpenCL 1.2 */

static pthread_once_t gLibraryOnce = PTHREAD_ONCE_INIT;
static void* gLibrary;                    /* written once under gLibraryOnce, read-only afterwards */
static _Atomic(void*) gSlots[kSlotCount]; /* each written with the same value by any racing thread */

static void loadLibraryOnce(void)
{
    /* Local: its symbols stay out of the global scope, so nothing else binds to them through us.
       When the host has loaded the library already this is the same handle. It is never closed:
       an ICD loader does not expect to be unloaded while its drivers hold threads. */
    gLibrary = dlopen(VELMAR_OPENCL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
}

void* velmarOpenCLSymbol(size_t index, const char* name)
{
    if (index >= kSlotCount)
        return NULL;
    void* fn = atomic_load_explicit(&gSlots[index], memory_order_acquire);
    if (fn)
        return fn;
    pthread_once(&gLibraryOnce, loadLibraryOnce);
    if (!gLibrary)
        return NULL;
    /* From the library itself, never the process's global scope, where our own forwarding functions
       or another OpenCL of the host could stand. */
    fn = dlsym(gLibrary, name);
    atomic_store_explicit(&gSlots[index], fn, memory_order_release);
    return fn;
}
