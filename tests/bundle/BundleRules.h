// What a binary of the Linux bundle may ask of the machine that loads it: only the C runtime (glibc
// 2.34 or older: no symbol version above GLIBC_2.34), zlib and OpenGL; no OpenMP runtime (the
// render's threads are its own); no C++ runtime or libgcc (they are linked in, so no GLIBCXX or
// CXXABI version either, and none of their symbols exported); no library search path outside the
// bundle; and no HDF5, Nettle, libdeflate or OpenCL symbol in its dynamic symbol table, where a host's
// copy of the library could stand in for ours or ours for the host's.
#pragma once

#include "ElfDynamic.h"

#include <string>
#include <string_view>
#include <vector>

namespace bundlecheck {

// Whether every entry of a RUNPATH/RPATH value stays inside the bundle: relative to $ORIGIN (the
// binary's folder, Contents/Linux-x86-64) and never above the bundle's own folder.
bool searchPathStaysInBundle(std::string_view value);

// Whether a glibc symbol version (GLIBC_2.2.5, GLIBC_2.34) is one that glibc 2.34 provides; false for
// a newer one and for names that are no numbered glibc version (GLIBC_PRIVATE).
bool glibcVersionWithin234(std::string_view version);

// One line per breach of the rules above, e.g. "needs libOpenCL.so.1", "imports H5Fopen",
// "needs GLIBCXX_3.4.30 of libstdc++.so.6"; empty when the binary keeps them.
std::vector<std::string> bundleProblems(const ElfDynamic& binary);

} // namespace bundlecheck
