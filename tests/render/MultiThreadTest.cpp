/*
 * Checks how OFX::MultiThread runs work in pieces. IndexProbe uses atomics to count what each
 * piece sees about its thread, and Adder shows that a Mutex keeps a shared counter exact. While a
 * RenderRig is alive, the pieces run on host threads. With no host loaded, one piece runs on the
 * calling thread, and asking for four throws.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "RenderRig.h"
#include "ofx/MultiThread.h"

namespace {

using rendertest::RenderRig;

// Records the thread index the suite reports inside each piece (pieces run concurrently).
class IndexProbe : public OFX::MultiThread::Processor {
public:
    // Pieces may run at the same time on different threads, so every counter the test reads is
    // atomic.
    void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) override
    {
        maxSeen = threadMax;
        if (OFX::MultiThread::getThreadIndex() == threadIndex)
            ++indexAgrees;
        if (OFX::MultiThread::isSpawnedThread())
            ++spawned;
        ++pieces;
    }
    std::atomic<unsigned> maxSeen{0};
    std::atomic<int> indexAgrees{0};
    std::atomic<int> spawned{0};
    std::atomic<int> pieces{0};
};

TEST(MultiThread, PiecesRunOnTheHostThreadsWithTheirIndex)
{
    ofxhost::HostOptions options;
    // The host is told it has 3 CPUs, and the test thread itself is not one the suite spawned.
    options.numCPUs = 3;
    RenderRig rig(options);
    EXPECT_EQ(OFX::MultiThread::getNumCPUs(), 3u);
    EXPECT_FALSE(OFX::MultiThread::isSpawnedThread());

    IndexProbe probe;
    // Six pieces, more than the three CPUs, must each run once. Each sees threadMax 6, gets its
    // own index back from getThreadIndex, and reports a spawned thread.
    probe.multiThread(6);
    EXPECT_EQ(probe.pieces.load(), 6);
    EXPECT_EQ(probe.maxSeen.load(), 6u);
    EXPECT_EQ(probe.indexAgrees.load(), 6);
    EXPECT_EQ(probe.spawned.load(), 6);

    // One piece runs on the calling thread, without the suite.
    IndexProbe inline1;
    inline1.multiThread(1);
    EXPECT_EQ(inline1.pieces.load(), 1);
    EXPECT_EQ(inline1.spawned.load(), 0);
}

TEST(MultiThread, MutexSerialisesPieces)
{
    RenderRig rig;
    OFX::MultiThread::Mutex mutex;
    int counter = 0; // guarded by mutex
    struct Adder : OFX::MultiThread::Processor {
        OFX::MultiThread::Mutex& mutex;
        int& counter;
        Adder(OFX::MultiThread::Mutex& m, int& c) : mutex(m), counter(c) {}
        void multiThreadFunction(unsigned int, unsigned int) override
        {
            // Four pieces of 1000 locked increments reach 4000 only if no two increments
            // interleave.
            for (int i = 0; i < 1000; ++i) {
                OFX::MultiThread::AutoMutex lock(mutex);
                ++counter;
            }
        }
    } adder(mutex, counter);
    adder.multiThread(4);
    EXPECT_EQ(counter, 4000);
    // A successful tryLock shows every AutoMutex released the lock when its scope ended. The
    // unlock then balances that tryLock.
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
}

TEST(MultiThread, WithoutAHostEverythingRunsOnTheCallingThread)
{
    // No plug-in load: the suite is absent.
    EXPECT_EQ(OFX::MultiThread::getNumCPUs(), 1u);
    EXPECT_EQ(OFX::MultiThread::getThreadIndex(), 0u);
    IndexProbe probe;
    probe.multiThread(0); // as many as allowed: one
    EXPECT_EQ(probe.pieces.load(), 1);
    IndexProbe many;
    // With only one CPU reported, a request for 4 pieces throws a Suite exception instead of
    // running them inline.
    EXPECT_THROW(many.multiThread(4), OFX::Exception::Suite);
}

} // namespace
