// The physics bodies of a level in play.
//
// When play starts the level's solid things get static bodies: built-in meshes by shape (box, sphere, flat box,
// cylinder, or the hull of the built-in mesh), unskinned models as a hull or a triangle mesh, landscapes as triangle
// meshes, instanced meshes as one upright trunk per instance or one triangle mesh per occupied 64 m cell, foliage
// trees as trunks. A `RigidBodyComponent` turns a static mesh's body into a simulated one (added at rest). Body ids
// are kept per actor so that streaming, building and breakable props can take bodies out and give them back; the
// landscape bodies of a level that does not stream live until the physics world ends.

#include "gameplay/GameWorld.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "core/Log.h"
#include "physics/Physics.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "world/trees/Trees.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kCellSize = 64.0f; ///< metres, the side of an instance cell

/// The settings every level body starts from.
BodyDesc levelBody(entt::entity entity) {
    BodyDesc desc;
    desc.friction = 0.6f;
    desc.restitution = 0.1f;
    desc.userData = entt::to_integral(entity);
    desc.layer = 0;
    desc.mask = 0xFF;
    desc.gravityScale = 1.0f;
    desc.linearDamping = 0.05f;
    desc.angularDamping = 0.05f;
    return desc;
}

/// A floor of a finite number saturated into 32 bits; not a number counts as 0.
std::int32_t saturatedFloor(float value) {
    if (!(value == value)) {
        return 0;
    }
    const double floored = std::floor(static_cast<double>(value));
    return static_cast<std::int32_t>(std::clamp(floored, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                                static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

/// Every vertex of every mesh of a model in model space at the rest pose (scaled), with the triangles.
void gatherModel(const ModelAsset& model, const glm::mat4& place, std::vector<glm::vec3>& points,
                 std::vector<std::uint32_t>& indices) {
    std::vector<glm::mat4> matrices(model.nodes.size(), glm::mat4(1.0f));
    model.globalMatrices(model.restPose(), matrices);
    for (std::size_t n = 0; n < model.nodes.size(); ++n) {
        const std::int32_t meshIndex = model.nodes[n].mesh;
        if (meshIndex < 0 || meshIndex >= static_cast<std::int32_t>(model.meshes.size())) {
            continue;
        }
        const glm::mat4 toWorld = place * matrices[n];
        for (const ModelMeshPart& part : model.meshes[static_cast<std::size_t>(meshIndex)].parts) {
            if (!part.mesh) {
                continue;
            }
            const auto base = static_cast<std::uint32_t>(points.size());
            for (const MeshVertex& vertex : part.mesh->vertices) {
                points.push_back(glm::vec3(toWorld * glm::vec4(vertex.position, 1.0f)));
            }
            // Level 0 of the mesh's index list.
            const std::vector<std::uint32_t>& list = part.mesh->indices;
            const std::size_t first = part.mesh->lods.empty() ? 0 : part.mesh->lods[0].firstIndex;
            const std::size_t last = part.mesh->lods.empty()
                                         ? list.size()
                                         : std::min<std::size_t>(list.size(), first + part.mesh->lods[0].indexCount);
            for (std::size_t i = first; i + 2 < last; i += 3) {
                for (std::size_t k = 0; k < 3; ++k) {
                    indices.push_back(base + list[i + k]);
                }
            }
        }
    }
}

bool finiteMatrix(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            if (!std::isfinite(m[c][r])) {
                return false;
            }
        }
    }
    return true;
}

glm::mat4 instanceMatrix(const MeshInstance& instance) {
    return glm::translate(glm::mat4(1.0f), instance.position) * glm::mat4_cast(instance.rotation) *
           glm::scale(glm::mat4(1.0f), instance.scale);
}

} // namespace

std::pair<std::int32_t, std::int32_t> GameWorld::cellOf(const glm::vec3& point) {
    return {saturatedFloor(point.x / kCellSize), saturatedFloor(point.z / kCellSize)};
}

bool GameWorld::partOfVehicle(Scene& playScene, entt::entity entity) const {
    return playScene.registry.all_of<VehicleComponent>(entity);
}

