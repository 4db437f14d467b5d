// Ragdolls of characters in play, and getting up again.
//
// A character goes limp in one of two ways. A model with every bone of the humanoid table (`Animator::
// humanoidBodies`) and no physics asset named on its animation graph gets eleven capsules straight from its current
// pose; any other model goes through its physics asset (the named file, or the one made from its bones), built at
// the current pose. Either way the ragdoll's bodies start where the bones are, with the character's velocity plus a
// push, and the character controller is parked 500 m below the level so that nothing collides with it.
//
// While limp, every frame copies the bodies onto the skeleton as bone overrides and stands the actor's transform
// where the pelvis lies, on the ground under it. After 4 s (or on request) the character gets up: it faces the way
// its head points when it lay on its front and the way its feet point when it lay on its back, the ragdoll is
// removed, the controller comes back at the transform, and for the next 1.35 s the movement step holds it still
// while the animation raises it out of a crouch.

#include "gameplay/GameWorld.h"

#include "anim/AnimRigRecords.h"
#include "anim/Animator.h"
#include "anim/Ragdoll.h"
#include "anim/RagdollDesc.h"
#include "anim/RigAssets.h"
#include "anim/runtime/AnimComponents.h"
#include "anim/runtime/RagdollPreview.h"
#include "core/Log.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/MovementComponents.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>

namespace {

constexpr float kRagdollGetUpSeconds = 1.35f; ///< the movement lock and the rise out of the crouch
constexpr float kRagdollLimpSeconds = 4.0f;   ///< a ragdoll left alone gets up after this

const char* ragdollActorName(const entt::registry& registry, entt::entity actor) {
    const auto* name = registry.try_get<NameComponent>(actor);
    return name != nullptr ? name->name.c_str() : "";
}

glm::vec3 ragdollAxisLengths(const glm::mat4& matrix) {
    return {glm::length(glm::vec3(matrix[0])), glm::length(glm::vec3(matrix[1])), glm::length(glm::vec3(matrix[2]))};
}

/// The rotation of a matrix with its scale taken out, normalised.
glm::quat ragdollRotation(const glm::mat4& matrix) {
    glm::mat3 basis(matrix);
    for (int axis = 0; axis < 3; ++axis) {
        const float length = glm::length(basis[axis]);
        if (length > 0.0f) {
            basis[axis] /= length;
        }
    }
    return glm::normalize(glm::quat_cast(basis));
}

/// The eleven capsules of the humanoid table at the current pose, or false (logged) for a degenerate bone.
bool ragdollHumanoidParts(const ModelAsset& model, const std::vector<glm::mat4>& world, std::vector<RagdollPartDesc>& parts,
                   CharacterComponent& character) {
    const std::int32_t chestNode = model.findNode("Spine1");
    const glm::vec3 chest = chestNode >= 0 ? glm::vec3(world[std::size_t(chestNode)][3]) : glm::vec3(0.0f);
    for (const HumanoidBody& row : Animator::humanoidBodies()) {
        const std::int32_t bone = model.findNode(row.bone);
        const glm::mat4& boneWorld = world[std::size_t(bone)];
        const glm::vec3 start(boneWorld[3]);
        glm::vec3 end;
        if (!row.endBone.empty()) {
            end = glm::vec3(world[std::size_t(model.findNode(row.endBone))][3]);
        } else {
            const glm::vec3 away = start - chest;
            const float length = glm::length(away);
            end = start + (length < 0.001f ? glm::vec3(0.0f, 0.24f, 0.0f) : away / length * 0.24f);
        }
        const glm::vec3 segment = end - start;
        const float length = glm::length(segment);
        if (!std::isfinite(length) || length < 0.04f) {
            Log::print(1, "LogGame", "Ragdoll: bone %s is degenerate", row.bone.c_str());
            return false;
        }
        RagdollPartDesc part;
        part.position = start;
        part.rotation = ragdollRotation(boneWorld);
        part.segment = glm::inverse(part.rotation) * segment;
        part.parent = row.parent;
        part.mass = row.mass;
        part.radius = row.radius;
        part.swingLimit = row.swing;
        part.twistLimit = row.twist;
        parts.push_back(part);
        character.ragdollParts.push_back(std::uint32_t(bone));
        character.ragdollScale = ragdollAxisLengths(boneWorld);
    }
    return true;
}

bool ragdollHasHumanoidBones(const ModelAsset& model) {
    for (const HumanoidBody& row : Animator::humanoidBodies()) {
        if (model.findNode(row.bone) < 0 || (!row.endBone.empty() && model.findNode(row.endBone) < 0)) {
            return false;
        }
    }
    return true;
}

/// The ragdoll body that carries a bone: the bone's own, or that of its nearest ancestor with one; -1 when none.
int ragdollBodyOfBone(const ModelAsset& model, const std::vector<std::uint32_t>& bodyBones, std::int32_t bone) {
    for (int guard = 0; bone >= 0 && std::size_t(bone) < model.nodes.size() && guard < 1024; ++guard) {
        for (std::size_t body = 0; body < bodyBones.size(); ++body) {
            if (bodyBones[body] == std::uint32_t(bone)) {
                return int(body);
            }
        }
        bone = model.nodes[std::size_t(bone)].parent;
    }
    return -1;
}

} // namespace

