// Procedural volumes.
//
// Each rule scatters over a jittered grid of cells of 1 / sqrt(density) metres covering the volume's box. Every
// cell draws its four random numbers first, whatever becomes of it, so the sequence (xorshift64*, seeded from the
// volume's seed and the rule's index) does not depend on the tests, and the same seed, rules and landscapes give
// the same instances bit for bit. The tests run cheapest first: inside the box, ground under the point, height,
// slope, paint layer, distance to landscape splines (sampled once per rule), then spacing against the rule's
// earlier points in a hash grid of spacing-sized cells. The grid's cell count is worked out in double, so a
// density or box that would ask for more than 4,000,000 cells (or a NaN) yields nothing instead of overflowing.

#include "world/Generators.h"

#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Splines.h"
#include "world/WorldGen.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace WorldGen {
namespace {

constexpr double kMostCells = 4000000.0;

struct Xorshift {
    std::uint64_t s = 0;

    void step() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
    }
    float draw() {
        step();
        return float((s * 0x2545F4914F6CDD1Dull) >> 40) / 16777216.0f;
    }
};

struct SplineBand {
    std::vector<glm::vec3> points;
    float half = 0.0f;
};

std::vector<SplineBand> gatherBands(Scene& scene) {
    std::vector<SplineBand> bands;
    for (auto [entity, spline, band, transform] :
         scene.registry.view<SplineComponent, LandscapeSplineComponent, TransformComponent>().each()) {
        bands.push_back({splinePoints(spline, transform.matrix(), 1.0f), band.width / 2.0f});
    }
    return bands;
}

/// The weight 0..1 of a paint layer at the sample nearest the local point (layers 4..7 from `weights2`).
float layerWeightNear(const LandscapeComponent& land, float dx, float dz, int layer) {
    const std::size_t n = std::size_t(land.resolution);
    const std::vector<std::uint8_t>& bytes = layer < 4 ? land.weights : land.weights2;
    if (bytes.size() != n * n * 4) {
        return layer == 0 ? 1.0f : 0.0f;
    }
    const float step = land.size / float(land.resolution - 1);
    const float last = float(land.resolution - 1);
    const auto nearest = [&](float local) {
        return std::size_t(std::clamp(std::round((local + land.size / 2.0f) / step), 0.0f, last));
    };
    return float(bytes[(nearest(dz) * n + nearest(dx)) * 4 + std::size_t(layer % 4)]) / 255.0f;
}

std::uint64_t spacingKey(std::int64_t x, std::int64_t z) {
    return std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(z);
}

/// Keeps points at least `spacing` apart horizontally, in a hash grid of spacing-sized cells.
class SpacingGrid {
public:
    explicit SpacingGrid(float spacing) : spacing_(spacing) {}

    bool accept(const glm::vec3& p) {
        const auto kx = std::int64_t(std::floor(double(p.x) / spacing_));
        const auto kz = std::int64_t(std::floor(double(p.z) / spacing_));
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const auto found = cells_.find(spacingKey(kx + dx, kz + dz));
                if (found == cells_.end()) {
                    continue;
                }
                for (const Kept& q : found->second) {
                    if (q.x == kx + dx && q.z == kz + dz && std::hypot(q.p.x - p.x, q.p.z - p.z) < spacing_) {
                        return false;
                    }
                }
            }
        }
        cells_[spacingKey(kx, kz)].push_back({kx, kz, p});
        return true;
    }

private:
    struct Kept {
        std::int64_t x, z;
        glm::vec3 p;
    };
    float spacing_;
    std::unordered_map<std::uint64_t, std::vector<Kept>> cells_;
};

/// The same test in a flat grid over the volume's box (cells of `spacing`, one cell of margin), for boxes whose grid
/// stays within `kMostSpacingCells`: each cell holds the head of a list of the points kept in it.
class FlatSpacingGrid {
public:
    static constexpr double kMostSpacingCells = 16777216.0;

    static bool fits(float hx, float hz, float spacing) {
        const double columns = std::ceil(2.0 * double(hx) / double(spacing)) + 3.0;
        const double rows = std::ceil(2.0 * double(hz) / double(spacing)) + 3.0;
        return columns * rows <= kMostSpacingCells;
    }

    FlatSpacingGrid(const glm::vec3& centre, float hx, float hz, float spacing)
        : spacing_(spacing), originX_(centre.x - hx), originZ_(centre.z - hz),
          columns_(std::int32_t(std::ceil(2.0 * double(hx) / double(spacing))) + 3),
          rows_(std::int32_t(std::ceil(2.0 * double(hz) / double(spacing))) + 3),
          heads_(std::size_t(columns_) * std::size_t(rows_), -1) {}

