#pragma once
/// The engine's road to the meshoptimizer library. The library installed here
/// is older than the interface the engine is written against: its simplifier
/// knows only the lock-border option and aborts on the newer option bits.
/// These wrappers take the newer bits and keep the old library safe: `Sparse`
/// is dropped (the result is the same, only slower on small index subsets)
/// and `ErrorAbsolute` is emulated by scaling the errors with the mesh's
/// extent. The first call of any wrapper selects version 1 of the index
/// encoding. Any thread; the wrappers keep no state besides that one-time set-up.

#include <cstddef>

namespace MeshOpt {

/// Options of `simplify`, with the values of the newer library.
enum SimplifyOption : unsigned {
    SimplifyLockBorder = 1u << 0, ///< open border edges stay in place
    SimplifySparse = 1u << 1, ///< the index list covers a small part of the vertices (ignored)
    SimplifyErrorAbsolute = 1u << 2, ///< errors in the units of the positions, not relative to the extent
};

/// meshopt_simplify: at most `targetIndexCount` indices into `destination`
/// (room for `indexCount`); returns the count written. `resultError`, when
/// given, receives the error reached (relative, or absolute with
/// SimplifyErrorAbsolute).
size_t simplify(unsigned* destination, const unsigned* indices, size_t indexCount, const float* positions,
                size_t vertexCount, size_t positionStride, size_t targetIndexCount, float targetError, unsigned options,
                float* resultError);

/// meshopt_simplifySloppy with the same conventions (relative errors).
size_t simplifySloppy(unsigned* destination, const unsigned* indices, size_t indexCount, const float* positions,
                      size_t vertexCount, size_t positionStride, size_t targetIndexCount, float targetError,
                      float* resultError);

/// meshopt_optimizeVertexCache; `destination` may equal `indices`.
void optimizeVertexCache(unsigned* destination, const unsigned* indices, size_t indexCount, size_t vertexCount);

} // namespace MeshOpt
