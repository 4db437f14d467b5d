// The renderer on the software driver. The driver compiles slowly, so the
// whole program shares one context and one initialised Renderer, with the
// program-binary cache in the build tree.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "SharedRenderer.h"
#include "core/Log.h"
#include "gpu/gl/GLTextures.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/GraphicsSettings.h"
#include "assets/Assets.h"
#include "assets/material/Materials.h"
#include "assets/texture/TextureFileLoad.h"
#include "assets/texture/TextureStreaming.h"
#include "assets/texture/TextureUpload.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/RendererUpscale.h"
#include "render/upscale/UpscalerState.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

int countLogLines(const std::string& text, int verbosity = -1) {
    int count = 0;
    for (const Log::Entry& entry : Log::snapshot()) {
        if (entry.message.find(text) != std::string::npos && (verbosity < 0 || entry.verbosity == verbosity)) {
            ++count;
        }
    }
    return count;
}

/// Settings a test can reason about: no upscaler, TAA, everything else default.
GraphicsSettings plainSettings() {
    GraphicsSettings s;
    s.upscaler = 0;
    s.antiAliasing = 2;
    s.occlusion = false;
    return s;
}

class RendererGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::startSharedRenderer(context_, renderer_, initialised_); }

    static void TearDownTestSuite() { TestSupport::stopSharedRenderer(context_, renderer_); }

    void SetUp() override {
        ASSERT_TRUE(initialised_);
        renderer_->applySettings(plainSettings());
    }

    /// The presented picture's pixel at (x, y).
    static TestSupport::Image readPresented() {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer_->presentedFramebuffer);
        TestSupport::Image image = TestSupport::readPixels(0, 0, 16, 16);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return image;
    }

    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
};

TEST_F(RendererGLTest, InitBuildsTheProgramTableAndFixedObjects) {
    Renderer& r = *renderer_;
    EXPECT_EQ(countLogLines("Renderer ready: llvmpipe", 0), 1);
    EXPECT_EQ(countLogLines("/ 4.5 (Core Profile) Mesa", 0), 1);
    EXPECT_EQ(countLogLines("Shaders (the renderer)"), 1);
    const std::vector<std::string> names = Renderer::programNames();
    ASSERT_EQ(names.size(), 47u);
    EXPECT_EQ(names.front(), "Prepass");
    EXPECT_EQ(names.back(), "SequencerFade");
    for (const Shader* shader : {&r.prepassProgram, &r.lit, &r.tonemap, &r.sequencerFade, &r.localLightShadow, &r.fsrEasu,
                                 &r.occlusionReduce, &r.grassPrepassVelocity}) {
        EXPECT_NE(shader->program, 0u) << shader->name;
    }
    // The probe GI capture and sky wait for their subsystem.
    EXPECT_EQ(Renderer::placeholderStageCount(), 2);

    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
    EXPECT_NE(r.emptyVao, 0u);
    EXPECT_NE(r.shadowArray, 0u);
    EXPECT_NE(r.captureArray, 0u);
    EXPECT_NE(r.environment.cube, 0u);
    ASSERT_NE(r.gridPlane, nullptr);
    EXPECT_EQ(r.mistWallVertexCount, 322);
    // The ring closes: its last two vertices equal its first two.
    std::vector<float> ring(322 * 3);
    glBindBuffer(GL_ARRAY_BUFFER, r.mistWallVbo);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ring.size() * sizeof(float)), ring.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ring[static_cast<size_t>(320 * 3 + i)], ring[static_cast<size_t>(i)]) << i;
    }
    // The environment cube has a full chain: 128 gives 8 levels.
    GLint maxLevel = 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, r.environment.cube);
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 7);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

TEST_F(RendererGLTest, OneBrokenStageFailsInitAfterTryingEveryProgram) {
    const int readyBefore = countLogLines("Renderer ready");
    auto broken = std::make_unique<Renderer>();
    broken->sourceEdit = [](const std::string& program, std::string&, std::string& fragment) {
        if (program == "Tonemap") {
            fragment += "this does not compile\n";
        }
    };
    EXPECT_FALSE(broken->init());
    EXPECT_GE(countLogLines("Tonemap (fragment) failed to compile", 2), 1);
    EXPECT_EQ(countLogLines("Renderer ready"), readyBefore);
    EXPECT_EQ(broken->tonemap.program, 0u);
    EXPECT_NE(broken->sequencerFade.program, 0u); // built after the broken one
    EXPECT_NE(broken->prepassProgram.program, 0u);
    EXPECT_EQ(broken->emptyVao, 0u);
    EXPECT_EQ(broken->shadowArray, 0u);
    EXPECT_TRUE(broken->gpuName.empty());
    broken->releaseGpu();
    broken->releaseGpu(); // twice is harmless

    // Rendering without programs draws nothing.
    Scene scene;
    broken->resize(16, 16);
    broken->render(scene, Camera{}, ViewOptions{});
    EXPECT_TRUE(broken->stageLog.empty());
    broken->releaseGpu();
}

