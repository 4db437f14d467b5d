// One frame on OpenGL.
//
// `render` runs the frame's stages in their fixed order, each under a timing
// scope of the frame profiler named after it: the gather, shadows, the depth
// prepass, AO and clouds, the lighting pass (with water, the see-through pass
// and particles), screen-space GI, the composite with fog, TAA or KSR, depth
// of field and motion blur, exposure, bloom and shafts, and the tonemap with
// the fade on top; frame generation keeps the picture after the fade.
// Stages whose subsystems are not built yet are present and timed, and draw
// nothing.
//
// The frame gates the scene's post-process settings by the render settings,
// caps the sun's shadow distance by the shadow quality and blends the storm's
// fog override in, for its own duration only: `SceneOverrides` restores every
// value it changed when it goes out of scope, also when a stage throws.

#include "render/renderer/Renderer.h"

#include "assets/texture/TextureStreaming.h"
#include "gpu/gl/GLTextures.h"
#include "render/renderer/Grass.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Lightmaps.h"
#include "render/renderer/Occlusion.h"
#include "render/renderer/PassTextures.h"
#include "render/renderer/RendererLighting.h"
#include "render/renderer/RendererUpscale.h"
#include "render/renderer/SunSky.h"
#include "render/upscale/UpscalerState.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

/// Bytes texture streaming may send to the card in one frame, MiB.
constexpr int kStreamingAllowanceMiB = 24;

/// Snapshot of the scene values a frame may change, restored on destruction.
class SceneOverrides {
public:
    explicit SceneOverrides(Scene& scene)
        : postProcess_(scene.postProcess()), sun_(scene.sun()), fog_(scene.fog()), savedPost_(postProcess_),
          savedShadowDistance_(sun_.shadowDistance), savedVolumetric_(fog_.volumetric), savedColor_(fog_.color),
          savedDensity_(fog_.density), savedSkyFog_(fog_.skyFog), savedStart_(fog_.startDistance) {}
    ~SceneOverrides() {
        postProcess_ = savedPost_;
        sun_.shadowDistance = savedShadowDistance_;
        fog_.volumetric = savedVolumetric_;
        fog_.color = savedColor_;
        fog_.density = savedDensity_;
        fog_.skyFog = savedSkyFog_;
        fog_.startDistance = savedStart_;
    }
    SceneOverrides(const SceneOverrides&) = delete;
    SceneOverrides& operator=(const SceneOverrides&) = delete;

    PostProcessComponent& postProcess() { return postProcess_; }
    DirectionalLightComponent& sun() { return sun_; }
    HeightFogComponent& fog() { return fog_; }

private:
    PostProcessComponent& postProcess_;
    DirectionalLightComponent& sun_;
    HeightFogComponent& fog_;
    PostProcessComponent savedPost_;
    float savedShadowDistance_;
    bool savedVolumetric_;
    glm::vec3 savedColor_;
    float savedDensity_;
    float savedSkyFog_;
    float savedStart_;
};

/// One timed stage: a profiler scope plus an entry in the renderer's stage log.
class Stage {
public:
    Stage(Renderer& renderer, const char* label) : scope_(renderer.profiler, label) {
        renderer.stageLog.emplace_back(label);
    }

private:
    Profiler::Scope scope_;
};

