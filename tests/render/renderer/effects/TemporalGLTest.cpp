// Temporal anti-aliasing on the software driver: its restarts through whole
// frames, how much of the current frame it keeps in each of its cases (driven
// directly with prepared inputs), and the convergence of a still jittered
// edge towards the mean of its jittered samples in the weighted tone map the
// resolve averages in.

#include "EffectsGL.h"

#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTaaSide = 32;

class TemporalGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        GraphicsSettings s = EffectsGL::plainSettings();
        s.antiAliasing = 2;
        r->applySettings(s);
        r->resize(kTaaSide, kTaaSide);
        EffectsGL::plainLevel(scene);
        scene.postProcess().taa = true;
        options.showGrid = false;
    }

    uint32_t taaOutput() const { return r->taaHistory[static_cast<size_t>(r->taaHistoryIndex)].colorTextures[0]; }

    Scene scene;
    Camera camera;
    ViewOptions options;
};

TEST_F(TemporalGLTest, AfterACutAResizeOrAFrameWithoutTaaTheOutputIsTheComposite) {
    EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 0.0f, -4.0f), glm::vec3(1.0f), glm::vec3(0.8f, 0.3f, 0.2f));
    const auto matchesComposite = [&] {
        return EffectsGL::readTexture(taaOutput(), 4) == EffectsGL::readTexture(r->compositeTarget.colorTextures[0], 4);
    };
    options.cameraCut = true;
    r->render(scene, camera, options);
    EXPECT_TRUE(matchesComposite()) << "a camera cut";
    options.cameraCut = false;
    r->render(scene, camera, options);
    EXPECT_FALSE(matchesComposite()) << "the next frame blends its history";
    r->resize(kTaaSide + 8, kTaaSide);
    r->render(scene, camera, options);
    EXPECT_TRUE(matchesComposite()) << "a resize";
    scene.postProcess().taa = false;
    r->render(scene, camera, options);
    EXPECT_TRUE(r->resetTaaHistory);
    scene.postProcess().taa = true;
    r->render(scene, camera, options);
    EXPECT_TRUE(matchesComposite()) << "the first frame after TAA was off";
}

/// Grey levels in the weighted tone map the resolve blends in.
float toneW(float v) {
    return v / (1.0f + v);
}

/// Channel `i` of an RGBA picture in the weighted tone map c / (1 + max(r, g, b)), where the resolve averages.
float weightedTone(const std::vector<float>& picture, size_t i) {
    const size_t pixel = i / 4 * 4;
    const float brightest = std::max(picture[pixel], std::max(picture[pixel + 1], picture[pixel + 2]));
    return picture[i] / (1.0f + brightest);
}

struct KeepCase {
    const char* what;
    bool motionVectors;
    float alpha; ///< the prepass tag: 1 static, 0.75 moving
    glm::vec2 velocityPixels; ///< this frame's; x 9999 for none
    glm::vec2 previousPixels; ///< the previous frame's
    float keep;
};