TEST_F(RendererGLTest, PictureSizesAndTargets) {
    Renderer& r = *renderer_;
    r.resize(1, 1);
    EXPECT_EQ(r.outputWidth, 16);
    EXPECT_EQ(r.renderWidth, 16);
    EXPECT_EQ(r.pictureTarget.width, 16);
    EXPECT_EQ(r.bloomChain.size(), 6u);
    EXPECT_EQ(r.bloomChain[5].width, 1);
    EXPECT_EQ(r.lightingTarget.colorTextures.size(), 4u);
    EXPECT_EQ(r.presentedFramebuffer, r.pictureTarget.framebuffer);
    EXPECT_GE(countLogLines("Picture 16x16: rendered at 16x16 (no upscaler), post at 16x16", 0), 1);

    // KSR without TAA falls back to FSR 1: post at the render size, FSR targets at the output.
    GraphicsSettings ksr = plainSettings();
    ksr.upscaler = 1;
    ksr.antiAliasing = 1;
    ksr.screenPercentage = 50.0f;
    r.applySettings(ksr);
    r.resize(200, 100);
    EXPECT_EQ(r.upscalerState, 2);
    EXPECT_EQ(r.renderWidth, 100);
    EXPECT_EQ(r.postWidth, 100);
    EXPECT_EQ(r.fsrTargets[0].width, 200);
    EXPECT_EQ(r.pickTarget.width, 200);
    EXPECT_GE(countLogLines("Picture 200x100: rendered at 100x50 (FSR 1), post at 100x50", 0), 1);

    // KSR with TAA: a screen-percentage change remakes only the render-size targets.
    ksr.antiAliasing = 2;
    r.applySettings(ksr);
    r.ensureTargets();
    EXPECT_EQ(r.upscalerState, 1);
    EXPECT_EQ(r.fsrTargets[0].framebuffer, 0u);
    const uint32_t picture = r.pictureTarget.framebuffer;
    const uint32_t history = r.taaHistory[0].colorTextures[0];
    r.resetTemporalHistories = false;
    r.resetTaaHistory = false;
    ksr.screenPercentage = 75.0f;
    r.applySettings(ksr);
    r.ensureTargets();
    EXPECT_EQ(r.renderWidth, 150);
    EXPECT_EQ(r.prepassTarget.width, 150);
    EXPECT_EQ(r.pictureTarget.framebuffer, picture);
    EXPECT_EQ(r.taaHistory[0].colorTextures[0], history);
    EXPECT_FALSE(r.resetTemporalHistories);
    EXPECT_FALSE(r.resetTaaHistory);
    EXPECT_NEAR(GL::lodBias(), std::log2(0.75f), 1e-6f);

    // The same size twice does nothing the second time.
    const int lines = countLogLines("Picture 200x100");
    r.resize(200, 100);
    EXPECT_EQ(countLogLines("Picture 200x100"), lines);
    r.applySettings(plainSettings());
    r.resize(16, 16);
}

TEST_F(RendererGLTest, AFailedTargetIsTriedAgainThirtyFramesLater) {
    Renderer& r = *renderer_;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int failures = countLogLines("a render target could not be made");
    r.resize(maxSize + 64, 16);
    EXPECT_EQ(countLogLines("a render target could not be made", 2), failures + 1);
    EXPECT_EQ(r.renderWidth, -1);
    EXPECT_EQ(r.postHeight, -1);
    Scene scene;
    r.stageLog.clear();
    for (int frame = 1; frame <= 29; ++frame) {
        r.render(scene, Camera{}, ViewOptions{});
        EXPECT_TRUE(r.stageLog.empty()) << frame; // nothing is drawn
        EXPECT_EQ(r.renderWidth, -1) << frame;
    }
    EXPECT_EQ(countLogLines("a render target could not be made"), failures + 1);
    r.render(scene, Camera{}, ViewOptions{}); // the 30th tries again, and fails again
    EXPECT_EQ(countLogLines("a render target could not be made"), failures + 2);
    r.resize(16, 16); // a new size is tried at once
    EXPECT_EQ(r.renderWidth, 16);
}

