/* Interacts (overlays): handle, actions, properties and the interact suite. */
#ifndef OFX_C_INTERACT_H
#define OFX_C_INTERACT_H

#include "ofx/c/Core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle: the struct is only declared, so plug-in code can pass the pointer back to the
   host but can never look inside it. */
typedef struct OfxInteract *OfxInteractHandle;

/* Name string under which a host offers the OfxInteractSuiteV1 table below. */
#define kOfxInteractSuite "OfxInteractSuite"

/* Actions reach the plug-in as these strings, so dispatch compares the text, not the macro name. */
#define kOfxInteractActionDraw "OfxInteractActionDraw"
#define kOfxInteractActionPenMotion "OfxInteractActionPenMotion"
#define kOfxInteractActionPenDown "OfxInteractActionPenDown"
#define kOfxInteractActionPenUp "OfxInteractActionPenUp"
#define kOfxInteractActionKeyDown "OfxInteractActionKeyDown"
#define kOfxInteractActionKeyUp "OfxInteractActionKeyUp"
#define kOfxInteractActionKeyRepeat "OfxInteractActionKeyRepeat"
#define kOfxInteractActionGainFocus "OfxInteractActionGainFocus"
#define kOfxInteractActionLoseFocus "OfxInteractActionLoseFocus"

#define kOfxInteractPropHasAlpha "OfxInteractPropHasAlpha"
#define kOfxInteractPropBitDepth "OfxInteractPropBitDepth"
#define kOfxInteractPropPixelScale "OfxInteractPropPixelScale"
#define kOfxInteractPropBackgroundColour "OfxInteractPropBackgroundColour"
#define kOfxInteractPropSuggestedColour "OfxInteractPropSuggestedColour"
/* Hosts see only the string, which stops at Viewport without the Size of the macro name, so code
   matching by text must use the string. */
#define kOfxInteractPropViewportSize "OfxInteractPropViewport"
#define kOfxInteractPropSlaveToParam "OfxInteractPropSlaveToParam"
#define kOfxInteractPropPenPosition "OfxInteractPropPenPosition"
#define kOfxInteractPropPenViewportPosition "OfxInteractPropPenViewportPosition"
#define kOfxInteractPropPenPressure "OfxInteractPropPenPressure"
#define kOfxInteractPropDrawContext "OfxInteractPropDrawContext"

/* Key events; both strings really start with a k. */
#define kOfxPropKeySym "kOfxPropKeySym"
#define kOfxPropKeyString "kOfxPropKeyString"

/* Table of host function pointers, each returning an OfxStatus; the plug-in calls them through the
   table the host hands out. */
typedef struct OfxInteractSuiteV1 {
  OfxStatus (*interactSwapBuffers)(OfxInteractHandle interactInstance);
  OfxStatus (*interactRedraw)(OfxInteractHandle interactInstance);
  /* Accepts descriptor and instance handles. */
  OfxStatus (*interactGetPropertySet)(OfxInteractHandle interactInstance, OfxPropertySetHandle *property);
} OfxInteractSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