std::array<int, 4> GameWorld::ragdollKeyBodies(const std::shared_ptr<ModelAsset>& model,
                                               const std::vector<std::uint32_t>& bodyBones) {
    const std::array<int, 4> fallback{0, 1, 3, 5};
    if (!model) {
        return fallback;
    }
    const std::shared_ptr<const Anim::IKRig> rig = Anim::ikRigFor(model, "");
    if (!rig) {
        return fallback;
    }
    auto chainBone = [&](const char* name, bool last) -> std::int32_t {
        const Anim::IKRig::Chain* chain = rig->findChain(name);
        if (chain == nullptr) {
            return -1;
        }
        const std::vector<std::int32_t> bones = rig->chainBones(*model, *chain);
        return bones.empty() ? -1 : (last ? bones.back() : bones.front());
    };
    const std::array<int, 4> found{ragdollBodyOfBone(*model, bodyBones, model->findNode(rig->root)),
                                   ragdollBodyOfBone(*model, bodyBones, chainBone("Spine", true)),
                                   ragdollBodyOfBone(*model, bodyBones, chainBone("LeftLeg", false)),
                                   ragdollBodyOfBone(*model, bodyBones, chainBone("RightLeg", false))};
    for (const int body : found) {
        if (body < 0) {
            return fallback;
        }
    }
    if (found[0] == found[1] || found[2] == found[3]) {
        return fallback;
    }
    return found;
}

bool GameWorld::probeGround(const glm::vec3& origin, float distance, glm::vec3& point, glm::vec3& normal) const {
    RayHit hit;
    if (!physics || !physics->rayCast(origin, glm::vec3(0.0f, -1.0f, 0.0f), distance, hit)) {
        return false;
    }
    point = hit.point;
    normal = hit.normal;
    return true;
}

bool GameWorld::ragdoll(Scene& playScene, entt::entity actor, const glm::vec3& push) {
    entt::registry& registry = playScene.registry;
    if (!physics || !registry.valid(actor) || !registry.all_of<CharacterComponent, TransformComponent>(actor)) {
        return false;
    }
    auto* mesh = registry.try_get<SkeletalMeshComponent>(actor);
    auto& character = registry.get<CharacterComponent>(actor);
    if (mesh == nullptr || character.ragdollId >= 0) {
        return false;
    }
    Scene::ensureAnimator(*mesh);
    if (!mesh->animator || !mesh->animator->model) {
        return false;
    }
    Animator& animator = *mesh->animator;
    const std::shared_ptr<ModelAsset> model = animator.model;
    character.turnLean = 0.0f;
    character.accelPitch = 0.0f;
    character.ragdollParts.clear();
    if (animator.boneMatrices.size() != model->nodes.size()) {
        if (animator.pose.translations.size() != model->nodes.size()) {
            model->resetPose(animator.pose);
        }
        animator.updateMatrices();
    }
    const glm::mat4 basis =
        characterModelMatrix(registry.get<TransformComponent>(actor), character) * model->rootTransform;
    const glm::vec3 start = character.velocity + push;
    const auto* graph = registry.try_get<AnimGraphComponent>(actor);
    int index = -1;
    if ((graph != nullptr && !graph->physicsAsset.empty()) || !ragdollHasHumanoidBones(*model)) {
        const std::shared_ptr<const Anim::PhysicsAsset> asset =
            Anim::physicsAssetFor(model, graph != nullptr ? graph->physicsAsset : std::string());
        if (!asset) {
            Log::print(1, "LogGame", "Ragdoll: %s", "no Physics Asset");
            return false;
        }
        Anim::Ragdoll built;
        std::string error;
        if (!asset->buildRagdoll(*model, animator.boneMatrices, basis, glm::length(glm::vec3(basis[0])), built,
                                 &error) ||
            built.parts.empty()) {
            Log::print(1, "LogGame", "Ragdoll: %s", error.empty() ? "no Physics Asset" : error.c_str());
            return false;
        }
        for (const std::int32_t node : built.partNodes) {
            character.ragdollParts.push_back(std::uint32_t(node));
        }
        const std::int32_t first = built.partNodes.empty() ? -1 : built.partNodes.front();
        if (first >= 0 && std::size_t(first) < animator.boneMatrices.size()) {
            character.ragdollScale = ragdollAxisLengths(basis * animator.boneMatrices[std::size_t(first)]);
        }
        index = Anim::addRagdollTo(*physics, built, start);
    } else {
        std::vector<glm::mat4> world(animator.boneMatrices.size());
        for (std::size_t node = 0; node < world.size(); ++node) {
            world[node] = basis * animator.boneMatrices[node];
        }
        std::vector<RagdollPartDesc> parts;
        if (!ragdollHumanoidParts(*model, world, parts, character)) {
            character.ragdollParts.clear();
            return false;
        }
        index = physics->addCapsuleRagdoll(parts, start);
    }
    if (index < 0) {
        character.ragdollParts.clear();
        return false;
    }
    character.ragdollId = index;
    character.getUpTime = 0.0f;
    physics->teleportCharacter(character.controllerId,
                               registry.get<TransformComponent>(actor).position - glm::vec3(0.0f, 500.0f, 0.0f));
    character.velocity = glm::vec3(0.0f);
    Log::print(0, "LogGame", "%s ragdolls", ragdollActorName(registry, actor));
    return true;
}

