// The far sun cascade on the software driver.
//
// FarShadow/Redraw: `RendererLighting::farShadowPass` forced to draw every
// iteration (its cached drawing marked stale first) over 2,000 static cubes
// spread across the far cascade's reach: the snapping, the texel-snapped
// light view, the clear of a 2048 layer, the box test of every item and the
// model uniforms and draw of each at its far LOD. FarShadow/BareLoop clears
// the same layer and draws the same list with one matrix uniform each from a
// minimal depth program. Both end with glFinish, so the driver's work counts.

#include "GLBench.h"
#include "gpu/gl/GLContext.h"
#include "gpu/gl/GLTextures.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererLighting.h"
#include "render/renderer/RendererPrograms.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <memory>

namespace {

constexpr int kMeshes = 2000;

struct FarFixture {
    GLContext::HeadlessContext context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Scene> scene;
    std::shared_ptr<Mesh> cube;
    Material material;
    Camera camera;
    bool ready = false;

    FarFixture() {
        if (!GLBench::startContext(context, 64, 64)) {
            return;
        }
        renderer = std::make_unique<Renderer>();
        Renderer& r = *renderer;
        for (const RendererPrograms::ProgramSpec& spec : RendererPrograms::table()) {
            if (std::strcmp(spec.name, "ShadowDepth") == 0) {
                r.shadowDepth.load(RendererPrograms::stageSource(spec, false),
                                   RendererPrograms::stageSource(spec, true), spec.name);
            }
        }
        if (r.shadowDepth.program == 0) {
            return;
        }
        glGenTextures(1, &r.shadowArray);
        glBindTexture(GL_TEXTURE_2D_ARRAY, r.shadowArray);
        glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, r.cascadeSize, r.cascadeSize, 4, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &r.shadowFbo);
        RendererLighting::init(r);
        r.settings.shadowQuality = 3;
        r.settings.farShadows = true;
        r.sky.sunDirection = glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f));
        r.sky.sunColor = glm::vec3(3.0f);
        r.clampedFrameTime = 0.016f;
        scene = std::make_unique<Scene>();
        scene->sun().shadowDistance = 90.0f;
        scene->sun().farShadowDistance = 1500.0f;
        cube = Mesh::cube();
        // 2,000 cubes of 4 m on a 40 x 50 grid across 2.4 km.
        for (int i = 0; i < kMeshes; ++i) {
            DrawItem& item = r.drawItems.emplace_back();
            item.mesh = cube.get();
            item.material = &material;
            item.lightmapped = true;
            item.centre = glm::vec3((static_cast<float>(i % 40) - 20.0f) * 60.0f, 2.0f,
                                    (static_cast<float>(i / 40) - 25.0f) * 48.0f);
            item.radius = 3.5f;
            item.model = glm::scale(glm::translate(glm::mat4(1.0f), item.centre), glm::vec3(4.0f));
        }
        RendererLighting::beginFrame(r, *scene, camera); // grows the array to six layers
        ready = r.lighting->farLayersAllocated;
    }
};

FarFixture& farFixture() {
    static FarFixture f;
    return f;
}

void Redraw(benchmark::State& state) {
    FarFixture& f = farFixture();
    if (!f.ready) {
        state.SkipWithError("no GL context or shadow program");
        return;
    }
    Renderer& r = *f.renderer;
    for (auto _ : state) {
        r.lighting->farValid = false;
        r.lighting->shadowStats.shadowDraws = 0;
        RendererLighting::farShadowPass(r, f.camera);
        glFinish();
    }
    state.counters["draws"] = static_cast<double>(r.lighting->shadowStats.shadowDraws);
}

void BareLoop(benchmark::State& state) {
    FarFixture& f = farFixture();
    if (!f.ready) {
        state.SkipWithError("no GL context or shadow program");
        return;
    }
    Renderer& r = *f.renderer;
    Shader bare;
    if (!bare.load(GLBench::kBareVS, GLBench::kBareDepthFS, "bare depth loop")) {
        state.SkipWithError("the bare program did not build");
        return;
    }
    r.lighting->farValid = false;
    RendererLighting::farShadowPass(r, f.camera);
    const glm::mat4 viewProj = r.lighting->farViewProj;
    const int layer = r.lighting->farLayer;
    const int model = bare.uniform("uModel");
    const GLsizei indexCount = static_cast<GLsizei>(f.cube->lods[0].indexCount);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFbo);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, r.shadowArray, 0, layer);
        glDrawBuffer(GL_NONE);
        glViewport(0, 0, r.cascadeSize, r.cascadeSize);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(bare.program);
        bare.setMat4("uViewProj", &viewProj[0][0]);
        for (const DrawItem& item : r.drawItems) {
            glUniformMatrix4fv(model, 1, GL_FALSE, &item.model[0][0]);
            glBindVertexArray(item.mesh->vao);
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
        glFinish();
    }
    state.counters["draws"] = static_cast<double>(r.drawItems.size());
    glDeleteProgram(bare.program);
}

BENCHMARK(Redraw)->Name("FarShadow/Redraw")->Unit(benchmark::kMillisecond);
BENCHMARK(BareLoop)->Name("FarShadow/BareLoop")->Unit(benchmark::kMillisecond);

} // namespace
