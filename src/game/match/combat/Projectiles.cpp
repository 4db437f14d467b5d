// Projectiles (thrown grenades, rockets, launcher grenades) and explosions.
//
// Every projectile moves under its own gravity once per frame. Its step is tested against the world (one ray over
// the step) and against the fighters (one capsule per fighter, the owner spared for 0.3 s, nobody in the first
// 0.05 s); a fighter hit wins over the wall of the same step. A thrown grenade bounces off both and explodes when
// its fuse runs out; a rocket explodes on the first hit, or after 6 s in the air. Spent records go at the end of
// the update, their models with them.
//
// An explosion plays its sound and effects everywhere; where the match is simulated it then damages fighters
// (line of sight, half damage at the edge, knock-back), build pieces, props and cars.

#include "game/match/Match.h"

#include "game/data/Catalog.h"
#include "game/match/building/BuildGrid.h"
#include "game/match/combat/HitShapes.h"
#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"
#include "render/particles/Particles.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

entt::entity Match::spawnProjectileModel(const std::string& name, const std::string& file) {
    if (!scene)
        return kNoEntity;
    const entt::entity e = scene->createEntity(name);
    auto& mesh = scene->registry.emplace<SkeletalMeshComponent>(e);
    mesh.model = Scene::assetRoot() + file;
    mesh.visible = true;
    mesh.externallyAnimated = true;
    mesh.useModelMatrix = true;
    return e;
}

void Match::throwGrenade(Fighter& f, const ItemDef& item) {
    Projectile p;
    p.owner = f.id;
    p.item = &item;
    p.rarity = 0;
    const glm::vec3 d = lookDirectionOf(f.yaw, f.pitch + 12.0f);
    const glm::vec3 eye = f.position + glm::vec3(0.0f, f.crouching ? 1.05f : 1.55f, 0.0f);
    p.position = eye + 0.5f * d;
    p.velocity = 22.0f * d + 0.5f * f.velocity;
    p.fuse = item.fuseTime;
    p.gravity = 20.0f;
    p.entity = spawnProjectileModel("Grenade", "/" + item.model);
    p.id = nextProjectileId++;
    projectiles.push_back(p);
    playSound("throw", f.position, 0.6f, 20.0f);
    playSound("grenade_pin", f.position, 0.5f, 15.0f);
}