void GameWorld::createBodies(Scene& playScene) {
    if (!physics) {
        return;
    }
    entt::registry& registry = playScene.registry;
    std::vector<entt::entity> list;
    for (const entt::entity entity : registry.view<TransformComponent, StaticMeshComponent>()) {
        list.push_back(entity);
    }
    for (const entt::entity entity : list) {
        addStaticMeshBody(playScene, entity);
    }
    for (const entt::entity entity : registry.view<TransformComponent, LandscapeComponent>()) {
        addLandscapeBody(playScene, entity, registry.all_of<LandscapePieceComponent>(entity));
    }
    list.clear();
    for (const entt::entity entity : registry.view<TransformComponent, SkeletalMeshComponent>()) {
        if (!registry.any_of<CharacterComponent, WanderAIComponent>(entity)) {
            list.push_back(entity);
        }
    }
    for (const entt::entity entity : list) {
        addModelBody(playScene, entity);
    }
    list.clear();
    for (const entt::entity entity : registry.view<TransformComponent, InstancedMeshComponent>()) {
        list.push_back(entity);
    }
    for (const entt::entity entity : list) {
        addInstanceBodies(playScene, entity);
    }
    bool anyTrees = false;
    for (auto [entity, foliage] : registry.view<FoliageComponent>().each()) {
        anyTrees = anyTrees || !foliage.instances.empty();
    }
    if (anyTrees && !Trees::builtInTrees().empty()) {
        list.clear();
        for (const entt::entity entity : registry.view<FoliageComponent>()) {
            list.push_back(entity);
        }
        for (const entt::entity entity : list) {
            addFoliageBodies(playScene, entity);
        }
    }
    if (playHooks().addBodies2D) {
        std::int32_t counts[5] = {0, 0, 0, 0, 0};
        playHooks().addBodies2D(playScene, *physics, counts);
        if (counts[0] + counts[1] + counts[2] + counts[3] > 0) {
            Log::print(0, "LogGame", "2D physics: %d dynamic, %d kinematic, %d static bodies, %d of solid tiles, %d joint(s)",
                       counts[0], counts[1], counts[2], counts[3], counts[4]);
        }
    }
    physics->optimizeBroadPhase();
}

void GameWorld::addLandscapeBody(Scene& playScene, entt::entity entity, bool record) {
    const auto& landscape = playScene.registry.get<LandscapeComponent>(entity);
    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> indices;
    landscape.collisionPoints(points, indices);
    if (points.empty() || indices.size() < 3) {
        return;
    }
    BodyDesc desc = levelBody(entity);
    desc.friction = 0.8f;
    const glm::vec3 origin = playScene.registry.get<TransformComponent>(entity).position;
    const std::int32_t body = physics->addTriangleMesh(points, indices, origin, desc);
    if (record && body != -1) {
        actorBodies[entity] = body;
    }
}

void GameWorld::addStaticMeshBody(Scene& playScene, entt::entity entity) {
    if (!physics || !playScene.registry.valid(entity)) {
        return;
    }
    entt::registry& registry = playScene.registry;
    if (!registry.all_of<TransformComponent, StaticMeshComponent>(entity) || actorBodies.contains(entity) ||
        partOfVehicle(playScene, entity) || registry.all_of<ViewModelComponent>(entity)) {
        return;
    }
    const auto& mesh = registry.get<StaticMeshComponent>(entity);
    if (!mesh.visible || !mesh.collision) {
        return;
    }
    const TransformComponent& transform = registry.get<TransformComponent>(entity);
    BodyDesc desc = levelBody(entity);
    RigidBodyComponent* rigid = registry.try_get<RigidBodyComponent>(entity);
    if (rigid != nullptr) {
        desc.dynamic = rigid->simulatePhysics;
        desc.mass = rigid->mass;
        desc.friction = rigid->friction;
        desc.restitution = rigid->restitution;
        desc.layer = rigid->collisionLayer;
        desc.mask = rigid->collisionMask;
        desc.continuous = rigid->continuous;
    }
    const glm::vec3 s = glm::abs(transform.scale);
    const glm::quat rotation = eulerRotation(transform.rotation);
    std::int32_t body = -1;
    if (mesh.mesh == "Cube") {
        body = physics->addBox(s * 0.5f, transform.position, rotation, desc);
    } else if (mesh.mesh == "Sphere") {
        body = physics->addSphere(std::max({s.x, s.y, s.z}) * 0.5f, transform.position, rotation, desc);
    } else if (mesh.mesh == "Plane") {
        // The top face lies in the plane: the box's centre goes down by half its thickness along the turned up axis.
        const glm::vec3 centre = transform.position - rotation * glm::vec3(0.0f, 0.05f, 0.0f);
        body = physics->addBox(glm::vec3(s.x * 0.5f, 0.05f, s.z * 0.5f), centre, rotation, desc);
    } else if (mesh.mesh == "Cylinder") {
        body = physics->addCylinder(s.y * 0.5f, std::max(s.x, s.z) * 0.5f, transform.position, rotation, desc);
    } else {
        const auto shape = Scene::builtinStaticMesh(mesh.mesh, static_cast<int>(mesh.seed));
        std::vector<glm::vec3> points;
        points.reserve(shape->vertices.size());
        for (const MeshVertex& vertex : shape->vertices) {
            points.push_back(vertex.position * s);
        }
        body = physics->addConvexHull(points, transform.position, rotation, desc);
    }
    if (rigid != nullptr) {
        rigid->bodyId = body;
    }
    if (body != -1) {
        actorBodies[entity] = body;
    }
}

