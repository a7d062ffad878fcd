#pragma once

// The host's request to stop a render, as every thread of a tiled pass sees it. A host may answer its
// abort query only on the threads it called the render on, so only a band's own thread asks; a yes
// raises a flag that every thread of the pass reads before each tile and every few dozen triangles
// within one (see TileBins::walk). A tile can take long (a few hundred thousand triangles over it),
// so a band's thread that has drawn its share keeps asking while the others draw their last tiles,
// instead of waiting for them deaf.
//
// Shared by the threads of one pass; `_stop`, `_taken` and `_done` are atomic, `_mutex` only pairs
// with `_allDone` for the band threads' wait.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "render/CooperativeBuild.h"

class TileAbort {
public:
    // How often a band's thread asks the host while it waits for the last tiles.
    static constexpr std::chrono::milliseconds kWaitPoll{10};

    // True once the host asked to stop; on a band's own thread the host is asked first.
    template <class AskHost>
    bool stopped(bool bandThread, AskHost&& askHost)
    {
        if (_stop.load(std::memory_order_relaxed))
            return true;
        if (bandThread && askHost()) {
            _stop.store(true, std::memory_order_relaxed);
            return true;
        }
        return false;
    }

    // Around each tile: taken before it is drawn, done after. A band's thread that finds every tile
    // taken after its own asks the host until every tile is drawn (or the host said stop).
    void taken() { _taken.fetch_add(1, std::memory_order_relaxed); }

    template <class AskHost>
    void done(std::size_t tiles, bool bandThread, AskHost&& askHost)
    {
        if (_done.fetch_add(1, std::memory_order_acq_rel) + 1 == tiles) {
            const std::lock_guard<std::mutex> lock(_mutex);
            _allDone.notify_all();
            return;
        }
        if (!bandThread || _taken.load(std::memory_order_relaxed) < tiles)
            return;
        std::unique_lock<std::mutex> lock(_mutex);
        while (_done.load(std::memory_order_acquire) < tiles) {
            if (_allDone.wait_for(lock, kWaitPoll, [&] { return _done.load(std::memory_order_acquire) >= tiles; }))
                break;
            lock.unlock();
            stopped(true, askHost);
            lock.lock();
        }
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<std::size_t> _taken{0};
    std::atomic<std::size_t> _done{0};
    std::mutex _mutex;
    std::condition_variable _allDone;
};

// body(tile, stopped) for every tile through the team (see BuildRunner::teamLoop); stopped() tells
// whether the host asked to stop. Call it on the band's own thread: that thread asks the host through
// askHost(), the others read the answer.
template <class Spread, class AskHost, class Body>
void abortableTileLoop(BuildRunner& run, std::size_t tiles, Spread&& spread, TileAbort& abort, AskHost&& askHost,
                       Body&& body)
{
    const std::thread::id band = std::this_thread::get_id();
    run.teamLoop(tiles, spread, [&](std::size_t tile) {
        const bool bandThread = std::this_thread::get_id() == band;
        abort.taken();
        body(tile, [&] { return abort.stopped(bandThread, askHost); });
        abort.done(tiles, bandThread, askHost);
    });
}