void Match::tickProjectiles(float dt) {
    // Clients learn of explosions through the server's events; they fly nothing of their own.
    if (isClient())
        return;
    Physics* phys = physics();
    for (std::size_t i = 0; i < projectiles.size(); ++i) {
        Projectile& p = projectiles[i];
        if (p.spent)
            continue;
        p.age += dt;
        p.velocity.y -= p.gravity * dt;
        const glm::vec3 step = p.velocity * dt;
        const float length = glm::length(step);
        bool surface = false;
        bool fighterHit = false;
        RayHit hit;
        float t = 0.0f;
        glm::vec3 dir(0.0f, 0.0f, 1.0f);
        if (length > 1e-5f) {
            dir = step / length;
            surface = phys && phys->rayCast(p.position, dir, length, hit);
            if (p.age > 0.05f) {
                for (const Fighter& o : fighters) {
                    if (o.state == StateBus || o.state == StateEliminated || (p.age < 0.3f && o.id == p.owner))
                        continue;
                    const float s = rayCapsule(p.position, dir, o.position + glm::vec3(0.0f, 0.3f, 0.0f),
                                               o.position + glm::vec3(0.0f, 1.6f, 0.0f), 0.45f);
                    if (s >= 0.0f && s <= length) {
                        fighterHit = true;
                        t = s;
                        break;
                    }
                }
            }
        }
        if (p.item) {
            glm::vec3 contact(0.0f), normal(0.0f);
            bool bounce = false;
            if (fighterHit) {
                contact = p.position + t * dir;
                normal = -dir;
                bounce = true;
            } else if (surface) {
                contact = hit.point;
                normal = hit.normal;
                bounce = true;
            }
            if (bounce) {
                const glm::vec3 v = p.velocity;
                p.velocity = 0.45f * (v - 2.0f * glm::dot(v, normal) * normal);
                p.position = contact + 0.05f * normal;
                if (glm::length(p.velocity) > 2.0f)
                    playSound("grenade_bounce", p.position, 0.5f, 25.0f);
            } else {
                p.position += step;
            }
            p.fuse -= dt;
            if (p.fuse <= 0.0f) {
                const ItemDef item = *p.item;
                const int owner = p.owner;
                const glm::vec3 at = p.position;
                p.spent = 1;
                explode(at, item.blastRadius, item.blastDamage, owner, item.name);
            }
        } else if (p.weapon) {
            const WeaponDef& w = *p.weapon;
            glm::vec3 at(0.0f);
            bool boom = false;
            if (fighterHit) {
                at = p.position + t * dir - 0.2f * dir;
                boom = true;
            } else if (surface) {
                at = hit.point + 0.2f * hit.normal;
                boom = true;
            } else if (p.age > 6.0f) {
                at = p.position;
                boom = true;
            }
            if (boom) {
                p.spent = 1;
                const int owner = p.owner;
                const float damage = w.damage[std::size_t(std::clamp(p.rarity, 0, 5))];
                explode(at, w.blastRadius, damage, owner, w.name);
            } else {
                p.position += step;
                Particle puff;
                puff.position = p.position;
                puff.velocity = glm::vec3(0.0f, 0.3f, 0.0f);
                puff.lifetime = 0.8f;
                puff.seed = random01(rng);
                emitParticle(1, puff);
            }
        }
        // The explosion may have appended projectiles: take the record again by index.
        Projectile& q = projectiles[i];
        placeProjectileModel(q);
    }
    for (const Projectile& p : projectiles)
        if (p.spent)
            destroyEntity(p.entity);
    projectiles.erase(std::remove_if(projectiles.begin(), projectiles.end(), [](const Projectile& p) {
                          return p.spent != 0;
                      }),
                      projectiles.end());
}

void Match::placeProjectileModel(const Projectile& p) {
    if (!scene || p.entity == kNoEntity || !scene->registry.valid(p.entity))
        return;
    auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(p.entity);
    if (!mesh)
        return;
    float yaw = 0.0f, pitch = 0.0f;
    const float speed = glm::length(p.velocity);
    if (speed > 0.1f) {
        yaw = std::atan2(p.velocity.x / speed, p.velocity.z / speed);
        pitch = std::asin(std::clamp(p.velocity.y / speed, -1.0f, 1.0f));
    }
    const float s = p.weapon ? 2.0f : 1.4f;
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p.position);
    m = glm::rotate(m, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, -pitch, glm::vec3(1.0f, 0.0f, 0.0f));
    mesh->modelMatrix = glm::scale(m, glm::vec3(s));
    mesh->useModelMatrix = true;
}

