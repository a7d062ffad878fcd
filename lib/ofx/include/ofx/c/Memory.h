/* The memory suite: plain host-managed allocations. */
#ifndef OFX_C_MEMORY_H
#define OFX_C_MEMORY_H

#include "ofx/c/Core.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
  /* Returns the block through allocatedData and reports success or failure as the status;
     memoryFree takes that same pointer back. */
  OfxStatus (*memoryAlloc)(void *handle, size_t nBytes, void **allocatedData);
  OfxStatus (*memoryFree)(void *allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif
