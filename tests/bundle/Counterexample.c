/* A library that breaks each rule the bundle check enforces (linked with the system's OpenCL and the
   OpenMP runtime, a search path outside any bundle, HDF5- and Nettle-named exports, libdeflate- and
   OpenCL-named imports), so the check is seen to find each breach in a real linker's output. Never
   loaded. */
#include <CL/cl.h>

int libdeflate_counterexample_import(void); /* left undefined: an import */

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