TEST_F(RendererGLTest, FadeOverThePicture) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    Scene scene;
    // No jitter, no eye adaptation and no drifting clouds: two frames of the sky match exactly.
    scene.postProcess().taa = false;
    scene.postProcess().autoExposure = false;
    scene.sky().clouds = false;
    ViewOptions options;
    options.fadeColor = {0.2f, 0.4f, 0.6f};
    options.fadeAmount = 1.0f;
    r.render(scene, Camera{}, options);
    TestSupport::Image image = readPresented();
    EXPECT_EQ(image.at(3, 5)[0], 51);
    EXPECT_EQ(image.at(3, 5)[1], 102);
    EXPECT_EQ(image.at(3, 5)[2], 153);

    options.fadeAmount = 0.0f;
    r.render(scene, Camera{}, options);
    const TestSupport::Image plain = readPresented();
    options.fadeAmount = 0.0005f; // below the threshold: the plain picture (the sky)
    r.render(scene, Camera{}, options);
    image = readPresented();
    EXPECT_EQ(image.at(3, 5)[0], plain.at(3, 5)[0]);
    EXPECT_EQ(image.at(3, 5)[2], plain.at(3, 5)[2]);
    EXPECT_NE(image.at(3, 5)[2], 153);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
}

TEST_F(RendererGLTest, StagesRunInOrderUnderTheirLabels) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    r.profiler.enabled = true;
    Scene scene;
    r.render(scene, Camera{}, ViewOptions{});
    const std::vector<std::string> lit = {"Gather + culling",
                                          "Texture streaming",
                                          "Sky + environment",
                                          "Kelmor Mesh culling",
                                          "Sun shadows",
                                          "Far shadows",
                                          "Local shadows",
                                          "GI probes",
                                          "Voxel GI voxels",
                                          "Reflection captures",
                                          "Scene captures",
                                          "Depth prepass",
                                          "Ambient occlusion",
                                          "Clouds",
                                          "Lighting",
                                          "Screen-space GI",
                                          "Voxel GI cones",
                                          "Volumetric fog",
                                          "Reflections + fog",
                                          "TAA",
                                          "Exposure, bloom, tonemap"};
    EXPECT_EQ(r.stageLog, lit);
    for (const std::string& label : lit) {
        EXPECT_TRUE(std::any_of(r.profiler.entries.begin(), r.profiler.entries.end(), [&](const Profiler::Entry& e) {
            return e.name == label;
        })) << label;
    }
    // Wireframe: no reflection or scene captures, no TAA; occlusion depth only when asked for.
    GraphicsSettings occlusion = plainSettings();
    occlusion.occlusion = true;
    r.applySettings(occlusion);
    ViewOptions wireframe;
    wireframe.viewMode = DebugViewWireframe;
    r.render(scene, Camera{}, wireframe);
    for (const char* absent : {"Reflection captures", "Scene captures", "TAA", "Occlusion depth"}) {
        EXPECT_EQ(std::count(r.stageLog.begin(), r.stageLog.end(), absent), 0) << absent;
    }
    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_EQ(std::count(r.stageLog.begin(), r.stageLog.end(), "Occlusion depth"), 1);
    r.profiler.enabled = false;
}

TEST_F(RendererGLTest, SceneOverridesLastOnlyForTheFrame) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    GraphicsSettings low = plainSettings();
    low.shadowQuality = 1;
    low.bloom = false;
    r.applySettings(low);
    Scene scene;
    scene.sun().shadowDistance = 200.0f;
    scene.postProcess().bloomIntensity = 0.7f;
    r.fogOverride.amount = 1.0f;
    r.fogOverride.density = 0.5f;
    r.fogOverride.color = {1.0f, 0.0f, 0.0f};
    scene.fog().startDistance = 30.0f;
    float seenDistance = 0.0f;
    float seenBloom = -1.0f;
    glm::vec3 seenFog{0.0f};
    float seenStart = -1.0f;
    r.addExternalDrawProvider([&](Scene& s, bool, std::vector<Renderer::ExternalDraw>&) {
        seenDistance = s.sun().shadowDistance;
        seenBloom = s.postProcess().bloomIntensity;
        seenFog = s.fog().color;
        seenStart = s.fog().startDistance;
    });
    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_EQ(seenDistance, 45.0f);
    EXPECT_EQ(seenBloom, 0.0f);
    EXPECT_EQ(seenFog, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(seenStart, 0.0f);
    EXPECT_EQ(scene.sun().shadowDistance, 200.0f);
    EXPECT_EQ(scene.postProcess().bloomIntensity, 0.7f);
    EXPECT_EQ(scene.fog().startDistance, 30.0f);

    // A stage that throws still leaves the scene as it was.
    r.addExternalDrawProvider(
        [](Scene&, bool, std::vector<Renderer::ExternalDraw>&) { throw std::runtime_error("provider failed"); });
    EXPECT_THROW(r.render(scene, Camera{}, ViewOptions{}), std::runtime_error);
    EXPECT_EQ(scene.sun().shadowDistance, 200.0f);
    EXPECT_EQ(scene.postProcess().bloomIntensity, 0.7f);
    EXPECT_NE(scene.fog().color, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(r.frameGather);
    r.externalDrawProviders.clear();
    r.fogOverride = {};
}

TEST_F(RendererGLTest, LodsWithHysteresisAndOrthographicCameras) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    Scene scene;
    Camera camera; // fov 60: the projection factor is tan(30 degrees)
    r.gatherAndDraw(scene, camera, ViewOptions{});
    Mesh mesh;
    mesh.lods.resize(3);
    uint8_t state = 255;
    struct Step {
        float distance;
        int lod;
    };
    // Thresholds 0.42 and 0.1764 of radius / (tan 30 x (distance - radius)).
    const Step steps[] = {{5.0f, 0}, {6.0f, 1}, {5.0f, 1}, {4.0f, 0}, {20.0f, 2}, {10.0f, 2}, {8.0f, 1}};
    for (const Step& step : steps) {
        EXPECT_EQ(r.chooseLod(mesh, {0, 0, -step.distance}, 1.0f, state), step.lod) << step.distance;
        EXPECT_EQ(state, step.lod);
    }
    Mesh single;
    single.lods.resize(1);
    EXPECT_EQ(r.chooseLod(single, {0, 0, -900.0f}, 1.0f, state), 0);

    camera.orthographic = true;
    camera.orthoHalfHeight = 10.0f;
    r.gatherAndDraw(scene, camera, ViewOptions{});
    for (float distance : {2.0f, 50.0f, 4000.0f}) {
        uint8_t fresh = 255;
        EXPECT_EQ(r.chooseLod(mesh, {0, 0, -distance}, 5.0f, fresh), 0) << distance;
        fresh = 255;
        EXPECT_EQ(r.chooseLod(mesh, {0, 0, -distance}, 3.0f, fresh), 1) << distance;
    }
}

TEST_F(RendererGLTest, ShadowCastersBehindTheCamera) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    Scene scene;
    const entt::entity behind = scene.createEntity("Behind");
    scene.registry.get<TransformComponent>(behind).position = {0.0f, 0.0f, 10.0f};
    scene.registry.emplace<SkeletalMeshComponent>(behind).model = "@primitive/Cube";
    const entt::entity far = scene.createEntity("Far");
    scene.registry.get<TransformComponent>(far).position = {0.0f, 0.0f, 900.0f};
    scene.registry.emplace<SkeletalMeshComponent>(far).model = "@primitive/Cube";
    const entt::entity seen = scene.createEntity("Seen");
    scene.registry.get<TransformComponent>(seen).position = {0.0f, 0.0f, -10.0f};
    scene.registry.emplace<SkeletalMeshComponent>(seen).model = "@primitive/Cube";
    const uint32_t behindId = entt::to_integral(behind);
    const uint32_t seenId = entt::to_integral(seen);

    const auto itemsOf = [&](uint32_t id) {
        std::vector<const DrawItem*> items;
        for (const DrawItem& item : r.drawItems) {
            if (item.entity == id) {
                items.push_back(&item);
            }
        }
        return items;
    };
    for (int quality : {1, 0}) {
        GraphicsSettings s = plainSettings();
        s.shadowQuality = quality;
        r.applySettings(s);
        r.gatherAndDraw(scene, Camera{}, ViewOptions{});
        const auto kept = itemsOf(behindId);
        if (quality == 1) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_FALSE(kept[0]->inView);
            EXPECT_TRUE(kept[0]->castShadows);
        } else {
            EXPECT_TRUE(kept.empty());
        }
        EXPECT_TRUE(itemsOf(entt::to_integral(far)).empty()) << quality;
        ASSERT_EQ(itemsOf(seenId).size(), 1u);
        EXPECT_TRUE(itemsOf(seenId)[0]->inView);
    }
    // The viewer's own mesh is out of the view; a hidden one is not gathered.
    ViewOptions options;
    options.viewerEntity = static_cast<int32_t>(seenId);
    options.hidden = {behindId};
    r.applySettings(plainSettings());
    r.render(scene, Camera{}, options);
    ASSERT_EQ(itemsOf(seenId).size(), 1u);
    EXPECT_FALSE(itemsOf(seenId)[0]->inView);
    EXPECT_TRUE(itemsOf(behindId).empty());
}

