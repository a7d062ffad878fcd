#pragma once

#include <string>

namespace abcread {

// What `path` names, found by opening it for reading without blocking (a named pipe opened the
// ordinary way waits for a writer forever) and looking at the opened file. The reader opens nothing
// that is not a regular file; callers that open scene paths themselves use the same check.
struct FileCheck {
    bool regular = false;  // a regular file that opens for reading
    int error = 0;         // errno when it does not open, else 0
    const char* kind = ""; // when it opens but is not regular: "named pipe", "directory", ...
};
FileCheck checkFile(const std::string& path);

} // namespace abcread