    bool accept(const glm::vec3& p) {
        const std::int32_t cx = std::clamp(std::int32_t((p.x - originX_) / spacing_) + 1, 1, columns_ - 2);
        const std::int32_t cz = std::clamp(std::int32_t((p.z - originZ_) / spacing_) + 1, 1, rows_ - 2);
        const float limit = spacing_ * spacing_;
        for (std::int32_t dz = -1; dz <= 1; ++dz) {
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                for (std::int32_t at = heads_[cellOf(cx + dx, cz + dz)]; at >= 0; at = next_[std::size_t(at)]) {
                    const glm::vec2 q = points_[std::size_t(at)];
                    const float ex = q.x - p.x;
                    const float ez = q.y - p.z;
                    if (ex * ex + ez * ez < limit) {
                        return false;
                    }
                }
            }
        }
        const std::size_t cell = cellOf(cx, cz);
        points_.emplace_back(p.x, p.z);
        next_.push_back(heads_[cell]);
        heads_[cell] = std::int32_t(points_.size() - 1);
        return true;
    }

private:
    std::size_t cellOf(std::int32_t x, std::int32_t z) const { return std::size_t(z) * std::size_t(columns_) + std::size_t(x); }

    float spacing_;
    float originX_;
    float originZ_;
    std::int32_t columns_;
    std::int32_t rows_;
    std::vector<std::int32_t> heads_;
    std::vector<std::int32_t> next_;
    std::vector<glm::vec2> points_;
};

glm::quat turnUpTo(const glm::vec3& normal) {
    const glm::vec3 m = glm::normalize(normal);
    const float c = m.y;
    if (c >= 0.99999988f) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    if (c < -0.99999988f) {
        return glm::quat(-4.371139e-8f, -1.0f, 0.0f, 0.0f);
    }
    const float t = std::sqrt(2.0f * (1.0f + c));
    return glm::quat(t / 2.0f, m.z / t, 0.0f, -m.x / t);
}

} // namespace

std::vector<PCGPoint> scatterRule(Scene& scene, entt::entity entity, std::int32_t index) {
    std::vector<PCGPoint> points;
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return points;
    }
    const PCGVolumeComponent* volume = scene.registry.try_get<PCGVolumeComponent>(entity);
    if (!volume || index < 0 || std::size_t(index) >= volume->rules.size()) {
        return points;
    }
    const PCGRule& rule = volume->rules[std::size_t(index)];
    const TransformComponent& transform = scene.registry.get<TransformComponent>(entity);
    const glm::vec3 centre = transform.position;
    const float hx = volume->size.x * std::fabs(transform.scale.x) / 2.0f;
    const float hy = volume->size.y * std::fabs(transform.scale.y) / 2.0f;
    const float hz = volume->size.z * std::fabs(transform.scale.z) / 2.0f;
    if (!(rule.density > 0.0f) || !(hx > 0.0f) || !(hz > 0.0f)) {
        return points;
    }
    const std::vector<PlacedLandscape> landscapes = gatherLandscapes(scene);
    const bool limitsSplines = rule.minSplineDistance > 0.0f || rule.maxSplineDistance > 0.0f;
    const std::vector<SplineBand> bands = limitsSplines ? gatherBands(scene) : std::vector<SplineBand>();
    const float cell = 1.0f / std::sqrt(rule.density);
    const double columnsWanted = std::max(1.0, std::ceil(2.0 * double(hx) / double(cell)));
    const double rowsWanted = std::max(1.0, std::ceil(2.0 * double(hz) / double(cell)));
    if (!(columnsWanted * rowsWanted <= kMostCells)) {
        return points;
    }
    const auto columns = std::int32_t(columnsWanted);
    const auto rows = std::int32_t(rowsWanted);
    Xorshift random;
    random.s = (std::uint64_t(volume->seed) * 1000003ull + std::uint64_t(index) * 7919ull) * 0x9E3779B97F4A7C15ull +
               0xE4DAFAED4DA71D7Eull;
    random.step();
    const auto cosOf = [](float degrees) {
        const float clamped = std::clamp(degrees, 0.0f, 90.0f);
        return clamped >= 90.0f ? -4.371139e-8f : std::cos(clamped * 0.017453292f);
    };
    const float cosMax = cosOf(rule.maxSlope);
    const float cosMin = cosOf(rule.minSlope);
    const float spacing = std::max(0.0f, rule.minSpacing);
    const bool flat = spacing > 0.0f && FlatSpacingGrid::fits(hx, hz, spacing);
    SpacingGrid kept(spacing > 0.0f ? spacing : 1.0f);
    std::optional<FlatSpacingGrid> keptFlat;
    if (flat) {
        keptFlat.emplace(centre, hx, hz, spacing);
    }
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            const float r1 = random.draw();
            const float r2 = random.draw();
            const float r3 = random.draw();
            const float r4 = random.draw();
            const float x = (centre.x - hx) + (float(column) + r1) * cell;
            const float z = (centre.z - hz) + (float(row) + r2) * cell;
            if (x > centre.x + hx || z > centre.z + hz) {
                continue;
            }
            float h = 0.0f;
            glm::vec3 n(0.0f, 1.0f, 0.0f);
            const PlacedLandscape* under = nullptr;
            float dx = 0.0f;
            float dz = 0.0f;
            if (!sampleLandscapes(landscapes, x, z, h, n, &under, &dx, &dz) || h < centre.y - hy ||
                h > centre.y + hy || n.y < cosMax - 0.00001f || n.y > cosMin + 0.00001f || h < rule.minHeight ||
                h > rule.maxHeight) {
                continue;
            }
            if (rule.layer >= 0) {
                const float weight = rule.layer > 7 ? 0.0f : layerWeightNear(*under->landscape, dx, dz, rule.layer);
                if (weight < rule.layerMin) {
                    continue;
                }
            }
            if (!bands.empty()) {
                float nearest = 1e30f;
                for (const SplineBand& band : bands) {
                    nearest = std::min(nearest, nearestOnPolyline(band.points, glm::vec3(x, h, z)).distance - band.half);
                }
                if ((rule.minSplineDistance > 0.0f && nearest < rule.minSplineDistance) ||
                    (rule.maxSplineDistance > 0.0f && nearest > rule.maxSplineDistance)) {
                    continue;
                }
            }
            const glm::vec3 position(x, h - rule.sink, z);
            if (spacing > 0.0f && !(flat ? keptFlat->accept(position) : kept.accept(position))) {
                continue;
            }
            points.push_back({position, n, (1.0f - r3) * rule.scaleMin + r3 * rule.scaleMax,
                              rule.randomYaw ? r4 * 360.0f : 0.0f});
        }
    }
    return points;
}