TEST_F(RendererGLTest, MotionHistoryOverFramesAndPicking) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    Scene scene;
    const entt::entity box = scene.createEntity("Box");
    scene.registry.emplace<StaticMeshComponent>(box);
    TransformComponent& transform = scene.registry.get<TransformComponent>(box);
    transform.position = {0.0f, 0.0f, -5.0f};
    const glm::mat4 first = transform.matrix();
    const auto item = [&]() -> const DrawItem& {
        EXPECT_EQ(r.drawItems.size(), 1u);
        return r.drawItems.front();
    };
    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_FALSE(item().moved);
    EXPECT_EQ(item().previousModel, item().model);

    transform.position.x = 1.0f;
    const glm::mat4 second = transform.matrix();
    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_TRUE(item().moved);
    EXPECT_EQ(item().previousModel, first);
    EXPECT_EQ(r.stats.moved, 1);

    // A gather for picking at another place leaves the history alone.
    transform.position.x = 2.0f;
    r.gatherAndDraw(scene, Camera{}, ViewOptions{});
    EXPECT_FALSE(item().moved);
    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_TRUE(item().moved);
    EXPECT_EQ(item().previousModel, second);

    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_FALSE(item().moved);
    EXPECT_EQ(r.stats.moved, 0);
}

/// A still scene (no jitter, no eye adaptation, no drifting clouds, no bloom) seen as a game view.
void makeStill(Scene& scene) {
    scene.postProcess().taa = false;
    scene.postProcess().autoExposure = false;
    scene.postProcess().bloomIntensity = 0.0f;
    scene.sky().clouds = false;
}

/// The mean of each channel over the picture, 0..255.
glm::vec3 meanColour(const TestSupport::Image& image) {
    glm::vec3 sum(0.0f);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        sum += glm::vec3(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]);
    }
    return sum / static_cast<float>(image.rgba.size() / 4);
}

TEST_F(RendererGLTest, WeatherReachesLitSurfaces) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    struct Row {
        const char* name;
        float rain, snow, wetness, snowCover; ///< the weather component's values; no component when all are 0
        glm::vec4 weather; ///< what the lit programs get: wetness, snow cover, puddles, active
    };
    // Wetness and snow cover set on their own leave the clouds (which rain and snow raise) out of the picture.
    const Row rows[] = {{"dry", 0.0f, 0.0f, 0.0f, 0.0f, glm::vec4(0.0f)},
                        {"wet", 0.0f, 0.0f, 1.0f, 0.0f, glm::vec4(1.0f, 0.0f, 0.6f, 1.0f)},
                        {"snow-covered", 0.0f, 0.0f, 0.0f, 1.0f, glm::vec4(0.0f, 1.0f, 0.6f, 1.0f)},
                        {"rain and snow", 0.5f, 1.0f, -1.0f, -1.0f, glm::vec4(0.5f, 0.85f, 0.6f, 1.0f)}};
    std::vector<glm::vec3> means;
    for (const Row& row : rows) {
        // Grey ground seen from above in the sun, darkened a little so that no channel saturates.
        Scene scene;
        makeStill(scene);
        scene.postProcess().exposure = 0.25f;
        const entt::entity ground = scene.createEntity("Ground");
        scene.registry.get<TransformComponent>(ground).position = {0.0f, -0.1f, 0.0f};
        scene.registry.get<TransformComponent>(ground).scale = {60.0f, 0.2f, 60.0f};
        scene.registry.emplace<StaticMeshComponent>(ground);
        if (row.rain != 0.0f || row.snow != 0.0f || row.wetness != 0.0f || row.snowCover != 0.0f) {
            WeatherComponent& weather = scene.registry.emplace<WeatherComponent>(scene.createEntity("Weather"));
            weather.rain = row.rain;
            weather.snow = row.snow;
            weather.wetness = row.wetness;
            weather.snowCover = row.snowCover;
            weather.particles = false;
        }
        Camera camera;
        camera.position = {0.0f, 5.0f, 0.0f};
        camera.pitch = -80.0f;
        ViewOptions options;
        options.gameView = true;
        r.render(scene, camera, options);
        r.render(scene, camera, options);
        EXPECT_EQ(r.frameWeather, row.weather) << row.name;
        means.push_back(meanColour(readPresented()));
    }
    const glm::vec3 dry = means[0], wet = means[1], snowy = means[2];
    // Wet ground is darker in every channel; snow covers it brighter and bluish white.
    for (int c = 0; c < 3; ++c) {
        EXPECT_LT(wet[c], dry[c] - 20.0f) << "channel " << c << ": " << wet[c] << " against " << dry[c];
        EXPECT_GT(snowy[c], dry[c] + 5.0f) << "channel " << c << ": " << snowy[c] << " against " << dry[c];
    }
    EXPECT_GT(snowy.b - snowy.r, dry.b - dry.r);
}

