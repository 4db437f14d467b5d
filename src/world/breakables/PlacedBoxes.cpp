// Placed-object boxes and surface sampling.
//
// Cell ranges and sample counts are worked out in double before anything becomes an integer: a box with far or
// NaN bounds (a broken model or transform) cannot overflow a cell index; it goes to the oversized list, which every
// query walks, and is sampled 3 x 3.

#include "world/breakables/PlacedBoxes.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FloatSurvey {

namespace {

constexpr double kMaxCells = 4096.0;
constexpr int kMinSamples = 3, kMaxSamples = 24;
constexpr float kSampleSpacing = 1.5f; // metres

/// Large objects, scripted actors, bodies, characters and triggers stand whatever is under them.
void classify(Scene& scene, entt::entity actor, PlacedBox& box) {
    float h = box.max.y - box.min.y;
    float w = std::max(box.max.x - box.min.x, box.max.z - box.min.z);
    bool large = (h >= 2.0f && (w >= 3.0f || h >= 6.0f)) || (h < 2.0f && w >= 6.0f);
    large = large || scene.registry.any_of<ScriptComponent, RigidBodyComponent, CharacterComponent>(actor);
    box.anchored = large || scene.registry.all_of<TriggerComponent>(actor);
    box.smallProp = !box.anchored;
}

/// Samples on one axis: ceil(extent / 1.5) + 1, within 3..24; 3 for an extent that is no finite number.
int sampleCount(float extent) {
    double n = std::ceil(double(extent) / double(kSampleSpacing)) + 1.0;
    if (!std::isfinite(n))
        return kMinSamples;
    return int(std::clamp(n, double(kMinSamples), double(kMaxSamples)));
}

} // namespace

void transformBox(const glm::mat4& matrix, const glm::vec3& localMin, const glm::vec3& localMax, glm::vec3& min,
                  glm::vec3& max) {
    min = glm::vec3(1e30f);
    max = glm::vec3(-1e30f);
    for (int corner = 0; corner < 8; ++corner) {
        glm::vec3 local(corner & 1 ? localMax.x : localMin.x, corner & 2 ? localMax.y : localMin.y,
                        corner & 4 ? localMax.z : localMin.z);
        glm::vec3 world = glm::vec3(matrix * glm::vec4(local, 1.0f));
        min = glm::min(min, world);
        max = glm::max(max, world);
    }
}

std::vector<PlacedBox> collectBoxes(Scene& scene) {
    std::vector<PlacedBox> boxes;
    for (auto [actor, transform, instanced] : scene.registry.view<TransformComponent, InstancedMeshComponent>().each()) {
        if (instanced.floats || instanced.instances.empty())
            continue;
        std::shared_ptr<ModelAsset> model = Scene::loadModel(instanced.model);
        if (!model)
            continue;
        const glm::mat4 m = transform.matrix();
        for (std::size_t i = 0; i < instanced.instances.size(); ++i) {
            const MeshInstance& instance = instanced.instances[i];
            if (instance.scale.x == 0.0f)
                continue;
            glm::mat4 w = m * glm::translate(glm::mat4(1.0f), instance.position) * glm::mat4_cast(instance.rotation) *
                          glm::scale(glm::mat4(1.0f), instance.scale);
            PlacedBox box;
            transformBox(w, model->boundsMin, model->boundsMax, box.min, box.max);
            box.entity = actor;
            box.instance = std::int32_t(i);
            box.collides = instanced.collision == 1;
            boxes.push_back(box);
        }
    }
    for (auto [actor, transform, mesh] : scene.registry.view<TransformComponent, StaticMeshComponent>().each()) {
        if (!mesh.visible)
            continue;
        std::shared_ptr<Mesh> shape = Scene::builtinStaticMesh(mesh.mesh, int(mesh.seed));
        if (!shape)
            continue;
        PlacedBox box;
        transformBox(transform.matrix(), shape->boundsMin, shape->boundsMax, box.min, box.max);
        box.entity = actor;
        box.collides = mesh.collision;
        classify(scene, actor, box);
        boxes.push_back(box);
    }
    for (auto [actor, transform, skeletal] : scene.registry.view<TransformComponent, SkeletalMeshComponent>().each()) {
        if (!skeletal.visible || skeletal.model.empty())
            continue;
        std::shared_ptr<ModelAsset> model = Scene::loadModel(skeletal.model);
        if (!model)
            continue;
        PlacedBox box;
        transformBox(transform.matrix() * model->rootTransform, model->boundsMin, model->boundsMax, box.min, box.max);
        box.entity = actor;
        box.collides = 1;
        classify(scene, actor, box);
        boxes.push_back(box);
    }
    return boxes;
}

