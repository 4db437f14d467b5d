// Each timed load or parse starts from a consolidated heap (malloc_trim between iterations): without it, glibc's
// allocator spends most of a repeated 100,000-actor load searching the free lists the previous one left behind.
//
// Reading 10,000 entity objects that carry landscapes, particles, water, mist walls and scene captures, beside the
// bare parse of their text.
//
// Level load and save of a generated level of 100,000 actors (each with its transform and a point or spot light),
// beside the JSON library's bare parse of the same text, in one run; the ratios (aim: at most 1.5) follow the table. Memory: the peak resident size one load adds
// to the process (loadPeakMB; a load over an open level also keeps that level as a document while it runs).

#include "render/lighting/LightingLevel.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"
#include "world/PartitionLevel.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Levels are read with lighting and world partition joined, as the program reads them.
const bool hooksRegistered = [] {
    Lighting::registerSceneHooks(Scene::hooks());
    World::registerSceneHooks(Scene::hooks());
    return true;
}();

constexpr int kActors = 100000;

const std::string& levelPath() {
    static const BenchRatios::ScratchFolder scratch("kelmor-level-bench");
    static const std::string path = [] {
        const std::string file = (scratch.path() / "level.klevel").string();
        Scene scene;
        for (int i = 0; i < kActors; ++i) {
            const entt::entity actor = scene.createEntity("Actor " + std::to_string(i));
            TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
            transform.position = glm::vec3(float(i % 317) * 0.5f, float(i % 13), float(i / 317) * 0.75f);
            transform.rotation = glm::vec3(0.0f, float(i % 360), 0.0f);
            if (i % 2 == 0) {
                scene.registry.emplace<PointLightComponent>(actor).intensity = 10.0f + float(i % 7);
            } else {
                scene.registry.emplace<SpotLightComponent>(actor).outerAngle = 20.0f + float(i % 11);
            }
        }
        scene.ensureEnvironment();
        if (!scene.saveLevel(file)) {
            std::abort();
        }
        return file;
    }();
    return path;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A line of /proc/self/status ("VmRSS", "VmHWM") in megabytes.
double statusMegabytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
        }
    }
    return 0.0;
}

/// Starts a new peak: the peak resident size becomes the current one.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// The peak resident size that `work` adds, measured in a child process that first gives its free heap back, so
/// that memory the parent freed earlier does not hide the growth.
template <typename Work> double addedPeakMegabytes(Work work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1.0;
    }
    const pid_t child = fork();
    if (child == 0) {
        malloc_trim(0);
        resetPeak();
        const double before = statusMegabytes("VmRSS");
        work();
        const double added = statusMegabytes("VmHWM") - before;
        (void)!write(pipeEnds[1], &added, sizeof added);
        _exit(0);
    }
    double added = -1.0;
    close(pipeEnds[1]);
    (void)!read(pipeEnds[0], &added, sizeof added);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return added;
}

void BM_BareParse(benchmark::State& state) {
    const std::string text = readText(levelPath());
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        document = nlohmann::json();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["textMB"] = double(text.size()) / 1048576.0;
}

void BM_LoadLevel(benchmark::State& state) {
    const std::string& path = levelPath();
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        if (!scene->loadLevel(path)) {
            state.SkipWithError("load failed");
        }
        state.PauseTiming();
        scene.reset();
        malloc_trim(0); // each load starts from a consolidated heap, like the parse below
        state.ResumeTiming();
    }
    state.counters["loadPeakMB"] = addedPeakMegabytes([&] {
        Scene scene;
        scene.loadLevel(path);
    });
}

/// Loading over an open level of the same size: the open level is kept as a document for the transaction.
void BM_LoadLevelOverOpenLevel(benchmark::State& state) {
    const std::string& path = levelPath();
    Scene scene;
    scene.loadLevel(path);
    for (auto _ : state) {
        if (!scene.loadLevel(path)) {
            state.SkipWithError("load failed");
        }
    }
    state.counters["loadPeakMB"] = addedPeakMegabytes([&] { scene.loadLevel(path); });
}

void BM_SaveLevel(benchmark::State& state) {
    Scene scene;
    scene.loadLevel(levelPath());
    const std::string path = levelPath() + ".saved";
    for (auto _ : state) {
        if (!scene.saveLevel(path)) {
            state.SkipWithError("save failed");
        }
    }
    std::filesystem::remove(path);
}

/// 10,000 entity objects, each carrying a small landscape, a particle effect, a water body, a mist wall and a
/// scene capture, as one JSON list.
const std::string& componentActorsText() {
    static const std::string text = [] {
        Scene scene;
        nlohmann::json list(nlohmann::json::value_t::array);
        for (int i = 0; i < 10000; ++i) {
            const entt::entity actor = scene.createEntity("Actor " + std::to_string(i));
            LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(actor);
            land.resolution = 5;
            land.chunkQuads = 2;
            for (int h = 0; h < 25; ++h) {
                land.heights.push_back(float((h * 7 + i) % 11) * 0.5f);
            }
            land.weights.assign(100, std::uint8_t(i));
            scene.registry.emplace<ParticleSystemComponent>(actor).rateScale = float(i % 5);
            scene.registry.emplace<WaterComponent>(actor).size = float(i % 100);
            scene.registry.emplace<MistWallComponent>(actor).radius = float(i);
            scene.registry.emplace<SceneCaptureComponent>(actor).width = i % 2048;
            list.push_back(scene.writeEntity(actor));
        }
        return list.dump();
    }();
    return text;
}

void BM_ComponentActorsBareParse(benchmark::State& state) {
    const std::string& text = componentActorsText();
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
    }
}

void BM_ComponentActorsFromJson(benchmark::State& state) {
    const nlohmann::json list = nlohmann::json::parse(componentActorsText());
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        for (const nlohmann::json& object : list) {
            scene->entityFromJson(object, true);
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadLevel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadLevelOverOpenLevel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveLevel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ComponentActorsBareParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ComponentActorsFromJson)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(
        argc, argv,
        {{"level load / bare parse", "BM_LoadLevel", "BM_BareParse", ""},
         {"level load over an open level / bare parse", "BM_LoadLevelOverOpenLevel", "BM_BareParse", ""},
         {"entity objects read / bare parse", "BM_ComponentActorsFromJson", "BM_ComponentActorsBareParse", ""}});
}
