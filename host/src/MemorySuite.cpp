#include "Suites.h"

#include <cstdlib>
#include <mutex>
#include <unordered_set>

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
    // 16-byte aligned, as image memory must be; aligned_alloc needs a multiple of the alignment.
    size_t rounded = (bytes + 15) / 16 * 16;
    if (rounded < bytes)
        return kOfxStatErrMemory;
    void* block = std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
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
    std::free(block);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kSuite = {memoryAlloc, memoryFree};

} // namespace

const OfxMemorySuiteV1* memorySuite()
{
    return &kSuite;
}

} // namespace ofxhost
