/* GPU render extensions: OpenCL (buffers and images), CUDA, CUDA streams, Metal, and OpenGL textures.
 * Capability properties hold the strings "false", "true" or (plug-in side) "needed". */
#ifndef OFX_C_GPU_RENDER_H
#define OFX_C_GPU_RENDER_H

#include "ofx/c/ImageEffect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* OpenCL: buffers arrive as cl_mem in kOfxImagePropData; images in kOfxImageEffectPropOpenCLImage. */
#define kOfxImageEffectPropOpenCLRenderSupported "OfxImageEffectPropOpenCLRenderSupported"
#define kOfxImageEffectPropOpenCLSupported "OfxImageEffectPropOpenCLSupported"
#define kOfxImageEffectPropOpenCLEnabled "OfxImageEffectPropOpenCLEnabled"
#define kOfxImageEffectPropOpenCLCommandQueue "OfxImageEffectPropOpenCLCommandQueue"
#define kOfxImageEffectPropOpenCLImage "OfxImageEffectPropOpenCLImage"

/* CUDA: device pointers in kOfxImagePropData; optionally a host stream. */
#define kOfxImageEffectPropCudaRenderSupported "OfxImageEffectPropCudaRenderSupported"
#define kOfxImageEffectPropCudaEnabled "OfxImageEffectPropCudaEnabled"
#define kOfxImageEffectPropCudaStreamSupported "OfxImageEffectPropCudaStreamSupported"
#define kOfxImageEffectPropCudaStream "OfxImageEffectPropCudaStream"

/* Metal: id<MTLBuffer> in kOfxImagePropData. */
#define kOfxImageEffectPropMetalRenderSupported "OfxImageEffectPropMetalRenderSupported"
#define kOfxImageEffectPropMetalEnabled "OfxImageEffectPropMetalEnabled"
#define kOfxImageEffectPropMetalCommandQueue "OfxImageEffectPropMetalCommandQueue"

/* OpenGL textures. */
#define kOfxImageEffectPropOpenGLRenderSupported "OfxImageEffectPropOpenGLRenderSupported"
#define kOfxImageEffectPropOpenGLEnabled "OfxImageEffectPropOpenGLEnabled"
#define kOfxImageEffectPropOpenGLTextureIndex "OfxImageEffectPropOpenGLTextureIndex"
#define kOfxImageEffectPropOpenGLTextureTarget "OfxImageEffectPropOpenGLTextureTarget"
#define kOfxOpenGLPropPixelDepth "OfxOpenGLPropPixelDepth"
#define kOfxActionOpenGLContextAttached "OfxActionOpenGLContextAttached"
/* This action string really starts with a k. */
#define kOfxActionOpenGLContextDetached "kOfxActionOpenGLContextDetached"

#define kOfxImageEffectOpenGLRenderSuite "OfxImageEffectOpenGLRenderSuite"

typedef struct OfxImageEffectOpenGLRenderSuiteV1 {
  OfxStatus (*clipLoadTexture)(OfxImageClipHandle clip, OfxTime time, const char *format, const OfxRectD *region,
                               OfxPropertySetHandle *textureHandle);
  OfxStatus (*clipFreeTexture)(OfxPropertySetHandle textureHandle);
  OfxStatus (*flushResources)(void);
} OfxImageEffectOpenGLRenderSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
