// Combat effects: tracers, sparks, dust, muzzle flashes, short-lived lights and floating texts.
//
// All particles go into the match's one effects entity ("TavrokFX"), ten emitters addressed by index (0 tracers,
// 1 dust and smoke trails, 4 sparks, 5 and 6 explosion fire and smoke, 9 explosion embers; the others belong to
// the match core). The update rewrites the emitters' looks every frame, runs the temporary lights down and ages
// the floating texts. Nothing is spawned that the viewer could not see (impacts beyond 120 m); with no fighter
// of this machine's own (the server) the viewer counts as infinitely far.

#include "game/match/Match.h"

#include "render/particles/Particles.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

struct EmitterLook {
    int index;
    float sizeStart, sizeEnd;
    glm::vec4 colourStart, colourEnd;
    float gravityY; ///< NaN: not written
    float drag; ///< negative: not written
    int maxParticles; ///< 0: not written
    bool zeroRate;
};

constexpr float kKeep = -1.0f;
const float kNoGravity = std::nanf("");

const EmitterLook kLooks[] = {
    {0, 0.07f, 0.05f, {6.0f, 4.6f, 2.4f, 1.0f}, {4.0f, 2.8f, 1.2f, 0.6f}, kNoGravity, kKeep, 0, false},
    {1, 0.25f, 0.9f, {0.55f, 0.5f, 0.45f, 0.55f}, {0.6f, 0.58f, 0.55f, 0.0f}, kNoGravity, 1.5f, 0, false},
    {2, 0.11f, 0.03f, {3.0f, 2.5f, 1.0f, 0.95f}, {2.4f, 1.6f, 0.4f, 0.0f}, kNoGravity, 1.5f, 0, false},
    {4, 0.16f, 0.03f, {8.0f, 5.0f, 2.0f, 1.0f}, {3.0f, 1.0f, 0.2f, 0.0f}, -9.0f, kKeep, 0, false},
    {5, 1.6f, 3.2f, {12.0f, 6.0f, 1.8f, 1.0f}, {3.0f, 0.6f, 0.1f, 0.0f}, kNoGravity, 3.0f, 4000, true},
    {6, 2.0f, 6.0f, {0.18f, 0.17f, 0.16f, 0.8f}, {0.35f, 0.34f, 0.33f, 0.0f}, kNoGravity, 0.8f, 4000, true},
    {7, 0.26f, 0.06f, {7.0f, 3.6f, 1.2f, 1.0f}, {2.4f, 0.5f, 0.15f, 0.0f}, kNoGravity, 2.0f, 2000, true},
    {8, 0.75f, 0.2f, {6.0f, 2.8f, 0.7f, 0.9f}, {1.6f, 0.35f, 0.08f, 0.0f}, kNoGravity, 1.0f, 2000, true},
    {9, 0.06f, 0.02f, {9.0f, 4.2f, 1.1f, 1.0f}, {3.0f, 0.5f, 0.08f, 0.0f}, -9.81f, 0.25f, 16384, true},
};

} // namespace

ParticleSystemComponent* Match::effectsSystem() {
    if (!scene || fxEntity == kNoEntity || !scene->registry.valid(fxEntity))
        return nullptr;
    return scene->registry.try_get<ParticleSystemComponent>(fxEntity);
}

void Match::emitParticle(int emitter, const Particle& particle) {
    ParticleSystemComponent* fx = effectsSystem();
    if (!fx || emitter < 0 || emitter >= int(fx->emitters.size()))
        return;
    fx->emitters[std::size_t(emitter)].particles.push_back(particle);
}

void Match::addTempLight(const char* name, const glm::vec3& position, const glm::vec3& colour, float intensity,
                         float radius, float seconds) {
    if (!scene)
        return;
    const entt::entity e = scene->createEntity(name);
    scene->registry.get<TransformComponent>(e).position = position;
    auto& light = scene->registry.emplace<PointLightComponent>(e);
    light.color = colour;
    light.intensity = intensity;
    light.radius = radius;
    light.castShadows = false;
    tempLights.push_back({e, seconds});
}

void Match::spawnTracer(const glm::vec3& from, const glm::vec3& to) {
    const float length = glm::length(to - from);
    if (length < 0.5f)
        return;
    const glm::vec3 d = (to - from) / length;
    const float reach = std::min(length, 5.0f);
    const float spacing = std::clamp(0.006f * viewerDistance(from), 0.12f, 0.6f);
    for (float u = 0.0f; u < reach; u += spacing) {
        Particle p;
        p.position = from + d * u;
        p.velocity = 320.0f * d;
        p.lifetime = std::max((length - u) / 320.0f, 0.02f);
        p.seed = 0.5f;
        emitParticle(0, p);
    }
}

