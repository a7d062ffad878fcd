#pragma once

// Reading the first camera of an Alembic archive at a scene time.

#include "scene/SceneTypes.h"

#include <string>
#include <vector>

// Fills camera from the first camera (depth-first, children in order) of the archive at time
// seconds. Returns false, with a log line saying why, when the file cannot be read, holds no camera or
// the reader reports an error; never throws a reader error.
bool loadAlembicCamera(const std::string& path, SceneCamera& camera, double time);

// The horizontal field of view in degrees for a film-back width and focal length (both mm), from
// 2*atan(aperture/2 / focal). When both are 0 the angle is undefined and the result is 45, the same
// stand-in the FBX loader uses for a camera without usable film values.
float alembicHorizontalFovDegrees(float horizontalAperture, float focalLength);

// The Orvane tracker writes its camera under Camera1 / Translation / Rotation / Scale. names lists the
// camera's ancestors from its parent upwards (stopping at the first invalid one).
bool isOrvaneAncestry(const std::vector<std::string>& names);
