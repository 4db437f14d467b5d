// Landscape splines.
//
// A run replaces the spline's earlier effect: its edit layer ("spline:" and the uid) is emptied on every landscape,
// the band is shaped toward the curve's own height (`depth` below it, raising as well as lowering) and painted,
// and the difference against the emptied state becomes the layer again; the meshes are made anew in the one holder
// actor that names the spline. So applying twice is applying once.

#include "world/Generators.h"

#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Splines.h"
#include "world/WorldGen.h"
#include "world/landscape/LandscapeLayers.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace WorldGen {
namespace {

/// Shapes and paints the band on one landscape; adds to the counts.
void applyBand(const PlacedLandscape& placed, const LandscapeSplineComponent& band, const std::vector<glm::vec3>& points,
               LandscapeSplineResult& result) {
    const float half = band.width / 2.0f;
    const float reach = half + band.falloff;
    const float blend = std::max(0.001f, band.falloff);
    const PointBounds bounds = boundsOf(points);
    const glm::vec3 low = bounds.low;
    const glm::vec3 high = bounds.high;
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (!samplesUnder(placed, low.x - reach, low.z - reach, high.x + reach, high.z + reach, c0, r0, c1, r1)) {
        return;
    }
    LandscapeComponent& land = *placed.landscape;
    const std::size_t n = std::size_t(land.resolution);
    const bool shaping = band.deform && land.heights.size() == n * n;
    const bool painting = band.paintLayer >= 0 && band.paintLayer <= 3;
    int heights = 0;
    int painted = 0;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            const PolylineHit hit = nearestOnPolyline(points, samplePoint(placed, c, r));
            if (hit.distance > reach) {
                continue;
            }
            const float factor = bandFactor(hit.distance, half, blend);
            if (factor <= 0.0f) {
                continue;
            }
            if (shaping) {
                float& h = land.heights[std::size_t(r) * n + std::size_t(c)];
                const float next = (hit.point.y - band.depth - placed.position.y) * factor + (1.0f - factor) * h;
                if (std::fabs(next - h) > 0.0001f) {
                    h = next;
                    ++heights;
                }
            }
            if (painting && Landscape::raiseLayerWeight(land, c, r, band.paintLayer, factor * band.paintStrength)) {
                ++painted;
            }
        }
    }
    if (heights > 0) {
        Landscape::markChunksDirty(land, c0, r0, c1, r1);
    }
    if (painted > 0) {
        ++land.changeCount;
        land.gpuDirty = true;
    }
    result.heightsChanged += heights;
    result.samplesPainted += painted;
}

MeshInstance splineInstance(const glm::vec3& at, const glm::vec3& side, float offset, float yaw, float scale,
                            const std::vector<PlacedLandscape>& landscapes) {
    MeshInstance instance;
    const float x = at.x + side.x * offset;
    const float z = at.z + side.z * offset;
    float y = at.y;
    glm::vec3 normal(0.0f);
    sampleLandscapes(landscapes, x, z, y, normal);
    instance.position = glm::vec3(x, y, z);
    instance.rotation = glm::quat(std::cos(yaw / 2.0f), 0.0f, std::sin(yaw / 2.0f), 0.0f);
    instance.scale = glm::vec3(scale);
    return instance;
}

