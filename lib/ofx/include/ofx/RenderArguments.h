// Arguments of the effect actions, as the dispatcher reads them from the host's in-args.
#pragma once

#include "ofx/Core.h"

namespace OFX {

// The render action. The GPU handles are read whatever the flags say (absent → null); a flag tells
// whether the images of this call live on that device and the matching queue or stream is to be used.
struct RenderArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool isEnabledOpenCLRender = false;
  bool isEnabledCudaRender = false;
  bool isEnabledMetalRender = false;
  void *pOpenCLCmdQ = nullptr;
  void *pCudaStream = nullptr;
  void *pMetalCmdQ = nullptr;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
};

struct BeginSequenceRenderArguments {
  OfxRangeD frameRange{0.0, 0.0};
  double frameStep = 1.0;
  bool isInteractive = false;
  OfxPointD renderScale{1.0, 1.0};
  bool isEnabledOpenCLRender = false;
  bool isEnabledCudaRender = false;
  bool isEnabledMetalRender = false;
  void *pOpenCLCmdQ = nullptr;
  void *pCudaStream = nullptr;
  void *pMetalCmdQ = nullptr;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
};

struct EndSequenceRenderArguments {
  bool isInteractive = false;
  OfxPointD renderScale{1.0, 1.0};
  bool isEnabledOpenCLRender = false;
  bool isEnabledCudaRender = false;
  bool isEnabledMetalRender = false;
  void *pOpenCLCmdQ = nullptr;
  void *pCudaStream = nullptr;
  void *pMetalCmdQ = nullptr;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
};

struct IsIdentityArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
};

struct RegionOfDefinitionArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

struct RegionsOfInterestArguments {
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
  OfxRectD regionOfInterest{0.0, 0.0, 0.0, 0.0};  // canonical coordinates
};

struct FramesNeededArguments {
  double time = 0.0;
};

struct InstanceChangedArgs {
  InstanceChangeReason reason = eChangeUserEdit;
  double time = 0.0;
  OfxPointD renderScale{1.0, 1.0};
};

struct InterpolateCustomArgs {
  double time = 0.0;
  std::string value1;
  std::string value2;
  double keyTime1 = 0.0;
  double keyTime2 = 0.0;
  double amount = 0.0;
};

}  // namespace OFX
