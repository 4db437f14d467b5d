// Sample emitter and preset conversion.
//
// Both assemble emitters through `ParticleEmitter::addModule`, which adds
// each module with the catalogue's defaults and keeps the modules in stage
// order, and then overwrite what differs. The preset conversion reads a
// preset's runtime emitters (through the runtime's own rebuild of a
// component naming the preset) and writes back only the fields the
// catalogue modules can carry: rates, lifetimes, the box, velocity, forces,
// cycles and bursts, size and colour as two-key linear curves (the colour
// curve carries the colours themselves, so no Color module is added) and
// the sprite settings. Shapes other than the box, rotation, attraction,
// floors, kill volumes, stages and other renderers are not carried.

#include "render/particles/ParticleSamples.h"

#include "assets/particles/ParticleCurve.h"
#include "assets/particles/ParticleModuleProps.h"
#include "assets/particles/ParticleModules.h"
#include "render/particles/Particles.h"
#include "scene/LandscapeComponents.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

namespace {

json number(float value) {
    return static_cast<double>(value);
}

json& propsOf(ParticleModule* module) {
    return *module->props;
}

std::string emitterName(const std::string& preset, std::size_t index, std::size_t count) {
    if (preset == "Campfire" && index < 3) {
        static const char* const kCampfire[] = {"Flames", "Smoke", "Sparks"};
        return kCampfire[index];
    }
    if (count == 1)
        return preset;
    return preset + " " + std::to_string(index + 1);
}

ParticleEmitter emitterOf(const ParticleState& s, const std::string& name) {
    ParticleEmitter e;
    e.name = name;
    e.enabled = true;
    e.gpu = s.gpu;
    e.maxParticles = s.maxParticles;

    if (s.loopDuration > 0.0f) {
        const char* loop = s.loops == 1 ? "Once" : s.loops >= 2 ? "Multiple" : "Infinite";
        propsOf(e.addModule("EmitterState")) = {{"loop", loop},
                                                {"duration", number(s.loopDuration)},
                                                {"loops", std::max(s.loops, 1)},
                                                {"delay", number(s.delay)}};
    }
    propsOf(e.addModule("SpawnRate"))["rate"] = number(s.spawnRate);
    for (const ParticleCycleBurst& burst : s.bursts)
        propsOf(e.addModule("SpawnBurst")) = {{"time", number(burst.time)}, {"count", burst.count}};
    json& lifetime = propsOf(e.addModule("Lifetime"));
    lifetime["min"] = number(s.lifetimeMin);
    lifetime["max"] = number(s.lifetimeMax);
    propsOf(e.addModule("ShapeLocation")) = {
        {"shape", "Box"},         {"extents", Particles::vec3ToJson(s.boxExtents)},
        {"radius", number(0.5f)}, {"surface", false},
        {"angle", number(25.0f)}, {"offset", Particles::vec3ToJson(s.spawnOffset)}};
    propsOf(e.addModule("Velocity")) = {{"velocity", Particles::vec3ToJson(s.velocity)},
                                        {"spread", number(s.velocitySpread)},
                                        {"radial", number(0.0f)}};
    propsOf(e.addModule("Size")) = {{"size", number(s.sizeStart)}, {"random", number(0.0f)}};
    if (s.acceleration != glm::vec3(0.0f))
        propsOf(e.addModule("Gravity"))["gravity"] = Particles::vec3ToJson(s.acceleration);
    if (s.drag > 0.0f)
        propsOf(e.addModule("Drag"))["drag"] = number(s.drag);
    if (s.noiseStrength > 0.0f)
        propsOf(e.addModule("CurlNoise")) = {{"strength", number(s.noiseStrength)}, {"frequency", number(1.3f)}};
    if (s.gpuSceneCollision)
        propsOf(e.addModule("Collision")) = {{"mode", "Scene"},
                                             {"height", number(0.0f)},
                                             {"bounce", number(s.bounce)},
                                             {"friction", number(s.friction)}};
    const float ratio = s.sizeStart > 0.0f ? s.sizeEnd / s.sizeStart : 1.0f;
    propsOf(e.addModule("SizeOverLife"))["curve"] =
        ParticleCurve::toJson(ParticleCurve::between(glm::vec4(1.0f), glm::vec4(ratio)));
    propsOf(e.addModule("ColorOverLife"))["curve"] =
        ParticleCurve::toJson(ParticleCurve::between(s.colourStart, s.colourEnd));
    propsOf(e.addModule("SpriteRenderer")) = {{"blend", s.additive ? "Additive" : "Translucent"},
                                              {"texture", s.smokeTexture ? "Smoke" : ""},
                                              {"subU", 1},
                                              {"subV", 1},
                                              {"fps", number(0.0f)},
                                              {"stretch", number(s.stretch)},
                                              {"sort", "Auto"}};
    return e;
}

} // namespace

namespace Particles {

ParticleEmitter fountainEmitter() {
    ParticleEmitter e;
    e.name = "Fountain";
    e.enabled = true;
    e.gpu = false;
    e.maxParticles = 2000;
    propsOf(e.addModule("SpawnRate"))["rate"] = number(120.0f);
    e.addModule("Lifetime");
    json& shape = propsOf(e.addModule("ShapeLocation"));
    shape["shape"] = "Cone";
    shape["angle"] = number(18.0f);
    json& velocity = propsOf(e.addModule("Velocity"));
    velocity["velocity"] = vec3ToJson(glm::vec3(0.0f, 5.0f, 0.0f));
    velocity["spread"] = number(0.2f);
    propsOf(e.addModule("Size"))["size"] = number(0.12f);
    propsOf(e.addModule("Color"))["color"] = json::array({number(0.6f), number(1.6f), number(4.0f), number(1.0f)});
    e.addModule("Gravity");
    e.addModule("SizeOverLife");
    e.addModule("ColorOverLife");
    propsOf(e.addModule("SpriteRenderer"))["blend"] = "Additive";
    return e;
}

ParticleSystemAsset presetToAsset(const std::string& name) {
    ParticleSystemAsset asset;
    asset.duration = 5.0f;
    asset.looping = true;
    asset.warmup = 0.0f;
    ParticleSystemComponent component;
    component.preset = name;
    rebuild(component);
    const std::size_t count = component.emitters.size();
    for (std::size_t i = 0; i < count; ++i)
        asset.emitters.push_back(emitterOf(component.emitters[i], emitterName(name, i, count)));
    return asset;
}

ParticleEmitter stateToEmitter(const ParticleState& state, const std::string& name) {
    return emitterOf(state, name);
}

} // namespace Particles
