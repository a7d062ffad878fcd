/* Everything of the OpenFX C API in one include. */
#ifndef OFX_C_OFX_API_H
#define OFX_C_OFX_API_H

#include "ofx/c/Core.h"
#include "ofx/c/PropertySuite.h"
#include "ofx/c/Param.h"
#include "ofx/c/ImageEffect.h"
#include "ofx/c/GpuRender.h"
#include "ofx/c/Interact.h"
#include "ofx/c/KeySyms.h"
#include "ofx/c/Memory.h"
#include "ofx/c/MultiThread.h"
#include "ofx/c/Message.h"
#include "ofx/c/Progress.h"
#include "ofx/c/TimeLine.h"

#endif