TEST_F(RendererGLTest, ARectLightShowingItsSourceDrawsItsGlowingPanel) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    struct Row {
        const char* name;
        bool showSource;
        bool nightOnly;
        bool hidden;
        float strength; ///< emissive strength of the panel; negative: no panel
    };
    // A 3 m x 2 m panel (width 2 and height 1 scaled by 1.5 and 2) of intensity 6, 6 m ahead, under a night level of
    // 0.25: it glows with 6 / 6 per square metre, a quarter of that when it shines only at night.
    const Row rows[] = {{"no rect light", false, false, false, -1.0f},
                        {"shown", true, false, false, 1.0f},
                        {"night only, at a quarter night", true, true, false, 0.25f},
                        {"source not shown", false, false, false, -1.0f},
                        {"hidden", true, false, true, -1.0f}};
    TestSupport::Image sky;
    const auto sameSky = [&sky](const TestSupport::Image& image, int x, int y) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(image.at(x, y)[c] - sky.at(x, y)[c]) > 3) {
                return false;
            }
        }
        return true;
    };
    int brightestRed = 1000;
    for (const Row& row : rows) {
        Scene scene;
        makeStill(scene);
        scene.sun().elevation = -40.0f;
        scene.nightOverride = 0.25f;
        scene.fog().density = 0.0f; // fog would scatter the rect light's own light
        scene.fog().volumetric = false;
        const entt::entity panel = scene.createEntity("Panel");
        TransformComponent& t = scene.registry.get<TransformComponent>(panel);
        t.position = {0.0f, 0.0f, -6.0f};
        t.scale = {1.5f, 2.0f, 1.0f};
        const uint32_t id = entt::to_integral(panel);
        if (&row != &rows[0]) {
            RectLightComponent& light = scene.registry.emplace<RectLightComponent>(panel);
            light.color = {1.0f, 0.2f, 0.1f};
            light.intensity = 6.0f;
            light.width = 2.0f;
            light.height = 1.0f;
            light.showSource = row.showSource;
            light.nightOnly = row.nightOnly;
        }
        // An editor view captures the sky at once, so every row sees the same sky.
        ViewOptions options;
        options.showGrid = false;
        if (row.hidden) {
            options.hidden = {id};
        }
        r.render(scene, Camera{}, options);
        r.render(scene, Camera{}, options);
        const auto item = std::find_if(r.drawItems.begin(), r.drawItems.end(),
                                       [id](const DrawItem& i) { return i.entity == id; });
        const TestSupport::Image image = readPresented();
        if (&row == &rows[0]) {
            sky = image;
        }
        const uint8_t* centre = image.at(8, 8);
        const uint8_t* skyCentre = sky.at(8, 8);
        if (row.strength < 0.0f) {
            EXPECT_EQ(item, r.drawItems.end()) << row.name;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    ASSERT_TRUE(sameSky(image, x, y)) << row.name << ": the sky alone at " << x << ", " << y << ": "
                                                      << int(image.at(x, y)[0]) << " against " << int(sky.at(x, y)[0]);
                }
            }
            continue;
        }
        ASSERT_NE(item, r.drawItems.end()) << row.name;
        EXPECT_FALSE(item->castShadows) << row.name;
        EXPECT_TRUE(item->inView) << row.name;
        EXPECT_FLOAT_EQ(item->radius, std::hypot(3.0f, 2.0f) * 0.5f) << row.name;
        EXPECT_EQ(item->centre, t.position) << row.name;
        EXPECT_EQ(item->material->emissive, glm::vec3(1.0f, 0.2f, 0.1f)) << row.name;
        EXPECT_FLOAT_EQ(item->material->emissiveStrength, row.strength) << row.name;
        // The panel faces the camera and glows red over the sky; above it (it spans rows 6 to 10) the sky stays.
        const int red = centre[0] - skyCentre[0], green = centre[1] - skyCentre[1], blue = centre[2] - skyCentre[2];
        EXPECT_GT(red, 30) << row.name << ": " << int(centre[0]) << " over " << int(skyCentre[0]);
        EXPECT_GT(red, green + 40) << row.name;
        EXPECT_GT(red, blue + 40) << row.name;
        EXPECT_LT(red, brightestRed) << row.name << ": dimmer than the brighter panel before";
        brightestRed = red;
        EXPECT_TRUE(sameSky(image, 8, 1)) << row.name << ": above the panel";
    }
}

