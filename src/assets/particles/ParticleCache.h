#pragma once
/// The particle system cache: ".kfx" assets loaded once per path and shared,
/// the paths whose load failed (reported once, not read again), and the
/// generation number whose change tells the particle runtime to rebuild its
/// emitters. Paths are normalised by turning backslashes into slashes, and
/// nothing else: keys compare byte for byte.
///
/// One per process, made on first use (guarded static initialisation) and
/// freed at exit. Main thread only; not locked.

#include <cstdint>
#include <string>

struct ParticleSystemAsset;

namespace Particles {

/// The asset of `path`, loaded on first request, or null (the empty path, a
/// path outside the places assets may be read from, a file that does not
/// load: "Particle system not found: %s" is logged once per path). The asset
/// belongs to the cache: read it at once and keep the generation rather than
/// the pointer, which lasts until `path` or the whole cache is invalidated.
const ParticleSystemAsset* findSystem(const std::string& path);

/// Forgets the asset and the failed load of `path`, or of every path when
/// `path` is empty, and advances the generation by one.
void invalidateSystems(const std::string& path);

/// Puts a copy of `asset` in the cache under `path` (an asset already cached
/// there takes the content and keeps its address), forgets a failed load of
/// that path and advances the generation by one.
void storeSystem(const std::string& path, const ParticleSystemAsset& asset);

/// The cache's generation: 1 at start; every invalidation and store adds one.
uint64_t cacheGeneration();

} // namespace Particles