std::int32_t placeMeshes(Scene& scene, entt::entity entity, std::uint64_t uid, const LandscapeSplineComponent& band,
                         const std::vector<glm::vec3>& points) {
    entt::entity holder = entt::null;
    for (auto [actor, meshes] : scene.registry.view<SplineMeshesComponent>().each()) {
        if (meshes.spline == uid) {
            holder = actor;
            break;
        }
    }
    if (band.mesh.empty()) {
        if (holder != entt::null) {
            scene.destroyEntity(holder);
        }
        return 0;
    }
    if (holder == entt::null) {
        const NameComponent* name = scene.registry.try_get<NameComponent>(entity);
        holder = scene.createEntity((name ? name->name : std::string()) + "_Meshes");
        scene.registry.emplace<SplineMeshesComponent>(holder, SplineMeshesComponent{uid});
        scene.registry.emplace<InstancedMeshComponent>(holder);
    }
    InstancedMeshComponent& mesh = scene.registry.get_or_emplace<InstancedMeshComponent>(holder);
    mesh.model = band.mesh;
    mesh.instances.clear();
    scene.registry.get<TransformComponent>(holder) = TransformComponent{};
    const std::vector<PlacedLandscape> landscapes = gatherLandscapes(scene);
    std::vector<float> lengths(points.size(), 0.0f);
    for (std::size_t i = 1; i < points.size(); ++i) {
        lengths[i] = lengths[i - 1] + glm::length(points[i] - points[i - 1]);
    }
    const float total = lengths.back();
    const float spacing = std::max(0.1f, band.meshSpacing);
    std::size_t j = 1;
    for (std::size_t k = 0;; ++k) {
        const float d = float(k) * spacing;
        if (!(d <= total + 0.001f) || mesh.instances.size() >= kMostSplineSamples) {
            break;
        }
        while (lengths[j] < d && j + 1 < points.size()) {
            ++j;
        }
        const float span = lengths[j] - lengths[j - 1];
        const float u = span > 0.0f ? std::clamp((d - lengths[j - 1]) / span, 0.0f, 1.0f) : 0.0f;
        const glm::vec3 at = points[j - 1] + u * (points[j] - points[j - 1]);
        const float ex = points[j].x - points[j - 1].x;
        const float ez = points[j].z - points[j - 1].z;
        glm::vec3 side(1.0f, 0.0f, 0.0f);
        float yaw = 0.0f;
        if (std::sqrt(ex * ex + ez * ez) > 0.00001f) {
            const glm::vec3 t = glm::normalize(glm::vec3(ex, 0.0f, ez));
            side = glm::normalize(glm::vec3(t.z, 0.0f, -t.x));
            yaw = std::atan2(t.x, t.z);
        }
        mesh.instances.push_back(splineInstance(at, side, band.meshOffset, yaw, band.meshScale, landscapes));
        if (band.meshBothSides) {
            mesh.instances.push_back(
                splineInstance(at, side, -band.meshOffset, yaw + 3.1415927f, band.meshScale, landscapes));
        }
    }
    ++mesh.revision;
    return std::int32_t(mesh.instances.size());
}

} // namespace

LandscapeSplineResult applyLandscapeSpline(Scene& scene, entt::entity entity) {
    LandscapeSplineResult result;
    if (entity == entt::null || !scene.registry.valid(entity) ||
        !scene.registry.all_of<SplineComponent, LandscapeSplineComponent>(entity)) {
        return result;
    }
    const TransformComponent* transform = scene.registry.try_get<TransformComponent>(entity);
    const std::vector<glm::vec3> points = splinePoints(scene.registry.get<SplineComponent>(entity),
                                                       transform ? transform->matrix() : glm::mat4(1.0f), 1.0f);
    if (points.size() < 2) {
        return result;
    }
    const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
    const std::uint64_t uid = id ? id->uid : 0;
    const NameComponent* name = scene.registry.try_get<NameComponent>(entity);
    const std::string owner = "spline:" + std::to_string(uid);
    const std::string layerName = "Spline: " + (name ? name->name : std::string("Landscape Spline"));
    const LandscapeSplineComponent band = scene.registry.get<LandscapeSplineComponent>(entity);
    std::vector<Landscape::LandscapeBaseSnapshot> snapshot = Landscape::beginOwnedEdit(scene, owner);
    if (band.deform || band.paintLayer >= 0) {
        for (const PlacedLandscape& placed : gatherLandscapes(scene)) {
            applyBand(placed, band, points, result);
        }
    }
    Landscape::commitOwnedEdit(scene, owner, layerName, snapshot);
    result.meshInstances = placeMeshes(scene, entity, uid, band, points);
    return result;
}

} // namespace WorldGen
