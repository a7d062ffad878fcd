// abcread-screen: reads one HDF5 archive whole and writes its verdict on standard output, so that a
// file that crashes or hangs the HDF5 library does so in this small process and not in the caller's
// (see abcread::setScreeningHelper). The archive's bytes come on standard input (on Windows, in a
// memory section whose handle and size the command line gives), so the verdict is on exactly the
// bytes the caller holds. Usage: abcread-screen < archive.

#include "Hdf5Screening.h"

#if defined(_WIN32)
#include "Hdf5ScreeningWindows.h"

int main(int argc, char** argv)
{
    return abcread::detail::runWindowsScreeningProgram(argc, argv);
}
#else
#include <unistd.h>

int main(int argc, char**)
{
    if (argc != 1)
        return 2;
    return abcread::detail::runScreeningProgram(STDIN_FILENO, STDOUT_FILENO);
}
#endif
