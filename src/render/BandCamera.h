#pragma once

// The camera model of the CPU renderer, built once per band from the render object: output size,
// view matrix and projection matrix (film offsets included). Each builder writes its log lines.

#include "ofx/c/Core.h"
#include "render/CameraProjectionBase.h"
#include "scene/SceneTypes.h"

struct OutputSize {
    int width;
    int height;
};

// The frame, or the image's bounds when the frame is empty (see CameraProjectionBase::outputFrame).
OfxRectI frameOr(const OfxRectI& frame, const OfxRectI& imageBounds);
// The size of the frame, or of the image's bounds when the frame is empty; never of the render window.
OutputSize frameSizeFor(const OfxRectI& frame, const OfxRectI& imageBounds);

// Scene camera's inverse when there is one, else a translation by minus the fallback position.
Matrix4 viewMatrixFor(const CameraProjectionBase& object);
Matrix4 buildBandViewMatrix(const CameraProjectionBase& object); // the same, with the band's log lines

// Orthographic or perspective projection (film offsets included) for a W x H output; the GPU road
// uses the same camera.
Matrix4 projectionMatrixFor(const CameraProjectionBase& object, int width, int height, float aspect);
Matrix4 buildBandProjectionMatrix(const CameraProjectionBase& object, int width, int height, float aspect); // with logs

// Vertical field of view in degrees for a horizontal one of hDeg at the given aspect.
float verticalFovFromHorizontal(float hDeg, float aspect);
