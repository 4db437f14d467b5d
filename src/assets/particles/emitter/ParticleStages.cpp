// Flock and relax stages: neighbour interactions between the live particles of
// one emitter. Neighbours are found through a sorted list of (cell key,
// particle index) pairs rebuilt for every iteration, with a binary search per
// visited cell; no hash table and no per-cell lists. Cells are cubes of the
// reach h; each axis keeps 21 bits of the cell coordinate, so far-away cells
// alias, which only adds candidates that the true distance test rejects.

#include "assets/particles/emitter/ParticleState.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kCellBias = std::int64_t(1) << 20;
constexpr std::uint64_t kCellMask = (std::uint64_t(1) << 21) - 1;

struct CellPair {
    std::uint64_t key = 0;
    std::uint32_t index = 0;
};

struct Cell {
    std::int64_t x = 0, y = 0, z = 0;
};

std::int64_t cellCoordinate(float value, float h) {
    return ParticleMath::truncateSaturating(std::floor(static_cast<double>(value) / h));
}

Cell cellOf(const glm::vec3& p, float h) {
    return {cellCoordinate(p.x, h), cellCoordinate(p.y, h), cellCoordinate(p.z, h)};
}

std::uint64_t cellKey(std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto field = [](std::int64_t c) { return static_cast<std::uint64_t>(c + kCellBias) & kCellMask; };
    return (field(x) << 42) | (field(y) << 21) | field(z);
}

void buildPairs(const std::vector<Particle>& particles, float h, std::vector<CellPair>& pairs) {
    pairs.resize(particles.size());
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const Cell c = cellOf(particles[i].position, h);
        pairs[i] = {cellKey(c.x, c.y, c.z), static_cast<std::uint32_t>(i)};
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const CellPair& a, const CellPair& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
}

/// Calls visit(j) for every particle of the 27 cells around `cell`: z offset
/// outermost, x innermost, each cell's particles by ascending index.
template <typename Visit> void forNeighbours(const std::vector<CellPair>& pairs, const Cell& cell, Visit&& visit) {
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const std::uint64_t key = cellKey(cell.x + dx, cell.y + dy, cell.z + dz);
                auto it = std::lower_bound(pairs.begin(), pairs.end(), key,
                                           [](const CellPair& pair, std::uint64_t k) { return pair.key < k; });
                for (; it != pairs.end() && it->key == key; ++it)
                    visit(it->index);
            }
}

void relaxPass(std::vector<Particle>& particles, const std::vector<CellPair>& pairs, float h, float reachSquared,
               float stiffness) {
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const Cell cell = cellOf(particles[k].position, h);
        forNeighbours(pairs, cell, [&](std::uint32_t j) {
            if (j <= k)
                return;
            Particle& a = particles[k];
            Particle& b = particles[j];
            const glm::vec3 d = a.position - b.position;
            if (!(glm::dot(d, d) < reachSquared))
                return;
            const float dist = glm::length(d);
            glm::vec3 n(0.0f, 1.0f, 0.0f);
            float overlap = h;
            if (!(dist < 1e-6f)) {
                n = d / dist;
                overlap = h - dist;
            }
            const float push = overlap * 0.5f * stiffness;
            a.position += n * push;
            b.position -= n * push;
            const float closing = glm::dot(a.velocity - b.velocity, n);
            if (closing < 0.0f) {
                a.velocity -= n * closing * 0.5f;
                b.velocity += n * closing * 0.5f;
            }
        });
    }
}

void flockPass(std::vector<Particle>& particles, const std::vector<CellPair>& pairs, const SimStage& stage, float h,
               float reachSquared, float scale, float dt) {
    std::vector<glm::vec3> steering(particles.size(), glm::vec3(0.0f));
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const Particle& self = particles[k];
        const Cell cell = cellOf(self.position, h);
        float count = 0.0f;
        glm::vec3 positions(0.0f), velocities(0.0f), separation(0.0f);
        forNeighbours(pairs, cell, [&](std::uint32_t j) {
            if (j == k)
                return;
            const Particle& other = particles[j];
            const glm::vec3 d = self.position - other.position;
            const float distSquared = glm::dot(d, d);
            if (!(distSquared >= 1e-10f && distSquared < reachSquared))
                return;
            count += 1.0f;
            positions += other.position;
            velocities += other.velocity;
            if (distSquared < 0.25f * reachSquared) {
                const float dist = std::sqrt(distSquared);
                separation += d / dist * (1.0f - dist / (0.5f * h));
            }
        });
        if (count > 0.0f)
            steering[k] = stage.alignment * (velocities / count - self.velocity) + stage.separation * separation +
                          stage.cohesion * scale * (positions / count - self.position) / h;
    }
    const float step = dt / static_cast<float>(std::max(1, stage.iterations));
    const float speedLimit = stage.maxSpeed * scale;
    for (std::size_t k = 0; k < particles.size(); ++k) {
        glm::vec3& v = particles[k].velocity;
        v += steering[k] * step;
        const float speed = glm::length(v);
        if (speedLimit > 0.0f && speed > speedLimit)
            v *= speedLimit / speed;
    }
}

} // namespace

void ParticleState::runSimStages(float scale, float dt) {
    if (particles.size() < 2 || !(dt > 0.0f))
        return;
    std::vector<CellPair> pairs;
    pairs.reserve(particles.size());
    for (const SimStage& stage : stages) {
        float h = stage.radius * scale;
        float reachSquared = h * h;
        if (!(h >= 0.001f)) {
            h = 0.001f;
            reachSquared = 1.0000001e-6f;
        }
        const int passes = std::clamp(stage.iterations, 1, 16);
        for (int pass = 0; pass < passes; ++pass) {
            buildPairs(particles, h, pairs);
            if (stage.relax)
                relaxPass(particles, pairs, h, reachSquared, stage.stiffness);
            else
                flockPass(particles, pairs, stage, h, reachSquared, scale, dt);
        }
    }
}
