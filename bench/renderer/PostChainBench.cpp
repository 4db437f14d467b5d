// The post chain on the software driver at 640 x 360.
//
// PostChain/Renderer: the renderer's own passes in the frame's order, TAA,
// depth of field, motion blur, exposure, bloom and light shafts, over a
// composite, depth and velocity that stay as they are: 21 full-screen draws
// and one mip generation, with every uniform, sampler and target the passes
// set on each run.
//
// PostChain/BareLoop: the same draws into the same targets with the same
// programs and textures, the uniforms left as one run of the chain set them
// (a program keeps its uniform values): per draw only the target, the
// program, the texture units, the blend state and the draw. The ratio
// Renderer / BareLoop is what the passes cost above the draws they cannot
// avoid. Both end with glFinish and are timed by the wall clock (the driver
// draws on threads of its own), so the driver's work is counted.

#include "BenchRatios.h"
#include "GLBench.h"
#include "gpu/gl/GLContext.h"
#include "render/renderer/PassTextures.h"
#include "render/renderer/Renderer.h"
#include "scene/EnvironmentComponents.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

/// One full-screen draw of the chain as the bare loop issues it.
struct Draw {
    Framebuffer* target = nullptr;
    Shader* program = nullptr;
    std::vector<std::pair<int, uint32_t>> textures; ///< unit, texture
    bool additive = false;
    bool mipsAfter = false; ///< generate the target's mips once drawn
};

struct Fixture {
    GLContext::HeadlessContext context;
    std::unique_ptr<Renderer> renderer;
    Camera camera;
    PostProcessComponent post;
    glm::mat4 viewProj{1.0f};
    glm::mat4 previousViewProj{1.0f};
    std::vector<Draw> draws;
    bool ready = false;

    Fixture() {
        if (!GLBench::startContext(context, kWidth, kHeight)) {
            return;
        }
        renderer = std::make_unique<Renderer>();
        if (!renderer->init()) {
            return;
        }
        GraphicsSettings settings;
        settings.upscaler = 0;
        settings.antiAliasing = 2;
        renderer->applySettings(settings);
        renderer->resize(kWidth, kHeight);
        renderer->ensureTargets();
        Renderer& r = *renderer;
        r.sky.sunDirection = glm::normalize(glm::vec3(0.2f, 0.3f, -1.0f)); // ahead of the camera: shafts draw
        r.sky.sunColor = glm::vec3(3.0f);
        r.motionVectorsThisFrame = true;
        post.depthOfField = true;
        post.motionBlur = 0.5f;
        post.autoExposure = true;
        post.bloomIntensity = 0.7f;
        post.lightShafts = 1.0f;
        viewProj = camera.projection(static_cast<float>(kWidth) / kHeight) * camera.view();
        camera.yaw = 1.0f;
        previousViewProj = camera.projection(static_cast<float>(kWidth) / kHeight) * camera.view();
        camera.yaw = 0.0f;
        fillInputs();
        ready = runChain() && recordDraws();
    }