void GameWorld::addModelBody(Scene& playScene, entt::entity entity) {
    if (!physics || !playScene.registry.valid(entity)) {
        return;
    }
    entt::registry& registry = playScene.registry;
    if (!registry.all_of<TransformComponent, SkeletalMeshComponent>(entity) ||
        registry.any_of<CharacterComponent, WanderAIComponent, ViewModelComponent>(entity) ||
        actorBodies.contains(entity) || partOfVehicle(playScene, entity)) {
        return;
    }
    const auto& component = registry.get<SkeletalMeshComponent>(entity);
    const std::shared_ptr<ModelAsset> model = Scene::loadModel(component.model);
    if (!model || !model->skins.empty() || !component.collision) {
        return;
    }
    const TransformComponent& transform = registry.get<TransformComponent>(entity);
    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> indices;
    gatherModel(*model, glm::scale(glm::mat4(1.0f), transform.scale), points, indices);
    if (points.size() < 4) {
        return;
    }
    glm::vec3 low = points.front();
    glm::vec3 high = points.front();
    for (const glm::vec3& p : points) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    const glm::vec3 size = high - low;
    bool triangles = component.collisionComplexity == SkeletalMeshComponent::CollisionComplex;
    if (component.collisionComplexity == SkeletalMeshComponent::CollisionDefault) {
        triangles = std::max({size.x, size.y, size.z}) > 8.0f || model->nodes.size() > 24;
    }
    const BodyDesc desc = levelBody(entity);
    const glm::quat rotation = eulerRotation(transform.rotation);
    std::int32_t body = -1;
    if (triangles && indices.size() >= 3) {
        body = physics->addTriangleMesh(points, indices, transform.position, desc);
        if (body != -1) {
            physics->setBodyTransform(static_cast<std::uint32_t>(body), transform.position, rotation);
        }
    } else {
        body = physics->addConvexHull(points, transform.position, rotation, desc);
    }
    if (body != -1) {
        actorBodies[entity] = body;
    }
}

std::int32_t GameWorld::addTrunk(const InstanceBodies& record, const glm::vec3& position, const glm::vec3& scale,
                                 entt::entity entity) {
    const glm::vec3 s = glm::abs(scale);
    const float halfHeight = record.trunkHeight * s.y * 0.5f;
    const float radius = record.trunkRadius * std::max(s.x, s.z);
    const glm::vec3 centre = position + glm::vec3(0.0f, s.y * record.trunkBase + halfHeight, 0.0f);
    return physics->addCylinder(halfHeight, radius, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), levelBody(entity));
}

