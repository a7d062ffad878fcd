/*
 * Checks that a scene path names a regular file without blocking on it. On systems other than
 * Windows it also, once per process, points the Alembic reader at a screening program found beside
 * this module's binary. On Windows the check is only an fopen followed by a close, and the
 * screening set-up does nothing.
 */
#include "scene/ScenePath.h"

#include "plugin/DebugLog.h"

#include <abcread/abcread.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The screening program's file name, as lib/alembic-reader builds it.
constexpr const char* kScreeningProgram = "abcread-screen";

#if !defined(_WIN32)
// Turns the mode of a file that is not regular into the word stored in `kind`; a type not matched
// here is reported as "special file".
const char* fileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "directory";
    if (S_ISFIFO(mode))
        return "named pipe";
    if (S_ISCHR(mode))
        return "character device";
    if (S_ISBLK(mode))
        return "block device";
    if (S_ISSOCK(mode))
        return "socket";
    return "special file";
}

// The directory of the module this code is linked into (the plug-in binary in a bundle).
std::string moduleDirectory()
{
    Dl_info info{};
    // Passing the address of a function in this module makes dladdr report the file of the module
    // that holds it.
    if (dladdr(reinterpret_cast<void*>(&useBundledScreeningProgram), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string module = info.dli_fname;
    const std::string::size_type slash = module.rfind('/');
    // A module name with no slash gives ".", the working folder.
    return slash == std::string::npos ? std::string(".") : module.substr(0, slash);
}
#endif

} // namespace

bool openSceneFileForReading(const std::string& path, int& error, std::string& kind)
{
    error = 0;
    kind.clear();
#if defined(_WIN32)
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = errno;
        return false;
    }
    std::fclose(file);
    return true;
#else
    // O_CLOEXEC keeps the descriptor out of any program the process execs while it is open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    // errno is saved before close, because close may overwrite it.
    const bool statted = fstat(fd, &st) == 0;
    if (!statted)
        error = errno;
    ::close(fd);
    if (!statted)
        return false;
    // The type test uses the stat result taken while the file was open, so the descriptor is
    // already closed here.
    if (!S_ISREG(st.st_mode)) {
        kind = fileKind(st.st_mode);
        return false;
    }
    return true;
#endif
}

void useBundledScreeningProgram()
{
#if !defined(_WIN32)
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the one running the set-up finishes;
    // access with X_OK also requires execute permission.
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
