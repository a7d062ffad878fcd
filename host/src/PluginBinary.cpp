#include "ofxhost/PluginBinary.h"

#include <dlfcn.h>
#include <filesystem>

namespace ofxhost {
namespace fs = std::filesystem;

namespace {

constexpr const char* kArchDir = "Linux-x86-64";
constexpr const char* kBundleSuffix = ".ofx.bundle";

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bundle directory that holds `binary` in the standard layout, or "" when it is loose.
std::string enclosingBundle(const fs::path& binary)
{
    const fs::path archDir = binary.parent_path();
    const fs::path contents = archDir.parent_path();
    const fs::path bundle = contents.parent_path();
    if (archDir.filename() == kArchDir && contents.filename() == "Contents" &&
        endsWith(bundle.filename().string(), kBundleSuffix))
        return bundle.string();
    return {};
}

} // namespace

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
        bin->bundlePath_ = enclosingBundle(fs::absolute(p, ec));
        if (bin->bundlePath_.empty())
            bin->bundlePath_ = p.parent_path().string();
    } else {
        throw LoadError("'" + path + "' is neither an OpenFX bundle nor a plug-in binary");
    }

    dlerror();
    bin->library_ = dlopen(bin->binaryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bin->library_) {
        const char* why = dlerror();
        throw LoadError("cannot load OpenFX binary '" + bin->binaryPath_ + "': " + (why ? why : "unknown error"));
    }
    bin->getNumber_ = reinterpret_cast<OfxGetNumberOfPluginsFn*>(dlsym(bin->library_, "OfxGetNumberOfPlugins"));
    bin->getPlugin_ = reinterpret_cast<OfxGetPluginFn*>(dlsym(bin->library_, "OfxGetPlugin"));
    bin->setHost_ = reinterpret_cast<OfxSetHostFn*>(dlsym(bin->library_, "OfxSetHost"));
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
    bin->binaryPath_ = bin->bundlePath_;
    return bin;
}

PluginBinary::~PluginBinary()
{
    if (library_)
        dlclose(library_);
}

int PluginBinary::pluginCount() const
{
    const int n = getNumber_();
    return n < 0 ? 0 : n;
}

OfxPlugin* PluginBinary::plugin(int index) const
{
    if (index < 0 || index >= pluginCount())
        return nullptr;
    return getPlugin_(index);
}

} // namespace ofxhost
