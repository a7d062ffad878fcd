#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <iterator>

namespace velmartool {

namespace {

// Written by the handler (on Windows on a thread of its own), read by the run: lock-free, so a
// handler may touch it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The render abort flag the first signal raises (InterruptWatch::abortOnSignal); likewise lock-free.
std::atomic<std::atomic<bool>*> abortFlag{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

using Handler = void (*)(int);

// The signals that stop a run between frames. SIGPIPE comes from a reader of the tool's output going
// away (`velmar ... | head`), SIGQUIT from Ctrl-\; by default both would end the process in the middle
// of a file being written.
#if defined(_WIN32)
constexpr int kWatched[] = {SIGINT, SIGTERM};
#else
constexpr int kWatched[] = {SIGINT, SIGTERM, SIGPIPE, SIGQUIT};
#endif
Handler previous[std::size(kWatched)] = {};

void noteSignal(int signal)
{
    if (received.load() == 0)
        received.store(signal);
    if (std::atomic<bool>* flag = abortFlag.load())
        flag->store(true);
#if !defined(_WIN32)
    // Every later write to the closed pipe raises SIGPIPE again: it stays noted, not fatal, and the
    // write fails with EPIPE instead.
    if (signal == SIGPIPE) {
        std::signal(SIGPIPE, SIG_IGN);
        return;
    }
#endif
    // The next one takes the default action (Windows resets the handler by itself).
    std::signal(signal, SIG_DFL);
}

// A signal the process was started ignoring (a background job's SIGINT) stays ignored.
Handler watch(int signal)
{
    const Handler before = std::signal(signal, noteSignal);
    if (before == SIG_IGN)
        std::signal(signal, SIG_IGN);
    return before;
}

} // namespace

InterruptWatch::InterruptWatch()
{
    received.store(0);
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        previous[i] = watch(kWatched[i]);
}

InterruptWatch::~InterruptWatch()
{
    abortFlag.store(nullptr);
    for (std::size_t i = 0; i < std::size(kWatched); ++i)
        std::signal(kWatched[i], previous[i] == SIG_ERR ? SIG_DFL : previous[i]);
}

void InterruptWatch::abortOnSignal(std::atomic<bool>* flag)
{
    abortFlag.store(flag);
    if (flag && received.load() != 0)
        flag->store(true);
}

int InterruptWatch::signal() const
{
    return received.load();
}

const char* InterruptWatch::name(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#if !defined(_WIN32)
    case SIGPIPE: return "SIGPIPE";
    case SIGQUIT: return "SIGQUIT";
#endif
    default: return "a signal";
    }
}

} // namespace velmartool
