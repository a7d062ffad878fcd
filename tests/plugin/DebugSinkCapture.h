#pragma once

#include <string>
#include <vector>

// What the plug-in code handed to the process's debug output since the last clear(), one element per
// call. The test binary exports the sink the logger looks up.
namespace debugsink {

void clear();
std::vector<std::string> messages();

} // namespace debugsink

// Collects everything written to file descriptor 2 while alive.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Stops capturing (once) and returns what was written.
    std::string finish();

private:
    int savedFd_ = -1;
    int fileFd_ = -1;
    std::string text_;
    bool finished_ = false;
};