void Match::spawnHitSparks(const glm::vec3& point, const glm::vec3& normal, bool onFighter) {
    if (viewerDistance(point) > 120.0f)
        return;
    const int sparks = onFighter ? 5 : 7;
    for (int i = 0; i < sparks; ++i) {
        const float k = randomRange(rng, 2.0f, 6.0f);
        const float jz = randomRange(rng, -0.8f, 0.8f), jy = randomRange(rng, -0.3f, 1.0f), jx = randomRange(rng, -0.8f, 0.8f);
        Particle p;
        p.lifetime = randomRange(rng, 0.08f, 0.22f);
        p.seed = random01(rng);
        p.position = point + 0.03f * normal;
        p.velocity = k * (normal + glm::vec3(jx, jy, jz));
        emitParticle(4, p);
    }
    if (onFighter)
        return;
    for (int i = 0; i < 3; ++i) {
        const float speed = randomRange(rng, 0.4f, 1.2f);
        Particle p;
        p.lifetime = randomRange(rng, 0.5f, 0.9f);
        p.rotation = random01(rng) * 6.28f;
        p.seed = random01(rng);
        p.position = point + 0.05f * normal;
        p.velocity = speed * normal + glm::vec3(0.0f, 0.3f, 0.0f);
        emitParticle(1, p);
    }
}

void Match::spawnSurfaceImpact(const glm::vec3& point, const glm::vec3& normal) { spawnHitSparks(point, normal, false); }

void Match::spawnMuzzleFlash(const glm::vec3& point) {
    for (int i = 0; i < 4; ++i) {
        const float vz = randomRange(rng, -1.0f, 1.0f), vy = randomRange(rng, -1.0f, 1.0f), vx = randomRange(rng, -1.0f, 1.0f);
        Particle p;
        p.seed = random01(rng);
        p.position = point;
        p.velocity = 1.5f * glm::vec3(vx, vy, vz);
        p.lifetime = 0.05f;
        emitParticle(4, p);
    }
    if (viewerDistance(point) < 45.0f && liveLightCount <= 5) {
        addTempLight("MuzzleLight", point, glm::vec3(1.0f, 0.75f, 0.4f), 300.0f, 6.0f, 0.05f);
        liveLightCount += 1;
    }
}

void Match::tickEffects(float dt) {
    // The support update runs once per frame before the effects and ends by running them; a further call in the
    // same frame finds the build clock unchanged and does nothing.
    if (effectsClock == buildClock)
        return;
    effectsClock = buildClock;
    // 1. The emitters' looks.
    if (ParticleSystemComponent* fx = effectsSystem()) {
        if (fx->emitters.size() < 10)
            fx->emitters.resize(10);
        for (const EmitterLook& look : kLooks) {
            ParticleState& e = fx->emitters[std::size_t(look.index)];
            if (look.zeroRate)
                e.spawnRate = 0.0f;
            e.sizeStart = look.sizeStart;
            e.sizeEnd = look.sizeEnd;
            e.colourStart = look.colourStart;
            e.colourEnd = look.colourEnd;
            if (!std::isnan(look.gravityY))
                e.acceleration = glm::vec3(0.0f, look.gravityY, 0.0f);
            if (look.drag >= 0.0f)
                e.drag = look.drag;
            if (look.maxParticles > 0)
                e.maxParticles = look.maxParticles;
        }
        fx->emitters[9].lifetimeMin = 0.9f;
        fx->emitters[9].lifetimeMax = 2.2f;
        for (int i : {5, 7, 8, 9})
            fx->emitters[std::size_t(i)].additive = true;
        fx->emitters[6].smokeTexture = true;
        fx->emitters[9].gpu = true;
        fx->emitters[9].gpuSceneCollision = true;
    }
    // 2. Temporary lights.
    for (TempLight& light : tempLights)
        light.seconds -= dt;
    std::vector<TempLight> kept;
    kept.reserve(tempLights.size());
    for (const TempLight& light : tempLights) {
        if (light.seconds <= 0.0f)
            destroyEntity(light.entity);
        else
            kept.push_back(light);
    }
    tempLights.swap(kept);
    liveLightCount = 0;
    for (const TempLight& light : tempLights)
        if (scene && scene->registry.valid(light.entity) && scene->registry.try_get<PointLightComponent>(light.entity))
            liveLightCount += 1;
    // 3. Floating texts.
    for (DamageText& text : damageTexts)
        text.age += dt;
    damageTexts.erase(std::remove_if(damageTexts.begin(), damageTexts.end(),
                                     [](const DamageText& t) { return t.age > 1.1f; }),
                      damageTexts.end());
}

} // namespace tavrok
