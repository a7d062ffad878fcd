/* Parameters: types, properties, host capabilities and the parameter suite. */
#ifndef OFX_C_PARAM_H
#define OFX_C_PARAM_H

#include "ofx/c/Core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Both handles point to declared-only structs, so a parameter and the set holding it are reached
   only through the suite below. */
typedef struct OfxParamStruct *OfxParamHandle;
typedef struct OfxParamSetStruct *OfxParamSetHandle;

/* Name string under which a host offers OfxParameterSuiteV1. */
#define kOfxParameterSuite "OfxParameterSuite"

/* Parameter types. */
#define kOfxParamTypeInteger "OfxParamTypeInteger"
/* These type strings go to paramDefine as paramType, and the type fixes which C types the variadic
   get and set slots read and write. */
#define kOfxParamTypeDouble "OfxParamTypeDouble"
#define kOfxParamTypeBoolean "OfxParamTypeBoolean"
#define kOfxParamTypeChoice "OfxParamTypeChoice"
#define kOfxParamTypeStrChoice "OfxParamTypeStrChoice"
#define kOfxParamTypeRGBA "OfxParamTypeRGBA"
#define kOfxParamTypeRGB "OfxParamTypeRGB"
#define kOfxParamTypeDouble2D "OfxParamTypeDouble2D"
#define kOfxParamTypeInteger2D "OfxParamTypeInteger2D"
#define kOfxParamTypeDouble3D "OfxParamTypeDouble3D"
#define kOfxParamTypeInteger3D "OfxParamTypeInteger3D"
#define kOfxParamTypeString "OfxParamTypeString"
#define kOfxParamTypeCustom "OfxParamTypeCustom"
#define kOfxParamTypeBytes "OfxParamTypeBytes"
#define kOfxParamTypeGroup "OfxParamTypeGroup"
#define kOfxParamTypePage "OfxParamTypePage"
#define kOfxParamTypePushButton "OfxParamTypePushButton"
#define kOfxParamTypeParametric "OfxParamTypeParametric"

/* Host capabilities. */
#define kOfxParamHostPropSupportsCustomAnimation "OfxParamHostPropSupportsCustomAnimation"
/* Host capability flags, read from the host's properties before a plug-in relies on, for example,
   animated strings or choices. */
#define kOfxParamHostPropSupportsStringAnimation "OfxParamHostPropSupportsStringAnimation"
#define kOfxParamHostPropSupportsBooleanAnimation "OfxParamHostPropSupportsBooleanAnimation"
#define kOfxParamHostPropSupportsChoiceAnimation "OfxParamHostPropSupportsChoiceAnimation"
#define kOfxParamHostPropSupportsStrChoice "OfxParamHostPropSupportsStrChoice"
#define kOfxParamHostPropSupportsStrChoiceAnimation "OfxParamHostPropSupportsStrChoiceAnimation"
#define kOfxParamHostPropSupportsParametricAnimation "OfxParamHostPropSupportsParametricAnimation"
#define kOfxParamHostPropSupportsCustomInteract "OfxParamHostPropSupportsCustomInteract"
#define kOfxParamHostPropMaxParameters "OfxParamHostPropMaxParameters"
#define kOfxParamHostPropMaxPages "OfxParamHostPropMaxPages"
#define kOfxParamHostPropPageRowColumnCount "OfxParamHostPropPageRowColumnCount"

/* Page layout gaps and page order. */
#define kOfxParamPageSkipRow "OfxParamPageSkipRow"
/* These two names go into a page's child list in place of a parameter name, to leave a row or a
   column empty. */
#define kOfxParamPageSkipColumn "OfxParamPageSkipColumn"
/* Plug-in property listing page parameter names in the order the pages should appear. */
#define kOfxPluginPropParamPageOrder "OfxPluginPropParamPageOrder"

/* Properties shared by all parameters. */
#define kOfxParamPropType "OfxParamPropType"
#define kOfxParamPropSecret "OfxParamPropSecret"
#define kOfxParamPropHint "OfxParamPropHint"
#define kOfxParamPropScriptName "OfxParamPropScriptName"
/* Parent holds the name of the enclosing group parameter. */
#define kOfxParamPropParent "OfxParamPropParent"
#define kOfxParamPropEnabled "OfxParamPropEnabled"
#define kOfxParamPropDataPtr "OfxParamPropDataPtr"

/* Value parameters. */
#define kOfxParamPropDefault "OfxParamPropDefault"
/* The default has the same type and dimension as the parameter's value, e.g. two doubles for a
   Double2D. */
