#include "BundleRules.h"

#include <algorithm>
#include <array>

namespace bundlecheck {
namespace {

// Sonames as Debian's x86-64 libraries carry them. libdl, librt and libpthread are glibc's own (CUDA's
// static runtime asks for them); OpenGL may come through GLVND's libOpenGL/libGLX or the classic libGL.
constexpr std::array kAllowedLibraries = {
    "libc.so.6",  "libm.so.6",       "libstdc++.so.6", "libgcc_s.so.1", "ld-linux-x86-64.so.2", "libdl.so.2",
    "librt.so.1", "libpthread.so.0", "libz.so.1",      "libGL.so.1",    "libOpenGL.so.0",       "libGLX.so.0",
};

bool isOpenCLName(std::string_view name)
{
    return name.size() > 2 && name.starts_with("cl") && name[2] >= 'A' && name[2] <= 'Z';
}

bool isForeignSymbol(std::string_view name)
{
    return name.starts_with("H5") || name.starts_with("nettle_") || name.starts_with("libdeflate_") ||
           isOpenCLName(name);
}

// Levels from the binary's folder (Contents/Linux-x86-64) up to the bundle's folder.
constexpr int kLevelsToBundleRoot = 2;

bool entryStaysInBundle(std::string_view entry)
{
    std::string_view rest;
    if (entry.starts_with("$ORIGIN"))
        rest = entry.substr(7);
    else if (entry.starts_with("${ORIGIN}"))
        rest = entry.substr(9);
    else
        return false; // absolute, or relative to the host's working folder
    if (!rest.empty() && rest.front() != '/')
        return false; // "$ORIGINAL/..." is another variable
    int depth = 0;
    while (!rest.empty()) {
        rest.remove_prefix(1); // the '/'
        const std::string_view part = rest.substr(0, rest.find('/'));
        rest.remove_prefix(part.size());
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        if (depth < -kLevelsToBundleRoot)
            return false;
    }
    return true;
}

} // namespace

bool searchPathStaysInBundle(std::string_view value)
{
    while (true) {
        const std::size_t colon = value.find(':');
        if (!entryStaysInBundle(value.substr(0, colon)))
            return false;
        if (colon == std::string_view::npos)
            return true;
        value.remove_prefix(colon + 1);
    }
}

std::vector<std::string> bundleProblems(const ElfDynamic& binary)
{
    std::vector<std::string> problems;
    for (const std::string& library : binary.needed) {
        if (std::find(kAllowedLibraries.begin(), kAllowedLibraries.end(), library) == kAllowedLibraries.end())
            problems.push_back("needs " + library);
    }
    for (const std::string& path : binary.runpaths) {
        if (!searchPathStaysInBundle(path))
            problems.push_back("searches " + path);
    }
    for (const DynamicSymbol& symbol : binary.symbols) {
        if (isForeignSymbol(symbol.name))
            problems.push_back((symbol.defined ? "exports " : "imports ") + symbol.name);
    }
    return problems;
}

} // namespace bundlecheck