TEST_F(TemporalGLTest, KeepsTheCurrentFrameByItsCases) {
    const KeepCase cases[] = {
        {"still, without motion vectors", false, 1.0f, {9999.0f, 0.0f}, {0.0f, 0.0f}, 0.1f},
        {"tagged moving, without motion vectors", false, 0.75f, {9999.0f, 0.0f}, {0.0f, 0.0f}, 0.3f},
        {"no velocity drawn: the camera alone", true, 1.0f, {9999.0f, 0.0f}, {9999.0f, 0.0f}, 0.1f},
        {"standing still with motion vectors", true, 0.75f, {0.0f, 0.0f}, {0.0f, 0.0f}, 0.1f},
        {"moving eight pixels a frame", true, 1.0f, {8.0f, 0.0f}, {8.0f, 0.0f}, 0.3f},
        {"just uncovered", true, 1.0f, {8.0f, 0.0f}, {0.0f, 0.0f}, 1.0f},
    };
    const float size = static_cast<float>(kTaaSide);
    // A grey checkerboard now (0.4 and 0.6), a uniform 0.5 history inside its colour box.
    std::vector<float> board(static_cast<size_t>(kTaaSide * kTaaSide * 4));
    for (int y = 0; y < kTaaSide; ++y) {
        for (int x = 0; x < kTaaSide; ++x) {
            const float v = (x + y) % 2 == 0 ? 0.6f : 0.4f;
            for (int c = 0; c < 4; ++c) {
                board[static_cast<size_t>((y * kTaaSide + x) * 4 + c)] = c == 3 ? 1.0f : v;
            }
        }
    }
    for (const KeepCase& k : cases) {
        glTextureSubImage2D(r->compositeTarget.colorTextures[0], 0, 0, 0, kTaaSide, kTaaSide, GL_RGBA, GL_FLOAT,
                            board.data());
        const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        glClearTexImage(r->taaHistory[static_cast<size_t>(r->taaHistoryIndex)].colorTextures[0], 0, GL_RGBA, GL_FLOAT,
                        half);
        const float normal[4] = {0.5f, 0.5f, 1.0f, k.alpha};
        glClearTexImage(r->prepassTarget.colorTextures[0], 0, GL_RGBA, GL_FLOAT, normal);
        const float depth = 0.5f;
        glClearTexImage(r->prepassTarget.depthTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        const glm::vec2 v = k.velocityPixels.x > 9000.0f ? k.velocityPixels : k.velocityPixels / size;
        const glm::vec2 before = k.previousPixels.x > 9000.0f ? k.previousPixels : k.previousPixels / size;
        const float velocity[2] = {v.x, v.y};
        const float previous[2] = {before.x, before.y};
        glClearTexImage(r->prepassTarget.colorTextures[1], 0, GL_RG, GL_FLOAT, velocity);
        glClearTexImage(r->previousVelocity, 0, GL_RG, GL_FLOAT, previous);
        r->motionVectorsThisFrame = k.motionVectors;
        r->previousVelocityValid = true;
        r->resetTaaHistory = false;
        r->previousViewProjection = glm::mat4(1.0f);
        const uint32_t out = r->taaPass(glm::mat4(1.0f));
        const std::vector<float> picture = EffectsGL::readTexture(out, 4);
        const float got = EffectsGL::texelOf(picture, kTaaSide, 4, 16, 16).r;
        const float keep = (toneW(got) - toneW(0.5f)) / (toneW(0.6f) - toneW(0.5f));
        EXPECT_NEAR(keep, k.keep, 0.01f) << k.what;
    }
}

TEST_F(TemporalGLTest, AStillJitteredEdgeConvergesToTheMeanOfItsSamples) {
    // A box whose edge runs through the picture at a slant, against a floor, both glowing (the keep of 0.1 is an
    // average over about ten frames, so the edge's contrast is kept below the amount the average can still swing).
    const entt::entity floor = EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f, -1.0f, 0.0f),
                                                  glm::vec3(40.0f, 1.0f, 40.0f), glm::vec3(0.0f));
    const entt::entity box =
        EffectsGL::addMesh(scene, "Cube", glm::vec3(0.3f, 0.0f, -4.0f), glm::vec3(2.0f), glm::vec3(0.0f));
    scene.registry.get<TransformComponent>(box).rotation = glm::vec3(0.0f, 0.0f, 17.0f);
    scene.registry.get<StaticMeshComponent>(box).material.emissive = glm::vec3(0.4f);
    scene.registry.get<StaticMeshComponent>(floor).material.emissive = glm::vec3(0.3f);
    scene.postProcess().ssao = false;
    options.cameraCut = true;
    std::vector<float> mean;
    std::vector<float> lowest;
    std::vector<float> highest;
    const int frames = 96;
    for (int frame = 0; frame < frames; ++frame) {
        r->render(scene, camera, options);
        options.cameraCut = false;
        if (frame >= frames - 16) {
            const std::vector<float> sample = EffectsGL::readTexture(r->compositeTarget.colorTextures[0], 4);
            mean.resize(sample.size(), 0.0f);
            lowest.resize(sample.size(), 1e9f);
            highest.resize(sample.size(), -1e9f);
            for (size_t i = 0; i < sample.size(); ++i) {
                mean[i] += weightedTone(sample, i) / 16.0f;
                lowest[i] = std::min(lowest[i], sample[i]);
                highest[i] = std::max(highest[i], sample[i]);
            }
        }
    }
    const std::vector<float> resolved = EffectsGL::readTexture(taaOutput(), 4);
    int edge = 0;
    float error = 0.0f;
    float worst = 0.0f;
    for (size_t i = 0; i < resolved.size(); i += 4) {
        if (highest[i] - lowest[i] <= 0.03f) {
            continue;
        }
        ++edge;
        for (size_t c = 0; c < 3; ++c) {
            const float d = std::abs(weightedTone(resolved, i + c) - mean[i + c]);
            error += d / 3.0f;
            worst = std::max(worst, d);
        }
    }
    // Over the edge the resolve is the mean of the jittered samples within 2/255; a single pixel may stray
    // further, where this frame's neighbourhood clamps the history.
    ASSERT_GT(edge, 4) << "the jitter moves the edge across pixels";
    EXPECT_LT(error / static_cast<float>(edge), 2.0f / 255.0f);
    EXPECT_LT(worst, 6.0f / 255.0f);
}

} // namespace
