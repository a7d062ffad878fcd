#pragma once

#include "ofx/c/OfxApi.h"
#include "ofxhost/ThreadPool.h"

namespace ofxhost {

// The suite structs served by fetchSuite; each is a process-wide constant.
const OfxPropertySuiteV1* propertySuite();
const OfxMemorySuiteV1* memorySuite();
// Image and memory-suite blocks: 16-byte aligned, any size (0 included); null when out of memory.
// Free only with freeAligned16.
void* allocateAligned16(size_t bytes);
void freeAligned16(void* block);
const OfxMultiThreadSuiteV1* multiThreadSuite();
const OfxMessageSuiteV2* messageSuite(); // V1 is its prefix
const OfxProgressSuiteV1* progressSuiteV1();
const OfxProgressSuiteV2* progressSuiteV2();
const OfxTimeLineSuiteV1* timeLineSuite();
const OfxImageEffectSuiteV1* imageEffectSuite();
const OfxParameterSuiteV1* parameterSuite();
const OfxInteractSuiteV1* interactSuite();

// The thread pool behind the multithread suite, shared by every host in the process.
ThreadPool& sharedThreadPool();

// The CPUs the shared pool offers: its workers, or one when it has none (every call then runs on the
// caller).
unsigned sharedPoolCPUs();

} // namespace ofxhost
