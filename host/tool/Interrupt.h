#pragma once

#include <atomic>

namespace velmartool {

// While alive, the first SIGINT, SIGTERM, SIGQUIT or SIGPIPE does not end the process: it is noted, so
// a run can stop starting frames and let the files being written finish. A second SIGINT, SIGTERM or
// SIGQUIT ends the process at once, as the signal does by default (a file then being written is left
// under its temporary name, never under its own, and the next run in its folder removes it); further
// SIGPIPEs are ignored. The handlers before are restored at the end.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // The first of those signals received, else 0.
    int signal() const;

    // From now on the first of those signals also raises `flag` (a render's abort flag), so a frame
    // being rendered stops as soon as the plug-in next asks the host, not only after it is done. The
    // flag must outlive this watch, or be replaced by nullptr first.
    void abortOnSignal(std::atomic<bool>* flag);

    // "SIGINT", "SIGTERM", "SIGQUIT", "SIGPIPE".
    static const char* name(int signal);
};

} // namespace velmartool
