#include "Suites.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace ofxhost {
namespace {

// Blocks handed out and not yet freed, so a foreign pointer is refused instead of freed.
std::mutex gMutex; // guards gBlocks
std::unordered_set<void*> gBlocks;

OfxStatus memoryAlloc(void*, size_t bytes, void** out)
{
    if (!out)
        return kOfxStatErrValue;
    *out = nullptr;
    void* block = allocateAligned16(bytes);
    if (!block)
        return kOfxStatErrMemory;
    std::lock_guard lock(gMutex);
    gBlocks.insert(block);
    *out = block;
    return kOfxStatOK;
}

OfxStatus memoryFree(void* block)
{
    {
        std::lock_guard lock(gMutex);
        if (gBlocks.erase(block) == 0)
            return kOfxStatErrBadHandle;
    }
    freeAligned16(block);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kSuite = {memoryAlloc, memoryFree};

} // namespace

void* allocateAligned16(size_t bytes)
{
    // aligned_alloc needs a multiple of the alignment.
    const size_t rounded = (bytes + 15) / 16 * 16;
    if (rounded < bytes)
        return nullptr;
#if defined(_WIN32)
    return _aligned_malloc(rounded == 0 ? 16 : rounded, 16);
#else
    return std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
#endif
}

void freeAligned16(void* block)
{
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

const OfxMemorySuiteV1* memorySuite()
{
    return &kSuite;
}

} // namespace ofxhost
