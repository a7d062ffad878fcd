// abcread-screen: reads one HDF5 archive whole and writes its verdict on standard output, so that a
// file that crashes or hangs the HDF5 library does so in this small process and not in the caller's
// (see abcread::setScreeningHelper). The archive's bytes come on standard input (on Windows, in a
// memory section whose handle and size the command line gives), so the verdict is on exactly the
// bytes the caller holds. Usage: abcread-screen < archive.
// Built with AddressSanitizer (HDF5 included) where the build has it: a read or write outside the
// library's memory then ends the program with a verdict of its own, not only a crash.

#include "Hdf5Screening.h"

#if defined(_WIN32)
#include "Hdf5ScreeningWindows.h"

int main(int argc, char** argv)
{
    return abcread::detail::runWindowsScreeningProgram(argc, argv);
}
#else
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

// The options when the program is run by hand; the reader starts it with the same ones.
extern "C" const char* __asan_default_options()
{
    return abcread::detail::kScreeningSanitizerOptions;
}

namespace {

void reportOutOfBounds()
{
    abcread::detail::writeOutOfBoundsVerdict(STDOUT_FILENO);
}

} // namespace
#endif

int main(int argc, char**)
{
    if (argc != 1)
        return 2;
#if defined(__SANITIZE_ADDRESS__)
    __asan_set_death_callback(reportOutOfBounds);
#endif
    return abcread::detail::runScreeningProgram(STDIN_FILENO, STDOUT_FILENO);
}
#endif