void applyOverrides(SceneOverrides& overrides, const GraphicsSettings& s, const Renderer::FogOverride& storm) {
    HeightFogComponent& fog = overrides.fog();
    if (storm.amount > 0.001f) {
        const float a = std::min(storm.amount, 1.0f);
        fog.density = fog.density * (1.0f - a) + storm.density * a;
        fog.color = fog.color * (1.0f - a) + storm.color * a;
        fog.startDistance *= 1.0f - a;
        fog.skyFog = fog.skyFog * (1.0f - a) + 0.9f * a;
    }
    PostProcessComponent& pp = overrides.postProcess();
    pp.ssao = pp.ssao && s.ambientOcclusion;
    if (!s.bloom) {
        pp.bloomIntensity = 0.0f;
    }
    pp.taa = pp.taa && s.antiAliasing == 2;
    pp.exposure *= std::clamp(s.brightness, 0.3f, 3.0f);
    if (s.effects < 1) {
        pp.ssr = false;
        pp.lightShafts = 0.0f;
        fog.volumetric = false;
    }
    if (!s.motionBlur) {
        pp.motionBlur = 0.0f;
    }
    pp.screenSpaceGI = pp.screenSpaceGI && (s.giMethod == 2 || s.giMethod == 3 || s.giMethod == 4);
    pp.dynamicGI = pp.dynamicGI && (s.giMethod == 1 || s.giMethod == 2 || s.giMethod == 4);
    pp.lodBias *= std::max(0.25f, s.viewDistance);
    DirectionalLightComponent& sun = overrides.sun();
    if (s.shadowQuality == 1) {
        sun.shadowDistance = std::min(sun.shadowDistance, 45.0f);
    } else if (s.shadowQuality == 2) {
        sun.shadowDistance = std::min(sun.shadowDistance, 130.0f);
    }
}

/// The radical inverse of `index` in `base`.
float halton(uint32_t index, uint32_t base) {
    float result = 0.0f;
    float fraction = 1.0f / static_cast<float>(base);
    while (index > 0) {
        result += fraction * static_cast<float>(index % base);
        index /= base;
        fraction /= static_cast<float>(base);
    }
    return result;
}

} // namespace

bool Renderer::isHidden(uint32_t entity) const {
    return std::binary_search(hiddenSorted.begin(), hiddenSorted.end(), entity);
}

void Renderer::render(Scene& scene, const Camera& camera, const ViewOptions& givenOptions) {
    // 1. A ray-traced debug mode renders as the lit mode and overlays its view.
    ViewOptions options = givenOptions;
    if (options.viewMode >= DebugViewDistanceFields && options.viewMode <= DebugViewTracedReflections) {
        options.viewMode = DebugViewLit;
    }
    if (options.cameraCut) {
        resetTemporalHistories = true;
        resetTaaHistory = true;
    }
    // 2. The hidden list, searched by binary search during the frame.
    hiddenSorted = options.hidden;
    std::sort(hiddenSorted.begin(), hiddenSorted.end());
    // 3. Size guard and per-frame set-up.
    if (outputWidth <= 0) {
        return;
    }
    // The upscalers' frame start may change the screen percentage before the sizes are decided.
    SuperResolution::beginFrame(*this);
    GL::setAnisotropyLevel(std::clamp(settings.textureQuality, 0, 3));
    ensureTargets();
    if (renderWidth <= 0 || renderHeight <= 0 || postWidth <= 0 || postHeight <= 0 || tonemap.program == 0) {
        return;
    }
    stageLog.clear();
    SceneOverrides overrides(scene);
    applyOverrides(overrides, settings, fogOverride);
    renderStages(scene, camera, options);
}

