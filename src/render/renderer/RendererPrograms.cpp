// The renderer's GLSL pieces and program table.
//
// Every stage is joined at run time from constant pieces that begin with the
// version line; velocity variants add their define right after it. On OpenGL
// ES the program cache rewrites the version line, so the same pieces serve
// both. The pieces of the probe GI capture and sky, whose subsystem is
// written later, are placeholders: they declare what their neighbours expect
// (the full-screen stage's vUV) and write a neutral colour.

#include "render/renderer/RendererPrograms.h"

#include "render/renderer/Occlusion.h"
#include "render/renderer/shaders/RendererShaders.h"
#include "render/renderer/shaders/SkyShaders.h"
#include "render/upscale/Fsr1.h"

namespace RendererPrograms {

// The prepass, tonemap and FXAA fragment stages (PostShaders.cpp).
extern const Piece kPrepassFS;
extern const Piece kTonemapFS;
extern const Piece kFxaaFS;
extern const Piece kSceneCaptureTonemapFS;
// The screen helpers of the effects, the AO and the screen-space GI (ScreenSpaceShaders.cpp).
extern const Piece kScreenCommon;
extern const Piece kGtaoFS;
extern const Piece kAoBlurFS;
extern const Piece kSsgiFS;
extern const Piece kSsgiTemporalFS;
// The volumetric fog and the deferred composite (CompositeShaders.cpp).
extern const Piece kFogFS;
extern const Piece kCompositeFS;
// Temporal anti-aliasing (TemporalShaders.cpp) and the post effects (PostEffectShaders.cpp).
extern const Piece kTaaFS;
extern const Piece kFocusCommon;
extern const Piece kMotionBlurFS;
extern const Piece kAutoFocusFS;
extern const Piece kDofPrepareFS;
extern const Piece kDofBokehFS;
extern const Piece kDofCompositeFS;
extern const Piece kLuminanceFS;
extern const Piece kHistogramFS;
extern const Piece kEyeAdaptationFS;
extern const Piece kBloomPrefilterFS;
extern const Piece kBloomDownFS;
extern const Piece kBloomUpFS;
extern const Piece kLightShaftsFS;
// Water (WaterShaders.cpp).
extern const Piece kWaveCommon;
extern const Piece kWaterVS;
extern const Piece kWaterFS;
// Particles (ParticleShaders.cpp).
extern const Piece kParticleCameraCommon;
extern const Piece kParticleVS;
extern const Piece kGpuParticleVS;
extern const Piece kParticleFS;
extern const Piece kParticleSimFS;

namespace {

const char* const kGlslVersion = "#version 410 core\n";
const char* const kVelocityDefine = "#define VELOCITY 1\n";

// --- vertex stages -------------------------------------------------------------------------------------------

const Piece kFullscreenVS = {RendererShaders::kFullscreenVS, false};
const Piece kMeshVS = {RendererShaders::kMeshVS, false};
const Piece kGrassVS = {RendererShaders::kGrassVS, false};
const Piece kMistWallVS = {RendererShaders::kMistWallVS, false};

// --- shared libraries ----------------------------------------------------------------------------------------

const Piece kSkyCommon = {RendererShaders::kSkyCommon, false};
const Piece kCloudCommon = {RendererShaders::kCloudCommon, false};
const Piece kShadowCommon = {RendererShaders::kShadowCommon, false};
const Piece kGICommon = {RendererShaders::kGICommon, false};
const Piece kCaptureCommon = {RendererShaders::kCaptureCommon, false};
const Piece kLocalLightCommon = {RendererShaders::kLocalLightCommon, false};
const Piece kCubeFaceCommon = {SkyShaders::kCubeFaceCommon, false};

// --- fragment stages -----------------------------------------------------------------------------------------

#define KELMOR_NEUTRAL_FS "in vec2 vUV;\nout vec4 oColor;\nvoid main() { oColor = vec4(0.0, 0.0, 0.0, 1.0); }\n"

const Piece kLitFS = {RendererShaders::litFragment(), false};
const Piece kProbeCaptureFS = {KELMOR_NEUTRAL_FS, true};
const Piece kCloudsFS = {RendererShaders::kCloudsFS, false};
const Piece kLayerArrayFS = {RendererShaders::kLayerArrayFS, false};
const Piece kMistWallFS = {RendererShaders::kMistWallFS, false};
const Piece kProbeSkyFS = {KELMOR_NEUTRAL_FS, true};
const Piece kShadowDepthFS = {RendererShaders::kShadowDepthFS, false};
const Piece kObjectIdFS = {RendererShaders::kObjectIdFS, false};
const Piece kLocalShadowFS = {RendererShaders::kLocalShadowFS, false};
const Piece kSelectionMaskFS = {RendererShaders::kSelectionMaskFS, false};
const Piece kEditorGridFS = {RendererShaders::kEditorGridFS, false};
const Piece kSkyFS = {SkyShaders::kSkyFS, false};
const Piece kEnvCaptureFS = {SkyShaders::kEnvCaptureFS, false};
const Piece kEnvBlendFS = {SkyShaders::kEnvBlendFS, false};
const Piece kEnvPrefilterFS = {SkyShaders::kEnvPrefilterFS, false};
const Piece kEnvIrradianceFS = {SkyShaders::kEnvIrradianceFS, false};
const Piece kFadeFS = {"in vec2 vUV;\nout vec4 oColor;\nuniform vec4 uFade;\nvoid main() { oColor = uFade; }\n", false};

// The neighbours' programs (occlusion, FSR 1; the scene captures' tone mapping is in PostShaders.cpp).
const Piece kOcclusionReduceFS = {Occlusion::kReduceFragment, false};
const Piece kFsrEasuFS = {FSR1::kEasuFragment, false};
const Piece kFsrRcasFS = {FSR1::kRcasFragment, false};
#undef KELMOR_NEUTRAL_FS

using P = std::vector<const Piece*>;
const P kLitCommons = {&kSkyCommon, &kCloudCommon, &kShadowCommon, &kGICommon, &kCaptureCommon, &kLocalLightCommon};

P with(P pieces, const Piece* last) {
    pieces.push_back(last);
    return pieces;
}

} // namespace

const std::vector<ProgramSpec>& table() {
    static const std::vector<ProgramSpec> programs = {
        {"Prepass", &Renderer::prepassProgram, false, {&kMeshVS}, {&kPrepassFS}},
        {"PrepassVelocity", &Renderer::prepassVelocity, true, {&kMeshVS}, {&kPrepassFS}},
        {"Lit", &Renderer::lit, false, {&kMeshVS}, with(kLitCommons, &kLitFS)},
        {"GIProbeCapture",
         &Renderer::giProbeCapture,
         false,
         {&kMeshVS},
         {&kSkyCommon, &kCloudCommon, &kShadowCommon, &kGICommon, &kLocalLightCommon, &kProbeCaptureFS}},
        {"VolumetricClouds",
         &Renderer::volumetricClouds,
         false,
         {&kFullscreenVS},
         {&kSkyCommon, &kCloudCommon, &kCloudsFS}},
        {"VolumetricFog",
         &Renderer::volumetricFog,
         false,
         {&kFullscreenVS},
         {&kSkyCommon, &kShadowCommon, &kCloudCommon, &kLocalLightCommon, &kScreenCommon, &kFogFS}},
        {"GrassPrepass", &Renderer::grassPrepass, false, {&kGrassVS}, {&kPrepassFS}},
        {"GrassPrepassVelocity", &Renderer::grassPrepassVelocity, true, {&kGrassVS}, {&kPrepassFS}},
        {"GrassLit", &Renderer::grassLit, false, {&kGrassVS}, with(kLitCommons, &kLitFS)},
        {"Water",
         &Renderer::water,
         false,
         {&kWaveCommon, &kWaterVS},
         {&kSkyCommon, &kShadowCommon, &kWaveCommon, &kWaterFS}},
        {"Particles",
         &Renderer::particles,
         false,
         {&kParticleCameraCommon, &kParticleVS},
         {&kSkyCommon, &kParticleFS}},
        {"GPU particles (simulation)", &Renderer::gpuParticleSim, false, {&kFullscreenVS}, {&kParticleSimFS}},
        {"Landscape layer array", &Renderer::layerArrayProgram, false, {&kFullscreenVS}, {&kLayerArrayFS}},
        {"GPU particles",
         &Renderer::gpuParticles,
         false,
         {&kParticleCameraCommon, &kGpuParticleVS},
         {&kSkyCommon, &kParticleFS}},
        {"MistWall", &Renderer::mistWall, false, {&kMistWallVS}, {&kSkyCommon, &kMistWallFS}},
        {"GIProbeSky", &Renderer::giProbeSky, false, {&kFullscreenVS}, {&kSkyCommon, &kProbeSkyFS}},
        {"ShadowDepth", &Renderer::shadowDepth, false, {&kMeshVS}, {&kShadowDepthFS}},
        {"ObjectId", &Renderer::objectId, false, {&kMeshVS}, {&kObjectIdFS}},
        {"LocalLightShadow", &Renderer::localLightShadow, false, {&kMeshVS}, {&kLocalShadowFS}},
        {"SelectionMask", &Renderer::selectionMask, false, {&kMeshVS}, {&kSelectionMaskFS}},
        {"EditorGrid", &Renderer::editorGrid, false, {&kMeshVS}, {&kEditorGridFS}},
        {"SkyAtmosphere", &Renderer::skyAtmosphere, false, {&kFullscreenVS}, {&kSkyCommon, &kSkyFS}},
        {"EnvCapture", &Renderer::envCapture, false, {&kFullscreenVS}, {&kSkyCommon, &kCubeFaceCommon, &kEnvCaptureFS}},
        {"EnvBlend", &Renderer::envBlend, false, {&kFullscreenVS}, {&kCubeFaceCommon, &kEnvBlendFS}},
        {"EnvPrefilter", &Renderer::envPrefilter, false, {&kFullscreenVS}, {&kCubeFaceCommon, &kEnvPrefilterFS}},
        {"EnvIrradiance",
         &Renderer::envIrradiance,
         false,
         {&kFullscreenVS},
         {&kSkyCommon, &kCubeFaceCommon, &kEnvIrradianceFS}},
        {"SSAO", &Renderer::ssao, false, {&kFullscreenVS}, {&kScreenCommon, &kGtaoFS}},
        {"SSAOBlur", &Renderer::ssaoBlur, false, {&kFullscreenVS}, {&kScreenCommon, &kAoBlurFS}},
        {"Composite",
         &Renderer::composite,
         false,
         {&kFullscreenVS},
         {&kSkyCommon, &kCaptureCommon, &kScreenCommon, &kCompositeFS}},
        {"TAA", &Renderer::taa, false, {&kFullscreenVS}, {&kTaaFS}},
        {"MotionBlur", &Renderer::motionBlur, false, {&kFullscreenVS}, {&kScreenCommon, &kMotionBlurFS}},
        {"ScreenSpaceGI", &Renderer::screenSpaceGI, false, {&kFullscreenVS}, {&kScreenCommon, &kSsgiFS}},
        {"ScreenSpaceGITemporal",
         &Renderer::screenSpaceGITemporal,
         false,
         {&kFullscreenVS},
         {&kScreenCommon, &kSsgiTemporalFS}},
        {"AutoFocus", &Renderer::autoFocus, false, {&kFullscreenVS}, {&kFocusCommon, &kAutoFocusFS}},
        {"DofPrepare", &Renderer::dofPrepare, false, {&kFullscreenVS}, {&kFocusCommon, &kDofPrepareFS}},
        {"DofBokeh", &Renderer::dofBokeh, false, {&kFullscreenVS}, {&kFocusCommon, &kDofBokehFS}},
        {"DofComposite", &Renderer::dofComposite, false, {&kFullscreenVS}, {&kFocusCommon, &kDofCompositeFS}},
        {"Luminance", &Renderer::luminance, false, {&kFullscreenVS}, {&kLuminanceFS}},
        {"EyeAdaptation", &Renderer::eyeAdaptation, false, {&kFullscreenVS}, {&kEyeAdaptationFS}},
        {"ExposureHistogram", &Renderer::exposureHistogram, false, {&kFullscreenVS}, {&kHistogramFS}},
        {"LightShafts", &Renderer::lightShafts, false, {&kFullscreenVS}, {&kScreenCommon, &kLightShaftsFS}},
        {"BloomPrefilter", &Renderer::bloomPrefilter, false, {&kFullscreenVS}, {&kBloomPrefilterFS}},
        {"BloomDown", &Renderer::bloomDown, false, {&kFullscreenVS}, {&kBloomDownFS}},
        {"BloomUp", &Renderer::bloomUp, false, {&kFullscreenVS}, {&kBloomUpFS}},
        {"Tonemap", &Renderer::tonemap, false, {&kFullscreenVS}, {&kTonemapFS}},
        {"FXAA", &Renderer::fxaa, false, {&kFullscreenVS}, {&kFxaaFS}},
        {"SequencerFade", &Renderer::sequencerFade, false, {&kFullscreenVS}, {&kFadeFS}},
    };
    return programs;
}

const std::vector<ProgramSpec>& neighbourTable() {
    static const std::vector<ProgramSpec> programs = {
        {"OcclusionReduce", &Renderer::occlusionReduce, false, {&kFullscreenVS}, {&kOcclusionReduceFS}},
        {"FSR1 EASU", &Renderer::fsrEasu, false, {&kFullscreenVS}, {&kFsrEasuFS}},
        {"FSR1 RCAS", &Renderer::fsrRcas, false, {&kFullscreenVS}, {&kFsrRcasFS}},
        {"SceneCaptureTonemap",
         &Renderer::sceneCaptureTonemap,
         false,
         {&kFullscreenVS},
         {&kSceneCaptureTonemapFS}},
    };
    return programs;
}

std::string joinSource(const std::vector<const char*>& pieces) {
    std::string source;
    for (const char* piece : pieces) {
        source += piece;
    }
    return source;
}

std::string stageSource(const ProgramSpec& spec, bool fragment) {
    std::vector<const char*> pieces = {kGlslVersion};
    if (spec.velocity) {
        pieces.push_back(kVelocityDefine);
    }
    for (const Piece* piece : fragment ? spec.fragment : spec.vertex) {
        pieces.push_back(piece->text);
    }
    return joinSource(pieces);
}

bool stageIsPlaceholder(const ProgramSpec& spec, bool fragment) {
    for (const Piece* piece : fragment ? spec.fragment : spec.vertex) {
        if (piece->placeholder) {
            return true;
        }
    }
    return false;
}

} // namespace RendererPrograms
