#include "assets/mesh/MeshOptimizer.h"

#include <meshoptimizer.h>

namespace MeshOpt {
namespace {

void setUpOnce() {
    static const bool done = [] {
        meshopt_encodeIndexVersion(1);
        return true;
    }();
    (void)done;
}

} // namespace

size_t simplify(unsigned* destination, const unsigned* indices, size_t indexCount, const float* positions,
                size_t vertexCount, size_t positionStride, size_t targetIndexCount, float targetError, unsigned options,
                float* resultError) {
    setUpOnce();
    float scale = 1.0f;
    if (options & SimplifyErrorAbsolute) {
        scale = meshopt_simplifyScale(positions, vertexCount, positionStride);
        targetError = scale > 0.0f ? targetError / scale : 0.0f;
    }
    float error = 0.0f;
    const size_t count = meshopt_simplify(destination, indices, indexCount, positions, vertexCount, positionStride,
                                          targetIndexCount, targetError, options & SimplifyLockBorder, &error);
    if (resultError) {
        *resultError = error * scale;
    }
    return count;
}

size_t simplifySloppy(unsigned* destination, const unsigned* indices, size_t indexCount, const float* positions,
                      size_t vertexCount, size_t positionStride, size_t targetIndexCount, float targetError,
                      float* resultError) {
    setUpOnce();
    return meshopt_simplifySloppy(destination, indices, indexCount, positions, vertexCount, positionStride,
                                  targetIndexCount, targetError, resultError);
}

void optimizeVertexCache(unsigned* destination, const unsigned* indices, size_t indexCount, size_t vertexCount) {
    setUpOnce();
    meshopt_optimizeVertexCache(destination, indices, indexCount, vertexCount);
}

} // namespace MeshOpt
