#pragma once

// Base of an effect's per-render pixel processor: holds the destination, the render window and the
// host's GPU arguments, and runs the render on OpenCL, CUDA, Metal or in CPU bands.

#include "ofx/Image.h"
#include "ofx/MultiThread.h"
#include "ofx/RenderArguments.h"
#include "ofx/c/Core.h"

namespace OFX {

class ImageEffect;

class ImageProcessor : public MultiThread::Processor {
 protected:
  ImageEffect& _effect;
  Image* _dstImg = nullptr;
  OfxRectI _renderWindow{0, 0, 0, 0};
  bool _isEnabledOpenCLRender = false;
  bool _isEnabledCudaRender = false;
  bool _isEnabledMetalRender = false;
  void* _pOpenCLCmdQ = nullptr;
  void* _pCudaStream = nullptr;
  void* _pMetalCmdQ = nullptr;

 public:
  explicit ImageProcessor(ImageEffect& effect);
  ~ImageProcessor() override;

  void setDstImg(Image* image) { _dstImg = image; }
  void setRenderWindow(OfxRectI window) { _renderWindow = window; }
  // Copies the three GPU flags, and each queue or stream only when its flag is set.
  void setGPURenderArgs(const RenderArguments& args);

  // Cuts the render window into consecutive full-width bands, one per piece.
  void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) override;

  virtual void preProcess() {}
  // The GPU roads and the band renderer fail with kOfxStatErrUnsupported unless overridden.
  virtual void processImagesOpenCL();
  virtual void processImagesCUDA();
  virtual void processImagesMetal();
  virtual void multiThreadProcessImages(OfxRectI window);
  virtual void postProcess() {}

  // Runs the processor; does nothing when the render window is empty or leaves the destination.
  virtual void process();
};

}  // namespace OFX
