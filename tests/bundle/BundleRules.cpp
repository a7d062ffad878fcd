#include "BundleRules.h"

#include <algorithm>
#include <array>

namespace bundlecheck {
namespace {

// Sonames as Debian's x86-64 libraries carry them. libdl, librt and libpthread are glibc's own (CUDA's
// static runtime asks for them); OpenGL may come through GLVND's libOpenGL/libGLX or the classic libGL.
constexpr std::array kAllowedLibraries = {
    "libc.so.6",  "libm.so.6", "ld-linux-x86-64.so.2", "libdl.so.2",     "libpthread.so.0",
    "librt.so.1", "libz.so.1", "libGL.so.1",           "libOpenGL.so.0", "libGLX.so.0",
};

// The C++ runtime's symbol versions: a binary asking for one needs a libstdc++ at least that new.
bool isCxxRuntimeVersion(std::string_view version)
{
    return version.starts_with("GLIBCXX_") || version.starts_with("CXXABI_");
}

// Reads the decimal number at the front of text and drops it; false when there is none.
bool takeNumber(std::string_view& text, int& value)
{
    std::size_t digits = 0;
    value = 0;
    while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + (text[digits++] - '0');
    text.remove_prefix(digits);
    return digits > 0;
}

bool isOpenCLName(std::string_view name)
{
    return name.size() > 2 && name.starts_with("cl") && name[2] >= 'A' && name[2] <= 'Z';
}

bool isForeignSymbol(std::string_view name)
{
    return name.starts_with("H5") || name.starts_with("nettle_") || name.starts_with("libdeflate_") ||
           isOpenCLName(name);
}

// The C++ runtime's and libgcc's own symbols (namespaces std, __gnu_cxx and __cxxabiv1, the ABI
// functions, the unwinder): linked in, they must stay inside the binary, or a host's C++ code could
// bind to our copy.
bool isCxxRuntimeSymbol(std::string_view name)
{
    constexpr std::array kPrefixes = {"_ZSt",          "_ZNSt",           "_ZNKSt", "_ZTISt", "_ZTSSt",   "_ZTVSt",
                                      "_ZN9__gnu_cxx", "_ZN10__cxxabiv1", "__cxa_", "__gxx_", "_Unwind_", "__gcc_"};
    // The C library's own __cxa_ functions are not the C++ runtime's (AddressSanitizer, linked into the
    // screening program, exports its interceptor of __cxa_atexit).
    constexpr std::array kCLibrary = {"__cxa_atexit", "__cxa_finalize", "__cxa_thread_atexit_impl"};
    if (std::find(kCLibrary.begin(), kCLibrary.end(), name) != kCLibrary.end())
        return false;
    return std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](const char* p) { return name.starts_with(p); });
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

bool glibcVersionWithin234(std::string_view version)
{
    if (!version.starts_with("GLIBC_"))
        return false;
    version.remove_prefix(6);
    int major = 0, minor = 0;
    if (!takeNumber(version, major) || version.empty() || version.front() != '.')
        return false;
    version.remove_prefix(1);
    if (!takeNumber(version, minor))
        return false;
    // A third part (GLIBC_2.2.5) orders below the next minor, so only the first two count.
    if (!version.empty() && version.front() == '.') {
        version.remove_prefix(1);
        int patch = 0;
        if (!takeNumber(version, patch))
            return false;
    }
    if (!version.empty())
        return false;
    return major < 2 || (major == 2 && minor <= 34);
}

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
        else if (symbol.defined && isCxxRuntimeSymbol(symbol.name))
            problems.push_back("exports " + symbol.name);
    }
    for (const VersionNeed& need : binary.versions) {
        const bool glibc = need.version.starts_with("GLIBC_");
        if (isCxxRuntimeVersion(need.version) || (glibc && !glibcVersionWithin234(need.version)))
            problems.push_back("needs " + need.version + " of " + need.library);
    }
    return problems;
}

} // namespace bundlecheck