std::vector<entt::entity> pcgGeneratedActors(Scene& scene, entt::entity entity) {
    std::vector<entt::entity> actors;
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return actors;
    }
    const std::uint64_t uid = uidOf(scene, entity);
    for (auto [actor, generated] : scene.registry.view<PCGGeneratedComponent>().each()) {
        if (generated.volume == uid) {
            actors.push_back(actor);
        }
    }
    return actors;
}

std::int32_t clearPCGVolume(Scene& scene, entt::entity entity) {
    const std::vector<entt::entity> actors = pcgGeneratedActors(scene, entity);
    for (const entt::entity actor : actors) {
        scene.destroyEntity(actor);
    }
    return std::int32_t(actors.size());
}

std::int32_t generatePCGVolume(Scene& scene, entt::entity entity, std::string* report) {
    if (entity == entt::null || !scene.registry.valid(entity) || !scene.registry.all_of<PCGVolumeComponent>(entity)) {
        return 0;
    }
    clearPCGVolume(scene, entity);
    const std::uint64_t uid = uidOf(scene, entity);
    const NameComponent* nameComponent = scene.registry.try_get<NameComponent>(entity);
    const std::string name = nameComponent ? nameComponent->name : std::string();
    std::string lines;
    std::int32_t made = 0;
    for (std::int32_t i = 0; std::size_t(i) < scene.registry.get<PCGVolumeComponent>(entity).rules.size(); ++i) {
        const std::vector<PCGPoint> points = scatterRule(scene, entity, i);
        const PCGRule rule = scene.registry.get<PCGVolumeComponent>(entity).rules[std::size_t(i)];
        lines += "\n  " + rule.name + ": " + std::to_string(points.size()) + " points";
        if (points.empty() || rule.model.empty()) {
            continue;
        }
        const entt::entity actor = scene.createEntity(name + "_" + rule.name);
        scene.registry.emplace<PCGGeneratedComponent>(actor, PCGGeneratedComponent{uid, i});
        InstancedMeshComponent mesh;
        mesh.model = rule.model;
        mesh.cullDistance = rule.cullDistance;
        mesh.collision = std::uint8_t(std::clamp(rule.collision, 0, 2));
        mesh.instances.reserve(points.size());
        for (const PCGPoint& point : points) {
            const float a = point.yaw * 0.017453292f;
            const glm::quat yaw(std::cos(a / 2.0f), 0.0f, std::sin(a / 2.0f), 0.0f);
            MeshInstance instance;
            instance.position = point.position;
            instance.rotation = rule.alignToNormal ? turnUpTo(point.normal) * yaw : yaw;
            instance.scale = glm::vec3(point.scale);
            mesh.instances.push_back(instance);
        }
        ++mesh.revision;
        scene.registry.emplace<InstancedMeshComponent>(actor, std::move(mesh));
        made += std::int32_t(points.size());
    }
    if (report) {
        *report = "PCG " + name + ": " + std::to_string(made) + " instances (seed " +
                  std::to_string(scene.registry.get<PCGVolumeComponent>(entity).seed) + ")" + lines;
    }
    return made;
}

} // namespace WorldGen
