// One streaming tick that makes 10,000 actors from a cell's resident JSON with no budget (a load-now tick) against
// the scene's entity reader making the same objects in a bare loop.

#include "BenchRatios.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Streamer.h"

#include <nlohmann/json.hpp>

namespace {

constexpr int kActors = 10000;

/// A partitioned scene of 10,000 mesh actors in one cell.
void fillScene(Scene& scene) {
    scene.partition.enabled = true;
    scene.partition.cellSize = 4096.0f;
    for (int i = 0; i < kActors; ++i) {
        const entt::entity actor = scene.createEntity("Crate" + std::to_string(i));
        scene.registry.get<TransformComponent>(actor).position = glm::vec3(float(i % 100), 0.0f, float(i / 100));
        scene.registry.emplace<StaticMeshComponent>(actor);
    }
}

void StreamerTick(benchmark::State& state) {
    Scene scene;
    fillScene(scene);
    World::Streamer streamer;
    for (auto _ : state) {
        state.PauseTiming();
        streamer.begin(scene); // takes the actors out as JSON
        state.ResumeTiming();
        streamer.tick(scene, glm::vec3(10.0f), true);
        state.PauseTiming();
        if (streamer.stats().madeThisFrame != kActors) {
            state.SkipWithError("the tick did not make every actor");
        }
        streamer.stop(scene); // the actors stay: the next begin takes them out again
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(StreamerTick)->Unit(benchmark::kMillisecond);

void EntityFromJsonLoop(benchmark::State& state) {
    Scene source;
    fillScene(source);
    std::vector<nlohmann::json> objects;
    for (const entt::entity actor : source.registry.view<IdComponent>()) {
        objects.push_back(source.writeEntity(actor));
    }
    Scene scene;
    for (auto _ : state) {
        for (const nlohmann::json& object : objects) {
            benchmark::DoNotOptimize(scene.entityFromJson(object, true));
        }
        state.PauseTiming();
        scene.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kActors);
}
BENCHMARK(EntityFromJsonLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter(
        {{"streaming tick making 10,000 actors / the entity reader in a bare loop", "StreamerTick",
          "EntityFromJsonLoop", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