bool GameWorld::syncRagdollPose(Scene& playScene, entt::entity actor, bool toPelvis) {
    entt::registry& registry = playScene.registry;
    auto* character = registry.valid(actor) ? registry.try_get<CharacterComponent>(actor) : nullptr;
    auto* mesh = registry.valid(actor) ? registry.try_get<SkeletalMeshComponent>(actor) : nullptr;
    auto* transform = registry.valid(actor) ? registry.try_get<TransformComponent>(actor) : nullptr;
    if (!physics || character == nullptr || mesh == nullptr || transform == nullptr || !mesh->animator ||
        !mesh->animator->model) {
        return false;
    }
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
    if (!physics->ragdollPose(character->ragdollId, positions, rotations) || positions.empty()) {
        return false;
    }
    if (toPelvis) {
        transform->position = positions.front();
        glm::vec3 point, normal;
        if (probeGround(positions.front() + glm::vec3(0.0f, 0.5f, 0.0f), 3.0f, point, normal)) {
            transform->position.y = point.y;
        }
    }
    Animator& animator = *mesh->animator;
    const glm::mat4 toModel =
        glm::inverse(characterModelMatrix(*transform, *character) * animator.model->rootTransform);
    std::vector<int> nodes;
    std::vector<glm::mat4> matrices;
    const std::size_t count = std::min(positions.size(), character->ragdollParts.size());
    for (std::size_t body = 0; body < count; ++body) {
        const glm::mat4 world = glm::translate(glm::mat4(1.0f), positions[body]) * glm::mat4_cast(rotations[body]) *
                                glm::scale(glm::mat4(1.0f), character->ragdollScale);
        nodes.push_back(int(character->ragdollParts[body]));
        matrices.push_back(toModel * world);
    }
    animator.applyOverrides(nodes, matrices);
    return true;
}

void GameWorld::tickRagdoll(Scene& playScene, entt::entity actor, float dt) {
    if (!syncRagdollPose(playScene, actor, true)) {
        return;
    }
    auto& character = playScene.registry.get<CharacterComponent>(actor);
    character.getUpTime += dt;
    if (character.getUpTime > kRagdollLimpSeconds) {
        getUp(playScene, actor);
    }
}

void GameWorld::getUp(Scene& playScene, entt::entity actor) {
    entt::registry& registry = playScene.registry;
    auto* character = registry.valid(actor) ? registry.try_get<CharacterComponent>(actor) : nullptr;
    if (!physics || character == nullptr || character->ragdollId < 0 || !registry.all_of<TransformComponent>(actor)) {
        return;
    }
    auto* mesh = registry.try_get<SkeletalMeshComponent>(actor);
    Animator* animator = mesh != nullptr && mesh->animator && mesh->animator->model ? mesh->animator.get() : nullptr;
    const std::array<int, 4> key =
        ragdollKeyBodies(animator != nullptr ? animator->model : nullptr, character->ragdollParts);
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
    if (physics->ragdollPose(character->ragdollId, positions, rotations) &&
        std::size_t(std::max({key[0], key[1], key[2], key[3]})) < positions.size()) {
        const glm::vec3 spine = positions[std::size_t(key[1])] - positions[std::size_t(key[0])];
        const glm::vec3 across = positions[std::size_t(key[3])] - positions[std::size_t(key[2])];
        const glm::vec2 s(spine.x, spine.z);
        const glm::vec2 r(across.x, across.z);
        const glm::vec2 facing = r.x * s.y - r.y * s.x > 0.0f ? -s : s; // on the back: toward the feet
        if (glm::length(s) > 0.05f) {
            character->yaw = glm::degrees(std::atan2(facing.x, facing.y));
            registry.get<TransformComponent>(actor).rotation = glm::vec3(0.0f, character->yaw, 0.0f);
        }
    }
    syncRagdollPose(playScene, actor, true);
    physics->removeRagdoll(character->ragdollId);
    character->ragdollId = -1;
    character->getUpTime = -kRagdollGetUpSeconds;
    const glm::vec3 standing = registry.get<TransformComponent>(actor).position + glm::vec3(0.0f, 0.05f, 0.0f);
    physics->teleportCharacter(character->controllerId, standing);
    if (auto* movement = registry.try_get<CharacterMovementComponent>(actor)) {
        movement->state.position = standing;
    }
    character->airTime = 0.0f;
    character->onGround = true;
    character->wasGrounded = true;
    character->velocity = glm::vec3(0.0f);
    if (animator != nullptr) {
        animator->startLocomotion(0.0f);
        animator->crossFade(0.55f);
    }
}
