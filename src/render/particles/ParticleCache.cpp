// The particle-system asset cache. Particle-system files are not loaded by
// this build yet, so there is nothing to forget; the generation still moves
// with every invalidation so that whatever compares it sees the change.

#include "render/particles/ParticleCache.h"

namespace Particles {

namespace {

uint64_t& generation() {
    static uint64_t value = 1;
    return value;
}

} // namespace

void invalidateSystems(const std::string& path) {
    (void)path;
    ++generation();
}

uint64_t cacheGeneration() {
    return generation();
}

} // namespace Particles
