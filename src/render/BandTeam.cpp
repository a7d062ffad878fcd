/*
 * Runs one work function on every thread of a team, the caller included, one round at a time. run
 * publishes the work under the mutex, bumps the round counter and wakes the helpers. Each helper
 * runs the work once per round, then counts _running down, and run waits for zero before
 * returning. The caller's exception wins; otherwise the first helper exception is rethrown. The
 * destructor sets _stopping, wakes the helpers and joins them.
 */
#include "render/BandTeam.h"

#include <algorithm>
#include <utility>

#include "log/DebugLog.h"

BandTeam::BandTeam(int size) : BandTeam(size, [](std::function<void()> body) { return std::thread(std::move(body)); })
{
}

BandTeam::BandTeam(int size, const ThreadStarter& start)
{
    // size counts the calling thread, so size 4 starts 3 helpers, and size 0 or 1 starts none, in
    // which case run simply calls the work.
    const int wanted = std::max(0, size - 1);
    try {
        _helpers.reserve(std::size_t(wanted));
        for (int i = 0; i < wanted; ++i)
            _helpers.push_back(start([this] { helperLoop(); }));
    } catch (const std::exception&) {
        // std::system_error at the system's thread limit (or no memory for another): the next start
        // would fail too. The helpers already running make the team.
        DebugLog("[OFX] WARNING: %d of %d helper threads could not be started; the band works with %d\n",
                 wanted - int(_helpers.size()), wanted, int(_helpers.size()));
    }
}

BandTeam::~BandTeam()
{
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _start.notify_all();
    for (std::thread& helper : _helpers)
        helper.join();
}

void BandTeam::helperLoop()
{
    // Remembers the last round this helper joined, so a spurious or repeated wake-up does not run
    // the same work again.
    unsigned long long seen = 0;
    for (;;) {
        const std::function<void()>* work = nullptr;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _start.wait(lock, [&] { return _stopping || _round != seen; });
            if (_round == seen)
                return; // stopping, and no round left to join
            seen = _round;
            // The pointer stays valid because run does not return, or clear _work, until every
            // helper has counted down.
            work = _work;
        }
        std::exception_ptr error;
        try {
            (*work)();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(_mutex);
        if (error && !_error)
            _error = error;
        if (--_running == 0)
            _finished.notify_one();
    }
}

void BandTeam::run(const std::function<void()>& work)
{
    if (_helpers.empty()) {
        work();
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _work = &work;
        // Counts helpers only; the caller's own call to the work is not waited on through this
        // counter.
        _running = int(_helpers.size());
        _error = nullptr;
        ++_round;
    }
    _start.notify_all();
    std::exception_ptr mine;
    try {
        work();
    } catch (...) {
        mine = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(_mutex);
    _finished.wait(lock, [&] { return _running == 0; });
    _work = nullptr;
    // A helper's exception is reported only when the caller's own call succeeded, and it is
    // cleared for the next round.
    if (!mine)
        mine = std::exchange(_error, nullptr);
    lock.unlock();
    if (mine)
        std::rethrow_exception(mine);
}
