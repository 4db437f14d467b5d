// Project creation from the BattleTavrok template against the bare work it
// wraps: building the template level into a scene and saving it into a
// folder. The difference is the staging folder, the input map, the project
// file and the rename into place.

#include "BenchRatios.h"

#include "scene/Scene.h"
#include "tools/project/templates/ProjectCreation.h"
#include "tools/project/templates/TemplateLevels.h"

#include <filesystem>
#include <string>

namespace {

const std::filesystem::path& scratch() {
    static BenchRatios::ScratchFolder folder("kelmor-project-create-bench");
    return folder.path();
}

void BM_CreateBattleTavrok(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        const std::string name = "Battle" + std::to_string(round++);
        std::string error;
        if (!Projects::create("BattleTavrok", scratch().string(), name, nullptr, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(scratch() / name);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateBattleTavrok)->Unit(benchmark::kMillisecond);

void BM_BuildAndSaveBattleTavrok(benchmark::State& state) {
    int round = 0;
    for (auto _ : state) {
        const std::filesystem::path folder = scratch() / ("Bare" + std::to_string(round++));
        std::filesystem::create_directories(folder / "Content" / "Levels");
        Scene scene;
        TemplateLevels::build(scene, "BattleTavrok");
        if (!scene.saveLevel((folder / "Content" / "Levels" / "BattleTavrokMap.klevel").string())) {
            state.SkipWithError("the level was not saved");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildAndSaveBattleTavrok)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(
        argc, argv,
        {{"create BattleTavrok / build and save its level", "BM_CreateBattleTavrok", "BM_BuildAndSaveBattleTavrok", ""}});
}
