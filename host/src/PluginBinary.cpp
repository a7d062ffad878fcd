/*
 * Finds and opens an OpenFX binary, either from a NAME.ofx.bundle directory by the standard
 * Contents/architecture layout, or from a loose file whose enclosing bundle is worked out when it
 * follows that layout. The library is loaded with the platform's loader and its
 * OfxGetNumberOfPlugins, OfxGetPlugin and optional OfxSetHost exports are resolved; inProcess
 * instead wraps function pointers with no library. The destructor unloads any library it holds,
 * and pluginCount and plugin guard the two entry points against negative counts and bad indices.
 */
#include "ofxhost/PluginBinary.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace ofxhost {
namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
// The architecture folder name inside a bundle's Contents for this platform.
constexpr const char* kArchDir = "Win64";
#else
constexpr const char* kArchDir = "Linux-x86-64";
#endif
constexpr const char* kBundleSuffix = ".ofx.bundle";

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bundle directory that holds `binary` in the standard layout, or "" when it is loose.
std::string enclosingBundle(const fs::path& binary)
{
    // For example "/p/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx" gives the three parents
    // Linux-x86-64, Contents and Foo.ofx.bundle, so "/p/Foo.ofx.bundle" is returned.
    const fs::path archDir = binary.parent_path();
    const fs::path contents = archDir.parent_path();
    const fs::path bundle = contents.parent_path();
    if (archDir.filename() == kArchDir && contents.filename() == "Contents" &&
        endsWith(bundle.filename().string(), kBundleSuffix))
        return bundle.string();
    return {};
}

#if defined(_WIN32)

void* loadLibrary(const std::string& path)
{
    // Wide-character path (any user's folder name), and the plug-in's own folder searched for the DLLs
    // it depends on, as hosts on Windows load bundles.
    std::error_code ec;
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR requires a fully qualified path, hence the conversion to an
    // absolute path.
    const std::wstring wide = fs::absolute(fs::path(path), ec).wstring();
    HMODULE module =
        LoadLibraryExW(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) {
        const DWORD error = GetLastError();
        char text[512] = {};
        // One byte is held back so the buffer stays zero-terminated; an empty message falls back
        // to the numeric code.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof text - 1, nullptr);
        std::string why = text[0] ? text : "error " + std::to_string(error);
        // System messages end in a line break, trimmed so the error reads as one line.
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
            why.pop_back();
        throw LoadError("cannot load OpenFX binary '" + path + "': " + why);
    }
    return reinterpret_cast<void*>(module);
}

void* findSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

#else

void* loadLibrary(const std::string& path)
{
    // Clears any earlier error so the dlerror below reports this dlopen.
    dlerror();
    // RTLD_NOW resolves every symbol here, so missing dependencies fail at load; RTLD_LOCAL keeps
    // this plug-in's exports out of symbol lookups for later-loaded libraries.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw LoadError("cannot load OpenFX binary '" + path + "': " + (why ? why : "unknown error"));
    }
    return library;
}

void* findSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

void unloadLibrary(void* library)
{
    dlclose(library);
}

#endif

} // namespace

// For example "/p/Foo.ofx.bundle/" has an empty filename, so the parent gives "Foo.ofx.bundle",
// which is trimmed to "Foo.ofx" and yields "/p/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx".
std::string PluginBinary::binaryPathInBundle(const std::string& bundlePath)
{
    fs::path bundle(bundlePath);
    std::string name = bundle.filename().string();
    if (name.empty())
        name = bundle.parent_path().filename().string(); // trailing slash
    if (endsWith(name, ".bundle"))
        name.resize(name.size() - std::string(".bundle").size());
    return (bundle / "Contents" / kArchDir / name).string();
}

std::unique_ptr<PluginBinary> PluginBinary::open(const std::string& path)
{
    std::error_code ec;
    const fs::path p(path);
    // The error_code overload reports a missing or unreadable path without throwing
    // filesystem_error.
    const fs::file_status st = fs::status(p, ec);
    if (ec || !fs::exists(st))
        throw LoadError("OpenFX plug-in not found: '" + path + "' does not exist");

    std::unique_ptr<PluginBinary> bin(new PluginBinary());
    if (fs::is_directory(st)) {
        std::string dirName = p.filename().string();
        if (dirName.empty())
            dirName = p.parent_path().filename().string();
        if (!endsWith(dirName, kBundleSuffix))
            throw LoadError("'" + path + "' is a directory but not an OpenFX bundle (NAME.ofx.bundle)");
        bin->bundlePath_ = path;
        bin->binaryPath_ = binaryPathInBundle(path);
        if (!fs::is_regular_file(bin->binaryPath_, ec))
            throw LoadError("OpenFX bundle '" + path + "' has no binary at '" + bin->binaryPath_ + "'");
    } else if (fs::is_regular_file(st)) {
        bin->binaryPath_ = path;
        // A loose binary gets its bundle from the standard layout when it sits in one, else its
        // own folder.
        bin->bundlePath_ = enclosingBundle(fs::absolute(p, ec));
        if (bin->bundlePath_.empty())
            bin->bundlePath_ = p.parent_path().string();
    } else {
        throw LoadError("'" + path + "' is neither an OpenFX bundle nor a plug-in binary");
    }

    // From here on a thrown LoadError destroys bin, whose destructor unloads the library just
    // loaded.
    bin->library_ = loadLibrary(bin->binaryPath_);
    bin->getNumber_ = reinterpret_cast<OfxGetNumberOfPluginsFn*>(findSymbol(bin->library_, "OfxGetNumberOfPlugins"));
    bin->getPlugin_ = reinterpret_cast<OfxGetPluginFn*>(findSymbol(bin->library_, "OfxGetPlugin"));
    // OfxSetHost is optional and may stay null; only the other two are required.
    bin->setHost_ = reinterpret_cast<OfxSetHostFn*>(findSymbol(bin->library_, "OfxSetHost"));
    if (!bin->getNumber_ || !bin->getPlugin_)
        throw LoadError("'" + bin->binaryPath_ + "' is not an OpenFX plug-in: it does not export " +
                        (bin->getNumber_ ? "OfxGetPlugin" : "OfxGetNumberOfPlugins"));
    return bin;
}

std::unique_ptr<PluginBinary> PluginBinary::inProcess(OfxGetNumberOfPluginsFn* getNumber, OfxGetPluginFn* getPlugin,
                                                      std::string bundlePath)
{
    if (!getNumber || !getPlugin)
        throw LoadError("an in-process plug-in needs both OfxGetNumberOfPlugins and OfxGetPlugin");
    std::unique_ptr<PluginBinary> bin(new PluginBinary());
    bin->getNumber_ = getNumber;
    bin->getPlugin_ = getPlugin;
    bin->bundlePath_ = std::move(bundlePath);
    // With no library file, the bundle path stands in for the binary path in messages, and
    // library_ stays null so nothing is unloaded.
    bin->binaryPath_ = bin->bundlePath_;
    return bin;
}

PluginBinary::~PluginBinary()
{
    if (library_)
        unloadLibrary(library_);
}

int PluginBinary::pluginCount() const
{
    const int n = getNumber_();
    // A negative count is treated as zero plug-ins.
    return n < 0 ? 0 : n;
}

OfxPlugin* PluginBinary::plugin(int index) const
{
    // Out-of-range indices give null instead of reaching the plug-in; Plugin::start turns that
    // into a LoadError.
    if (index < 0 || index >= pluginCount())
        return nullptr;
    return getPlugin_(index);
}

} // namespace ofxhost
