// Loading a level's built lighting: a 200 MB folder (eight 4096 x 1024 lightmaps with masks and a probe grid) read
// by the reader against read(2) of the same files into one buffer, the floor any loader stands on.

#include "render/lighting/BuiltLighting.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// The benchmark's folder, removed when the program ends.
struct BenchFolder {
    fs::path root = fs::temp_directory_path() / ("kelmor-built-lighting-bench-" + std::to_string(getpid()));
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

/// Writes the folder once per process and returns the level path it belongs to.
const std::string& levelPath() {
    static const BenchFolder folder;
    static const std::string path = [] {
        const std::string level = (folder.root / "Bench.klevel").string();
        Lighting::BuiltData data;
        data.quality = "Production";
        for (uint64_t uid = 1; uid <= 8; ++uid) {
            Lighting::Lightmap lightmap;
            lightmap.uid = uid;
            lightmap.width = 4096;
            lightmap.height = 1024;
            lightmap.texels.resize(size_t(4096) * 1024 * 3);
            for (size_t i = 0; i < lightmap.texels.size(); ++i)
                lightmap.texels[i] = float(i % 1000) * 0.001f;
            lightmap.mask.assign(size_t(4096) * 1024 * 4, 200);
            data.lightmaps.push_back(std::move(lightmap));
        }
        data.count = {32, 8, 32};
        data.probeIrradiance.assign(Lighting::irradianceAtlasFloats(data.count), 0.5f);
        data.probeDistance.assign(Lighting::distanceAtlasFloats(data.count), 4.0f);
        Lighting::saveBuiltData(data, level);
        return level;
    }();
    return path;
}

void BM_LoadBuiltLighting(benchmark::State& state) {
    const std::string& level = levelPath();
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::shared_ptr<Lighting::BuiltData> data = Lighting::loadBuiltData(level);
        benchmark::DoNotOptimize(data.get());
        bytes = data ? data->byteSize() : 0;
    }
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}

void BM_ReadFilesBare(benchmark::State& state) {
    const fs::path folder = Lighting::builtDataFolder(levelPath());
    std::vector<fs::path> files;
    uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
        total += entry.file_size();
    }
    std::vector<char> buffer(total);
    for (auto _ : state) {
        size_t at = 0;
        for (const fs::path& file : files) {
            const int fd = open(file.c_str(), O_RDONLY);
            for (ssize_t got; (got = read(fd, buffer.data() + at, buffer.size() - at)) > 0;)
                at += size_t(got);
            close(fd);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(total) * state.iterations());
}

BENCHMARK(BM_LoadBuiltLighting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFilesBare)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
