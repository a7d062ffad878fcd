#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace velmartool {

namespace {

// Written by the handler (on Windows on a thread of its own), read by the run: lock-free, so a
// handler may touch it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

using Handler = void (*)(int);
Handler previousInt = SIG_DFL;
Handler previousTerm = SIG_DFL;

void noteSignal(int signal)
{
    received.store(signal);
    // The next one takes the default action (Windows resets the handler by itself).
    std::signal(signal, SIG_DFL);
}

// A signal the process was started ignoring (a background job's SIGINT) stays ignored.
Handler watch(int signal)
{
    const Handler previous = std::signal(signal, noteSignal);
    if (previous == SIG_IGN)
        std::signal(signal, SIG_IGN);
    return previous;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    received.store(0);
    previousInt = watch(SIGINT);
    previousTerm = watch(SIGTERM);
}

InterruptWatch::~InterruptWatch()
{
    std::signal(SIGINT, previousInt == SIG_ERR ? SIG_DFL : previousInt);
    std::signal(SIGTERM, previousTerm == SIG_ERR ? SIG_DFL : previousTerm);
}

int InterruptWatch::signal() const
{
    return received.load();
}

const char* InterruptWatch::name(int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

} // namespace velmartool
