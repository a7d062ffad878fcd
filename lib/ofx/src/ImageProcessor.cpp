/*
 * Drives one render: process checks the render window against the destination bounds, runs
 * preProcess, then hands the work to the first enabled GPU path or splits the rows into bands
 * across CPU threads, and ends with postProcess. The GPU and band methods here throw an
 * unsupported status unless a subclass overrides them. setGPURenderArgs must run before process
 * for a GPU path to be taken.
 */
#include "ofx/ImageProcessor.h"

#include <algorithm>

#include "ofx/Core.h"

namespace OFX {

namespace {

// The layer writes no log of its own: the status tells the host, the processor may log why.
[[noreturn]] void unsupportedRoad() { throw Exception::Suite(kOfxStatErrUnsupported); }

}  // namespace

ImageProcessor::ImageProcessor(ImageEffect& effect) : _effect(effect) {}

ImageProcessor::~ImageProcessor() = default;

void ImageProcessor::setGPURenderArgs(const RenderArguments& args) {
  _isEnabledOpenCLRender = args.isEnabledOpenCLRender;
  _isEnabledCudaRender = args.isEnabledCudaRender;
  _isEnabledMetalRender = args.isEnabledMetalRender;
  // Queues and streams are copied only for enabled paths, so disabled ones keep what they held.
  if (_isEnabledOpenCLRender) _pOpenCLCmdQ = args.pOpenCLCmdQ;
  if (_isEnabledCudaRender) _pCudaStream = args.pCudaStream;
  if (_isEnabledMetalRender) _pMetalCmdQ = args.pMetalCmdQ;
}

void ImageProcessor::multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) {
  if (threadMax == 0 || _renderWindow.y2 <= _renderWindow.y1) return;
  // Equal bands of ceil(dy / n) rows, the last one possibly shorter; 64-bit so nothing wraps.
  const unsigned long long dy =
      static_cast<unsigned long long>(static_cast<long long>(_renderWindow.y2) - _renderWindow.y1);
  // Example: 10 rows on 4 threads gives h = 3, so threads 0 to 3 get rows [0,3), [3,6), [6,9) and
  // [9,10); with 2 rows on 4 threads h = 1 and threads 2 and 3 return at the next check.
  const unsigned long long h = std::max(1ull, (dy + threadMax - 1) / threadMax);
  const unsigned long long start = static_cast<unsigned long long>(threadIndex) * h;
  if (start >= dy) return;
  const unsigned long long end = std::min((threadIndex + 1ull) * h, dy);
  OfxRectI band = _renderWindow;
  band.y1 = _renderWindow.y1 + int(start);
  band.y2 = _renderWindow.y1 + int(end);
  multiThreadProcessImages(band);
}

void ImageProcessor::processImagesOpenCL() { unsupportedRoad(); }
void ImageProcessor::processImagesCUDA() { unsupportedRoad(); }
void ImageProcessor::processImagesMetal() { unsupportedRoad(); }
void ImageProcessor::multiThreadProcessImages(OfxRectI) { unsupportedRoad(); }

void ImageProcessor::process() {
  const OfxRectI& w = _renderWindow;
  const bool empty = w.x1 >= w.x2 || w.y1 >= w.y2;
  if (_dstImg != nullptr) {
    const OfxRectI b = _dstImg->getBounds();
    // An empty window, or one reaching outside the destination bounds, skips everything including
    // preProcess and postProcess.
    if (empty || w.x1 < b.x1 || w.x2 > b.x2 || w.y1 < b.y1 || w.y2 > b.y2) return;
  }

  preProcess();
  // With no destination image the emptiness check above is skipped, so a GPU path runs even for an
  // empty window; only the CPU path requires a non-empty one.
  if (_isEnabledOpenCLRender) {
    processImagesOpenCL();
  } else if (_isEnabledCudaRender) {
    processImagesCUDA();
  } else if (_isEnabledMetalRender) {
    processImagesMetal();
  } else if (!empty) {
    // At least 4096 pixels per band, at most one band per CPU the host grants.
    const long long width = std::min<long long>(static_cast<long long>(w.x2) - w.x1, 4096);
    const long long height = static_cast<long long>(w.y2) - w.y1;
    // Example: a 1920 x 1080 window gives 2073600 / 4096 = 506 bands before the cap by CPU count;
    // a 100 x 10 window gives 0, raised to 1.
    long long nCPUs = (width * height) / 4096;
    nCPUs = std::clamp<long long>(nCPUs, 1, std::max<long long>(1, MultiThread::getNumCPUs()));
    multiThread(static_cast<unsigned int>(nCPUs));
  }
  postProcess();
}

}  // namespace OFX
