// Gathering 20,000 static meshes: the renderer's gather (draw items, LODs,
// culling) against a bare loop over the same registry view that computes
// each world matrix and bounding sphere and tests it against the frustum.

#include "assets/mesh/Mesh.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kMeshes = 20000;

std::unique_ptr<Scene> makeScene() {
    auto scene = std::make_unique<Scene>();
    for (int i = 0; i < kMeshes; ++i) {
        const entt::entity entity = scene->createEntity("Mesh");
        TransformComponent& transform = scene->registry.get<TransformComponent>(entity);
        transform.position = {static_cast<float>(i % 200) * 3.0f - 300.0f, 0.0f, -static_cast<float>(i / 200) * 3.0f};
        transform.rotation.y = static_cast<float>(i % 360);
        scene->registry.emplace<StaticMeshComponent>(entity).mesh = (i % 2) ? "Cube" : "Sphere";
    }
    return scene;
}

Camera benchCamera() {
    Camera camera;
    camera.position = {0.0f, 10.0f, 20.0f};
    camera.pitch = -10.0f;
    return camera;
}

void BM_RendererGather(benchmark::State& state) {
    auto scene = makeScene();
    auto renderer = std::make_unique<Renderer>();
    renderer->outputWidth = 1920;
    renderer->outputHeight = 1080;
    const Camera camera = benchCamera();
    const ViewOptions options;
    for (auto _ : state) {
        renderer->gatherAndDraw(*scene, camera, options);
        benchmark::DoNotOptimize(renderer->drawItems.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}
BENCHMARK(BM_RendererGather)->Unit(benchmark::kMicrosecond);

void BM_BareRegistrySphereTest(benchmark::State& state) {
    auto scene = makeScene();
    const Camera camera = benchCamera();
    const auto planes = frustumPlanes(camera.projection(1920.0f / 1080.0f) * camera.view());
    for (auto _ : state) {
        int visible = 0;
        for (auto [entity, transform, mesh] : scene->registry.view<TransformComponent, StaticMeshComponent>().each()) {
            (void)entity;
            const std::shared_ptr<Mesh> shape = Scene::builtinStaticMesh(mesh.mesh, static_cast<int>(mesh.seed));
            const glm::mat4 model = transform.matrix();
            const glm::vec3 centre = glm::vec3(model * glm::vec4(shape->center, 1.0f));
            visible += sphereInFrustum(planes, centre, shape->radius * maxAxisScale(model)) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}
BENCHMARK(BM_BareRegistrySphereTest)->Unit(benchmark::kMicrosecond);

} // namespace
