#pragma once

#include <string>

namespace abcread::detail {

// The HDF5 library parses its own metadata and can crash on damaged files before it reports an
// error, or on a later read after reporting one. So an HDF5 archive is first read whole in a forked
// child process; only when the child reads every part without a single error is the file opened in
// this process. A file that fails screening, or is not an archive at all, is never opened by the
// library in this process and reads as no archive. The verdict is remembered per file content
// (per identity and modification time for very large files), so a file is screened once, not on
// every read.
// Where processes cannot be forked (Windows), every file passes.
bool hdf5ArchiveSurvivesFullRead(const std::string& path);

} // namespace abcread::detail
