/* The progress suites. */
#ifndef OFX_C_PROGRESS_H
#define OFX_C_PROGRESS_H

#include "ofx/c/Core.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxProgressSuite "OfxProgressSuite"

typedef struct OfxProgressSuiteV1 {
  /* V1 takes only a label, while V2 adds a messageId; each start needs a matching progressEnd on
     the same instance. */
  OfxStatus (*progressStart)(void *effectInstance, const char *label);
  /* kOfxStatReplyNo means the user asked to stop. */
  OfxStatus (*progressUpdate)(void *effectInstance, double progress);
  OfxStatus (*progressEnd)(void *effectInstance);
} OfxProgressSuiteV1;

typedef struct OfxProgressSuiteV2 {
  OfxStatus (*progressStart)(void *effectInstance, const char *message, const char *messageId);
  /* progress is a fraction from 0.0 to 1.0. */
  OfxStatus (*progressUpdate)(void *effectInstance, double progress);
  OfxStatus (*progressEnd)(void *effectInstance);
} OfxProgressSuiteV2;

#ifdef __cplusplus
}
#endif

#endif
