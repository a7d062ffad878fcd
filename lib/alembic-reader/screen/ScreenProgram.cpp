// abcread-screen: reads one HDF5 archive whole and writes its verdict on standard output, so that a
// file that crashes or hangs the HDF5 library does so in this small process and not in the caller's
// (see abcread::setScreeningHelper). Usage: abcread-screen <archive>.

#include "Hdf5Screening.h"

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return abcread::detail::runScreeningProgram(argv[1], STDOUT_FILENO);
}
