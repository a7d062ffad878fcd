// What the dynamic linker reads from an ELF file: its needed libraries, its library search paths, its
// dynamic symbols and the symbol versions it asks of each library, read from the file's own bytes
// (64-bit little-endian ELF, the x86-64 bundle's form).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace bundlecheck {

struct DynamicSymbol {
    std::string name;
    bool defined = false; // exported (defined in this file) rather than imported
};

// One version the file asks of a library, e.g. GLIBC_2.34 of libc.so.6.
struct VersionNeed {
    std::string library;
    std::string version;
};

struct ElfDynamic {
    std::vector<std::string> needed;    // DT_NEEDED, in file order
    std::vector<std::string> runpaths;  // DT_RUNPATH and DT_RPATH values, as written
    std::vector<DynamicSymbol> symbols; // .dynsym, without the null symbol
    std::vector<VersionNeed> versions;  // .gnu.version_r, in file order
};

// Fills `out` from the bytes of an ELF file; false with `error` naming what is wrong and where when the
// bytes are not a well-formed 64-bit little-endian ELF file or a table reaches past their end.
bool readElfDynamic(std::span<const std::uint8_t> bytes, ElfDynamic& out, std::string& error);

// The whole file read, then readElfDynamic.
bool readElfDynamicFile(const std::string& path, ElfDynamic& out, std::string& error);

} // namespace bundlecheck
