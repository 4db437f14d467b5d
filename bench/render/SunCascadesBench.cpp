// The sun's shadow cascades on the software driver.
//
// SunCascades/ShadowPass: `Renderer::shadowPass` at quality 3 (four layers of
// 2048) over 2,000 static cubes spread over the shadowed range in front of
// the camera: the cascade fit, per layer the clear, the cascade-box test of
// every item and, for those inside, the model uniforms and the draw. The
// yardstick, SunCascades/BareLoop, clears the same four layers and draws the
// same per-layer lists (found once, outside the timing) with one matrix
// uniform each from a minimal depth program. The ratio ShadowPass / BareLoop
// is the pass's overhead over the draws it cannot avoid. Both end with
// glFinish, so the driver's work is counted.

#include "GLBench.h"
#include "gpu/gl/GLContext.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/SunSky.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kMeshes = 2000;

struct Fixture {
    GLContext::HeadlessContext context;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Mesh> cube;
    Material material;
    Camera camera;
    bool ready = false;

    Fixture() {
        if (!GLBench::startContext(context, 64, 36)) {
            return;
        }
        renderer = std::make_unique<Renderer>();
        if (!renderer->init()) {
            return;
        }
        GraphicsSettings settings;
        settings.upscaler = 0;
        settings.antiAliasing = 0;
        settings.shadowQuality = 3;
        renderer->applySettings(settings);
        cube = Mesh::cube();
        camera.position = glm::vec3(0.0f, 5.0f, 0.0f);
        camera.pitch = -5.0f;
        renderer->sky.sunDirection = glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f));
        renderer->sky.sunColor = glm::vec3(3.0f);
        SunSky::state(*renderer).shadowDistance = 90.0f;
        // 2,000 cubes on a 40 x 50 grid from 1 m to 100 m ahead, 30 m wide.
        for (int i = 0; i < kMeshes; ++i) {
            DrawItem& item = renderer->drawItems.emplace_back();
            item.mesh = cube.get();
            item.material = &material;
            const float x = (static_cast<float>(i % 40) - 20.0f) * 0.75f;
            const float z = -1.0f - static_cast<float>(i / 40) * 2.0f;
            item.centre = glm::vec3(x, 0.5f, z);
            item.radius = 0.87f;
            item.model = glm::translate(glm::mat4(1.0f), item.centre);
            item.previousModel = item.model;
        }
        ready = true;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void ShadowPass(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Renderer& r = *f.renderer;
    for (auto _ : state) {
        r.shadowPass(f.camera, 16.0f / 9.0f);
        glFinish();
    }
    state.counters["draws"] = static_cast<double>(SunSky::state(r).shadowDraws);
}

void BareLoop(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Renderer& r = *f.renderer;
    Shader bare;
    if (!bare.load(GLBench::kBareVS, GLBench::kBareDepthFS, "bare depth loop")) {
        state.SkipWithError("the bare program did not build");
        return;
    }
    // The same per-layer lists the pass draws: the items whose sphere lies in each cascade's box.
    r.shadowPass(f.camera, 16.0f / 9.0f);
    const CascadeFit fit = SunSky::state(r).cascades;
    std::array<std::vector<const DrawItem*>, 4> lists;
    int draws = 0;
    for (int layer = 0; layer < 4; ++layer) {
        const SunCascade& c = fit.cascades[static_cast<size_t>(layer)];
        for (const DrawItem& item : r.drawItems) {
            const glm::vec4 p = c.viewProj * glm::vec4(item.centre, 1.0f);
            const float reach = item.radius / c.radius;
            if (std::abs(p.x) <= 1.0f + reach && std::abs(p.y) <= 1.0f + reach) {
                lists[static_cast<size_t>(layer)].push_back(&item);
            }
        }
        draws += static_cast<int>(lists[static_cast<size_t>(layer)].size());
    }
    const int model = bare.uniform("uModel");
    const GLsizei indexCount = static_cast<GLsizei>(f.cube->lods[0].indexCount);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFbo);
        glDrawBuffer(GL_NONE);
        glViewport(0, 0, r.cascadeSize, r.cascadeSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glUseProgram(bare.program);
        for (int layer = 0; layer < 4; ++layer) {
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, r.shadowArray, 0, layer);
            glClear(GL_DEPTH_BUFFER_BIT);
            bare.setMat4("uViewProj", &fit.cascades[static_cast<size_t>(layer)].viewProj[0][0]);
            for (const DrawItem* item : lists[static_cast<size_t>(layer)]) {
                glUniformMatrix4fv(model, 1, GL_FALSE, &item->model[0][0]);
                glBindVertexArray(item->mesh->vao);
                glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
            }
        }
        glBindVertexArray(0);
        glFinish();
    }
    state.counters["draws"] = static_cast<double>(draws);
    glDeleteProgram(bare.program);
}

BENCHMARK(ShadowPass)->Name("SunCascades/ShadowPass")->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoop)->Name("SunCascades/BareLoop")->Unit(benchmark::kMillisecond);

} // namespace
