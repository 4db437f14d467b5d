// Spawning from a Schematic class against the bare work it wraps: 1,000 actors of a class of 20 components (a root
// and 19 meshes, lights and cameras hung under one another) against a loop of `Scene::entityFromJson` over the same
// 21,000 records. The difference is the class's root record, the unique names, the parts' attachments and the
// placing of the attachments.

#include "BenchRatios.h"
#include "scene/Scene.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicSpawn.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

constexpr int kSpawns = 1000;

Schematic::Class makeClass() {
    KGraph::Asset asset = KGraph::Asset::create(KGraph::Asset::Schematic, "Tower");
    asset.components = {{"Root", "", {{"staticMesh", {{"mesh", "Cube"}}}}}};
    for (int i = 1; i < 20; ++i) {
        nlohmann::json record = {{"transform", {{"position", {0, i, 0}}}}};
        if (i % 3 == 0) {
            record["pointLight"] = {{"intensity", 5}};
        } else if (i % 3 == 1) {
            record["staticMesh"] = {{"mesh", "Sphere"}};
        } else {
            record["camera"] = {{"active", false}};
        }
        asset.components.push_back({"C" + std::to_string(i), i == 1 ? "Root" : "C" + std::to_string(i - 1), record});
    }
    Schematic::Class cls(asset, "Classes/Tower.kbp");
    cls.components = asset.components;
    return cls;
}

void BM_SpawnFromClass(benchmark::State& state) {
    const Schematic::Class cls = makeClass();
    for (auto _ : state) {
        Scene scene;
        for (int i = 0; i < kSpawns; ++i) Schematic::spawnFromClass(scene, cls, {float(i), 0, 0}, 0.0f, nullptr);
        benchmark::DoNotOptimize(scene.registry.storage<entt::entity>().size());
    }
}
BENCHMARK(BM_SpawnFromClass)->Unit(benchmark::kMillisecond);

void BM_EntityFromJsonLoop(benchmark::State& state) {
    const Schematic::Class cls = makeClass();
    std::vector<nlohmann::json> records;
    for (int i = 0; i < kSpawns; ++i) {
        for (const KGraph::Component& c : cls.components) {
            nlohmann::json record = c.actor;
            record["name"] = "Tower" + std::to_string(i) + "." + c.name;
            records.push_back(std::move(record));
        }
    }
    for (auto _ : state) {
        Scene scene;
        for (const nlohmann::json& record : records) scene.entityFromJson(record, false);
        benchmark::DoNotOptimize(scene.registry.storage<entt::entity>().size());
    }
}
BENCHMARK(BM_EntityFromJsonLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv,
                                      {{"1,000 spawns of a 20-component class / entityFromJson of its 21,000 records",
                                        "BM_SpawnFromClass", "BM_EntityFromJsonLoop", ""}});
}
