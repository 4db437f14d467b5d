// The per-fighter frame step and the small services around the fighters (water level, test placement).
//
// `updateFighter` runs once per frame for every fighter that does not sit in a car, offline and on the server.
// It copies the input (a zipline rider's hands are tied), lets an eliminated body fall, drops a fighter from the
// bus when it may and wants to, then moves the fighter and, on foot, runs its hands. Only where the match is
// drawn (never on the server) does it cull far fighters and animate the rest: beyond 380 m a fighter on foot is
// hidden, beyond 90 m it is animated at 15 Hz with only its transform placed in between. This machine's own
// fighter is never culled.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kLodInterval = 1.0f / 15.0f;

void setBodyVisible(Scene* scene, entt::entity entity, bool visible) {
    if (!scene || entity == kNoEntity || !scene->registry.valid(entity))
        return;
    if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(entity))
        mesh->visible = visible;
}

} // namespace

void Match::setFighterVisible(entt::entity entity, bool visible) { setBodyVisible(scene, entity, visible); }

void Match::updateFighter(Fighter& f, const FighterInput& given, float dt) {
    // 1. The input; a zipline rider cannot use its weapon.
    FighterInput input = given;
    if (f.zipline >= 0) {
        input.fire = 0;
        input.firePressed = 0;
        input.aim = 0;
        input.reload = 0;
        input.pressFlag12 = 0;
    }
    // 2. An eliminated body falls.
    if (f.state == StateEliminated) {
        fallEliminated(f, dt);
        if (isServer())
            return;
        animateFighter(f, dt);
        if (f.eliminatedTime > 6.0f)
            setBodyVisible(scene, f.modelEntity, false);
        return;
    }
    // 3. On the bus.
    if (f.state == StateBus) {
        if (!(busTime > busJumpDelay && (input.jump || input.deployGlider))) {
            f.yaw = input.yaw;
            f.pitch = input.pitch;
            return;
        }
        jumpFromBus(f, input);
    }
    // 4. Look.
    f.yaw = input.yaw;
    f.pitch = std::clamp(input.pitch, -88.0f, 80.0f);
    // 5 and 6. Move, then the hands.
    moveFighter(f, input, dt);
    if (f.state == StateOnFoot)
        interact(f, input, dt);
    // 7. The server neither animates nor culls.
    if (isServer())
        return;
    // 8. Distance culling of other fighters.
    if (!f.local && viewPointValid) {
        const float d = glm::length(viewPoint - f.position);
        const bool inSky = f.state == StateSkydive || f.state == StateGlide;
        if (d >= 380.0f && !inSky) {
            setBodyVisible(scene, f.modelEntity, false);
            setBodyVisible(scene, f.heldEntity, false);
            f.lodTimer = 0.0f;
            return;
        }
        setBodyVisible(scene, f.modelEntity, true);
        if (d > 90.0f) {
            f.lodTimer += dt;
            if (f.lodTimer < kLodInterval) {
                placeBodyTransform(f);
                return;
            }
            f.lodTimer = 0.0f;
        } else {
            f.lodTimer = 0.0f;
        }
    }
    // 9. Animation and the held item.
    animateFighter(f, dt);
    placeHeldItems(f);
}

void Match::fallEliminated(Fighter& f, float dt) {
    f.eliminatedTime += dt;
    const float keep = std::exp(-4.0f * dt);
    f.velocity.x *= keep;
    f.velocity.z *= keep;
    f.velocity.y = std::max(-45.0f, f.velocity.y - 20.0f * dt);
    const float drop = f.velocity.y < 0.0f ? -f.velocity.y * dt : 0.0f;
    RayHit hit;
    Physics* phys = physics();
    if (phys && phys->rayCast(f.position + glm::vec3(0.0f, 0.6f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f),
                              0.6f + drop + 0.03f, hit)) {
        f.velocity = glm::vec3(0.0f);
        f.position.y = hit.point.y;
        return;
    }
    f.position.x += f.velocity.x * dt;
    f.position.z += f.velocity.z * dt;
    f.position.y -= drop;
    const float water = waterLevelAt(f.position.x, f.position.z);
    if (f.position.y < water - 0.5f && water - 1.0f > groundHeight(f.position.x, f.position.z)) {
        f.velocity = glm::vec3(0.0f);
        f.position.y = water - 0.5f;
    }
}

