/*
 * Out-of-line members of the per-render object. The constructor hands the effect to the
 * support-library base, and the setters copy controls into fields that the bands later only read.
 * multiThread wraps the base's band run so that a fresh BandShare exists exactly for the duration
 * of that run.
 */
#include "render/CameraProjectionBase.h"

#include "ofx/ImageEffect.h"
#include "render/BandShare.h"

CameraProjectionBase::CameraProjectionBase(OFX::ImageEffect& effect) : OFX::ImageProcessor(effect) {}

// Members go in reverse order (band share, path, then mesh), then the support-library base.
CameraProjectionBase::~CameraProjectionBase() = default;

void CameraProjectionBase::setCameraParams(bool enableProjection, float fovDeg, float posX, float posY, float posZ,
                                           float rotX, float rotY, float rotZ)
{
    projectionEnabled = enableProjection;
    fov = fovDeg;
    cameraPosition = Vec3(posX, posY, posZ);
    cameraRotation = Vec3(rotX, rotY, rotZ);
}

void CameraProjectionBase::setDebugParams(int markerMode, float scaleX, float scaleY, float scaleZ, float offsetX,
                                          float offsetY, float offsetZ)
{
    debugMarkerMode = markerMode;
    vertexScale = Vec3(scaleX, scaleY, scaleZ);
    vertexOffset = Vec3(offsetX, offsetY, offsetZ);
}

bool CameraProjectionBase::abortRequested() const
{
    return _effect.abort();
}

void CameraProjectionBase::multiThread(unsigned int nCPUs)
{
    _bandShare = std::make_unique<BandShare>();
    // The guard resets the share whether the base call returns or throws, so bandShare() is null
    // again once multiThread is left either way.
    struct Release {
        std::unique_ptr<BandShare>& share;
        ~Release() { share.reset(); }
    } release{_bandShare};
    OFX::ImageProcessor::multiThread(nCPUs);
}

bool CameraProjectionBase::bandInRenderWindow(const OfxRectI& band) const
{
    const OfxRectI& w = _renderWindow;
    // True only when the band lies wholly inside the window; shared edges still count as inside.
    return band.x1 >= w.x1 && band.x2 <= w.x2 && band.y1 >= w.y1 && band.y2 <= w.y2;
}
