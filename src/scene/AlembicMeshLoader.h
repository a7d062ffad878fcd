#pragma once

// Reading the polygon meshes of an Alembic archive at a scene time into one SceneMesh.

#include "scene/SceneTypes.h"

#include <Imath/ImathMatrix.h>

#include <string>

// Clears mesh, then appends every mesh of the archive (geometryIndex <= 0) or the geometryIndex-th
// one, in depth-first order, in world space with the scale of every ancestor transform removed.
// Returns false, with a log line, when the archive cannot be opened, holds no mesh, the index is out
// of range or the reader reports an error; never throws a reader error.
bool loadAlembicMeshes(const std::string& path, SceneMesh& mesh, double time, int geometryIndex);

// A transform's local matrix with each axis row of length above 0.001 scaled to unit length; rows
// 0..2 column 3 and the translation row are kept.
Imath::M44d stripAxisScale(const Imath::M44d& local);

// Length of axis row r (0..2) of m.
double axisRowLength(const Imath::M44d& m, int r);

// Whether axis lengths differ enough to warn about: some length is 1 % of the mean or more away from it.
bool isNonUniformScale(double sx, double sy, double sz);
