// Weapon fire and the harvesting tool's swing.
//
// A shot takes one round, widens the spread (bloom), plays near or far and either launches a projectile or traces
// one ray per pellet: the world ray limits how far a pellet reaches, then the fighters are tested in array order
// (head sphere, body capsule) and the nearest one before the wall takes the pellet. Pellets of one shot sum per
// victim and are capped per rarity; each victim takes one damage call, in ascending fighter index.
//
// A swing of the harvesting tool stores its aim when it starts and lands 0.18 s later: the first fighter in
// array order within 2.6 m takes 20, else a 4.3 m ray finds a piece, a car or a prop (which yields material).
//
// On the server a person's aim comes from the network; it is trusted only while it is finite, not zero and
// within 5 m of the fighter's eye.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "game/data/Catalog.h"
#include "game/match/combat/BodyTag.h"
#include "game/match/combat/HitShapes.h"
#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tavrok {

namespace {

constexpr float kMaxAimOffset = 5.0f;

bool finite3(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

void Match::aimOf(const Fighter& f, glm::vec3& origin, glm::vec3& direction) const {
    const glm::vec3 eye = f.position + glm::vec3(0.0f, f.crouching ? 1.05f : 1.55f, 0.0f);
    origin = eye;
    direction = lookDirectionOf(f.yaw, f.pitch);
    if (!f.human || !f.viewValid)
        return;
    const glm::vec3& o = f.viewPosition;
    const glm::vec3& d = f.viewDirection;
    const float dl = glm::length(d);
    if (!finite3(o) || !finite3(d) || !(dl > 1e-6f))
        return;
    if (isServer() && glm::length(o - eye) > kMaxAimOffset)
        return;
    origin = o;
    direction = d / dl;
}

float Match::viewerDistance(const glm::vec3& point) const {
    if (isServer() || localIndex < 0 || localIndex >= int(fighters.size()))
        return std::numeric_limits<float>::infinity();
    return glm::length(fighters[std::size_t(localIndex)].position - point);
}

glm::vec3 Match::muzzlePoint(const Fighter& f) {
    const WeaponDef* w = nullptr;
    if (f.selectedSlot >= 0 && f.selectedSlot < 5 && f.slots[f.selectedSlot].kind == 1 && catalog)
        w = catalog->findWeapon(f.slots[f.selectedSlot].id);
    const float forward = !w ? 0.5f : w->oneHanded ? 0.22f : w->kind == 5 ? 0.5f : 0.6f;
    const float yawRad = glm::radians(f.yaw);
    glm::vec3 base = f.position + glm::vec3(-0.18f * std::cos(yawRad), f.crouching ? 0.95f : 1.35f,
                                            0.18f * std::sin(yawRad));
    if (!isServer() && scene && f.heldEntity != kNoEntity && scene->registry.valid(f.heldEntity)) {
        if (const auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(f.heldEntity);
            mesh && mesh->useModelMatrix)
            base = glm::vec3(mesh->modelMatrix[3]);
    }
    return base + forward * lookDirectionOf(f.yaw, f.pitch) + glm::vec3(0.0f, 0.05f, 0.0f);
}

void Match::fireWeapon(Fighter& f) {
    if (f.selectedSlot < 0 || f.selectedSlot > 4 || f.slots[f.selectedSlot].kind != 1 || !catalog)
        return;
    ItemSlot& slot = f.slots[f.selectedSlot];
    const WeaponDef* w = catalog->findWeapon(slot.id);
    if (!w || slot.magazine <= 0)
        return;
    // 2. The round.
    slot.magazine -= 1;
    f.muzzleFlash = 0.22f;
    f.emote = -1;
    f.shotCount = std::uint8_t(f.shotCount + 1);
    const int r = std::clamp(slot.rarity, 0, 5);
    // 3. Aim.
    glm::vec3 eye, d;
    aimOf(f, eye, d);
    const glm::vec3 muzzle = muzzlePoint(f);
    // 4. Spread.
    float spread = (f.aiming ? w->aimSpread : w->hipSpread) + f.bloom;
    if (f.crouching)
        spread *= 0.8f;
    const float h = std::sqrt(f.velocity.x * f.velocity.x + f.velocity.z * f.velocity.z);
    if (h > 3.0f) {
        spread *= 1.25f;
        if (!f.onGround)
            spread *= 1.6f;
    } else if (!f.onGround) {
        spread *= 1.6f;
    } else if (f.aiming && h < 0.5f && f.bloom < 0.05f && w->pellets == 1) {
        spread *= 0.15f;
    }
    if (!f.human)
        spread += f.botBrain.botSkill < 0.5f ? 1.2f : 0.5f;
    // 5. Bloom and kick.
    f.bloom = std::min(3.5f, f.bloom + w->bloomPerShot);
    f.kick += w->recoilPerShot;
    // 6. Sound.
    const float pitch = randomRange(rng, 0.97f, 1.03f);
    const float at[3] = {muzzle.x, muzzle.y, muzzle.z};
    if (viewerDistance(muzzle) < 90.0f || f.local)
        Audio::playSoundAtRange(w->shotSound, at, f.local ? 0.85f : 1.0f, pitch, 6.0f, 120.0f);
    else
        Audio::playSoundAtRange(w->shotSound + "_far", at, 1.0f, pitch, 60.0f, 420.0f);
    // 7. The flash.
    spawnMuzzleFlash(muzzle);
    // 8. Projectile weapons.
    if (w->projectile) {
        const glm::vec3 dir = spread > 0.0f ? spreadDirection(d, spread, rng) : d;
        Projectile p;
        p.owner = f.id;
        p.weapon = w;
        p.rarity = r;
        p.position = muzzle;
        p.velocity = dir * (w->arcing ? 38.0f : 60.0f);
        p.gravity = w->arcing ? 14.0f : 0.0f;
        p.entity = spawnProjectileModel("Rocket", "/tavrok/props/grenade.glb");
        p.id = nextProjectileId++;
        projectiles.push_back(p);
        if (w->kind == 5 && !w->arcing)
            playSound("rocket_fly", muzzle, 0.8f, 80.0f);
        return;
    }
    // 9. Traced pellets.
    struct Hit {
        float sum = 0.0f;
        bool head = false;
        glm::vec3 point{0.0f};
    };
    std::map<int, Hit> victims;
    Physics* phys = physics();
    for (int i = 0; i < std::max(0, w->pellets); ++i) {
        const glm::vec3 di = spread > 0.0f ? spreadDirection(d, spread, rng) : d;
        RayHit hit;
        const bool world = phys && phys->rayCast(eye, di, w->range, hit);
        float reach = world ? hit.distance : w->range;
        glm::vec3 normal = world ? hit.normal : glm::vec3(0.0f, 1.0f, 0.0f);
        int victim = -1;
        bool victimHead = false;
        for (const Fighter& o : fighters) {
            if (o.id == f.id || o.state == StateBus || o.state == StateEliminated)
                continue;
            if (glm::length(o.position - eye) > reach + 3.0f)
                continue;
            const glm::vec3& p = o.position;
            const float headY = o.crouching ? 1.18f : 1.62f;
            const float topY = o.crouching ? 0.88f : 1.32f;
            const float head = raySphere(eye, di, p + glm::vec3(0.0f, headY, 0.0f), 0.2f);
            const float body = rayCapsule(eye, di, p + glm::vec3(0.0f, 0.35f, 0.0f), p + glm::vec3(0.0f, topY, 0.0f),
                                          0.36f);
            float t = -1.0f;
            bool isHead = false;
            if (head >= 0.0f && (body < 0.0f || head <= body + 0.05f)) {
                t = head;
                isHead = true;
            } else if (body >= 0.0f) {
                t = body;
            }
            if (t >= 0.0f && t < reach) {
                victim = o.id;
                victimHead = isHead;
                reach = t;
            }
        }
        const glm::vec3 point = eye + reach * di;
        if (i % 2 == 0)
            spawnTracer(muzzle, point);
        if (victim < 0) {
            if (world)
                hitObject(hit, point, normal, w->structureDamage, f.id, false);
            continue;
        }
        float amount = w->damage[std::size_t(r)];
        if (reach > w->falloffStart) {
            const float end = w->falloffEnd > 0.0f ? w->falloffEnd
                                                   : (1.0f - w->falloffMinimum) * w->range * 1.5f + w->falloffStart;
            const float q = (reach - w->falloffStart) / std::max(0.01f, end - w->falloffStart);
            amount *= q < 0.0f ? 1.0f : q > 1.0f ? w->falloffMinimum : (1.0f - q) + w->falloffMinimum * q;
        }
        if (victimHead)
            amount *= w->headshotMultiplier;
        Hit& v = victims[victim];
        v.sum += amount;
        v.head = v.head || victimHead;
        v.point = point;
        spawnHitSparks(point, -di, true);
    }
    // 10. One damage call per victim.
    for (const auto& [index, v] : victims) {
        const float cap = w->damageCap[std::size_t(r)];
        const float amount = cap > 0.0f && cap < v.sum ? cap : v.sum;
        damageFighter(index, amount, f.id, v.head, v.point, w->name);
    }
}

std::string Match::hitObject(const RayHit& hit, const glm::vec3& point, const glm::vec3& normal, float amount,
                             int attacker, bool showNumber) {
    switch (bodyKindOf(hit.userData)) {
    case BodyKind::Piece:
        damagePiece(int(bodyIndexOf(hit.userData)), amount, point);
        return {};
    case BodyKind::Car:
        damageCar(int(bodyIndexOf(hit.userData)), amount, point);
        return {};
    case BodyKind::Entity:
        break;
    }
    return damageProp(entt::entity{bodyIndexOf(hit.userData)}, point, normal, amount, attacker, showNumber);
}

void Match::startSwing(Fighter& f) {
    f.swingCount = std::uint8_t(f.swingCount + 1);
    f.emote = -1;
    f.swingCooldown = 0.5f;
    playSound("swing", f.position, 0.5f, 20.0f);
    f.swingSide = matchTime - f.lastSwingAt < 1.5f ? std::uint8_t(!f.swingSide) : std::uint8_t(0);
    f.swingCombo = f.swingAge > 0.3f && f.swingAge < 0.62f ? 1 : 0;
    f.lastSwingAt = matchTime;
    f.swingAge = 0.0f;
    f.swingHitTimer = 0.18f;
    f.swingOrigin = f.position + glm::vec3(0.0f, f.crouching ? 1.05f : 1.55f, 0.0f);
    glm::vec3 origin;
    aimOf(f, origin, f.swingDir);
}

void Match::harvestHit(Fighter& f) {
    if (f.state != StateOnFoot)
        return;
    // 1. Fighters, the first in array order.
    for (const Fighter& o : fighters) {
        if (o.id == f.id || o.state == StateBus || o.state == StateEliminated)
            continue;
        const float t = rayCapsule(f.swingOrigin, f.swingDir, o.position + glm::vec3(0.0f, 0.3f, 0.0f),
                                   o.position + glm::vec3(0.0f, 1.6f, 0.0f), 0.5f);
        if (t >= 0.0f && t < 2.6f) {
            const glm::vec3 point = f.swingOrigin + t * f.swingDir;
            damageFighter(o.id, 20.0f, f.id, false, point, "the Harvesting Tool");
            spawnHitSparks(point, -f.swingDir, true);
            return;
        }
    }
    // 2. The world.
    Physics* phys = physics();
    RayHit hit;
    if (!phys || !phys->rayCast(f.swingOrigin, f.swingDir, 4.3f, hit))
        return;
    if (bodyKindOf(hit.userData) != BodyKind::Entity) {
        hitObject(hit, hit.point, hit.normal, 50.0f, f.id, true);
        return;
    }
    const std::string material = hitObject(hit, hit.point, hit.normal, 50.0f, f.id, true);
    if (material.empty()) {
        playSound("imp_dirt", hit.point, 0.6f, 20.0f);
        spawnSurfaceImpact(hit.point, hit.normal);
        return;
    }
    const int amount = material == "wood" ? 7 : material == "stone" ? 6 : 5;
    int& stock = material == "wood" ? f.wood : material == "stone" ? f.brick : f.metal;
    stock = std::min(500, stock + amount);
    f.materialsHarvested += amount;
    playSound("pick_" + material, hit.point, 0.8f, 30.0f);
    spawnSurfaceImpact(hit.point, hit.normal);
    if (f.local) {
        DamageText text;
        text.position = hit.point + 0.3f * hit.normal;
        text.text = "+" + std::to_string(amount) + " " + material;
        text.colour = glm::vec4(1.0f);
        text.scale = 0.9f;
        damageTexts.push_back(text);
    }
}

} // namespace tavrok