#define kOfxParamPropAnimates "OfxParamPropAnimates"
#define kOfxParamPropIsAnimating "OfxParamPropIsAnimating"
#define kOfxParamPropIsAutoKeying "OfxParamPropIsAutoKeying"
#define kOfxParamPropPersistant "OfxParamPropPersistant"
#define kOfxParamPropEvaluateOnChange "OfxParamPropEvaluateOnChange"
#define kOfxParamPropPluginMayWrite "OfxParamPropPluginMayWrite"
#define kOfxParamPropCanUndo "OfxParamPropCanUndo"
/* Takes one of the three kOfxParamInvalidate strings that follow. */
#define kOfxParamPropCacheInvalidation "OfxParamPropCacheInvalidation"
#define kOfxParamInvalidateValueChange "OfxParamInvalidateValueChange"
#define kOfxParamInvalidateValueChangeToEnd "OfxParamInvalidateValueChangeToEnd"
#define kOfxParamInvalidateAll "OfxParamInvalidateAll"
/* Holds an interact entry point that draws a custom widget for the parameter; the size properties
   after it set that widget's extent. */
#define kOfxParamPropInteractV1 "OfxParamPropInteractV1"
#define kOfxParamPropInteractSize "OfxParamPropInteractSize"
#define kOfxParamPropInteractSizeAspect "OfxParamPropInteractSizeAspect"
#define kOfxParamPropInteractMinimumSize "OfxParamPropInteractMinimumSize"
#define kOfxParamPropInteractPreferedSize "OfxParamPropInteractPreferedSize"
/* HasHostOverlayHandle is set by the host; UseHostOverlayHandle is set by the plug-in to ask for
   that handle. */
#define kOfxParamPropHasHostOverlayHandle "OfxParamPropHasHostOverlayHandle"
#define kOfxParamPropUseHostOverlayHandle "kOfxParamPropUseHostOverlayHandle"

/* Numeric parameters. */
#define kOfxParamPropMin "OfxParamPropMin"
/* Min and Max bound the value itself, while the Display pair only bounds what a slider shows, so a
   value may lie outside the display range. */
#define kOfxParamPropMax "OfxParamPropMax"
#define kOfxParamPropDisplayMin "OfxParamPropDisplayMin"
#define kOfxParamPropDisplayMax "OfxParamPropDisplayMax"
#define kOfxParamPropIncrement "OfxParamPropIncrement"
#define kOfxParamPropDigits "OfxParamPropDigits"
#define kOfxParamPropDimensionLabel "OfxParamPropDimensionLabel"
#define kOfxParamPropShowTimeMarker "OfxParamPropShowTimeMarker"

/* Double parameters: what the value means. */
#define kOfxParamPropDoubleType "OfxParamPropDoubleType"
/* The X, Y and XY kinds mark spatial values, whose default is read in the system named by
   kOfxParamPropDefaultCoordinateSystem. */
#define kOfxParamDoubleTypePlain "OfxParamDoubleTypePlain"
#define kOfxParamDoubleTypeScale "OfxParamDoubleTypeScale"
#define kOfxParamDoubleTypeAngle "OfxParamDoubleTypeAngle"
#define kOfxParamDoubleTypeTime "OfxParamDoubleTypeTime"
#define kOfxParamDoubleTypeAbsoluteTime "OfxParamDoubleTypeAbsoluteTime"
#define kOfxParamDoubleTypeX "OfxParamDoubleTypeX"
#define kOfxParamDoubleTypeY "OfxParamDoubleTypeY"
#define kOfxParamDoubleTypeXAbsolute "OfxParamDoubleTypeXAbsolute"
#define kOfxParamDoubleTypeYAbsolute "OfxParamDoubleTypeYAbsolute"
#define kOfxParamDoubleTypeXY "OfxParamDoubleTypeXY"
#define kOfxParamDoubleTypeXYAbsolute "OfxParamDoubleTypeXYAbsolute"
#define kOfxParamPropDefaultCoordinateSystem "OfxParamPropDefaultCoordinateSystem"
/* Canonical coordinates are absolute, while normalised ones are fractions of the project size. */
#define kOfxParamCoordinatesCanonical "OfxParamCoordinatesCanonical"
#define kOfxParamCoordinatesNormalised "OfxParamCoordinatesNormalised"

/* String parameters. */
#define kOfxParamPropStringMode "OfxParamPropStringMode"
/* One of these mode strings is stored under kOfxParamPropStringMode; FilePathExists matters only
   for the path modes. */
#define kOfxParamStringIsSingleLine "OfxParamStringIsSingleLine"
#define kOfxParamStringIsMultiLine "OfxParamStringIsMultiLine"
#define kOfxParamStringIsFilePath "OfxParamStringIsFilePath"
#define kOfxParamStringIsDirectoryPath "OfxParamStringIsDirectoryPath"
#define kOfxParamStringIsLabel "OfxParamStringIsLabel"
#define kOfxParamStringIsRichTextFormat "OfxParamStringIsRichTextFormat"
#define kOfxParamPropStringFilePathExists "OfxParamPropStringFilePathExists"

