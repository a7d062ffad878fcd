#pragma once

// The render object of one render call: fetched images, render window and GPU arguments (from the
// support-library base), the scene loaded for the frame, and every render control. Built on the render
// thread's stack, configured, loaded, run through process() and destroyed before the action returns.
//
// Concurrency: all writes happen on the render thread before process(); during process() the CPU bands
// only read these fields, so nothing here is locked or atomic.

#include <memory>
#include <string>

#include "ofx/ImageProcessor.h"
#include "render/UVModes.h"
#include "scene/SceneTypes.h"

struct BandShare;

class CameraProjectionBase : public OFX::ImageProcessor {
public:
    explicit CameraProjectionBase(OFX::ImageEffect& effect);
    ~CameraProjectionBase() override;

    void doMasking(bool enabled) { maskingEnabled = enabled; }
    bool isCameraNotFound() const { return cameraNotFound; }

    // Loads the scene file's mesh and camera at the given frame into this object (scene-file entry).
    void setAlembicFile(const std::string& path, double frame, double fps);

    void setCameraParams(bool enableProjection, float fovDeg, float posX, float posY, float posZ, float rotX,
                         float rotY, float rotZ);
    void setDebugParams(int markerMode, float scaleX, float scaleY, float scaleZ, float offsetX, float offsetY,
                        float offsetZ);
    void setProjectionMode(int mode) { projectionMode = mode; }
    void setManualCameraZ(float z) { manualCameraZ = z; }
    void setUVMode(int mode) { uvMode = mode; }
    void setGeometryIndex(int index) { geometryIndex = index; }
    void setWireframeDebug(int value) { wireframeDebug = value; }
    void setFaceCulling(int mode) { faceCulling = mode; }
    void setGpuEnable(bool enabled) { gpuEnable = enabled; }
    void setTransformTest(int test) { transformTest = test; }
    void setManualFilmOffsets(float h, float v)
    {
        manualFilmOffsetH = h;
        manualFilmOffsetV = v;
    }
    void setSrcImg(OFX::Image* image) { srcImg = image; }
    void setMaskImg(OFX::Image* image) { maskImg = image; }
    void setUVImg(OFX::Image* image) { uvImg = image; }
    void setFrames(const OfxRectI& output, const OfxRectI& source, const OfxRectI& matte)
    {
        outputFrame = output;
        sourceFrame = source;
        matteFrame = matte;
    }

    // Read access to the support-library state the renderers use.
    OFX::Image* destinationImage() const { return _dstImg; }
    const OfxRectI& renderWindowRect() const { return _renderWindow; }
    bool abortRequested() const;

    // Runs the bands with a fresh BandShare for them; they find it through bandShare().
    void multiThread(unsigned int nCPUs = 0) override;
    // The band-independent work of the running multiThread call; null outside one.
    BandShare* bandShare() const { return _bandShare.get(); }
    // The band lies in the render window, for which the shared work is built.
    bool bandInRenderWindow(const OfxRectI& band) const;

    // Images: owned by the render action, which deletes them after process() returns.
    OFX::Image* srcImg = nullptr;
    OFX::Image* maskImg = nullptr;
    OFX::Image* uvImg = nullptr;
    bool maskingEnabled = false;
    // What the camera and the samplers see, in pixels at the render scale: the Output's, the Source's and
    // the matte's regions of definition. The render window and the images' bounds only limit which
    // pixels are written and read, so a window or a tile shows the pixels of the whole frame. An empty
    // frame (a render object driven without the render action) stands for the image's bounds.
    OfxRectI outputFrame{0, 0, 0, 0};
    OfxRectI sourceFrame{0, 0, 0, 0};
    OfxRectI matteFrame{0, 0, 0, 0};
    bool projectionEnabled = true;
    float fov = 45.0f; // degrees, never negative
    bool fovIsHorizontal = false;
    Vec3 cameraPosition{0.0f, 0.0f, 100.0f};
    Vec3 cameraRotation{0.0f, 0.0f, 0.0f};
    Matrix4 cameraWorldMatrix; // meaningful only while hasCameraTransform is true
    bool hasCameraTransform = false;
    bool isOrvane = false;
    bool cameraNotFound = false;
    float horizontalAperture = 36.0f; // mm
    float verticalAperture = 24.0f;   // mm
    float sceneFilmOffsetH = 0.0f;    // mm
    float sceneFilmOffsetV = 0.0f;    // mm
    float focalLength = 35.0f;        // mm; film offsets apply only when positive
    float manualFilmOffsetH = 0.0f;   // mm
    float manualFilmOffsetV = 0.0f;   // mm
    int debugMarkerMode = 5;          // 0 off
    int projectionMode = 0;           // 0 perspective, 1 orthographic
    int transformTest = 0;            // the render set-up writes it before any reader runs
    Vec3 vertexScale{1.0f, 1.0f, 1.0f};
    Vec3 vertexOffset{0.0f, 0.0f, 0.0f};
    float manualCameraZ = -1000.0f;
    int uvMode = kUVModeWireframe; // a kUVMode value; any other draws no mode
    int geometryIndex = 0;         // the render set-up writes it before the scene is loaded
    int wireframeDebug = 0;
    int faceCulling = 0; // 0 all, 1 front only, 2 back only
    bool gpuEnable = true;
    SceneMesh mesh;
    std::string alembicFilePath;

private:
    // Set by multiThread on the render thread before the bands start and reset after they end; the
    // bands only read the pointer (what it points to is built through CooperativeBuild).
    std::unique_ptr<BandShare> _bandShare;
};
