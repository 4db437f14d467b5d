// The level-of-detail chain of a mesh.
//
// Level 0 is the whole input list; each further level is simplified from the
// previous one towards a fixed fraction of the input (0.35, 0.1225, ... of N
// indices), with a target error that grows with the level. All levels share
// the mesh's vertices and live one after the other in its index list. The
// sloppy simplifier steps in where the edge-collapse simplifier is stopped by
// the topology, except where it would tear borders (lockBorder) or smear
// vertex colours.

#include "assets/mesh/Mesh.h"
#include "assets/mesh/MeshOptimizer.h"

void Mesh::buildLods(int levels, float minRatio, bool lockBorder) {
    const std::vector<uint32_t> input = indices;
    const size_t n = input.size();
    lods.assign(1, MeshLod{0, static_cast<uint32_t>(n), 0.0f});
    if (n <= 4499 || levels < 2) {
        return;
    }
    const float* positions = &vertices[0].position.x;
    std::vector<uint32_t> combined = input;
    std::vector<uint32_t> current = input;
    std::vector<uint32_t> result(n);
    float ratio = 1.0f;
    for (int i = 1; i < levels; ++i) {
        ratio *= 0.35f;
        if (minRatio > ratio) {
            break;
        }
        size_t target = static_cast<size_t>(static_cast<float>(n) * ratio);
        target -= target % 3;
        if (target < 36) {
            break;
        }
        const float targetError = hasVertexColors ? 0.01f * i + 0.01f : 0.04f * i + 0.05f;
        float resultError = 0.0f;
        result.resize(current.size());
        size_t count = MeshOpt::simplify(result.data(), current.data(), current.size(), positions, vertices.size(),
                                         sizeof(MeshVertex), target, targetError,
                                         lockBorder ? MeshOpt::SimplifyLockBorder : 0u, &resultError);
        if (!lockBorder && !hasVertexColors &&
            (count == 0 || static_cast<double>(count) >= 0.9 * static_cast<double>(current.size()))) {
            count = MeshOpt::simplifySloppy(result.data(), current.data(), current.size(), positions, vertices.size(),
                                            sizeof(MeshVertex), target, 0.2f, &resultError);
        }
        if (count == 0 || count >= current.size()) {
            break;
        }
        result.resize(count);
        MeshOpt::optimizeVertexCache(result.data(), result.data(), count, vertices.size());
        lods.push_back({static_cast<uint32_t>(combined.size()), static_cast<uint32_t>(count), resultError});
        combined.insert(combined.end(), result.begin(), result.end());
        current.swap(result);
    }
    indices.swap(combined);
}