TEST_F(RendererGLTest, FrameGenerationKeepsThePictureWithItsFade) {
    Renderer& r = *renderer_;
    GraphicsSettings s = plainSettings();
    s.frameGeneration = true;
    r.applySettings(s);
    r.resize(16, 16);
    Scene scene;
    makeStill(scene);
    ViewOptions options;
    options.fadeColor = {0.2f, 0.4f, 0.6f};
    options.fadeAmount = 1.0f;
    r.render(scene, Camera{}, options);
    ASSERT_TRUE(r.upscalers);
    const Framebuffer& captured = r.upscalers->frameGenTargets[static_cast<size_t>(r.upscalers->pictureIndex)];
    ASSERT_NE(captured.framebuffer, 0u);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, captured.framebuffer);
    const TestSupport::Image image = TestSupport::readPixels(0, 0, 16, 16);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(image.at(3, 5)[0], 51);
    EXPECT_EQ(image.at(3, 5)[1], 102);
    EXPECT_EQ(image.at(3, 5)[2], 153);
}

TEST_F(RendererGLTest, TextureStreamingRunsEveryFrameWithinTheBudget) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    // A 1024 x 1024 texture (5.3 MiB with its levels) on a box that fills the view, repeated so rarely that the
    // box asks for the full resolution.
    std::vector<uint8_t> pixels(1024u * 1024u * 4u, 128);
    const uint32_t texture = Textures::upload(pixels.data(), 1024, 1024, false, false, 0.0f);
    ASSERT_NE(texture, 0u);
    Scene scene;
    makeStill(scene);
    const entt::entity box = scene.createEntity("Box");
    scene.registry.get<TransformComponent>(box).position = {0.0f, 0.0f, -2.0f};
    StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(box);
    mesh.material.albedoMap = texture;
    mesh.material.tiling = 0.01f;
    struct Row {
        const char* name;
        bool streaming;
        int budgetMB;
        int level; ///< the texture's resident level after the frame
    };
    const Row rows[] = {{"no budget", true, 0, 0},
                        {"a budget of 1 MiB drops the top levels", true, 1, 2},
                        {"a large budget brings them back", true, 1536, 0},
                        {"streaming off keeps the whole chain", false, 1, 0}};
    for (const Row& row : rows) {
        GraphicsSettings settings = plainSettings();
        settings.textureStreaming = row.streaming;
        settings.textureBudgetMB = row.budgetMB;
        r.applySettings(settings);
        const uint32_t frame = TextureStreaming::frameNumber();
        r.render(scene, Camera{}, ViewOptions{});
        EXPECT_EQ(TextureStreaming::frameNumber(), frame + 1) << row.name;
        EXPECT_EQ(TextureStreaming::residentLevel(texture), row.level) << row.name;
        EXPECT_EQ(TextureStreaming::stats().budgetBytes,
                  row.streaming ? static_cast<uint64_t>(row.budgetMB) << 20 : 0u)
            << row.name;
    }
    Textures::release(texture);
}

