#include "ofxhost/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace ofxhost {
namespace {

thread_local bool tIsWorker = false;
thread_local unsigned tIndex = 0;

// Sets the calling thread's task index for the duration of one task.
class IndexScope {
public:
    explicit IndexScope(unsigned index) : saved_(tIndex) { tIndex = index; }
    ~IndexScope() { tIndex = saved_; }

private:
    unsigned saved_;
};

} // namespace

ThreadPool::ThreadPool(unsigned workers)
    : ThreadPool(workers, [](std::function<void()> body) { return std::thread(std::move(body)); })
{
}

ThreadPool::ThreadPool(unsigned workers, const ThreadStarter& start)
{
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.push_back(start([this] { workerLoop(); }));
        } catch (const std::exception&) {
            // Under a thread limit: the next start would fail too. Keep the workers already running
            // (a thread left unjoined in the vector would end the process when it is destroyed).
            failedStarts_ = workers - i;
            break;
        }
    }
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

unsigned ThreadPool::currentIndex()
{
    return tIndex;
}

bool ThreadPool::isWorkerThread()
{
    return tIsWorker;
}

void ThreadPool::workerLoop()
{
    tIsWorker = true;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return; // stopping and nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void ThreadPool::run(unsigned count, const std::function<void(unsigned index)>& fn)
{
    if (count == 0)
        return;
    if (tIsWorker || workers_.empty()) {
        // Nested call from a task: the pool's threads may all be waiting on us, so stay here. Without
        // workers, the caller is the only thread there is.
        for (unsigned i = 0; i < count; ++i) {
            IndexScope scope(i);
            fn(i);
        }
        return;
    }

    // One runner per worker at most; runners take indices from a shared counter.
    struct Batch {
        std::atomic<unsigned> next{0};
        std::mutex mutex; // guards remaining and error
        std::condition_variable done;
        unsigned remaining = 0;   // runners still working
        std::exception_ptr error; // first exception thrown by fn, rethrown to the caller
    } batch;
    const unsigned runners = std::min(count, workerCount());
    batch.remaining = runners;

    auto runner = [&batch, &fn, count] {
        for (;;) {
            unsigned i = batch.next.fetch_add(1);
            if (i >= count)
                break;
            try {
                IndexScope scope(i);
                fn(i);
            } catch (...) {
                std::lock_guard lock(batch.mutex);
                if (!batch.error)
                    batch.error = std::current_exception();
            }
        }
        std::lock_guard lock(batch.mutex);
        if (--batch.remaining == 0)
            batch.done.notify_all();
    };
    {
        std::lock_guard lock(mutex_);
        for (unsigned r = 0; r < runners; ++r)
            queue_.emplace_back(runner);
    }
    wake_.notify_all();

    std::unique_lock lock(batch.mutex);
    batch.done.wait(lock, [&batch] { return batch.remaining == 0; });
    if (batch.error)
        std::rethrow_exception(batch.error);
}

} // namespace ofxhost
