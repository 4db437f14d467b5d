#pragma once
/// The particle-system asset cache: particle-system files loaded once by
/// path, and the generation number that tells the particle runtime to rebuild
/// its emitters. This build has no particle-system loader yet, so the cache
/// holds nothing; forgetting still advances the generation.
///
/// Main thread (the thread that owns the GL context); not locked.

#include <cstdint>
#include <string>

namespace Particles {

/// Forgets the particle-system file cached under `path` (backslashes count
/// as slashes), or every cached file when the path is empty, and advances
/// the generation by one.
void invalidateSystems(const std::string& path);

/// The cache's generation: 1 at start, raised by every invalidation.
uint64_t cacheGeneration();

} // namespace Particles
