// The depth prepass and the lighting pass on the software driver.
//
// RendererPasses/PrepassAndLighting: `Renderer::prepass` then
// `Renderer::lightingPass` over 2,000 cubes at 64 x 36 pixels, so draw
// submission dominates: per draw the model matrix, the draw filter, the
// skinning and motion switches, the material (one shared material, bound once
// per pass by the draw cache) and the mesh draw; then the sky. The yardstick,
// RendererPasses/BareLoop, draws the same 2,000 meshes twice (once into each
// target) with one matrix uniform each from a minimal program. The ratio
// PrepassAndLighting / BareLoop is the passes' overhead over the draws they
// cannot avoid. RendererPasses/BareLoopOwnPrograms is the same loop with the
// passes' own "Prepass" and "Lit" programs: the driver's cost of those
// programs alone, so that the rest of the ratio is what the passes add per
// draw. All end with glFinish, so the driver's work is counted.

#include "GLBench.h"
#include "gpu/gl/GLContext.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>

namespace {

constexpr int kMeshes = 2000;

struct Fixture {
    GLContext::HeadlessContext context;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Mesh> cube;
    Material material;
    Camera camera;
    glm::mat4 view{1.0f};
    glm::mat4 viewProj{1.0f};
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
        settings.motionVectors = false;
        renderer->applySettings(settings);
        renderer->resize(64, 36);
        renderer->ensureTargets();
        cube = Mesh::cube();
        camera.position = glm::vec3(0.0f, 0.0f, 60.0f);
        view = camera.view();
        viewProj = camera.projection(64.0f / 36.0f) * view;
        for (int i = 0; i < kMeshes; ++i) {
            DrawItem& item = renderer->drawItems.emplace_back();
            item.mesh = cube.get();
            item.material = &material;
            const float x = static_cast<float>(i % 50) - 25.0f;
            const float y = static_cast<float>(i / 50) - 20.0f;
            item.model = glm::translate(glm::mat4(1.0f), glm::vec3(x * 1.5f, y * 1.2f, 0.0f));
            item.previousModel = item.model;
        }
        ready = true;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void PrepassAndLighting(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Renderer& r = *f.renderer;
    ViewOptions options;
    options.showGrid = false;
    for (auto _ : state) {
        r.prepass(f.view, f.viewProj, f.viewProj);
        r.lightingPass(f.camera, f.view, f.viewProj, options, 1.0f);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * 2);
}

const char* const kBareFS = R"(#version 410 core
out vec4 oColor;
void main() { oColor = vec4(1.0); }
)";

/// Draws every item into the prepass target, then into the lighting target,
/// with only the model matrix set per draw, from `programFor(target)`.
template <typename ProgramFor>
void drawBareLoop(benchmark::State& state, Fixture& f, ProgramFor programFor) {
    Renderer& r = *f.renderer;
    const GLsizei indexCount = static_cast<GLsizei>(f.cube->lods[0].indexCount);
    for (auto _ : state) {
        for (Framebuffer* target : {&r.prepassTarget, &r.lightingTarget}) {
            target->bind();
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(target == &r.prepassTarget ? GL_LESS : GL_LEQUAL);
            Shader& program = programFor(target);
            glUseProgram(program.program);
            program.setMat4("uViewProj", &f.viewProj[0][0]);
            const int model = program.uniform("uModel");
            for (const DrawItem& item : r.drawItems) {
                glUniformMatrix4fv(model, 1, GL_FALSE, &item.model[0][0]);
                glBindVertexArray(item.mesh->vao);
                glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
            }
        }
        glBindVertexArray(0);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * 2);
}

void BareLoop(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Shader bare;
    if (!bare.load(GLBench::kBareVS, kBareFS, "bare loop")) {
        state.SkipWithError("the bare program did not build");
        return;
    }
    drawBareLoop(state, f, [&bare](Framebuffer*) -> Shader& { return bare; });
    glDeleteProgram(bare.program);
}

void BareLoopOwnPrograms(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    Renderer& r = *f.renderer;
    drawBareLoop(state, f, [&r](Framebuffer* target) -> Shader& {
        return target == &r.prepassTarget ? r.prepassProgram : r.lit;
    });
}

BENCHMARK(PrepassAndLighting)->Name("RendererPasses/PrepassAndLighting")->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoop)->Name("RendererPasses/BareLoop")->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoopOwnPrograms)->Name("RendererPasses/BareLoopOwnPrograms")->Unit(benchmark::kMillisecond);

} // namespace
