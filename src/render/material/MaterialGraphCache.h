#pragma once
/// The material-graph asset cache: graphs, instances and parameter
/// collections loaded once by path, and the generation number that tells the
/// material runtime when something cached has changed. This build has no
/// graph loader yet, so the cache holds nothing; forgetting still advances
/// the generation.
///
/// Main thread (the thread that owns the GL context); not locked.

#include <cstdint>
#include <string>

namespace MaterialGraph {

/// Forgets the graph cached under `path` (backslashes count as slashes), or
/// every cached graph when the path is empty, and advances the generation by
/// one.
void invalidate(const std::string& path);

/// The cache's generation: 1 at start, raised by every invalidate.
uint64_t cacheGeneration();

} // namespace MaterialGraph