void Renderer::renderStages(Scene& scene, const Camera& camera, const ViewOptions& options) {
    const PostProcessComponent& pp = scene.postProcess();
    const bool litMode = isLitView(options.viewMode);

    // 5. Clocks.
    ++frameCounter;
    const float step = options.timeStep >= 0.0f ? options.timeStep : options.deltaSeconds;
    animationClock += step;
    profiler.beginFrame();
    clampedFrameTime = std::min(std::max(options.deltaSeconds, 0.0f), 0.25f);

    // 6. The frame's sun and sky; lighting set-up; the gather records motion history only in frames.
    updateEnvironmentLighting(scene, camera);
    RendererLighting::beginLightmapFrame(*this, scene);
    RendererLighting::beginFrame(*this, scene, camera);
    frameReflectionIntensity = pp.reflectionIntensity;
    ++motionFrame;
    frameGather = true;

    // 7.
    {
        Stage stage(*this, "Gather + culling");
        const bool occlusionViews = options.viewMode != DebugViewWireframe;
        if (occlusionViews) {
            Occlusion::prepareFrame(
                *this, camera.projection(static_cast<float>(outputWidth) / static_cast<float>(outputHeight)),
                camera.view());
        }
        try {
            gatherAndDraw(scene, camera, options);
            Instancing::gatherFrame(*this, scene, camera, options);
        } catch (...) {
            frameGather = false;
            throw;
        }
        RendererLighting::prepareLightmaps(*this, scene);
        if (occlusionViews) {
            Occlusion::cullDrawList(*this);
        }
        gatherLocalLights(scene, camera, options.deltaSeconds);
        if (lighting) {
            RendererLighting::trackCasters(*this, *lighting);
        }
        RendererLighting::updateLights(*this, scene);
    }
    // 8.
    {
        Stage stage(*this, "Texture streaming");
        if (settings.textureStreaming) {
            TextureStreaming::requestForFrame(*this, camera);
        }
        TextureStreaming::update(settings.textureStreaming, settings.textureBudgetMB, kStreamingAllowanceMiB);
    }
    GrassInstances::gather(*this, scene, camera.position, options.viewMode);
    // 9. Camera and matrices.
    const glm::mat4 view = camera.view();
    glm::mat4 projection = camera.projection(static_cast<float>(outputWidth) / static_cast<float>(outputHeight));
    cameraPosition = camera.position;
    viewDepthPlane = glm::vec4(view[0][2], view[1][2], view[2][2], view[3][2]);
    frameGather = false;
    viewProjection = projection * view;
    // 11.
    {
        Stage stage(*this, "Sky + environment");
        updateEnvironment(clampedFrameTime, options.gameView);
    }
    // 12. Temporal decisions.
    const bool useKsr = litMode && upscalerState == 1;
    const bool jittered = litMode && (pp.taa || useKsr);
    if (jittered) {
        motionVectorsThisFrame = settings.motionVectors && !resetTemporalHistories;
    } else if (litMode) {
        motionVectorsThisFrame = settings.motionVectors && !resetTemporalHistories &&
                                 (settings.frameGeneration || (pp.motionBlur > 0.0f && !options.noMotionBlur));
    } else {
        motionVectorsThisFrame = false;
    }
    temporalFrameIndex = jittered ? static_cast<uint32_t>(frameCounter) : 0u;
    frameJittered = jittered;
    // 13. Jitter.
    jitter = glm::vec2(0.0f);
    shaderJitter = glm::vec2(0.0f);
    if (jittered) {
        jitterPhases = jitterPhaseCount(renderWidth, renderHeight, postWidth, postHeight);
        const uint32_t i = static_cast<uint32_t>(frameCounter % static_cast<uint64_t>(jitterPhases)) + 1u;
        jitter = glm::vec2(halton(i, 2) - 0.5f, halton(i, 3) - 0.5f);
        const glm::vec2 offset =
            2.0f * jitter / glm::vec2(static_cast<float>(renderWidth), static_cast<float>(renderHeight));
        if (camera.orthographic) {
            projection[3][0] += offset.x;
            projection[3][1] += offset.y;
            shaderJitter = jitter;
        } else {
            projection[2][0] += offset.x;
            projection[2][1] += offset.y;
            shaderJitter = -jitter;
        }
    }
    // 14.
    jitteredViewProjection = projection * view;
    // 15 to 23.
    { Stage stage(*this, "Kelmor Mesh culling"); }
    {
        Stage stage(*this, "Sun shadows");
        shadowPass(camera, static_cast<float>(renderWidth) / static_cast<float>(renderHeight));
    }
    {
        Stage stage(*this, "Far shadows");
        RendererLighting::farShadowPass(*this, camera);
    }
    {
        Stage stage(*this, "Local shadows");
        RendererLighting::localShadowPass(*this);
    }
    { Stage stage(*this, "GI probes"); }
    { Stage stage(*this, "Voxel GI voxels"); }
    if (litMode) {
        Stage stage(*this, "Reflection captures");
    }
    if (options.viewMode != DebugViewWireframe) {
        Stage stage(*this, "Scene captures");
    }
    // 24.
    {
        Stage stage(*this, "Depth prepass");
        prepass(view, jitteredViewProjection, viewProjection);
    }
    if (settings.shadowMethod == 1) {
        Stage stage(*this, "Virtual shadow pages");
    }
    if (settings.occlusion && options.viewMode != DebugViewWireframe) {
        Stage stage(*this, "Occlusion depth");
        Occlusion::reduceAndReadBack(*this, viewProjection);
    }
    {
        Stage stage(*this, "Ambient occlusion");
        const bool aoView = litMode || options.viewMode == DebugViewAmbientOcclusion;
        ssaoPass(projection, pp.ssao && aoView, pp.ssaoRadius, pp.ssaoIntensity);
    }
    cloudClock += step;
    {
        Stage stage(*this, "Clouds");
        cloudsPass(camera, jitteredViewProjection, SunSky::state(*this).clouds);
    }
    // 29. The scene and the time step for the passes inside the lighting pass; the ripple field of the physics
    // effects is uploaded by their world, which does not exist yet.
    sceneTime = static_cast<float>(animationClock);
    effectsScene = &scene;
    effectsStep = step;
    {
        Stage stage(*this, "Lighting");
        materialSwitches = 0;
        lodTriangles = 0;
        lodHistogram = {};
        lightingPass(camera, view, jitteredViewProjection, options, pp.giIntensity);
    }
    effectsScene = nullptr;
    {
        Stage stage(*this, "Screen-space GI");
        updateScreenSpaceGI(projection, viewProjection, previousViewProjection,
                            litMode && pp.screenSpaceGI && pp.giIntensity > 0.0f);
    }
    { Stage stage(*this, "Voxel GI cones"); }
    {
        Stage stage(*this, "Volumetric fog");
        volumetricFogPass(scene, camera, jitteredViewProjection, litMode);
    }
    {
        Stage stage(*this, "Reflections + fog");
        compositePass(scene, camera, projection, view, jitteredViewProjection, options.viewMode);
    }
    // 37. The picture is the composite; the previous view-projection is kept for TAA and motion blur, and the cut
    // of this frame is read.
    uint32_t picture = PassTextures::colorOf(composite.program != 0 ? compositeTarget : lightingTarget);
    const glm::mat4 previousFrameViewProjection = previousViewProjection;
    const bool cut = resetTemporalHistories;
    resetTemporalHistories = false;
    // 38.
    if (useKsr) {
        Stage stage(*this, "Kelmor Super Resolution");
        if (const uint32_t upscaled = SuperResolution::resolve(*this, viewProjection, camera.orthographic);
            upscaled != 0) {
            picture = upscaled;
        }
        resetTaaHistory = false;
    } else if (jittered) {
        Stage stage(*this, "TAA");
        picture = taaPass(viewProjection);
    } else {
        resetTaaHistory = true;
    }
    // 39, 40.
    if (litMode && pp.depthOfField) {
        picture = depthOfFieldPass(picture, camera, pp, clampedFrameTime);
    } else {
        dofHistoryRestart = true;
    }
    if (litMode && pp.motionBlur > 0.0f && !cut && !options.noMotionBlur &&
        (viewProjection != previousFrameViewProjection || (motionVectorsThisFrame && stats.moved > 0))) {
        Stage stage(*this, "Motion blur");
        picture = motionBlurPass(picture, glm::inverse(viewProjection), previousFrameViewProjection, pp.motionBlur);
    }
    previousViewProjection = viewProjection;
    // 41. Exposure, bloom and light shafts in the lit modes.
    Stage exposureStage(*this, "Exposure, bloom, tonemap");
    if (litMode && pp.autoExposure) {
        exposurePass(picture, clampedFrameTime);
    } else if (!pp.autoExposure) {
        eyeAdaptationRestart = true;
    }
    if (litMode && pp.bloomIntensity > 0.0f) {
        const float maxExposure = 6.0f * (1.0f - nightFactor) + 3.5f * nightFactor;
        bloomPass(picture, pp.bloomThreshold, glm::vec3(pp.exposure, maxExposure, pp.autoExposure ? 1.0f : 0.0f),
                  std::clamp(pp.autoExposureMin, 0.01f, 6.0f));
    }
    lightShaftsDrawn = litMode && pp.lightShafts > 0.0f && lightShaftsPass(picture, viewProjection, camera.position);
    // 42. Selection outline: the mask is cleared; the meshes draw in the mesh passes.
    selectionDrawn = false;
    if (!options.selection.empty() && !options.gameView) {
        selectionMaskTarget.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const glm::mat4 plain = viewProjection;
        setShaderHook([plain](Shader& p) {
            glUseProgram(p.program);
            p.setMat4("uViewProj", &plain[0][0]);
        });
        glUseProgram(selectionMask.program);
        selectionMask.setMat4("uViewProj", &plain[0][0]);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        drawFilter = 2;
        const auto selected = [&](uint32_t entity) {
            return std::find(options.selection.begin(), options.selection.end(), entity) != options.selection.end();
        };
        for (const DrawItem& item : drawItems) {
            if (item.mesh && selected(item.entity)) {
                setModelUniforms(selectionMask, item, 0);
            }
        }
        if (instancing) {
            std::vector<InstanceBatch> selectedBatches;
            for (const InstanceBatch& batch : instancing->instancedDraws) {
                if (batch.cache && batch.cache->hasEntity && selected(batch.cache->entity)) {
                    selectedBatches.push_back(batch);
                }
            }
            drawInstanceBatches(selectionMask, selectedBatches, false, false, false);
        }
        drawFilter = 0;
        glDisable(GL_DEPTH_TEST);
        selectionDrawn = true;
    }
    shaderHook = nullptr;
    // 43. Tonemap composite into the picture target.
    tonemapComposite(pp, options, picture);
    // 44.
    motionVectorsLastFrame = motionVectorsThisFrame;
    previousVelocityValid = motionVectorsThisFrame;
    previousAnimationTime = static_cast<float>(animationClock);
    // 45, 46. FXAA, then the presented picture.
    presentedTexture = pictureTarget.colorTextures.empty() ? 0 : pictureTarget.colorTextures[0];
    presentedFramebuffer = pictureTarget.framebuffer;
    if (settings.antiAliasing == 1 && litMode && fxaa.program != 0) {
        fxaaPass();
        presentedTexture = fxaaTarget.colorTextures.empty() ? 0 : fxaaTarget.colorTextures[0];
        presentedFramebuffer = fxaaTarget.framebuffer;
    }
    // FSR 1 upscales the finished picture.
    if (upscalerState == 2) {
        FSR1::apply(*this, presentedTexture);
    }
    // 47.
    stats.renderWidth = renderWidth;
    stats.renderHeight = renderHeight;
    // 50. Fade.
    drawFade(options);
    // 51. Frame generation keeps the finished picture, fade included.
    if (settings.frameGeneration && litMode) {
        SuperResolution::capturePicture(*this, viewProjection,
                                        upscalers ? upscalers->lastFrameViewProj : viewProjection, cut);
    }
    // 52.
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SuperResolution::endFrame(*this);
}

void Renderer::drawFade(const ViewOptions& options) {
    if (!(options.fadeAmount > 0.001f) || sequencerFade.program == 0) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, presentedFramebuffer);
    glViewport(0, 0, outputWidth, outputHeight);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(sequencerFade.program);
    glUniform4f(sequencerFade.uniform("uFade"), options.fadeColor.r, options.fadeColor.g, options.fadeColor.b,
                std::min(options.fadeAmount, 1.0f));
    drawFullscreenTriangle();
    glDisable(GL_BLEND);
    ++stats.drawCalls;
}