void GameWorld::addInstanceBodies(Scene& playScene, entt::entity entity) {
    if (!physics || !playScene.registry.valid(entity)) {
        return;
    }
    entt::registry& registry = playScene.registry;
    if (!registry.all_of<TransformComponent, InstancedMeshComponent>(entity) || instanceBodies.contains(entity)) {
        return;
    }
    const auto& component = registry.get<InstancedMeshComponent>(entity);
    if (component.collision == 0 || component.instances.empty()) {
        return;
    }
    const std::shared_ptr<ModelAsset> model = Scene::loadModel(component.model);
    if (!model) {
        return;
    }
    const glm::mat4 actor = registry.get<TransformComponent>(entity).matrix();
    InstanceBodies& record = instanceBodies[entity];
    if (component.collision == 2) {
        std::vector<glm::vec3> points;
        std::vector<std::uint32_t> unused;
        gatherModel(*model, glm::mat4(1.0f), points, unused);
        glm::vec3 low(0.0f);
        glm::vec3 high(0.0f);
        if (!points.empty()) {
            low = high = points.front();
            for (const glm::vec3& p : points) {
                low = glm::min(low, p);
                high = glm::max(high, p);
            }
        }
        const float height = high.y - low.y;
        record.trunkHeight = height > 6.0f ? 3.0f : height * 0.5f;
        record.trunkRadius = std::clamp(0.06f * std::min(high.x - low.x, high.z - low.z), 0.12f, 0.45f);
        record.trunkBase = low.y;
        for (const MeshInstance& instance : component.instances) {
            const glm::vec3 position = glm::vec3(actor * glm::vec4(instance.position, 1.0f));
            const bool placed = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
            record.trunkBodies.push_back(placed ? addTrunk(record, position, instance.scale, entity) : -1);
        }
        return;
    }
    std::set<std::pair<std::int32_t, std::int32_t>> cells;
    for (const MeshInstance& instance : component.instances) {
        cells.insert(cellOf(glm::vec3(actor * glm::vec4(instance.position, 1.0f))));
    }
    for (const auto& cell : cells) {
        record.cellBodies[cell] = buildInstanceCell(playScene, entity, cell);
    }
}

std::int32_t GameWorld::buildInstanceCell(Scene& playScene, entt::entity entity,
                                          std::pair<std::int32_t, std::int32_t> cell) {
    if (!physics || !playScene.registry.all_of<TransformComponent, InstancedMeshComponent>(entity)) {
        return -1;
    }
    const auto& component = playScene.registry.get<InstancedMeshComponent>(entity);
    const std::shared_ptr<ModelAsset> model = Scene::loadModel(component.model);
    if (!model) {
        return -1;
    }
    const glm::mat4 actor = playScene.registry.get<TransformComponent>(entity).matrix();
    const auto found = instanceBodies.find(entity);
    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < component.instances.size(); ++i) {
        const MeshInstance& instance = component.instances[i];
        if (cellOf(glm::vec3(actor * glm::vec4(instance.position, 1.0f))) != cell ||
            (found != instanceBodies.end() && found->second.hiddenInstances.contains(static_cast<std::int32_t>(i)))) {
            continue;
        }
        const glm::mat4 place = actor * instanceMatrix(instance);
        if (!finiteMatrix(place)) {
            continue; // a broken placement gives no triangles to the physics world
        }
        gatherModel(*model, place, points, indices);
    }
    if (indices.size() < 3) {
        return -1;
    }
    BodyDesc desc = levelBody(entity);
    return physics->addTriangleMesh(points, indices, glm::vec3(0.0f), desc);
}

void GameWorld::addFoliageBodies(Scene& playScene, entt::entity entity) {
    if (!physics || !playScene.registry.valid(entity) || foliageBodies.contains(entity)) {
        return;
    }
    const auto* foliage = playScene.registry.try_get<FoliageComponent>(entity);
    const auto& species = Trees::builtInTrees();
    if (foliage == nullptr || foliage->instances.empty() || species.empty()) {
        return;
    }
    std::vector<std::int32_t>& bodies = foliageBodies[entity];
    for (const FoliageInstance& tree : foliage->instances) {
        const auto& kind = species[std::min<std::size_t>(tree.species, species.size() - 1)];
        const float k = tree.scale;
        bodies.push_back(physics->addCylinder(2.2f * k, k * kind.trunkRadius * 1.1f,
                                              tree.position + glm::vec3(0.0f, 2.2f * k, 0.0f),
                                              glm::quat(1.0f, 0.0f, 0.0f, 0.0f), levelBody(entity)));
    }
}

