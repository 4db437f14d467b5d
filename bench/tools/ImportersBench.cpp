// The glTF writer against tinygltf: one outfit of the game folder and the fighters' animation library (the
// skeleton and every clip) written as GLB files. tinygltf writes the same scenes, read back from our files, with
// WriteGltfSceneToFile as GLB. The run ends with the ratio of the times (ours / tinygltf).

#include "gamegen/Cosmetics.h"
#include "gamegen/Fighters.h"
#include "tools/importers/GltfWriter.h"
#include "tools/importers/ImportScene.h"

#include "BenchRatios.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Scenes {
    BenchRatios::ScratchFolder scratch{"kelmor-importers-bench"};
    std::filesystem::path folder = scratch.path();
    std::vector<Importers::Scene> ours;
    std::vector<tinygltf::Model> theirs;
    Scenes() {
        ours.push_back(GameGen::fighterOutfit(GameGen::cosmetics().front()));
        ours.push_back(GameGen::fighterAnimationLibrary());
        for (size_t i = 0; i < ours.size(); ++i) {
            std::string path = (folder / ("scene" + std::to_string(i) + ".glb")).string();
            Importers::writeGlb(ours[i], path);
            tinygltf::TinyGLTF reader;
            tinygltf::Model model;
            std::string error, warning;
            reader.LoadBinaryFromFile(&model, &error, &warning, path);
            theirs.push_back(std::move(model));
        }
    }
};

Scenes& scenes() {
    static Scenes s;
    return s;
}

void BM_WriteGlb(benchmark::State& state) {
    Scenes& s = scenes();
    std::string path = (s.folder / "ours.glb").string();
    for (auto _ : state)
        for (const Importers::Scene& scene : s.ours)
            benchmark::DoNotOptimize(Importers::writeGlb(scene, path));
    state.counters["seconds"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}

void BM_TinygltfWrite(benchmark::State& state) {
    Scenes& s = scenes();
    std::string path = (s.folder / "theirs.glb").string();
    tinygltf::TinyGLTF writer;
    for (auto _ : state)
        for (const tinygltf::Model& model : s.theirs)
            benchmark::DoNotOptimize(writer.WriteGltfSceneToFile(&model, path, false, true, false, true));
    state.counters["seconds"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}

BENCHMARK(BM_WriteGlb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinygltfWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv, {{"writeGlb / tinygltf", "BM_WriteGlb", "BM_TinygltfWrite", ""}});
}