void Match::jumpFromBus(Fighter& f, const FighterInput& input) {
    f.state = StateSkydive;
    const float offsetZ = randomRange(rng, -2.0f, 2.0f);
    const float offsetX = randomRange(rng, -2.0f, 2.0f);
    const float t = std::clamp(busTime * busSpeed / busRouteLength, 0.0f, 1.0f);
    const glm::vec3 bus = busStart + (busEnd - busStart) * t;
    const glm::vec3 u = unitOr(busEnd - busStart, glm::vec3(0.0f, 0.0f, 1.0f));
    f.position = bus - 3.0f * u + glm::vec3(offsetX, -3.0f, offsetZ);
    f.velocity = u * 0.4f * busSpeed;
    f.bodyYaw = input.yaw;
    f.stuckTimer = 0.0f;
    f.groundBelow = -1e9f;
    f.gliderByHand = 0;
    if (Physics* phys = physics(); phys && f.character >= 0)
        phys->teleportCharacter(f.character, f.position);
    setBodyVisible(scene, f.modelEntity, true);
    if (f.local)
        Audio::playSound("skydive_start", 0.8f, 1.0f);
}

void Match::placeBodyTransform(Fighter& f) {
    if (!scene || f.modelEntity == kNoEntity || !scene->registry.valid(f.modelEntity))
        return;
    if (auto* transform = scene->registry.try_get<TransformComponent>(f.modelEntity)) {
        transform->position = f.position + glm::vec3(0.0f, f.meshOffsetY, 0.0f);
        transform->rotation = glm::vec3(0.0f, f.bodyYaw, 0.0f);
    }
}

float Match::waterLevelAt(float x, float z) const {
    if (!scene)
        return -1000000.0f;
    const float w = scene->waterHeightAt(x, z);
    return w <= -5e8f ? -1000000.0f : w - 0.85f;
}

SkeletalMeshComponent* Match::placeFighter(float x, float z, float top) {
    if (localIndex < 0 || localIndex >= int(fighters.size()))
        return nullptr;
    float g = groundHeight(x, z);
    Physics* phys = physics();
    RayHit hit;
    if (top < 599.0f && phys && phys->rayCast(glm::vec3(x, top, z), glm::vec3(0.0f, -1.0f, 0.0f), 200.0f, hit))
        g = hit.point.y;
    Fighter& f = fighters[localIndex];
    f.velocity = glm::vec3(0.0f);
    f.state = StateOnFoot;
    f.onGround = 1;
    f.position = glm::vec3(x, g + 0.1f, z);
    if (phys && f.character >= 0)
        phys->teleportCharacter(f.character, f.position);
    if (!scene || f.modelEntity == kNoEntity || !scene->registry.valid(f.modelEntity))
        return nullptr;
    auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(f.modelEntity);
    if (!mesh)
        mesh = &scene->registry.emplace<SkeletalMeshComponent>(f.modelEntity);
    mesh->visible = true;
    return mesh;
}

void Match::liftViewer(float height) {
    if (localIndex < 0 || localIndex >= int(fighters.size()))
        return;
    Fighter& f = fighters[localIndex];
    f.position.y += height;
    f.fallTop = f.position.y;
    f.velocity = glm::vec3(0.0f);
    f.onGround = 0;
    if (Physics* phys = physics(); phys && f.character >= 0)
        phys->teleportCharacter(f.character, f.position);
}

} // namespace tavrok
