// Painting trees onto a landscape and erasing them.
//
// A stroke tries a number of spots drawn uniformly over the brush's disc (the expected count's fraction becomes one
// more try with that probability) and keeps a spot when it lies on the landscape away from its edges, on gentle
// ground and clear of every tree already there, those of this stroke included. Every try draws its two numbers
// whether it is kept or not, so where one spot falls never depends on why another failed. The number of tries is
// worked out before it becomes an integer and is capped, so a huge brush costs a bounded stroke.

#include "world/trees/Trees.h"

#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "world/trees/TreeBuilder.h"

#include <algorithm>
#include <cmath>

namespace Trees {
namespace {

constexpr double kMostAttempts = 1000000.0;
constexpr int kPine = 1;

bool tooClose(const std::vector<FoliageInstance>& trees, float x, float z, float spacing) {
    for (const FoliageInstance& tree : trees) {
        const float dx = tree.position.x - x;
        const float dz = tree.position.z - z;
        if (dx * dx + dz * dz < spacing * spacing) {
            return true;
        }
    }
    return false;
}

} // namespace

int paintTrees(FoliageComponent& foliage, const LandscapeComponent& landscape, const glm::vec3& origin,
               const glm::vec3& centre, float radius, float density, int species, std::uint32_t& state,
               float maxSlope) {
    if (!std::isfinite(radius) || !std::isfinite(density)) {
        return 0;
    }
    const float expected = 3.1415927f * radius * radius / 100.0f * density + nextRandom(state);
    const double tries = std::isnan(expected) ? 0.0 : std::clamp(double(expected), 1.0, kMostAttempts);
    const int attempts = int(tries);
    const float limit = landscape.size / 2.0f - 2.0f;
    const float spacing = species == kPine ? 3.2f : 4.0f;
    int added = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const float a = nextRandom(state);
        const float b = nextRandom(state);
        const float angle = a * 6.2831855f;
        const float distance = std::sqrt(b) * radius;
        const float x = centre.x + std::cos(angle) * distance;
        const float z = centre.z + std::sin(angle) * distance;
        const float lx = x - origin.x;
        const float lz = z - origin.z;
        if (!(std::fabs(lx) <= limit && std::fabs(lz) <= limit)) {
            continue; // off the landscape or too near its edge
        }
        const float h = landscape.heightAt(lx, lz);
        const float alongZ = landscape.heightAt(lx, lz + 1.0f) - h;
        const float alongX = landscape.heightAt(lx + 1.0f, lz) - h;
        if (std::sqrt(alongZ * alongZ + alongX * alongX) > maxSlope) {
            continue;
        }
        if (tooClose(foliage.instances, x, z, spacing)) {
            continue;
        }
        const float c = nextRandom(state);
        const float d = nextRandom(state);
        FoliageInstance& tree = foliage.instances.emplace_back();
        tree.species = std::uint8_t(std::max(species, 0));
        tree.position = glm::vec3(x, origin.y + h - 0.1f, z); // sunk a little into the ground
        tree.yaw = c * 360.0f;
        tree.scale = d * 0.55f + 0.75f;
        ++added;
    }
    if (added > 0) {
        ++foliage.revision;
    }
    return added;
}

int eraseTrees(FoliageComponent& foliage, const glm::vec3& centre, float radius) {
    const std::size_t before = foliage.instances.size();
    const auto inside = [&](const FoliageInstance& tree) {
        const float dx = tree.position.x - centre.x;
        const float dz = tree.position.z - centre.z;
        return std::sqrt(dx * dx + dz * dz) < radius;
    };
    foliage.instances.erase(std::remove_if(foliage.instances.begin(), foliage.instances.end(), inside),
                            foliage.instances.end());
    const int removed = int(before - foliage.instances.size());
    if (removed > 0) {
        ++foliage.revision;
    }
    return removed;
}

} // namespace Trees