TEST_F(RendererGLTest, StreamingRequestsComeFromMeshesInstancedClustersAndLandscapePieces) {
    Renderer& r = *renderer_;
    r.resize(16, 16);
    GraphicsSettings settings = plainSettings();
    settings.textureStreaming = true;
    settings.textureBudgetMB = 0;
    r.applySettings(settings);
    // Fresh 256 x 256 textures start whole; a request for a few pixels brings each down at once, while a texture
    // nobody asks for keeps its levels.
    std::vector<uint8_t> pixels(256u * 256u * 4u, 200);
    const auto fresh = [&pixels] { return Textures::upload(pixels.data(), 256, 256, false, false, 0.0f); };
    const uint32_t meshTexture = fresh(), instanceTexture = fresh(), unused = fresh();
    Scene scene;
    makeStill(scene);
    const entt::entity box = scene.createEntity("Box");
    scene.registry.get<TransformComponent>(box).position = {0.0f, 0.0f, -200.0f};
    scene.registry.emplace<StaticMeshComponent>(box).material.albedoMap = meshTexture;
    const entt::entity boxes = scene.createEntity("Boxes");
    scene.registry.get<TransformComponent>(boxes).position = {10.0f, 0.0f, -250.0f};
    InstancedMeshComponent& instanced = scene.registry.emplace<InstancedMeshComponent>(boxes);
    instanced.model = "@primitive/Cube";
    instanced.instances.resize(3);
    for (size_t i = 0; i < 3; ++i) {
        instanced.instances[i].position = {static_cast<float>(i) * 2.0f, 0.0f, 0.0f};
    }
    r.render(scene, Camera{}, ViewOptions{});
    ASSERT_TRUE(r.instancing);
    ASSERT_EQ(r.instancing->instancedCaches.size(), 1u);
    for (InstancedPart& part : r.instancing->instancedCaches.begin()->second.parts) {
        part.material.albedoMap = instanceTexture;
    }
    r.render(scene, Camera{}, ViewOptions{});
    EXPECT_EQ(TextureStreaming::residentLevel(unused), 0);
    EXPECT_GE(TextureStreaming::residentLevel(meshTexture), 3);
    EXPECT_GE(TextureStreaming::residentLevel(instanceTexture), 3);
    r.releaseInstancing();

    // A landscape piece asks for its colour map and its layer textures at full resolution, whatever its size.
    const std::filesystem::path root = std::filesystem::path(KELMOR_TEST_BINARY_DIR) / "streaming-content";
    std::filesystem::create_directories(root);
    TestSupport::Image picture;
    picture.width = picture.height = 64;
    picture.rgba.assign(64u * 64u * 4u, 90);
    for (const char* name : {"colour.png", "layer1.png", "layer4.png", "layer6.png"}) {
        ASSERT_TRUE(TestSupport::savePng((root / name).string(), picture));
    }
    Assets::setContentRoot(root.string());
    Materials::clear();
    LandscapeComponent land;
    land.colorMap = "colour.png#rect=0,0,0.5,0.5";
    land.layerTextures[0] = "layer1.png";
    land.layerTextures[3] = "layer4.png";
    land.layerTextures[5] = "layer6.png"; // layer 6 has a texture: six layers are drawn
    r.drawItems.clear();
    DrawItem& piece = r.drawItems.emplace_back();
    piece.landscape = &land;
    piece.material = &r.defaultMaterial;
    piece.centre = {0.0f, 0.0f, -5000.0f};
    piece.radius = 1.0f;
    for (const char* name : {"colour.png", "layer1.png", "layer4.png", "layer6.png"}) {
        const uint32_t t = Textures::loadFile(name, true, false, 0.0f);
        ASSERT_NE(t, 0u) << name;
        // Far beyond every window of earlier requests: the next update follows this frame's request alone.
        TextureStreaming::request(t, 1.0f);
    }
    TextureStreaming::update(true, 0, 24);
    EXPECT_GT(TextureStreaming::residentLevel(Textures::loadFile("layer1.png", true, false, 0.0f)), 0);
    TextureStreaming::requestForFrame(r, Camera{});
    TextureStreaming::update(true, 0, 24);
    for (const char* name : {"colour.png", "layer1.png", "layer4.png", "layer6.png"}) {
        EXPECT_EQ(TextureStreaming::residentLevel(Textures::loadFile(name, true, false, 0.0f)), 0) << name;
    }
    r.drawItems.clear();
    Assets::setContentRoot("");
    Materials::clear();
    for (const uint32_t t : {meshTexture, instanceTexture, unused}) {
        Textures::release(t);
    }
}

} // namespace