    /// A grey-blue composite, a mid-range depth and a small velocity, so no pass takes a shortcut.
    void fillInputs() {
        Renderer& r = *renderer;
        r.compositeTarget.bind();
        glClearColor(0.6f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        r.prepassTarget.bind();
        glClearColor(0.5f, 0.5f, 0.01f, 0.0f);
        glClearDepth(0.98);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClearDepth(1.0);
    }

    /// The renderer's chain as the frame runs it; false when a pass has no program here.
    bool runChain() {
        Renderer& r = *renderer;
        uint32_t picture = r.taaPass(viewProj);
        picture = r.depthOfFieldPass(picture, camera, post, 0.016f);
        picture = r.motionBlurPass(picture, glm::inverse(viewProj), previousViewProj, post.motionBlur);
        r.exposurePass(picture, 0.016f);
        r.bloomPass(picture, post.bloomThreshold, glm::vec3(post.exposure, 6.0f, 1.0f), 0.03f);
        return r.lightShaftsPass(picture, viewProj, camera.position) && r.taa.program != 0 &&
               r.motionBlur.program != 0 && r.dofComposite.program != 0 && r.eyeAdaptation.program != 0 &&
               r.bloomUp.program != 0;
    }

    /// The chain's draws with the textures of its latest run (ping-pong slots as that run left them).
    bool recordDraws() {
        Renderer& r = *renderer;
        using PassTextures::colorOf;
        const uint32_t depth = r.prepassTarget.depthTexture;
        const uint32_t composite = colorOf(r.compositeTarget);
        const uint32_t focus = colorOf(r.focusTargets[static_cast<size_t>(r.focusIndex)]);
        Framebuffer& taaOut = r.taaHistory[static_cast<size_t>(r.taaHistoryIndex)];
        Framebuffer& taaIn = r.taaHistory[static_cast<size_t>(1 - r.taaHistoryIndex)];
        draws.push_back({&taaOut, &r.taa,
                         {{0, composite}, {1, colorOf(taaIn)}, {2, depth}, {3, colorOf(r.prepassTarget, 0)},
                          {4, colorOf(r.prepassTarget, 1)}, {5, r.previousVelocity}}});
        const uint32_t afterTaa = colorOf(taaOut);
        draws.push_back({&r.focusTargets[static_cast<size_t>(r.focusIndex)], &r.autoFocus,
                         {{0, depth}, {1, colorOf(r.focusTargets[static_cast<size_t>(1 - r.focusIndex)])}}});
        draws.push_back({&r.dofTargets[0], &r.dofPrepare, {{0, afterTaa}, {1, depth}, {7, focus}}});
        draws.push_back({&r.dofTargets[1], &r.dofBokeh, {{0, colorOf(r.dofTargets[0])}, {7, focus}}});
        draws.push_back({&r.postTargets[0], &r.dofComposite,
                         {{0, afterTaa}, {1, depth}, {2, colorOf(r.dofTargets[1])}, {7, focus}}});
        draws.push_back({&r.postTargets[1], &r.motionBlur,
                         {{0, colorOf(r.postTargets[0])}, {1, depth}, {2, colorOf(r.prepassTarget, 0)},
                          {3, colorOf(r.prepassTarget, 1)}}});
        const uint32_t picture = colorOf(r.postTargets[1]);
        draws.push_back({&r.luminanceTarget, &r.luminance, {{0, picture}}, false, true});
        draws.push_back({&r.histogramTarget, &r.exposureHistogram, {{0, colorOf(r.luminanceTarget)}}});
        const size_t adapted = static_cast<size_t>(r.adaptedIndex);
        draws.push_back({&r.adaptedLuminance[adapted], &r.eyeAdaptation,
                         {{0, colorOf(r.histogramTarget)}, {1, colorOf(r.adaptedLuminance[1 - adapted])}}});
        draws.push_back({&r.bloomChain[0], &r.bloomPrefilter, {{0, picture}, {1, r.adaptedLuminanceTexture()}}});
        for (size_t level = 1; level < 6; ++level) {
            draws.push_back({&r.bloomChain[level], &r.bloomDown, {{0, colorOf(r.bloomChain[level - 1])}}});
        }
        for (size_t level = 5; level >= 1; --level) {
            draws.push_back({&r.bloomChain[level - 1], &r.bloomUp, {{0, colorOf(r.bloomChain[level])}}, true});
        }
        draws.push_back({&r.lightShaftTarget, &r.lightShafts, {{0, picture}, {1, depth}}});
        return draws.size() == 21;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void RendererChain(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("no GL context or post programs");
        return;
    }
    for (auto _ : state) {
        f.runChain();
        glFinish();
    }
}

void BareLoop(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("no GL context or post programs");
        return;
    }
    f.runChain(); // every program's uniforms as the chain sets them
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    for (auto _ : state) {
        for (Draw& draw : f.draws) {
            draw.target->bind();
            glUseProgram(draw.program->program);
            for (const auto& [unit, texture] : draw.textures) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, texture);
            }
            if (draw.additive) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
            f.renderer->drawFullscreenTriangle();
            if (draw.mipsAfter) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, PassTextures::colorOf(*draw.target));
                glGenerateMipmap(GL_TEXTURE_2D);
            }
        }
        glFinish();
    }
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
}

BENCHMARK(RendererChain)->Name("PostChain/Renderer")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareLoop)->Name("PostChain/BareLoop")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv, {{"the post chain / bare loop", "PostChain/Renderer",
                                                    "PostChain/BareLoop", ""}});
}
