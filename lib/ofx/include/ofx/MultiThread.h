#pragma once

// Threads through the host's multithread suite: a processor whose work is cut into indexed pieces,
// the CPU count the host grants, and the suite's mutexes.

#include "ofx/c/MultiThread.h"

namespace OFX {
namespace MultiThread {

// Runs multiThreadFunction(i, n) for i = 0..n-1 on the host's threads.
class Processor {
 public:
  Processor();
  virtual ~Processor();

  virtual void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) = 0;

  // nCPUs 0 asks for as many threads as the host allows; 1 runs on the calling thread without the
  // suite. An exception thrown by a piece is carried out of the host's thread and rethrown here,
  // after every piece has returned.
  virtual void multiThread(unsigned int nCPUs = 0);
};

// CPUs the host lets the plug-in use; 1 when the suite is absent or fails.
unsigned int getNumCPUs();
// Index of the calling spawned thread; 0 outside multiThread or on failure.
unsigned int getThreadIndex();
// True when called from a thread spawned by the suite's multiThread.
bool isSpawnedThread();

// A mutex of the host's suite. Lock and unlock failures throw; without a suite it does nothing.
class Mutex {
 public:
  explicit Mutex(int lockCount = 0);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock();
  void unlock();
  bool tryLock();

 private:
  OfxMutexHandle _handle = nullptr;
};

// Holds a Mutex locked for its lifetime.
class AutoMutex {
 public:
  explicit AutoMutex(Mutex& mutex) : _mutex(mutex) { _mutex.lock(); }
  ~AutoMutex() {
    try {
      _mutex.unlock();
    } catch (...) {
      // A destructor must not throw; the host already reported the failure.
    }
  }
  AutoMutex(const AutoMutex&) = delete;
  AutoMutex& operator=(const AutoMutex&) = delete;

 private:
  Mutex& _mutex;
};

}  // namespace MultiThread
}  // namespace OFX
