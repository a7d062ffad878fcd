#include "scene/ScreeningProgram.h"

#include "log/DebugLog.h"

#include <abcread/abcread.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
// The screening program's file name, as lib/alembic-reader builds it.
constexpr const char* kScreeningProgram = "abcread-screen.exe";

// The file of the module this code is linked into (the plug-in DLL in a bundle), in UTF-8, the
// encoding the Alembic reader takes the program's path in.
std::string moduleFile()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&useBundledScreeningProgram), &module))
        return {};
    std::wstring wide(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(module, wide.data(), static_cast<DWORD>(wide.size()));
        if (n == 0)
            return {};
        if (n < wide.size()) {
            wide.resize(n);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    const std::u8string utf8 = std::filesystem::path(wide).u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::filesystem::path fromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

bool isProgramFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(fromUtf8(path), error);
}
#else
constexpr const char* kScreeningProgram = "abcread-screen";

// The file of the module this code is linked into (the plug-in binary in a bundle).
std::string moduleFile()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&useBundledScreeningProgram), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

std::filesystem::path fromUtf8(const std::string& text)
{
    return text;
}

std::string toUtf8(const std::filesystem::path& path)
{
    return path.string();
}

bool isProgramFile(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}
#endif

} // namespace

std::string screeningProgramBeside(const std::string& module)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fromUtf8(module), error);
    if (module.empty() || error)
        return {}; // no module file to go by: a relative name would resolve against any folder
    return toUtf8(absolute.parent_path() / kScreeningProgram);
}

void useBundledScreeningProgram()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string program = screeningProgramBeside(moduleFile());
        if (isProgramFile(program)) {
            abcread::setScreeningHelper(program);
            DebugLog("[OFX] HDF5 screening program: %s\n", program.c_str());
        } else {
#if defined(_WIN32)
            // Windows has no fork to fall back on: HDF5 archives are refused, each with this reason.
            abcread::setScreeningHelper(program);
            DebugLog("[OFX] WARNING: HDF5 screening program not found at %s; HDF5 files will be refused\n",
                     program.c_str());
#else
            DebugLog(
                "[OFX] WARNING: HDF5 screening program not found at %s; screening HDF5 files in a forked process\n",
                program.c_str());
#endif
        }
    });
}