void Match::explode(const glm::vec3& point, float radius, float damage, int attacker, const std::string& cause) {
    // 1 and 2. The event and the sound.
    if (isServer())
        encodeExplosion(point, radius);
    playSound(viewerDistance(point) < 120.0f ? "explosion" : "explosion_far", point, 1.0f, 500.0f);
    // 3. Fire.
    for (int i = 0; i < 40; ++i) {
        const float dz = randomRange(rng, -0.5f, 0.5f), dy = randomRange(rng, 0.0f, 0.6f),
                    dx = randomRange(rng, -0.5f, 0.5f);
        const float vz = randomRange(rng, -6.0f, 6.0f), vy = randomRange(rng, 1.0f, 9.0f), vx = randomRange(rng, -6.0f, 6.0f);
        Particle fire;
        fire.lifetime = randomRange(rng, 0.25f, 0.6f);
        fire.seed = random01(rng);
        fire.position = point + glm::vec3(dx, dy, dz);
        fire.velocity = glm::vec3(vx, vy, vz);
        emitParticle(5, fire);
    }
    // 4. Smoke.
    for (int i = 0; i < 24; ++i) {
        const float dz = randomRange(rng, -1.0f, 1.0f), dy = randomRange(rng, 0.0f, 1.5f), dx = randomRange(rng, -1.0f, 1.0f);
        const float vz = randomRange(rng, -2.0f, 2.0f), vy = randomRange(rng, 1.0f, 4.0f), vx = randomRange(rng, -2.0f, 2.0f);
        Particle smoke;
        smoke.lifetime = randomRange(rng, 1.5f, 3.0f);
        smoke.rotation = random01(rng) * 6.28f;
        smoke.spin = randomRange(rng, -0.5f, 0.5f);
        smoke.seed = random01(rng);
        smoke.position = point + glm::vec3(dx, dy, dz);
        smoke.velocity = glm::vec3(vx, vy, vz);
        emitParticle(6, smoke);
    }
    // 5. Embers.
    if (ParticleSystemComponent* fx = effectsSystem(); fx && fx->emitters.size() > 9) {
        ParticleBurst burst;
        burst.position = point + glm::vec3(0.0f, 0.4f, 0.0f);
        burst.count = 700;
        burst.radius = 0.5f;
        burst.velocity = glm::vec3(0.0f, 4.5f, 0.0f);
        burst.spread = 8.0f;
        Particles::emitBurst(*fx, 9, burst);
    }
    // 6. The flash.
    addTempLight("Flash", point + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f, 0.6f, 0.25f), 4000.0f, 4.0f * radius,
                 0.18f);
    // 7. A client only shows it.
    if (isClient())
        return;
    // 8. Fighters.
    for (Fighter& o : fighters) {
        if (o.state == StateBus || o.state == StateEliminated)
            continue;
        const glm::vec3& p = o.position;
        const float d = glm::length(point - (p + glm::vec3(0.0f, 0.9f, 0.0f)));
        if (d > radius)
            continue;
        if (!lineOfSight(point + glm::vec3(0.0f, 0.3f, 0.0f), p + glm::vec3(0.0f, 1.0f, 0.0f)))
            continue;
        const float amount = damage * (1.0f - 0.5f * d / radius);
        damageFighter(o.id, amount, attacker, false, p + glm::vec3(0.0f, 1.8f, 0.0f), cause);
        if (o.state != StateEliminated)
            o.velocity += 6.0f * unitOr(p + glm::vec3(0.0f, 1.5f, 0.0f) - point, glm::vec3(0.0f, 1.0f, 0.0f));
    }
    // 9. Build pieces.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].alive)
            continue;
        const BuildPiece& piece = pieces[i];
        const glm::vec3 probe = piece.kind == 1 ? pieceOriginOf(piece) : pieceOriginOf(piece) + glm::vec3(0, 1.6f, 0);
        const float d = glm::length(point - probe);
        if (d > radius + 2.6f)
            continue;
        const float amount = d < 2.6f ? 400.0f : 400.0f * (1.0f - 0.5f * (d - 2.6f) / radius);
        damagePiece(int(i), amount, probe);
    }
    // 10. Props.
    explodeProps(point, radius, attacker);
    // 11. Cars.
    for (std::size_t i = 0; i < cars.size(); ++i) {
        if (cars[i].wrecked)
            continue;
        const float d = glm::length(point - (cars[i].position + glm::vec3(0.0f, 0.8f, 0.0f)));
        if (d >= radius + 2.0f)
            continue;
        const float base = cause == "a car" ? 350.0f : 400.0f;
        damageCar(int(i), base * (1.0f - 0.5f * d / (radius + 2.0f)), cars[i].position);
    }
    // 12. Camera shake.
    if (viewerDistance(point) < 30.0f)
        cameraShake = std::max(cameraShake, 0.15f);
}

} // namespace tavrok
