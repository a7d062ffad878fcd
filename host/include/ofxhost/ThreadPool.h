#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ofxhost {

// A fixed set of worker threads serving the multithread suite. `run(n, fn)` calls fn(i) for every
// i in 0..n-1 on the workers (at most workerCount() at once) and returns when all have returned.
// Several threads may call `run` at the same time (instances rendering at once); a call made from
// one of the pool's own workers runs its indices serially on that worker, so nesting never
// deadlocks.
//
// Threads that cannot be started (a process or user thread limit) are done without: the pool keeps
// the workers it got, and with none at all `run` calls fn on the caller's thread, in index order.
class ThreadPool {
public:
    // Starts one worker thread; throws (std::system_error) when the system refuses a thread.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    explicit ThreadPool(unsigned workers = 0); // 0 = the machine's hardware concurrency
    // The same with another way of starting threads (a test makes it fail after some).
    ThreadPool(unsigned workers, const ThreadStarter& start);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Workers actually running (fewer than asked for when thread starts failed; may be 0).
    unsigned workerCount() const { return static_cast<unsigned>(workers_.size()); }
    // Threads the pool asked for and did not get.
    unsigned failedStarts() const { return failedStarts_; }
    void run(unsigned count, const std::function<void(unsigned index)>& fn);

    // Inside a task: its logical index, and whether the calling thread is one of the pool's.
    static unsigned currentIndex();
    static bool isWorkerThread();

private:
    void workerLoop();

    std::vector<std::thread> workers_; // written only by the constructor
    unsigned failedStarts_ = 0;
    std::mutex mutex_;             // guards queue_ and stopping_
    std::condition_variable wake_; // signalled when a task is queued or the pool stops
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
};

// Worker count of the pool behind the multithread suite (shared by all hosts in the process); 0 when
// no thread could be started and the suite runs every call on the caller's thread.
unsigned sharedPoolWorkers();

} // namespace ofxhost
