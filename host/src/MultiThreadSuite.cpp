/*
 * Backs the multithread suite with one process-wide ThreadPool and a re-entrant mutex whose
 * handles are raw pointers checked against a registry. multiThread calls func(index, nThreads,
 * customArg) through the pool and turns a thrown exception into kOfxStatFailed. The CPU count
 * comes from the current Host when there is one, else from the pool, floored at one. A mutex
 * handle works from mutexCreate until mutexDestroy, and every mutex call looks it up first, so a
 * stale or foreign handle yields kOfxStatErrBadHandle.
 */
#include "Suites.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "HandleRegistry.h"
#include "ofxhost/Host.h"

namespace ofxhost {

ThreadPool& sharedThreadPool()
{
    static ThreadPool pool;
    return pool;
}

unsigned sharedPoolWorkers()
{
    return sharedThreadPool().workerCount();
}

unsigned sharedPoolCPUs()
{
    // Never reports zero CPUs, even if the pool has no workers.
    return std::max(1u, sharedThreadPool().workerCount());
}

namespace {

// A counting, re-entrant mutex: the owning thread may lock it again; each lock needs an unlock.
// An unlock from a thread that does not hold it is refused rather than corrupting the state.
class HostMutex {
public:
    // Registration is what makes findMutex accept this pointer; the destructor's removal turns
    // later use of the handle into a bad-handle error.
    HostMutex() { HandleRegistry<HostMutex>::instance().add(this); }
    ~HostMutex() { HandleRegistry<HostMutex>::instance().remove(this); }

    void lock()
    {
        std::unique_lock lock(m_);
        const auto self = std::this_thread::get_id();
        // Waits until nobody holds it or this thread already does, which lets the owner re-enter
        // without deadlocking.
        free_.wait(lock, [&] { return depth_ == 0 || owner_ == self; });
        owner_ = self;
        ++depth_;
    }
    bool tryLock()
    {
        std::lock_guard lock(m_);
        const auto self = std::this_thread::get_id();
        if (depth_ != 0 && owner_ != self)
            return false;
        owner_ = self;
        ++depth_;
        return true;
    }
    bool unlock()
    {
        std::lock_guard lock(m_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id())
            return false;
        if (--depth_ == 0) {
            owner_ = {};
            free_.notify_one();
        }
        return true;
    }

private:
    std::mutex m_; // guards owner_ and depth_
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
};

HostMutex* findMutex(OfxMutexHandle handle)
{
    return HandleRegistry<HostMutex>::instance().find(handle);
}

OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg)
{
    if (!func)
        return kOfxStatErrValue;
    // Zero threads succeeds without calling func.
    if (nThreads == 0)
        return kOfxStatOK;
    try {
        sharedThreadPool().run(nThreads, [&](unsigned index) { func(index, nThreads, customArg); });
    } catch (...) {
        // A C callback should not throw; if one does, the call fails rather than the process.
        return kOfxStatFailed;
    }
    return kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* n)
{
    if (!n)
        return kOfxStatErrValue;
    Host* host = Host::current();
    *n = host ? host->reportedCPUs() : sharedPoolCPUs();
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* index)
{
    if (!index)
        return kOfxStatErrValue;
    *index = ThreadPool::isWorkerThread() ? ThreadPool::currentIndex() : 0;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread()
{
    return ThreadPool::isWorkerThread() ? 1 : 0;
}

OfxStatus mutexCreate(OfxMutexHandle* out, int lockCount)
{
    if (!out)
        return kOfxStatErrValue;
    auto* m = new HostMutex(); // owned through the handle until mutexDestroy
    // The creating thread takes lockCount locks up front; e.g. 2 means it must unlock twice before
    // another thread can lock. Zero or a negative count leaves it free.
    for (int i = 0; i < lockCount; ++i)
        m->lock();
    *out = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle handle)
{
    HostMutex* m = findMutex(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    delete m;
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle handle)
{
    HostMutex* m = findMutex(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    m->lock();
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle handle)
{
    HostMutex* m = findMutex(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    // An unlock by a non-owner or of a free mutex is refused as kOfxStatErrValue, leaving the
    // count unchanged.
    return m->unlock() ? kOfxStatOK : kOfxStatErrValue;
}

OfxStatus mutexTryLock(const OfxMutexHandle handle)
{
    HostMutex* m = findMutex(handle);
    if (!m)
        return kOfxStatErrBadHandle;
    // Never waits: a mutex held by another thread gives kOfxStatFailed.
    return m->tryLock() ? kOfxStatOK : kOfxStatFailed;
}

const OfxMultiThreadSuiteV1 kSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
    mutexLock,   mutexUnLock,        mutexTryLock,
};

} // namespace

const OfxMultiThreadSuiteV1* multiThreadSuite()
{
    return &kSuite;
}

} // namespace ofxhost
