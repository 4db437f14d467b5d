#pragma once
/// The GLSL text of the sky's programs: the cube face library of the
/// environment captures and the fragment stages of "SkyAtmosphere",
/// "EnvCapture", "EnvPrefilter", "EnvIrradiance" and "EnvBlend". Constant
/// texts without the version line, valid for the life of the program. The sky
/// library itself is `RendererShaders::kSkyCommon`.
///
/// kCubeFaceCommon: uFace (int). kSkyFS: uInvViewProj (mat4), uCameraPos
///   (vec3), uSkyCube 0 (samplerCube), uViewMode (int), uCloudsOn (bool),
///   uCloudTex (sampler2D). kEnvPrefilterFS: uSource (samplerCube),
///   uSourceSize, uRoughness (float). kEnvIrradianceFS: uSource, uScale
///   (float), uSkyTint (vec3). kEnvBlendFS: uFrom, uTo (samplerCube), uT,
///   uLod (float).

namespace SkyShaders {

extern const char kCubeFaceCommon[];
extern const char kSkyFS[];
extern const char kEnvCaptureFS[];
extern const char kEnvPrefilterFS[];
extern const char kEnvIrradianceFS[];
extern const char kEnvBlendFS[];

} // namespace SkyShaders