void GameWorld::removeInstanceBody(Scene& playScene, entt::entity entity, std::int32_t index) {
    auto found = instanceBodies.find(entity);
    if (!physics || !playScene.registry.valid(entity) || found == instanceBodies.end() ||
        !found->second.hiddenInstances.insert(index).second) {
        return;
    }
    InstanceBodies& record = found->second;
    if (index >= 0 && index < static_cast<std::int32_t>(record.trunkBodies.size())) {
        physics->removeBody(static_cast<std::uint32_t>(record.trunkBodies[static_cast<std::size_t>(index)]));
        record.trunkBodies[static_cast<std::size_t>(index)] = -1;
        return;
    }
    const auto* component = playScene.registry.try_get<InstancedMeshComponent>(entity);
    if (component == nullptr || index < 0 || index >= static_cast<std::int32_t>(component->instances.size())) {
        return;
    }
    const glm::mat4 actor = playScene.registry.get<TransformComponent>(entity).matrix();
    const auto cell = cellOf(glm::vec3(actor * glm::vec4(component->instances[static_cast<std::size_t>(index)].position, 1.0f)));
    const auto body = record.cellBodies.find(cell);
    if (body != record.cellBodies.end()) {
        if (body->second != -1) {
            physics->removeBody(static_cast<std::uint32_t>(body->second));
        }
        body->second = buildInstanceCell(playScene, entity, cell);
    }
}

void GameWorld::restoreInstanceBody(Scene& playScene, entt::entity entity, std::int32_t index) {
    auto found = instanceBodies.find(entity);
    if (!physics || found == instanceBodies.end() || !playScene.registry.valid(entity) ||
        found->second.hiddenInstances.erase(index) == 0) {
        return;
    }
    const auto* component = playScene.registry.try_get<InstancedMeshComponent>(entity);
    if (component == nullptr || index < 0 || index >= static_cast<std::int32_t>(component->instances.size())) {
        return;
    }
    InstanceBodies& record = found->second;
    const glm::mat4 actor = playScene.registry.get<TransformComponent>(entity).matrix();
    const MeshInstance& instance = component->instances[static_cast<std::size_t>(index)];
    const glm::vec3 position = glm::vec3(actor * glm::vec4(instance.position, 1.0f));
    if (index < static_cast<std::int32_t>(record.trunkBodies.size())) {
        record.trunkBodies[static_cast<std::size_t>(index)] = addTrunk(record, position, instance.scale, entity);
        return;
    }
    const auto cell = cellOf(position);
    const auto body = record.cellBodies.find(cell);
    if (body != record.cellBodies.end() && body->second != -1) {
        physics->removeBody(static_cast<std::uint32_t>(body->second));
    }
    record.cellBodies[cell] = buildInstanceCell(playScene, entity, cell);
}

void GameWorld::rebuildInstanceCells(Scene& playScene, entt::entity entity) {
    if (!physics || !playScene.registry.valid(entity) ||
        !playScene.registry.all_of<TransformComponent, InstancedMeshComponent>(entity)) {
        return;
    }
    InstanceBodies& record = instanceBodies[entity];
    for (const auto& [cell, body] : record.cellBodies) {
        if (body != -1) {
            physics->removeBody(static_cast<std::uint32_t>(body));
        }
    }
    record.cellBodies.clear();
    record.hiddenInstances.clear();
    const auto& component = playScene.registry.get<InstancedMeshComponent>(entity);
    if (component.collision != 1 || component.instances.empty()) {
        return;
    }
    const glm::mat4 actor = playScene.registry.get<TransformComponent>(entity).matrix();
    std::set<std::pair<std::int32_t, std::int32_t>> cells;
    for (const MeshInstance& instance : component.instances) {
        cells.insert(cellOf(glm::vec3(actor * glm::vec4(instance.position, 1.0f))));
    }
    for (const auto& cell : cells) {
        record.cellBodies[cell] = buildInstanceCell(playScene, entity, cell);
    }
}

void GameWorld::refreshBody(Scene& playScene, entt::entity entity) {
    const auto found = actorBodies.find(entity);
    if (!physics || !playScene.registry.valid(entity) || found == actorBodies.end()) {
        return;
    }
    RigidBodyComponent* rigid = playScene.registry.try_get<RigidBodyComponent>(entity);
    if (rigid != nullptr && rigid->simulatePhysics) {
        return;
    }
    const std::int32_t body = found->second;
    physics->removeBody(static_cast<std::uint32_t>(body));
    actorBodies.erase(found);
    if (rigid != nullptr && rigid->bodyId == body) {
        rigid->bodyId = -1;
    }
    addStaticMeshBody(playScene, entity);
}