/* Choice parameters. */
#define kOfxParamPropChoiceOption "OfxParamPropChoiceOption"
/* Option holds one label per index, Order lets the shown order differ from the index order, and
   Enum holds the strings of a StrChoice. */
#define kOfxParamPropChoiceOrder "OfxParamPropChoiceOrder"
#define kOfxParamPropChoiceEnum "OfxParamPropChoiceEnum"

/* Group and page parameters. */
#define kOfxParamPropGroupOpen "OfxParamPropGroupOpen"
/* A page lists its child parameter names here in layout order; the skip names above may appear
   among them. */
#define kOfxParamPropPageChild "OfxParamPropPageChild"

/* Custom parameters (the string differs from the macro name). */
#define kOfxParamPropCustomInterpCallbackV1 "OfxParamPropCustomCallbackV1"
/* The value, time and amount are what a custom interpolation callback works with when the host
   blends two custom values. */
#define kOfxParamPropCustomValue "OfxParamPropCustomValue"
#define kOfxParamPropInterpolationTime "OfxParamPropInterpolationTime"
#define kOfxParamPropInterpolationAmount "OfxParamPropInterpolationAmount"

/* The variadic slots read or write values by the parameter's type: int for integer, boolean and choice,
 * double for double and colour types, char* for strings (hosts keep returned text alive until the
 * plug-in's next call). */
typedef struct OfxParameterSuiteV1 {
  /* Creates a parameter of paramType called name in the set and returns its property set, through
     which the plug-in then sets the properties above. */
  OfxStatus (*paramDefine)(OfxParamSetHandle paramSet, const char *paramType, const char *name,
                           OfxPropertySetHandle *propertySet);
  /* Looks up a parameter by the name it was defined with and returns both its handle and its
     property set. */
  OfxStatus (*paramGetHandle)(OfxParamSetHandle paramSet, const char *name, OfxParamHandle *param,
                              OfxPropertySetHandle *propertySet);
  OfxStatus (*paramSetGetPropertySet)(OfxParamSetHandle paramSet, OfxPropertySetHandle *propHandle);
  OfxStatus (*paramGetPropertySet)(OfxParamHandle param, OfxPropertySetHandle *propHandle);
  /* Reads into pointers passed after the handle, one per dimension, e.g. two double* for a
     Double2D or one char** for a string. */
  OfxStatus (*paramGetValue)(OfxParamHandle paramHandle, ...);
  OfxStatus (*paramGetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  /* Derivative and integral apply to double-valued types; the integral spans time1 to time2. */
  OfxStatus (*paramGetDerivative)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetIntegral)(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...);
  /* Setting passes values, not pointers, after the handle, e.g. two doubles for a Double2D or one
     int for a boolean. */
  OfxStatus (*paramSetValue)(OfxParamHandle paramHandle, ...);
  /* Writes the value at time, which on an animating parameter adds or replaces a key there. */
  OfxStatus (*paramSetValueAtTime)(OfxParamHandle paramHandle, OfxTime time, ...);
  OfxStatus (*paramGetNumKeys)(OfxParamHandle paramHandle, unsigned int *numberOfKeys);
  /* nthKey runs from 0 to one less than the count from paramGetNumKeys. */
  OfxStatus (*paramGetKeyTime)(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime *time);
  /* direction 0 asks for a key exactly at time, a negative value for the nearest key before it and
     a positive one for the nearest after. */
  OfxStatus (*paramGetKeyIndex)(OfxParamHandle paramHandle, OfxTime time, int direction, int *index);
  OfxStatus (*paramDeleteKey)(OfxParamHandle paramHandle, OfxTime time);
  OfxStatus (*paramDeleteAllKeys)(OfxParamHandle paramHandle);
  /* Copies values and keys from paramFrom, shifting their times by dstOffset; a non-null
     frameRange limits which keys are copied. */
  OfxStatus (*paramCopy)(OfxParamHandle paramTo, OfxParamHandle paramFrom, OfxTime dstOffset,
                         const OfxRangeD *frameRange);
  /* Brackets several set calls so the host can group them into one undoable edit named name; each
     begin needs a matching paramEditEnd. */
  OfxStatus (*paramEditBegin)(OfxParamSetHandle paramSet, const char *name);
  OfxStatus (*paramEditEnd)(OfxParamSetHandle paramSet);
} OfxParameterSuiteV1;

/* Parametric parameters: only the suite name; this layer does not use the suite's slots. */
#define kOfxParametricParameterSuite "OfxParametricParameterSuite"

#ifdef __cplusplus
}
#endif

#endif
