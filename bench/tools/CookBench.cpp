// The cook's texture workers: 64 pictures of 1024 x 1024 cooked to BC7 with
// every worker the machine offers (at most 8) against one worker. Each
// iteration cooks into a fresh output folder, so the cook cache serves
// nothing. The ratio of the two real times is the workers' speed-up,
// printed after the table.

#include "files/media/Picture.h"
#include "tools/cook/CookPlan.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The scratch folder holding the project ("project") and each iteration's output; removed at exit.
const BenchRatios::ScratchFolder& scratch() {
    static const BenchRatios::ScratchFolder folder("kelmor-cook-bench");
    return folder;
}

const fs::path& pictureProject() {
    static const fs::path root = [] {
        const fs::path folder = scratch().path() / "project";
        fs::create_directories(folder / "Content/Textures");
        std::vector<unsigned char> pixels(1024 * 1024 * 4);
        for (int picture = 0; picture < 64; ++picture) {
            for (int y = 0; y < 1024; ++y)
                for (int x = 0; x < 1024; ++x) {
                    unsigned char* p = &pixels[(size_t(y) * 1024 + x) * 4];
                    p[0] = static_cast<unsigned char>(x / 4 + picture * 3);
                    p[1] = static_cast<unsigned char>(y / 4 + (x * y >> 12));
                    p[2] = static_cast<unsigned char>(((x ^ y) >> 2) + picture);
                    p[3] = 255;
                }
            const fs::path path = folder / "Content/Textures" / ("photo" + std::to_string(picture) + ".png");
            Picture::writePng(path.string(), 1024, 1024, 4, pixels.data(), false);
        }
        return folder;
    }();
    return root;
}

void cookPictures(benchmark::State& state) {
    const fs::path& root = pictureProject();
    Cook::Options options;
    options.project = root.string();
    options.settings.colourFormat = "BC7";
    options.workers = static_cast<int32_t>(state.range(0));
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path output = scratch().path() / ("out" + std::to_string(run++));
        fs::remove_all(output);
        options.outputFolder = output.string();
        state.ResumeTiming();
        const Cook::Result result = Cook::cook(options);
        if (!result.ok || result.cookedCount != 64)
            state.SkipWithError("the cook failed");
        state.PauseTiming();
        fs::remove_all(output);
        state.ResumeTiming();
    }
    state.counters["workers"] = static_cast<double>(options.workers);
}

int allWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, 8u));
}

BENCHMARK(cookPictures)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(cookPictures)->Arg(allWorkers())->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    const std::string all = std::to_string(allWorkers());
    return BenchRatios::runWithRatios(
        argc, argv, {{"speed-up: one worker / " + all + " workers", "cookPictures/1", "cookPictures/" + all, ""}});
}
