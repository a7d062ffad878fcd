/*
 * Wraps the host's multithread suite. Processor::multiThread runs multiThreadFunction on host
 * threads through a trampoline that captures exceptions, and the Mutex methods and query helpers
 * forward to the suite. When gThreadSuite or a needed function pointer is null, each helper falls
 * back: one CPU, thread index 0, not spawned, no-op locking, and tryLock succeeding.
 */
#include "ofx/MultiThread.h"

#include <exception>
#include <mutex>

#include "ofx/Core.h"
#include "ofx/Suites.h"

// The suite pointer is null before the plug-in is loaded: the helpers then behave single-threaded.

namespace OFX {

namespace MultiThread {

namespace {

// What one multiThread call shares with its pieces: the processor and the first exception a piece
// threw (guarded by `mutex`; pieces run concurrently on the host's threads).
struct ThreadCall {
  Processor* processor;
  std::mutex mutex;
  std::exception_ptr firstError;
};

// Only the first exception is kept; later ones from other pieces are discarded.
void threadTrampoline(unsigned int threadIndex, unsigned int threadMax, void* customArg) {
  auto* call = static_cast<ThreadCall*>(customArg);
  try {
    call->processor->multiThreadFunction(threadIndex, threadMax);
  } catch (...) {
    // Never let an exception unwind through the host's thread.
    std::lock_guard<std::mutex> lock(call->mutex);
    if (!call->firstError) call->firstError = std::current_exception();
  }
}

}  // namespace

Processor::Processor() = default;
Processor::~Processor() = default;

// nCPUs 0 means asking the host. Example: 0 with no suite makes getNumCPUs return 1, and the work
// then runs inline as piece 0 of 1.
void Processor::multiThread(unsigned int nCPUs) {
  if (nCPUs == 0) nCPUs = getNumCPUs();
  if (nCPUs == 1) {
    multiThreadFunction(0, 1);
    return;
  }
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  // Asking for more than one CPU without a suite throws instead of running inline.
  if (suite == nullptr || suite->multiThread == nullptr) throw Exception::Suite(kOfxStatFailed, "no multithread suite");

  ThreadCall call{this, {}, nullptr};
  const OfxStatus status = suite->multiThread(threadTrampoline, nCPUs, &call);
  // An exception from a piece is rethrown in preference to a failing status from the host.
  if (call.firstError) std::rethrow_exception(call.firstError);
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

unsigned int getNumCPUs() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  unsigned int n = 1;
  // A failing host call also yields 1, never 0.
  if (suite == nullptr || suite->multiThreadNumCPUs == nullptr || suite->multiThreadNumCPUs(&n) != kOfxStatOK) return 1;
  return n;
}

unsigned int getThreadIndex() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  unsigned int index = 0;
  // A failed query reports index 0.
  if (suite == nullptr || suite->multiThreadIndex == nullptr || suite->multiThreadIndex(&index) != kOfxStatOK) return 0;
  return index;
}

bool isSpawnedThread() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  if (suite == nullptr || suite->multiThreadIsSpawnedThread == nullptr) return false;
  return suite->multiThreadIsSpawnedThread() != 0;
}

Mutex::Mutex(int lockCount) {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  if (suite == nullptr || suite->mutexCreate == nullptr) return;
  const OfxStatus status = suite->mutexCreate(&_handle, lockCount);
  // The handle is cleared on failure so no later call passes it to the suite.
  if (status != kOfxStatOK) {
    _handle = nullptr;
    throwSuiteStatusException(status);
  }
}

Mutex::~Mutex() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  if (_handle != nullptr && suite != nullptr && suite->mutexDestroy != nullptr) suite->mutexDestroy(_handle);
}

void Mutex::lock() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  if (_handle == nullptr || suite == nullptr || suite->mutexLock == nullptr) return;
  const OfxStatus status = suite->mutexLock(_handle);
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

void Mutex::unlock() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  if (_handle == nullptr || suite == nullptr || suite->mutexUnLock == nullptr) return;
  const OfxStatus status = suite->mutexUnLock(_handle);
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

bool Mutex::tryLock() {
  const OfxMultiThreadSuiteV1* suite = Private::gThreadSuite;
  // Succeeds when no host mutex exists, consistent with lock and unlock doing nothing in that
  // case.
  if (_handle == nullptr || suite == nullptr || suite->mutexTryLock == nullptr) return true;
  return suite->mutexTryLock(_handle) == kOfxStatOK;
}

}  // namespace MultiThread
}  // namespace OFX
