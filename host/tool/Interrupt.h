#pragma once

namespace velmartool {

// While alive, the first SIGINT or SIGTERM does not end the process: it is noted, so a run can stop
// starting frames and let the files being written finish. A second one ends the process at once, as
// the signal does by default (a file then being written is left under its temporary name, never under
// its own). The handlers before are restored at the end.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // SIGINT or SIGTERM once received, else 0.
    int signal() const;

    // "SIGINT", "SIGTERM".
    static const char* name(int signal);
};

} // namespace velmartool
