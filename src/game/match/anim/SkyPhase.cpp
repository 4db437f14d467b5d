// The sky states of a fighter: skydiving (1) and gliding (2).
//
// A fighter leaves the bus skydiving. Its velocity moves toward the wanted one by bounded steps each frame (the
// caller, the fighter's move, passes the world move vector and runs the character controller afterwards). The
// glider opens by the key or by itself once less than 100 m remain over the highest of ground, bodies and water
// up to 1.2 s ahead; a person may close a glider they opened by hand while more than 110 m remain. The height
// measure casts three long rays, so the automatic check uses a floor measured every third call; closing the glider
// always measures afresh. The fighter's move runs the glider key and the landing test around these steps.

#include "game/match/Match.h"

#include "core/Log.h"
#include "game/poses/FighterClips.h"
#include "game/poses/HoldFrames.h"
#include "physics/Physics.h"
#include "anim/Animator.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrok {

namespace {

float skyApproach(float x, float target, float step) {
    if (std::fabs(target - x) <= step)
        return target;
    return target > x ? x + step : x - step;
}

SkeletalMeshComponent* skyMeshOf(Scene* scene, entt::entity entity) {
    if (scene == nullptr || entity == kNoEntity || !scene->registry.valid(entity))
        return nullptr;
    return scene->registry.try_get<SkeletalMeshComponent>(entity);
}

void showSkyGlider(Scene* scene, const Fighter& fighter, bool visible) {
    if (SkeletalMeshComponent* mesh = skyMeshOf(scene, fighter.gliderEntity))
        mesh->visible = visible;
}

/// Hangs the glider so that the fighter's arms reach its bar; once per fighter, when both models are loaded.
void fitSkyGlider(Scene& scene, Fighter& fighter, const ModelAsset& gliderModel) {
    SkeletalMeshComponent* body = skyMeshOf(&scene, fighter.modelEntity);
    if (body == nullptr || body->animator == nullptr || body->animator->model == nullptr)
        return;
    const ModelAsset& bodyModel = *body->animator->model;
    const GliderGrip& grip = gliderGripFor(gliderModel);
    fighter.gliderGrip = std::clamp(0.8f * grip.w, 0.18f, 0.46f);
    const TransformComponent* transform = scene.registry.try_get<TransformComponent>(fighter.modelEntity);
    const float vertical = transform != nullptr ? transform->scale.y : 1.0f;
    fighter.gliderHeight =
        std::min(grip.y + 2.75f, gliderHangHeight(bodyModel, fighterSkeletonFor(bodyModel), fighter.gliderGrip,
                                                  fighter.gliderGripDepth) *
                                     vertical);
}

} // namespace

void Match::skydiveStep(Fighter& fighter, const FighterInput& input, const glm::vec3& move, float dt) {
    const bool diving = glm::radians(fighter.pitch) < -0.6f && input.moveForward > 0.2f;
    fighter.velocity.x = skyApproach(fighter.velocity.x, 22.0f * move.x, 18.0f * dt);
    fighter.velocity.z = skyApproach(fighter.velocity.z, 22.0f * move.z, 18.0f * dt);
    fighter.velocity.y = skyApproach(fighter.velocity.y, diving ? -38.0f : -24.0f, 30.0f * dt);
}

void Match::glideStep(Fighter& fighter, const FighterInput& input, float dt) {
    const bool diving = glm::radians(fighter.pitch) < -0.45f && input.moveForward > 0.2f;
    float forward = 14.0f * (0.6f + 0.4f * std::clamp(0.6f + input.moveForward, 0.0f, 1.0f));
    if (diving)
        forward *= 1.15f;
    const float a = glm::radians(input.yaw);
    const float x = input.moveX;
    const float targetX = forward * std::sin(a) - 7.0f * x * std::cos(a);
    const float targetZ = forward * std::cos(a) + 7.0f * x * std::sin(a);
    fighter.velocity.x = skyApproach(fighter.velocity.x, targetX, 16.0f * dt);
    fighter.velocity.z = skyApproach(fighter.velocity.z, targetZ, 16.0f * dt);
    fighter.velocity.y = skyApproach(fighter.velocity.y, diving ? -13.0f : -7.0f, 25.0f * dt);
}

float Match::heightAboveGround(Fighter& fighter, bool fresh) {
    if (!fresh) {
        ++fighter.groundBelowAge;
        if (fighter.groundBelowAge <= 2 && fighter.groundBelow > -1e8f)
            return fighter.position.y - fighter.groundBelow;
    }
    fighter.groundBelowAge = 0;
    const glm::vec3& p = fighter.position;
    float floor = waterLevelAt(p.x, p.z);
    const Physics* world = physics();
    for (float ahead : {0.0f, 0.6f, 1.2f}) {
        const float x = p.x + fighter.velocity.x * ahead, z = p.z + fighter.velocity.z * ahead;
        floor = std::max(floor, groundHeight(x, z));
        RayHit hit;
        if (world != nullptr && world->rayCast({x, p.y + 0.5f, z}, {0.0f, -1.0f, 0.0f}, 400.5f, hit))
            floor = std::max(floor, hit.point.y);
    }
    fighter.groundBelow = floor;
    return p.y - floor;
}

void Match::openGlider(Fighter& fighter) {
    fighter.state = StateGlide;
    fighter.stuckTimer = 0.0f;
    playSound("glider_open", fighter.position, 0.9f, 60.0f);
    if (scene == nullptr)
        return;
    if (fighter.gliderEntity == kNoEntity) {
        fighter.gliderEntity = scene->createEntity("Glider");
        SkeletalMeshComponent& mesh = scene->registry.emplace<SkeletalMeshComponent>(fighter.gliderEntity);
        mesh.model = Scene::assetRoot() + "/tavrok/props/" + fighter.glider + ".glb";
        mesh.visible = true;
        mesh.castShadows = true;
        mesh.externallyAnimated = true;
        mesh.useModelMatrix = true;
        Scene::ensureAnimator(mesh);
        if (mesh.animator != nullptr && mesh.animator->model != nullptr) {
            mesh.animator->setPose(mesh.animator->model->restPose());
            fitSkyGlider(*scene, fighter, *mesh.animator->model);
        }
    }
    showSkyGlider(scene, fighter, true);
}

void Match::land(Fighter& fighter) {
    if (std::getenv("TAVROK_LANDLOG") != nullptr) {
        RayHit hit;
        const Physics* world = physics();
        const bool under = world != nullptr &&
                           world->rayCast(fighter.position + glm::vec3(0.0f, 0.5f, 0.0f), {0.0f, -1.0f, 0.0f}, 3.0f,
                                          hit);
        Log::print(0, "LogGame", "land: %s at (%.0f %.1f %.0f) terrain %.1f, under %s ud %u", fighter.name.c_str(),
                   double(fighter.position.x), double(fighter.position.y), double(fighter.position.z),
                   double(groundHeight(fighter.position.x, fighter.position.z)), under ? "yes" : "no",
                   unsigned(under ? hit.userData : 0));
    }
    fighter.state = StateOnFoot;
    fighter.stuckTimer = 0.0f;
    fighter.airTime = 0.0f;
    fighter.landTime = 0.45f;
    fighter.velocity.y = 0.0f;
    showSkyGlider(scene, fighter, false);
    playSound("land_soft", fighter.position, 1.0f, 30.0f);
}

} // namespace tavrok