BoxGrid::BoxGrid(const std::vector<PlacedBox>& boxes, float margin)
    : boxes_(boxes), margin_(margin), stamps_(boxes.size(), 0) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        CellRange range = rangeOf(boxes[i]);
        if (range.oversized) {
            oversized_.push_back(std::int32_t(i));
            continue;
        }
        for (std::int32_t z = range.z0; z <= range.z1; ++z)
            for (std::int32_t x = range.x0; x <= range.x1; ++x)
                cells_[(std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(z)].push_back(std::int32_t(i));
    }
}

BoxGrid::CellRange BoxGrid::rangeOf(const PlacedBox& box) const {
    const double x0 = std::floor((double(box.min.x) - margin_) / cellSize_);
    const double x1 = std::floor((double(box.max.x) + margin_) / cellSize_);
    const double z0 = std::floor((double(box.min.z) - margin_) / cellSize_);
    const double z1 = std::floor((double(box.max.z) + margin_) / cellSize_);
    const double cells = (x1 - x0 + 1.0) * (z1 - z0 + 1.0);
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    CellRange range;
    // Written so that NaN anywhere fails the test: such a box is oversized.
    bool countable = cells <= kMaxCells && x0 >= kLowest && z0 >= kLowest && x1 <= kHighest && z1 <= kHighest;
    if (!countable) {
        range.oversized = true;
        return range;
    }
    range.x0 = std::int32_t(x0), range.x1 = std::int32_t(x1), range.z0 = std::int32_t(z0), range.z1 = std::int32_t(z1);
    return range;
}

void BoxGrid::forEachNear(std::int32_t a, const std::function<void(std::int32_t)>& visit) {
    ++stamp_;
    auto offer = [&](std::int32_t b) {
        if (b == a || stamps_[std::size_t(b)] == stamp_)
            return;
        stamps_[std::size_t(b)] = stamp_;
        visit(b);
    };
    CellRange range = rangeOf(boxes_[std::size_t(a)]);
    if (range.oversized) {
        for (std::size_t b = 0; b < boxes_.size(); ++b)
            offer(std::int32_t(b));
        return;
    }
    for (std::int32_t z = range.z0; z <= range.z1; ++z)
        for (std::int32_t x = range.x0; x <= range.x1; ++x) {
            auto cell = cells_.find((std::uint64_t(std::uint32_t(x)) << 32) | std::uint32_t(z));
            if (cell == cells_.end())
                continue;
            for (std::int32_t b : cell->second)
                offer(b);
        }
    for (std::int32_t b : oversized_)
        offer(b);
}

float surfaceAt(Scene& scene, float x, float z, bool includeWater, SurfaceKind* kind) {
    float best = kNoSurface;
    SurfaceKind bestKind = SurfaceKind::None;
    for (auto [actor, transform, landscape] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
        if (landscape.heights.empty())
            continue;
        float half = landscape.size * 0.5f;
        float dx = x - transform.position.x, dz = z - transform.position.z;
        if (!(dx >= -half && dx <= half && dz >= -half && dz <= half) || landscape.isHole(dx, dz))
            continue;
        float h = landscape.heightAt(dx, dz) + transform.position.y;
        if (h > best) {
            best = h;
            bestKind = SurfaceKind::Ground;
        }
    }
    if (includeWater) {
        float w = scene.waterHeightAt(x, z);
        if (w != kNoSurface && w > best) {
            best = w;
            bestKind = SurfaceKind::Water;
        }
    }
    if (kind)
        *kind = bestKind;
    return best;
}

float surfaceUnder(Scene& scene, const PlacedBox& box, bool includeWater, SurfaceKind* kind) {
    const int nx = sampleCount(box.max.x - box.min.x), nz = sampleCount(box.max.z - box.min.z);
    float best = kNoSurface;
    SurfaceKind bestKind = SurfaceKind::None;
    for (int r = 0; r < nz; ++r)
        for (int c = 0; c < nx; ++c) {
            float x = box.min.x + (float(c) * 0.96f / float(nx - 1) + 0.02f) * (box.max.x - box.min.x);
            float z = box.min.z + (float(r) * 0.96f / float(nz - 1) + 0.02f) * (box.max.z - box.min.z);
            SurfaceKind sampleKind = SurfaceKind::None;
            float h = surfaceAt(scene, x, z, includeWater, &sampleKind);
            if (h > best) {
                best = h;
                bestKind = sampleKind;
            }
        }
    if (kind)
        *kind = bestKind;
    return best;
}

const std::string& meshKey(Scene& scene, const PlacedBox& box) {
    static const std::string kNone;
    if (!scene.registry.valid(box.entity))
        return kNone;
    if (box.instance >= 0)
        if (const auto* instanced = scene.registry.try_get<InstancedMeshComponent>(box.entity))
            return instanced->model;
    if (const auto* mesh = scene.registry.try_get<StaticMeshComponent>(box.entity))
        return mesh->mesh;
    if (const auto* skeletal = scene.registry.try_get<SkeletalMeshComponent>(box.entity))
        return skeletal->model;
    return kNone;
}

} // namespace FloatSurvey
