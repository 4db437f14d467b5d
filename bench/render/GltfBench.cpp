// Parsing and loading a large glTF: the engine's reader against tinygltf, in
// one run, on the same files. A grid of 1,000,000 triangles (positions,
// normals, texture coordinates, 32-bit indices; about 28 MB of buffer) is
// written once as a ".glb" and as a ".gltf" with its ".bin". Each side reads
// the JSON and every buffer into memory; tinygltf's picture loading is off
// (the model has none). The run ends with the ratio of the times.

#include "assets/model/gltf/Gltf.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "BenchRatios.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr int Columns = 1000, Rows = 500; // quads: 2 triangles each

struct Files {
    std::filesystem::path folder;
    std::string glb, gltf;
    Files();
    ~Files() { std::filesystem::remove_all(folder); }
};

Files::Files() {
    folder = std::filesystem::temp_directory_path() / ("kelmor-gltf-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const uint32_t vertices = uint32_t((Columns + 1) * (Rows + 1));
    std::string bin;
    auto append = [&](const void* p, size_t n) { bin.append(static_cast<const char*>(p), n); };
    for (int y = 0; y <= Rows; ++y)
        for (int x = 0; x <= Columns; ++x) {
            float v[8] = {float(x), 0.0f, float(y), 0, 1, 0, float(x) / Columns, float(y) / Rows};
            append(v, sizeof v);
        }
    const size_t vertexBytes = bin.size();
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Columns; ++x) {
            uint32_t a = uint32_t(y * (Columns + 1) + x), b = a + 1, c = a + Columns + 1, d = c + 1;
            uint32_t tris[6] = {a, c, b, b, c, d};
            append(tris, sizeof tris);
        }
    const size_t indexCount = size_t(Columns) * Rows * 6;
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteLength", vertexBytes}, {"byteStride", 32}, {"target", 34962}},
          {{"buffer", 0}, {"byteOffset", vertexBytes}, {"byteLength", indexCount * 4}, {"target", 34963}}}},
        {"accessors",
         {{{"bufferView", 0},
           {"componentType", 5126},
           {"count", vertices},
           {"type", "VEC3"},
           {"min", {0, 0, 0}},
           {"max", {Columns, 0, Rows}}},
          {{"bufferView", 0}, {"byteOffset", 12}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}},
          {{"bufferView", 0}, {"byteOffset", 24}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC2"}},
          {{"bufferView", 1}, {"componentType", 5125}, {"count", indexCount}, {"type", "SCALAR"}}}},
        {"meshes",
         {{{"name", "Grid"},
           {"primitives", {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}}, {"indices", 3}}}}}}},
        {"nodes", {{{"name", "Grid"}, {"mesh", 0}}}},
        {"scenes", {{{"nodes", {0}}}}},
        {"scene", 0}};

    nlohmann::json split = doc;
    split["buffers"] = {{{"byteLength", bin.size()}, {"uri", "grid.bin"}}};
    gltf = (folder / "grid.gltf").string();
    std::ofstream(folder / "grid.bin", std::ios::binary).write(bin.data(), std::streamsize(bin.size()));
    std::ofstream(gltf, std::ios::binary) << split.dump();

    nlohmann::json packed = doc;
    packed["buffers"] = {{{"byteLength", bin.size()}}};
    std::string json = packed.dump();
    while (json.size() % 4)
        json += ' ';
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    std::string out = "glTF" + u32(2) + u32(uint32_t(28 + json.size() + bin.size()));
    out += u32(uint32_t(json.size())) + "JSON" + json + u32(uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
    glb = (folder / "grid.glb").string();
    std::ofstream(glb, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

Files& files() {
    static Files f;
    return f;
}

void ours(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        cgltf_options options;
        cgltf_data* data = nullptr;
        if (cgltf_parse_file(&options, path.c_str(), &data) != cgltf_result_success ||
            cgltf_load_buffers(&options, data, path.c_str()) != cgltf_result_success) {
            state.SkipWithError(cgltf_last_error());
            break;
        }
        benchmark::DoNotOptimize(data->buffers[0].data);
        cgltf_free(data);
    }
}

void theirs(benchmark::State& state, const std::string& path, bool binary) {
    for (auto _ : state) {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                         : loader.LoadASCIIFromFile(&model, &error, &warning, path);
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(model.buffers[0].data.data());
    }
}

void BM_Ours_Glb(benchmark::State& s) {
    ours(s, files().glb);
}
void BM_TinyGltf_Glb(benchmark::State& s) {
    theirs(s, files().glb, true);
}
void BM_Ours_GltfBin(benchmark::State& s) {
    ours(s, files().gltf);
}
void BM_TinyGltf_GltfBin(benchmark::State& s) {
    theirs(s, files().gltf, false);
}

BENCHMARK(BM_Ours_Glb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyGltf_Glb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_GltfBin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyGltf_GltfBin)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv, {{"reading the GLB / tinygltf", "BM_Ours_Glb", "BM_TinyGltf_Glb", ""},
                                                   {"reading the glTF with its .bin / tinygltf", "BM_Ours_GltfBin",
                                                    "BM_TinyGltf_GltfBin", ""}});
}
