/* Finds OpenCL.dll once per process and caches each entry point's address in its own slot. */
#include "OpenCLLoaderTable.h"

#include <windows.h>

enum { kSlotCount = 128 }; /* more than the entry points of OpenCL 1.2 */

static INIT_ONCE gLibraryOnce = INIT_ONCE_STATIC_INIT;
static HMODULE gLibrary;                  /* written once under gLibraryOnce, read-only afterwards */
static void* volatile gSlots[kSlotCount]; /* each written with the same value by any racing thread */

static BOOL CALLBACK loadLibraryOnce(PINIT_ONCE once, PVOID parameter, PVOID* context)
{
    (void)once;
    (void)parameter;
    (void)context;
    /* The system's OpenCL.dll only: never one from the current folder. */
    gLibrary = LoadLibraryExA("OpenCL.dll", NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return TRUE;
}

void* velmarOpenCLSymbol(size_t index, const char* name)
{
    if (index >= kSlotCount)
        return NULL;
    void* fn = gSlots[index];
    if (fn)
        return fn;
    InitOnceExecuteOnce(&gLibraryOnce, loadLibraryOnce, NULL, NULL);
    if (!gLibrary)
        return NULL;
    fn = (void*)GetProcAddress(gLibrary, name);
    gSlots[index] = fn;
    return fn;
}
