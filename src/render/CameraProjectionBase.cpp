#include "render/CameraProjectionBase.h"

#include "ofx/ImageEffect.h"

CameraProjectionBase::CameraProjectionBase(OFX::ImageEffect& effect) : OFX::ImageProcessor(effect) {}

// Members go in reverse order (path, then mesh), then the support-library base.
CameraProjectionBase::~CameraProjectionBase() = default;

void CameraProjectionBase::setCameraParams(bool enableProjection, float fovDeg, float posX, float posY, float posZ,
                                           float rotX, float rotY, float rotZ) {
    projectionEnabled = enableProjection;
    fov = fovDeg;
    cameraPosition = Vec3(posX, posY, posZ);
    cameraRotation = Vec3(rotX, rotY, rotZ);
}

void CameraProjectionBase::setDebugParams(int markerMode, float scaleX, float scaleY, float scaleZ, float offsetX,
                                          float offsetY, float offsetZ) {
    debugMarkerMode = markerMode;
    vertexScale = Vec3(scaleX, scaleY, scaleZ);
    vertexOffset = Vec3(offsetX, offsetY, offsetZ);
}


void CameraProjectionBase::preProcess() { sharedRewrap = std::make_unique<SharedRewrapData>(); }

void CameraProjectionBase::postProcess() { sharedRewrap.reset(); }

bool CameraProjectionBase::abortRequested() const { return _effect.abort(); }
