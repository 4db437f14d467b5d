#pragma once
/// The tiling noise volume of the volumetric clouds: size^3 voxels of two
/// bytes, red the cloud shape (periodic Perlin noise carved by Worley noise),
/// green the erosion detail (Worley noise at higher frequencies), x fastest,
/// then y, then z. Made on the CPU from one Mersenne Twister seeded 1234, so
/// every run and machine gets the same clouds; the OpenGL renderer uploads it
/// as its 64^3 `cloudNoise` texture with GL_REPEAT wrapping.
///
/// Pure functions; any thread. `cloudNoiseVolume` builds the 64^3 volume once
/// per process (the first caller pays) and keeps it; main thread.

#include <glm/vec3.hpp>

#include <cstdint>
#include <random>
#include <vector>

/// n^3 feature points, one per cell of an n x n x n grid over the unit cube:
/// the position inside the cell, each component in [0, 1). Cell (i, j, k) is
/// at index i + n (j + n k). Three draws per point: z, then y, then x.
std::vector<glm::vec3> randomFeaturePoints(int n, std::mt19937& generator);

/// The volume of `size`^3 voxels, 2 size^3 bytes; empty for a size below 1.
std::vector<uint8_t> buildCloudNoise(int size);

/// The 64^3 volume, built on the first call and kept for the process.
const std::vector<uint8_t>& cloudNoiseVolume();

namespace CloudNoise {

/// The three feature-point sets (4, 8 and 16 cells a side), drawn in that order from one generator seeded 1234.
struct FeatureSets {
    std::vector<glm::vec3> n4, n8, n16;
};

/// The sets every volume is built from.
FeatureSets drawFeatureSets();

/// GLM's periodic classic Perlin noise (`glm::perlin` with a repeat period), the same value to the bit, written
/// out for scalars: the volume takes a million of them.
float periodicPerlin(const glm::vec3& position, const glm::vec3& period);

/// Worley distance, in cell units, from the point `uvw` x `frequency` to the
/// nearest feature point of the set of `n` cells a side among the 27 cells
/// around it; the set repeats every n cells. At most 10.
float worleyDistance(const std::vector<glm::vec3>& set, int n, int frequency, const glm::vec3& uvw);

/// The shape value r at a texel coordinate before it becomes a byte (the
/// byte is 0 wherever r is at most 0.35).
float shapeValue(const FeatureSets& sets, const glm::vec3& uvw);

/// The detail value g at a texel coordinate (the byte is its truncation x 255).
float detailValue(const FeatureSets& sets, const glm::vec3& uvw);

/// The red byte of a shape value.
uint8_t shapeByte(float r);

} // namespace CloudNoise
