#pragma once

// Everything a caller needs to read cameras, transforms and polygon meshes from an archive.
#include "abcread/Archive.h"
#include "abcread/Camera.h"
#include "abcread/Error.h"
#include "abcread/FileCheck.h"
#include "abcread/GeometryScope.h"
#include "abcread/MetaData.h"
#include "abcread/Object.h"
#include "abcread/PolyMesh.h"
#include "abcread/Property.h"
#include "abcread/SchemaMatching.h"
#include "abcread/TimeSampling.h"
#include "abcread/Xform.h"
