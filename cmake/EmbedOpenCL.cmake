# Writes the OpenCL program text as a C++ source: the arithmetic core followed by the kernels, so the
# device program and the CPU passes share one copy of the arithmetic.
# Usage: cmake -DCORE=<RenderMath.h> -DKERNELS=<GpuKernels.h> -DOUT=<file.cpp> -P EmbedOpenCL.cmake
file(READ ${CORE} _core)
file(READ ${KERNELS} _kernels)
set(_text "${_core}\n${_kernels}")
string(FIND "${_text}" ")VELMAR_CL\"" _clash)
if(NOT _clash EQUAL -1)
  message(FATAL_ERROR "the kernel text contains the raw-string delimiter")
endif()
file(WRITE ${OUT}.tmp "// Generated from ${CORE} and ${KERNELS}; do not edit.\n#include \"gpu/OpenCLKernelSource.h\"\n\nextern const char kOpenCLKernelSource[] = R\"VELMAR_CL(${_text})VELMAR_CL\";\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
