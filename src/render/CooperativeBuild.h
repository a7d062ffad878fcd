#pragma once

// Band-independent work that the bands of one render share instead of each repeating it: a build made
// of numbered steps, each either serial (run once, by the first band to get there; the others wait)
// or a loop over chunks that every band arriving helps with (each band returns once all chunks are
// done). Every band runs the same steps in the same order; which band does which part changes
// nothing in the result, since each step writes its own disjoint parts.
//
// Waiting is safe whatever the number of host threads: a band waits only for chunks that another
// running band has claimed and is working on, so a single thread running the bands one after the
// other simply does every chunk itself.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>

class CooperativeBuild {
public:
    static constexpr int kMaxSteps = 40;

    template <class F>
    void once(int step, F&& f)
    {
        std::call_once(_steps[checked(step)].once, std::forward<F>(f));
    }

    // body(chunk) for every chunk in [0, chunks). The body must not throw: a chunk left unfinished
    // would keep the other bands waiting.
    template <class Body>
    void loop(int step, size_t chunks, Body&& body)
    {
        work(step, chunks, body);
        waitFor(step, chunks);
    }

    // Claims and runs chunks of a loop step until none is left unclaimed. Any number of threads may
    // work on one step together (a band and the members of its team); the same rule holds for the body.
    template <class Body>
    void work(int step, size_t chunks, Body&& body)
    {
        Step& s = _steps[checked(step)];
        for (size_t c = s.next.fetch_add(1, std::memory_order_relaxed); c < chunks;
             c = s.next.fetch_add(1, std::memory_order_relaxed)) {
            body(c);
            if (s.done.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                const std::lock_guard<std::mutex> lock(s.mutex);
                s.allDone.notify_all();
            }
        }
    }

    // Returns once every chunk of a loop step is done, whoever ran it.
    void waitFor(int step, size_t chunks)
    {
        Step& s = _steps[checked(step)];
        if (s.done.load(std::memory_order_acquire) == chunks)
            return;
        std::unique_lock<std::mutex> lock(s.mutex);
        s.allDone.wait(lock, [&] { return s.done.load(std::memory_order_acquire) == chunks; });
    }

private:
    static int checked(int step)
    {
        if (step < 0 || step >= kMaxSteps)
            throw std::logic_error("CooperativeBuild: too many steps");
        return step;
    }

    // One step's state: the once flag of a serial step, or a loop's claim and completion counters
    // (atomic; `mutex` only pairs with `allDone` for the wait).
    struct Step {
        std::once_flag once;
        std::atomic<size_t> next{0};
        std::atomic<size_t> done{0};
        std::mutex mutex;
        std::condition_variable allDone;
    };
    Step _steps[kMaxSteps];
};

// Runs a build's steps through a CooperativeBuild shared by the bands, or alone when there is none.
class BuildRunner {
public:
    explicit BuildRunner(CooperativeBuild* shared) : _shared(shared) {}

    template <class F>
    void once(F&& f)
    {
        if (_shared != nullptr)
            _shared->once(_step++, std::forward<F>(f));
        else
            f();
    }

    template <class Body>
    void loop(size_t chunks, Body&& body)
    {
        if (_shared != nullptr) {
            _shared->loop(_step++, chunks, std::forward<Body>(body));
            return;
        }
        for (size_t c = 0; c < chunks; ++c)
            body(c);
    }

    // The same loop with this band's whole team on it: spread(work) must run work() once on each
    // member of the team (BandTeam::run) and return when all have returned; each member claims
    // chunks until none is left. Returns once every chunk is done.
    template <class Spread, class Body>
    void teamLoop(size_t chunks, Spread&& spread, Body&& body)
    {
        if (_shared != nullptr) {
            const int step = _step++;
            spread([&] { _shared->work(step, chunks, body); });
            _shared->waitFor(step, chunks);
            return;
        }
        std::atomic<size_t> next{0};
        spread([&] {
            for (size_t c = next.fetch_add(1, std::memory_order_relaxed); c < chunks;
                 c = next.fetch_add(1, std::memory_order_relaxed))
                body(c);
        });
    }

private:
    CooperativeBuild* _shared;
    int _step = 0;
};

// Inclusive row range; empty when lo > hi.
struct RowSpan {
    int lo;
    int hi;

    bool meets(int y1, int y2) const { return lo <= hi && lo < y2 && hi >= y1; } // rows [y1, y2)
    bool empty() const { return lo > hi; }
    // The smallest span holding both.
    RowSpan joined(const RowSpan& other) const
    {
        if (empty())
            return other;
        if (other.empty())
            return *this;
        return RowSpan{lo < other.lo ? lo : other.lo, hi > other.hi ? hi : other.hi};
    }
};

inline constexpr RowSpan kEmptyRows{1, 0};

inline size_t chunkCount(size_t items, size_t chunk)
{
    return (items + chunk - 1) / chunk;
}
