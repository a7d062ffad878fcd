// Linked into the velmar program itself (an executable's pre-initialisation only runs there).
//
// OpenImageIO loads libraries that start threads while they load (log4cplus, through OpenVDB), before
// main runs. Under a low limit on processes and threads such a start throws where nothing can catch
// it, and the process used to abort. The handler set here, before any library initialises, says so in
// one line and exits with status 1; the program's own initialisation, which runs after every
// library's, puts the handler before back.
#if defined(__linux__)

#include <unistd.h>

#include <exception>
#include <string>

namespace {

std::terminate_handler previous = nullptr;

[[noreturn]] void reportLibraryStartFailure()
{
    std::string reason = "an unknown error";
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
        }
    }
    const std::string line = "velmar: cannot start: a library it loads failed while loading (" + reason +
                             "); the process limit on threads (ulimit -u) may be too low\n";
    const ssize_t written = write(2, line.data(), line.size());
    (void)written;
    _exit(1);
}

void beforeLibraries()
{
    previous = std::set_terminate(reportLibraryStartFailure);
}

struct AfterLibraries {
    AfterLibraries() { std::set_terminate(previous); }
} afterLibraries;

} // namespace

__attribute__((section(".preinit_array"), used)) void (*const velmarBeforeLibraries)() = beforeLibraries;

#endif
