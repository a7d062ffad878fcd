#pragma once

// What the bands of one multiThread call share: the band-independent part of the mode they render,
// built once with the help of every band (see CooperativeBuild.h). Made fresh for every call, so it
// always holds the scene, camera and window of that call, and freed when the call returns.

#include "ofx/c/Core.h"
#include "render/CameraProjectionBase.h"
#include "render/CooperativeBuild.h"
#include "render/UVRewrap.h"
#include "render/UVUnwrap.h"
#include "render/Wireframe.h"

struct BandShare {
    CooperativeBuild wireframeBuild;
    WireframeScene wireframe; // written only through wireframeBuild's steps
    CooperativeBuild unwrapBuild;
    UnwrapScene unwrap; // written only through unwrapBuild's steps
    CooperativeBuild rewrapBuild;
    RewrapScene rewrap; // written only through rewrapBuild's steps
};

// The scene one band works from: inside a multiThread call whose render window holds the band, the
// call's shared scene and build; otherwise a scene of the band's own, built for its rows alone.
template <class Scene>
class BandScene {
public:
    BandScene(const CameraProjectionBase& object, const OfxRectI& band, Scene BandShare::*scene,
              CooperativeBuild BandShare::*build)
        : _scene(&_local), _run(nullptr), _rect(band)
    {
        if (BandShare* share = object.bandShare(); share != nullptr && object.bandInRenderWindow(band)) {
            _scene = &(share->*scene);
            _run = BuildRunner(&(share->*build));
            _rect = object.renderWindowRect();
        }
    }
    BandScene(const BandScene&) = delete;
    BandScene& operator=(const BandScene&) = delete;

    Scene& scene() { return *_scene; }
    BuildRunner& run() { return _run; }
    // The window the scene is built for: the render window, or the band alone; its rows
    // [rowsFrom, rowsTo).
    const OfxRectI& rect() const { return _rect; }
    int rowsFrom() const { return _rect.y1; }
    int rowsTo() const { return _rect.y2; }

private:
    Scene _local;
    Scene* _scene;
    BuildRunner _run;
    OfxRectI _rect;
};
