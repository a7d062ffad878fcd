#include "scene/ScreeningProgram.h"

#include "log/DebugLog.h"

#include <abcread/abcread.h>

#include <mutex>
#include <string>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// The screening program's file name, as lib/alembic-reader builds it.
constexpr const char* kScreeningProgram = "abcread-screen";

#if !defined(_WIN32)
// The directory of the module this code is linked into (the plug-in binary in a bundle).
std::string moduleDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&useBundledScreeningProgram), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string module = info.dli_fname;
    const std::string::size_type slash = module.rfind('/');
    return slash == std::string::npos ? std::string(".") : module.substr(0, slash);
}
#endif

} // namespace

void useBundledScreeningProgram()
{
#if !defined(_WIN32)
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string program = moduleDirectory() + "/" + kScreeningProgram;
        if (access(program.c_str(), X_OK) == 0) {
            abcread::setScreeningHelper(program);
            DebugLog("[OFX] HDF5 screening program: %s\n", program.c_str());
        } else {
            DebugLog("[OFX] WARNING: HDF5 screening program not found at %s; screening HDF5 files in a forked process\n",
                     program.c_str());
        }
    });
#endif
}
