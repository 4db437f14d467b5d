// The particle system cache.
//
// Assets are loaded on first request and kept by normalised path (backslashes
// become slashes) until that path or the whole cache is invalidated. A path
// whose load failed is remembered as missing, logged once, and answered
// without touching the disk until it is invalidated or an asset is stored
// under it, so a runtime that asks every frame for a file that is not there
// costs a lookup and not a read. Paths come from components and scripts: the
// resolved file is read only where `Assets::liesInside` allows (the content
// root, the project, its enabled plugins and the engine folder); any other
// counts as not found.
//
// The generation counts changes, not loads: every invalidation and every
// store adds one, so a runtime that remembers the generation of its last
// build rebuilds exactly when a cached asset may have changed. Cached assets
// are owned singly and never move while cached, so a store into a path that
// is already cached updates the object that earlier pointers see.

#include "assets/particles/ParticleCache.h"

#include "core/Log.h"
#include "assets/Assets.h"
#include "assets/particles/ParticleSystemAsset.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>

namespace Particles {

namespace {

struct ParticleSystemCache {
    std::unordered_map<std::string, std::unique_ptr<ParticleSystemAsset>> loaded;
    std::set<std::string> missing;
    std::uint64_t generation = 1;
};

ParticleSystemCache& cache() {
    static ParticleSystemCache instance;
    return instance;
}

std::string normalised(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

const ParticleSystemAsset* findSystem(const std::string& path) {
    if (path.empty())
        return nullptr;
    ParticleSystemCache& c = cache();
    const std::string key = normalised(path);
    if (const auto entry = c.loaded.find(key); entry != c.loaded.end())
        return entry->second.get();
    if (c.missing.count(key))
        return nullptr;

    auto asset = std::make_unique<ParticleSystemAsset>();
    std::string file;
    if (Assets::resolveContained(key, file) && asset->load(file))
        return c.loaded.emplace(key, std::move(asset)).first->second.get();
    c.missing.insert(key);
    Log::print(1, "LogParticles", "Particle system not found: %s", key.c_str());
    return nullptr;
}

void invalidateSystems(const std::string& path) {
    ParticleSystemCache& c = cache();
    if (path.empty()) {
        c.loaded.clear();
        c.missing.clear();
    } else {
        const std::string key = normalised(path);
        c.loaded.erase(key);
        c.missing.erase(key);
    }
    ++c.generation;
}

void storeSystem(const std::string& path, const ParticleSystemAsset& asset) {
    ParticleSystemCache& c = cache();
    const std::string key = normalised(path);
    if (const auto entry = c.loaded.find(key); entry != c.loaded.end()) {
        if (entry->second.get() != &asset)
            *entry->second = asset;
    } else {
        c.loaded.emplace(key, std::make_unique<ParticleSystemAsset>(asset));
    }
    c.missing.erase(key);
    ++c.generation;
}

std::uint64_t cacheGeneration() {
    return cache().generation;
}

} // namespace Particles
