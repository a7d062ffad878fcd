/*
 * Tests the host's multi-thread suite and the thread pool beneath it. Most tests run a callback
 * over a range of indices and record, per index and per thread, what each call saw. They then
 * check what the suite promises: each index runs once, off the calling thread, and sees the right
 * index and count. Other tests cover nested and concurrent calls, the counting mutex, the
 * configured CPU count, and how the pool passes on task exceptions and copes with threads that
 * fail to start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "ofxhost/Host.h"
#include "ofxhost/ThreadPool.h"

namespace {

class MultiThreadSuiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs the suite, so a null fetch stops SetUp before any test body runs.
        mt = static_cast<const OfxMultiThreadSuiteV1*>(host.fetchSuite("OfxMultiThreadSuite", 1));
        ASSERT_NE(mt, nullptr);
    }
    ofxhost::Host host;
    const OfxMultiThreadSuiteV1* mt = nullptr;
};

// One instance is shared by all worker calls of a run; its vectors are sized to the index count
// beforehand, and every write to them happens under mutex.
struct Calls {
    std::mutex mutex;
    std::vector<int> hits; // per index
    std::vector<unsigned> maxSeen;
    std::vector<unsigned> indexSeen; // what multiThreadIndex said inside
    std::vector<int> spawnedSeen;
    std::set<std::thread::id> threads;
    const OfxMultiThreadSuiteV1* mt = nullptr;
    // Each call holds its worker until a second worker has taken a call too (bounded), so the run
    // spreads over several workers whatever the machine's load.
    bool awaitSecondThread = false;
    std::condition_variable threadArrived;
};

void record(unsigned index, unsigned max, void* arg)
{
    auto& c = *static_cast<Calls*>(arg);
    // Starts outside every index these runs use (the largest is 36), so a multiThreadIndex that
    // writes nothing shows up as a mismatch.
    unsigned reported = 99;
    c.mt->multiThreadIndex(&reported);
    const int spawned = c.mt->multiThreadIsSpawnedThread();
    std::unique_lock lock(c.mutex);
    c.hits[index]++;
    c.maxSeen[index] = max;
    c.indexSeen[index] = reported;
    c.spawnedSeen[index] = spawned;
    c.threads.insert(std::this_thread::get_id());
    if (c.awaitSecondThread) {
        c.threadArrived.notify_all();
        // Waiting releases the lock, so another worker can enter and record itself. The first
        // worker waits; the next one raises threads.size() to 2, and its notify wakes the first.
        // The 30 second bound ends the wait on a run that only ever gets one worker.
        c.threadArrived.wait_for(lock, std::chrono::seconds(30), [&c] { return c.threads.size() > 1; });
    }
}

TEST_F(MultiThreadSuiteTest, RunsEveryIndexExactlyOnceOnWorkerThreads)
{
    // Sizes range from a single index up to 37; only 8 and 37 ask for more than one worker.
    for (unsigned n : {1u, 3u, 8u, 37u}) {
        Calls c;
        c.mt = mt;
        c.hits.assign(n, 0);
        c.maxSeen.assign(n, 0);
        c.indexSeen.assign(n, 0);
        c.spawnedSeen.assign(n, 0);
        // With a one-worker pool a second thread can never arrive, so the spread is neither
        // awaited nor checked.
        const bool expectSeveralThreads = n >= 8 && ofxhost::sharedPoolWorkers() > 1;
        c.awaitSecondThread = expectSeveralThreads;
        ASSERT_EQ(mt->multiThread(record, n, &c), kOfxStatOK) << n;
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_EQ(c.hits[i], 1) << "n=" << n << " i=" << i;
            EXPECT_EQ(c.maxSeen[i], n);
            EXPECT_EQ(c.indexSeen[i], i);
            EXPECT_EQ(c.spawnedSeen[i], 1);
        }
        // The calling thread only waits: no index may run on it.
        EXPECT_EQ(c.threads.count(std::this_thread::get_id()), 0u);
        if (expectSeveralThreads) {
            EXPECT_GT(c.threads.size(), 1u) << "n=" << n;
        }
    }
    // Outside any multiThread call the suite reports index 0 and a non-spawned thread; starting at
    // 7 makes the write visible.
    unsigned index = 7;
    ASSERT_EQ(mt->multiThreadIndex(&index), kOfxStatOK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(mt->multiThreadIsSpawnedThread(), 0);
}

struct Nested {
    const OfxMultiThreadSuiteV1* mt;
    std::atomic<int> inner{0};
    std::atomic<int> outerStatusFailures{0};
};

void innerFn(unsigned, unsigned, void* arg)
{
    static_cast<Nested*>(arg)->inner++;
}

void outerFn(unsigned, unsigned, void* arg)
{
    auto* n = static_cast<Nested*>(arg);
    // A failed inner status is counted rather than asserted, so the test thread checks it after
    // the run.
    if (n->mt->multiThread(innerFn, 4, n) != kOfxStatOK)
        n->outerStatusFailures++;
}

TEST_F(MultiThreadSuiteTest, NestedCallsFinishWithoutDeadlock)
{
    Nested n{mt};
    // Each of the 16 outer calls runs 4 inner ones from inside a worker, so the inner total must
    // reach 64.
    ASSERT_EQ(mt->multiThread(outerFn, 16, &n), kOfxStatOK);
    EXPECT_EQ(n.outerStatusFailures.load(), 0);
    EXPECT_EQ(n.inner.load(), 16 * 4);
}

TEST_F(MultiThreadSuiteTest, ConcurrentCallersEachGetAllTheirIndices)
{
    std::vector<std::thread> callers;
    std::atomic<int> total{0};
    auto fn = [](unsigned, unsigned, void* arg) { static_cast<std::atomic<int>*>(arg)->fetch_add(1); };
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int k = 0; k < 20; ++k)
                EXPECT_EQ(mt->multiThread(fn, 9, &total), kOfxStatOK);
        });
    for (auto& t : callers)
        t.join();
    // 4 callers × 20 calls × 9 indices = 720; any index lost or repeated under concurrent callers
    // changes the total.
    EXPECT_EQ(total.load(), 4 * 20 * 9);
}

struct Guarded {
    const OfxMultiThreadSuiteV1* mt;
    OfxMutexHandle mutex;
    long counter = 0; // deliberately not atomic: only the mutex protects it
};

void increment(unsigned, unsigned, void* arg)
{
    auto* g = static_cast<Guarded*>(arg);
    for (int i = 0; i < 20000; ++i) {
        g->mt->mutexLock(g->mutex);
        // The read and the write are separate steps, so two threads inside at once would lose an
        // increment and the total would fall short of 8 × 20000.
        g->counter = g->counter + 1;
        g->mt->mutexUnLock(g->mutex);
    }
}

TEST_F(MultiThreadSuiteTest, MutexExcludesOtherThreads)
{
    Guarded g{mt, nullptr};
    ASSERT_EQ(mt->mutexCreate(&g.mutex, 0), kOfxStatOK);
    ASSERT_EQ(mt->multiThread(increment, 8, &g), kOfxStatOK);
    EXPECT_EQ(g.counter, 8 * 20000);
    EXPECT_EQ(mt->mutexDestroy(g.mutex), kOfxStatOK);
}

TEST_F(MultiThreadSuiteTest, MutexCountsLocksAndRefusesMisuse)
{
    OfxMutexHandle m = nullptr;
    ASSERT_EQ(mt->mutexCreate(&m, 1), kOfxStatOK); // created already locked once by this thread
    EXPECT_EQ(mt->mutexLock(m), kOfxStatOK);       // the owner may lock again
    OfxStatus otherTry = kOfxStatOK;
    OfxStatus otherUnlock = kOfxStatOK;
    // This thread does not own the mutex, so its trylock fails while the lock count is 2, and its
    // unlock is refused.
    std::thread([&] {
        otherTry = mt->mutexTryLock(m);
        otherUnlock = mt->mutexUnLock(m);
    }).join();
    EXPECT_EQ(otherTry, kOfxStatFailed);
    EXPECT_NE(otherUnlock, kOfxStatOK);
    // Two unlocks by the owner undo the create's lock and the extra one, bringing the count to 0.
    EXPECT_EQ(mt->mutexUnLock(m), kOfxStatOK);
    EXPECT_EQ(mt->mutexUnLock(m), kOfxStatOK);
    EXPECT_NE(mt->mutexUnLock(m), kOfxStatOK); // one unlock too many
    // With the count back at 0, another thread can take and release the mutex.
    std::thread([&] {
        otherTry = mt->mutexTryLock(m);
        mt->mutexUnLock(m);
    }).join();
    EXPECT_EQ(otherTry, kOfxStatOK);
    EXPECT_EQ(mt->mutexDestroy(m), kOfxStatOK);
    EXPECT_EQ(mt->mutexLock(m), kOfxStatErrBadHandle); // destroyed handle
    int local = 0;
    // A pointer to a local int was never made by mutexCreate, so destroy refuses it.
    EXPECT_EQ(mt->mutexDestroy(reinterpret_cast<OfxMutexHandle>(&local)), kOfxStatErrBadHandle);
}

TEST(MultiThreadNumCPUsTest, ReportsTheConfiguredCount)
{
    ofxhost::HostOptions options;
    options.numCPUs = 3;
    ofxhost::Host host(options);
    auto* mt = static_cast<const OfxMultiThreadSuiteV1*>(host.fetchSuite("OfxMultiThreadSuite", 1));
    unsigned n = 0;
    ASSERT_EQ(mt->multiThreadNumCPUs(&n), kOfxStatOK);
    EXPECT_EQ(n, 3u);
    // A null function or a null output pointer is refused with a value error.
    EXPECT_EQ(mt->multiThread(nullptr, 2, nullptr), kOfxStatErrValue);
    EXPECT_EQ(mt->multiThreadNumCPUs(nullptr), kOfxStatErrValue);
}

TEST(ThreadPoolTest, ExceptionsFromTasksReachTheCallerAfterAllTasksEnd)
{
    ofxhost::ThreadPool pool(4);
    std::atomic<int> ran{0};
    // Index 3 throws while the other nine still run; run rethrows the same exception type only
    // after all ten have ended, which ran == 10 confirms.
    EXPECT_THROW(pool.run(10,
                          [&](unsigned i) {
                              ran++;
                              if (i == 3)
                                  throw std::runtime_error("band failed");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 10);
}

// Thread starts that fail after `allowed` threads, as under a process thread limit.
ofxhost::ThreadPool::ThreadStarter failingAfter(unsigned allowed)
{
    // Shared so that every copy of the returned starter counts the same starts.
    auto started = std::make_shared<unsigned>(0);
    return [started, allowed](std::function<void()> body) {
        // Compares the count before the increment: with allowed 1, the first start sees 0 and
        // proceeds, the second sees 1 and throws the same error std::thread raises when no thread
        // can be created.
        if ((*started)++ >= allowed)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread limit");
        return std::thread(std::move(body));
    };
}

TEST(ThreadPoolTest, KeepsTheWorkersItGotWhenThreadStartsFail)
{
    for (unsigned allowed : {0u, 1u, 3u}) {
        std::mutex mutex;
        std::vector<int> hits(23, 0);
        std::set<std::thread::id> threads;
        {
            // The pool asks for 4 workers and keeps those that start, e.g. allowed 1 gives 1
            // worker and 3 failed starts.
            ofxhost::ThreadPool pool(4, failingAfter(allowed));
            EXPECT_EQ(pool.workerCount(), allowed);
            EXPECT_EQ(pool.failedStarts(), 4u - allowed);
            pool.run(static_cast<unsigned>(hits.size()), [&](unsigned i) {
                std::lock_guard lock(mutex);
                hits[i]++;
                threads.insert(std::this_thread::get_id());
            });
        } // joins only the threads that started
        for (std::size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits[i], 1) << "allowed=" << allowed << " i=" << i;
        // With no worker at all, the pool runs every task on the calling thread; with any worker,
        // the caller runs none.
        if (allowed == 0)
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        else
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << allowed;
    }
}

} // namespace
