// The material-graph asset cache. Graphs are not loaded by this build yet, so
// there is nothing to forget; the generation still moves with every
// invalidation so that whatever compares it sees the change.

#include "render/material/MaterialGraphCache.h"

namespace MaterialGraph {

namespace {

uint64_t& generation() {
    static uint64_t value = 1;
    return value;
}

} // namespace

void invalidate(const std::string& path) {
    (void)path;
    ++generation();
}

uint64_t cacheGeneration() {
    return generation();
}

} // namespace MaterialGraph
