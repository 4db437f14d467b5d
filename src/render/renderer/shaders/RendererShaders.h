#pragma once
/// The GLSL text of the renderer's shared stages, the lit stage and the
/// libraries compiled ahead of it. Constant texts without the version line
/// (the program table puts "#version 410 core" and, for velocity programs,
/// "#define VELOCITY 1" in front). Internal to the renderer library; the
/// texts live as long as the program and may be read from any thread.
///
/// Uniforms each stage reads, for whoever sets them (types in brackets; a
/// flag declared bool takes glUniform1i; "int" ones must be set as ints):
///
/// kMeshVS: uModel, uViewProj, uView (mat4); uSkinned, uInstanced (bool);
///   uUVRow0, uUVRow1 (vec3; default (1,0,0), (0,1,0); GLSL ES has no
///   uniform initialisers, so there two rows never set, all zero, stand for
///   the identity); uJointTex (sampler2D, vertex stage);
///   uJointBase, uInstanceJoints (int); uWindStrength, uWindHeight,
///   uWindFlutter, uTime, uCanopyAO (float); uCanopyMin, uCanopyMax (vec3).
///   VELOCITY: uPrevModel, uPrevInstanceDelta, uCurViewProj, uPrevViewProj
///   (mat4), uPrevJointBase (int), uPrevTime (float). Outputs vCurClip and
///   vPrevClip (vec4) with VELOCITY.
/// kGrassVS: uViewProj, uView (mat4), uCameraPos (vec3), uTime, uWind,
///   uFadeDistance, uGrassHeight (float); VELOCITY uPrevTime, uCurViewProj,
///   uPrevViewProj.
/// kShadowDepthFS: uAlbedo (sampler2D), uMasked (bool), uAlphaCutoff.
/// kLocalShadowFS: the same plus uLightPos (vec3), uRadius (float).
/// kObjectIdFS: uId (uint). kEditorGridFS: uCameraPos (vec3).
/// kLayerArrayFS: uSrc (sampler2D), uLod (float), uEncode (bool).
/// kMistWallVS/FS: uViewProj, uCentre, uShape (vec3); uSceneDepth
///   (sampler2D), uEnvIrradiance (samplerCube), uScreenSize, uNearFar, uFade
///   (vec2), uCamPos, uColorA, uColorB, uColorC (vec3), uMist (vec4), uDetail
///   (float), and the sky library's uSunDir and uSunColor.
///
/// The lit stage (litFragment), besides the libraries' uniforms:
///   material: uBaseColor (vec4); uMetallic, uRoughness, uTiling,
///   uAlphaCutoff, uPaintScale, uTranslucency, uAlbedoEmissive,
///   uExposureRef, uSubsurface (float); uEmissive, uSubsurfaceColor,
///   uPatternA/B/C (vec3); uNormalScale, uPatternScale (vec2);
///   uShadingParams (vec4); uShadingModel, uPattern (int); flags (bool):
///   uHasTexture, uHasNormalMap, uHasORM, uORMOcclusion, uHasEmissiveMap,
///   uEmissiveMapUV1, uHasAOMap, uAOMapUV1, uWorldAligned, uWorldGrid,
///   uMasked, uHasPaintTex, uBlend, uSelfLightLocal, uGrass, uLandscape;
///   samplers uAlbedo 0, uNormalMap 14, uORMMap 15, uPaintTex 23,
///   uEmissiveMap 24, uAOMap 25 (absent under MATERIAL_GRAPH).
///   landscape (absent under MATERIAL_GRAPH): uSplat 17, uSplat2 26,
///   uColorMap 24 (sampler2D), uLayerArray 27 (sampler2DArray); uLandRect,
///   uColorMapRect (vec4); uRockSlope, uSnowHeight, uLayerContrast,
///   uLayerNear, uLandSpecular (float); uLandscapeFast, uHasColorMap (bool);
///   uLandLayers (int); uLayerColor[8], uLayerMean[8] (vec3);
///   uLayerTiling[8], uLayerRough[8], uLayerTexColor[8] (float).
///   decals and weather: uDecalCount (int), uDecalInv[16] (mat4),
///   uDecalParams[16] (vec4), uDecalAlbedo 20, uDecalSurface 21
///   (sampler2DArray), uWeather (vec4).
///   view: uViewMode (int), uDebugColor, uCameraPos (vec3), uClusterLod
///   (bool), uScreenSize, uNearFar (vec2), uView, uViewProj (mat4).
///   light: uShadows, uContactShadows, uLightmapped, uLocalContact, uDynamic
///   (bool); uShadowFilter, uCapsuleCount (int); uShadowFrame, uSunTan,
///   uSunBake, uLightmapDensity, uLightmapIdeal, uEnvMips, uGI,
///   uReflections, uCapsuleStrength (float); uCascadeSplits, uCascadeWidth,
///   uCascadeDepthRange (vec4); uLightmapSize (vec2, lightmap texels);
///   uCapsuleA[32], uCapsuleB[32] (vec4); samplers uAO 3, uSceneDepth 4
///   (sampler2D), uEnvSpecular 5, uEnvIrradiance 6 (samplerCube), uLightmap
///   11, uShadowMask 12 (sampler2D), uLocalShadowRaw 18 (samplerCubeArray).
/// kShadowCommon: uShadowCmp (sampler2DArrayShadow), uShadowRaw
///   (sampler2DArray), uCascadeViewProj[4] (mat4), uCascadeSphere[4] (vec4),
///   uFarViewProj, uFarPrevViewProj (mat4), uFarShadow, uFarPrev (vec4),
///   uFarCenter, uFarPrevCenter (vec3), uFarLayers (vec2), uVsm (bool),
///   uVsmLight (mat3), uVsmCamera (vec3), uVsmParams (vec4), uVsmLevelA[16],
///   uVsmLevelZ[16] (vec4).
/// kCaptureCommon: uCaptureCount (int), uCaptureCenter[8], uCaptureExtent[8]
///   (vec4), uCaptureLayer[8] (float), uCaptures (samplerCubeArray),
///   uCaptureMips (float).
/// kSkyCommon (SkyShaders.cpp): uSunDir, uSunColor, uSunRaw, uGroundSun,
///   uSkyZenith, uSkyHorizon, uGroundColor, uSkyFogColor, uAtmoSunDir,
///   uAtmoSunRaw, uAtmoMoonDir, uAtmoMoonRaw, uSunDiskColor (vec3); uSkyFog,
///   uSunDiskDir, uMoonDiskDir (vec4); uSunDisk (vec2); uSkyScale, uMieScale,
///   uSkyStyleBrightness, uNight, uSkyTime (float); uSkyStyle (int);
///   uSkyFogInCapture (bool). All set by `Renderer::setSkyUniforms`.
/// kGICommon: uGIEnabled, uGIBaked (bool).
/// kCloudCommon: uClouds (bool), uCloudCoverage, uCloudDensity, uCloudBottom,
///   uCloudTop (float), uCloudWind (vec2), uCloudNoise (sampler3D); it reads
///   the sky library's uSunDir, uSunColor, uSkyZenith, uSkyHorizon and uNight.
/// kCloudsFS: uInvViewProj, uPrevViewProj (mat4), uCameraPos (vec3), uFrame,
///   uHistoryWeight (float), uCloudWindDelta (vec2), uCloudHistory (sampler2D).
/// kLocalLightCommon: uLocalCount (int), uLocalPos, uLocalColor, uLocalSpot,
///   uLocalParams, uLocalAxisX, uLocalAxisY (vec4[16]), uLocalShadow
///   (samplerCubeArrayShadow), uIES (sampler2D), uLightFunctions
///   (sampler2DArray).

namespace RendererShaders {

// Vertex stages.
extern const char kMeshVS[];
extern const char kFullscreenVS[];
extern const char kGrassVS[];
extern const char kMistWallVS[];

// Fragment stages of the small programs.
extern const char kShadowDepthFS[];
extern const char kLocalShadowFS[];
extern const char kObjectIdFS[];
extern const char kSelectionMaskFS[];
extern const char kEditorGridFS[];
extern const char kLayerArrayFS[];
extern const char kMistWallFS[];
extern const char kCloudsFS[];

// Fragment libraries, compiled ahead of the stages that call them.
extern const char kSkyCommon[];
extern const char kCloudCommon[];
extern const char kShadowCommon[];
extern const char kGICommon[];
extern const char kCaptureCommon[];
extern const char kLocalLightCommon[];

// Pieces of the lit stage, in the order litFragment joins them.
extern const char kLitSurfaceLib[];
extern const char kLitLandscapeLib[];
extern const char kLitLightingLib[];

/// The whole lit fragment stage: its declarations and helpers, then the
/// "//@KG_FRAGMENT@" line right before main(). Joined on first use; the text
/// stays valid for the life of the program.
const char* litFragment();

} // namespace RendererShaders
