/* A library that breaks each rule the bundle check enforces (linked with the system's OpenCL, the
   OpenMP runtime and the C++ runtime, a search path outside any bundle, HDF5-, Nettle- and
   C++-runtime-named exports, libdeflate- and OpenCL-named imports, C++ runtime versions and a glibc
   version above 2.34), so the check is seen to find each breach in a real linker's output. Never
   loaded. */
#include <CL/cl.h>
#include <stdint.h>
#include <stdlib.h>

int libdeflate_counterexample_import(void); /* left undefined: an import */
/* std::terminate() (GLIBCXX_3.4) and the demangler (CXXABI_1.3), by their linker names. */
void _ZSt9terminatev(void);
char* __cxa_demangle(const char* name, char* buffer, size_t* length, int* status);

int nettle_counterexample(void)
{
    return 0;
}

int H5counterexample(void)
{
    cl_uint count = 0;
    clGetPlatformIDs(0, NULL, &count);
    return (int)count + libdeflate_counterexample_import();
}

/* arc4random came with glibc 2.36. */
int __cxa_counterexample(void)
{
    if (__cxa_demangle("", NULL, NULL, NULL) == NULL)
        _ZSt9terminatev();
    return (int)(arc4random() & 1u);
}
