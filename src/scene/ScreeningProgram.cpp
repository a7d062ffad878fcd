#include "scene/ScreeningProgram.h"

#include "log/DebugLog.h"

#include <abcread/abcread.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

// The screening program's file name, as lib/alembic-reader builds it.
constexpr const char* kScreeningProgram = "abcread-screen";

#if !defined(_WIN32)
// The file of the module this code is linked into (the plug-in binary in a bundle).
std::string moduleFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&useBundledScreeningProgram), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}
#endif

} // namespace

std::string screeningProgramBeside(const std::string& module)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(module, error);
    if (module.empty() || error)
        return {}; // no module file to go by: a relative name would resolve against any folder
    return (absolute.parent_path() / kScreeningProgram).string();
}

void useBundledScreeningProgram()
{
#if !defined(_WIN32)
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string program = screeningProgramBeside(moduleFile());
        if (access(program.c_str(), X_OK) == 0) {
            abcread::setScreeningHelper(program);
            DebugLog("[OFX] HDF5 screening program: %s\n", program.c_str());
        } else {
            DebugLog(
                "[OFX] WARNING: HDF5 screening program not found at %s; screening HDF5 files in a forked process\n",
                program.c_str());
        }
    });
#endif
}
