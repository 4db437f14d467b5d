// Reading a clip file of a 65-bone skeleton, 4 s at 30 frames a second
// (every bone rotating and moving), against nlohmann::json::parse of the same
// bytes: the reader parses the file and resolves its channels, so the parse
// alone is the floor it is measured against.

#include "anim/ClipBake.h"
#include "anim/ClipFiles.h"

#include "AnimTestModels.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ClipFile {
    std::shared_ptr<ModelAsset> model = AnimTest::sixtyFiveBones();
    std::string path = "/tmp/kelmor-clip-bench-" + std::to_string(::getpid()) + ".clip";
    std::string bytes;

    ClipFile() {
        AnimClip clip = Anim::bakeClip(
            *model, "Bench", 4.0f, 30.0f,
            [&](float t, Pose& pose) {
                for (size_t n = 0; n < pose.rotations.size(); ++n) {
                    const float a = 0.3f * std::sin(t * 2.0f + float(n));
                    pose.rotations[n] = glm::vec4(std::sin(a), 0.0f, 0.0f, std::cos(a));
                    pose.translations[n] += glm::vec3(0.01f * std::sin(t + float(n)), 0.0f, 0.0f);
                }
            },
            false);
        Anim::writeClipFile(*model, clip, path);
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ~ClipFile() { std::remove(path.c_str()); }
};

ClipFile& clipFile() {
    static ClipFile file;
    return file;
}

void readClipFile(benchmark::State& state) {
    ClipFile& file = clipFile();
    for (auto _ : state) {
        AnimClip clip;
        bool ok = Anim::readClipFile(*file.model, file.path, clip);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(clip.channels.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.bytes.size()));
}

void jsonParse(benchmark::State& state) {
    ClipFile& file = clipFile();
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(file.bytes);
        benchmark::DoNotOptimize(j.size());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.bytes.size()));
}

} // namespace

BENCHMARK(readClipFile)->Unit(benchmark::kMillisecond);
BENCHMARK(jsonParse)->Unit(benchmark::kMillisecond);
