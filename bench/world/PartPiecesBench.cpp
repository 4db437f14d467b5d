// Connected pieces of a 1,000,000-triangle model on the 2 mm weld grid, against the peer road over the same
// corners: meshoptimizer's vertex remap (exact position welding) followed by a bare union-find over the same
// triangle edges.

#include "BenchRatios.h"

#include "world/breakables/PartModels.h"

#include <meshoptimizer.h>

#include <numeric>
#include <vector>

namespace {

/// Ten separate sheets of 100,000 triangles each (250 x 200 quads), corners shared exactly between neighbours.
const std::vector<Breakables::Triangle>& model() {
    static const std::vector<Breakables::Triangle> triangles = [] {
        std::vector<Breakables::Triangle> list;
        list.reserve(1000000);
        for (int sheet = 0; sheet < 10; ++sheet)
            for (int j = 0; j < 200; ++j)
                for (int i = 0; i < 250; ++i) {
                    auto corner = [&](int di, int dj) {
                        return glm::vec3(float(i + di) * 0.05f, float(sheet) * 2.0f, float(j + dj) * 0.05f);
                    };
                    Breakables::Triangle a, b;
                    a.corner[0] = corner(0, 0), a.corner[1] = corner(1, 0), a.corner[2] = corner(1, 1);
                    b.corner[0] = corner(0, 0), b.corner[1] = corner(1, 1), b.corner[2] = corner(0, 1);
                    list.push_back(a);
                    list.push_back(b);
                }
        return list;
    }();
    return triangles;
}

void ConnectedPieces(benchmark::State& state) {
    const auto& triangles = model();
    for (auto _ : state) {
        std::vector<uint32_t> pieces = Breakables::connectedPieces(triangles, glm::vec3(0.0f));
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(triangles.size()));
}
BENCHMARK(ConnectedPieces)->Unit(benchmark::kMillisecond);

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void RemapAndUnionFind(benchmark::State& state) {
    const auto& triangles = model();
    const size_t corners = triangles.size() * 3;
    std::vector<glm::vec3> positions(corners);
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int c = 0; c < 3; ++c)
            positions[t * 3 + size_t(c)] = triangles[t].corner[c];
    for (auto _ : state) {
        std::vector<unsigned int> remap(corners);
        size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, corners, positions.data(), corners,
                                                    sizeof(glm::vec3));
        std::vector<uint32_t> parent(unique);
        std::iota(parent.begin(), parent.end(), 0u);
        for (size_t t = 0; t < triangles.size(); ++t) {
            uint32_t a = remap[t * 3], b = remap[t * 3 + 1], c = remap[t * 3 + 2];
            for (auto [x, y] : {std::pair{b, a}, std::pair{c, b}}) {
                uint32_t rx = findRoot(parent, x), ry = findRoot(parent, y);
                if (rx != ry)
                    parent[rx] = ry;
            }
        }
        std::vector<uint32_t> pieces(triangles.size());
        for (size_t t = 0; t < triangles.size(); ++t)
            pieces[t] = findRoot(parent, remap[t * 3]);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(triangles.size()));
}
BENCHMARK(RemapAndUnionFind)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter(
        {{"connected pieces / meshopt remap + union-find", "ConnectedPieces", "RemapAndUnionFind", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
