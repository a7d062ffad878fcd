#pragma once

// The names hosts see for the clips and parameters, written once for the description that defines them
// and the instance that fetches them. A parameter's script name is its name; scripts, saved projects
// and the command-line tool address the parameter by it, so a value here never changes.

// Clips. Paint hosts look for the mask under kClipBrush, every other context under kClipMatte.
inline constexpr const char* kClipSource = "Source";
inline constexpr const char* kClipOutput = "Output";
inline constexpr const char* kClipUVTexture = "UVTexture";
inline constexpr const char* kClipMatte = "Matte";
inline constexpr const char* kClipBrush = "Brush";

// The page and the About group, defined but never fetched.
inline constexpr const char* kParamControlsPage = "Controls";
inline constexpr const char* kParamAboutGroup = "aboutGroup";
inline constexpr const char* kParamAboutText = "aboutText";

inline constexpr const char* kParamEnableProjection = "enableProjection";
inline constexpr const char* kParamFov = "fov";
inline constexpr const char* kParamPosX = "posX";
inline constexpr const char* kParamPosY = "posY";
inline constexpr const char* kParamPosZ = "posZ";
inline constexpr const char* kParamAlembicFile = "alembicFile";
inline constexpr const char* kParamUVMode = "uvMode";
inline constexpr const char* kParamGeometryIndex = "geometryIndex";
inline constexpr const char* kParamFaceCulling = "faceCulling";
inline constexpr const char* kParamFilmOffsetH = "filmOffsetH";
inline constexpr const char* kParamFilmOffsetV = "filmOffsetV";
inline constexpr const char* kParamFrameOffset = "frameOffset";
inline constexpr const char* kParamFrameRateOverride = "frameRateOverride";
inline constexpr const char* kParamFrameRate = "frameRate";
// Not defined by the description: the instance looks it up and, finding none, keeps the GPU road allowed.
inline constexpr const char* kParamGpuEnable = "gpuEnable";
