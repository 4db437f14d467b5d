// The emitter build: from a particle system asset to runtime emitters.
//
// An asset describes an emitter as modules with JSON properties; the runtime
// wants one flat `ParticleState`. The build starts every emitter from a
// silent, still, point-shaped state (no births, no motion, constant size and
// colour) and lets each enabled module, in order, set the fields it owns, so
// an emitter without a given module behaves as that module's absence says.
// Properties are read through `ParticleModuleProps`, which gives a property
// bound to a user parameter the parameter's value (as the actor overrides it)
// and otherwise the literal value or the default. Clamps are applied to what
// was read; counts are clamped in floating point before they become integers,
// NaN going to the low end, so no file or script value reaches an integer
// conversion out of range.
//
// Nothing fails: whatever the runtime cannot honour becomes a message naming
// the emitter (a type the catalogue lacks, a module the graphics-card
// simulation lacks, which is then skipped, a shape or option that works only
// on the processor, no renderer), and the emitter is still built. Last, the
// size and colour curves are sampled into the 32-entry tables the renderers
// read, and `curveKey` names the pair of tables (FNV-1a over their bytes,
// never 0) so that renderers can share what they derive from equal curves.

#include "assets/particles/emitter/ParticleBuild.h"

#include "assets/particles/ParticleCurve.h"
#include "assets/particles/ParticleJson.h"
#include "assets/particles/ParticleModuleProps.h"
#include "assets/particles/ParticleModules.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using nlohmann::json;

namespace {

/// `value` when it is at least `low`, else `low` (NaN included).
float atLeast(float value, float low) {
    return value >= low ? value : low;
}

/// `value` clamped to low .. high; NaN gives `low`.
float clampTo(float value, float low, float high) {
    return value >= low ? std::min(value, high) : low;
}

glm::vec3 nonNegative(const glm::vec3& v) {
    return {atLeast(v.x, 0.0f), atLeast(v.y, 0.0f), atLeast(v.z, 0.0f)};
}

std::int32_t countOf(float value, std::int32_t low, std::int32_t high) {
    return Particles::clampToInt(static_cast<double>(value), low, high);
}

/// A flag read from props directly (never bound): true only for a JSON true.
bool flagOf(const ParticleModule& module, const char* key) {
    const json& props = *module.props;
    if (!props.is_object())
        return false;
    const auto member = props.find(key);
    return member != props.end() && member->is_boolean() && member->get<bool>();
}

/// props' member `key`, or null.
const json& memberOf(const ParticleModule& module, const char* key) {
    static const json none;
    const json& props = *module.props;
    if (!props.is_object())
        return none;
    const auto member = props.find(key);
    return member == props.end() ? none : *member;
}

std::uint32_t fnv1a(const unsigned char* bytes, std::size_t size, std::uint32_t hash) {
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

/// What one emitter's build carries between its modules.
struct EmitterBuild {
    const ParticleEmitter& source;
    ParticleBuild& build;
    ParticleState state;
    ParticleCurve sizeCurve;
    ParticleCurve colourCurve;
    bool sizeCurveSeen = false;
    bool colourCurveSeen = false;
    bool rendererSeen = false;

    void message(const std::string& text) { build.addMessage(source, text); }
};

void applyEmitterState(EmitterBuild& b, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const std::string loop = Particles::jsonString(*p.module.props, "loop", "Infinite");
    s.delay = atLeast(p.number("delay", 0.0f), 0.0f);
    s.loopDuration = atLeast(p.number("duration", 2.0f), 0.01f);
    const float loops = p.number("loops", 1.0f);
    if (loop == "Once")
        s.loops = 1;
    else if (loop == "Multiple")
        s.loops = countOf(loops, 1, std::numeric_limits<std::int32_t>::max());
    else
        s.loops = 0;
}

void applyShape(EmitterBuild& b, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const std::string shape = Particles::jsonString(*p.module.props, "shape", "Box");
    if (shape == "Point")
        s.shape = ParticleState::Point;
    else if (shape == "Sphere")
        s.shape = ParticleState::Sphere;
    else if (shape == "Ring")
        s.shape = ParticleState::Ring;
    else if (shape == "Cone")
        s.shape = ParticleState::Cone;
    else
        s.shape = ParticleState::Box;
    const glm::vec3 extents = p.vec3("extents", glm::vec3(0.1f));
    s.boxExtents = s.shape == ParticleState::Box ? nonNegative(extents) : glm::vec3(0.0f);
    s.shapeRadius = atLeast(p.number("radius", 0.5f), 0.0f);
    s.shapeSurface = flagOf(p.module, "surface");
    s.coneAngle = p.number("angle", 25.0f);
    s.spawnOffset = p.vec3("offset", glm::vec3(0.0f));
    if (b.source.gpu && (s.shape == ParticleState::Ring || s.shape == ParticleState::Cone)) {
        b.message("Shape Location: " + shape + " is a point on the graphics card (Point, Box and Sphere are there)");
        s.shape = ParticleState::Point;
    }
}

void applyCollision(EmitterBuild& b, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const std::string mode = Particles::jsonString(*p.module.props, "mode", "Scene");
    s.bounce = clampTo(p.number("bounce", 0.35f), 0.0f, 1.0f);
    s.friction = clampTo(p.number("friction", 0.25f), 0.0f, 1.0f);
    const float height = p.number("height", 0.0f);
    if (b.source.gpu) {
        s.gpuSceneCollision = true;
        if (mode == "Plane")
            b.message("Collision: on the graphics card they collide with the scene (the picture's depth and the "
                      "landscape), not a plane");
    } else {
        s.collideFloor = true;
        s.floorHeight = height;
        if (mode == "Scene")
            b.message("Collision: on the processor they bounce off a level floor at Height (Scene collision needs "
                      "the graphics card: Sim Target)");
    }
}

void applyKillVolume(EmitterBuild& b, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const bool sphere = Particles::jsonString(*p.module.props, "shape", "Box") == "Sphere";
    s.killShape = sphere ? ParticleState::KillSphere : ParticleState::KillBox;
    s.killCenter = p.vec3("center", glm::vec3(0.0f));
    if (sphere)
        s.killExtents = glm::vec3(atLeast(p.number("radius", 2.0f), 0.0f));
    else
        s.killExtents = nonNegative(p.vec3("extents", glm::vec3(2.0f)));
    s.killInside = flagOf(p.module, "inside");
}

void applyStage(EmitterBuild& b, const ParticleModuleProps& p, bool relax) {
    SimStage stage;
    stage.relax = relax;
    stage.iterations = countOf(p.number("iterations", relax ? 4.0f : 1.0f), 1, 16);
    stage.radius = atLeast(p.number("radius", relax ? 0.15f : 0.6f), 0.01f);
    stage.separation = p.number("separation", 6.0f);
    stage.alignment = p.number("alignment", 1.5f);
    stage.cohesion = p.number("cohesion", 1.0f);
    stage.maxSpeed = atLeast(p.number("maxSpeed", 4.0f), 0.0f);
    stage.stiffness = clampTo(p.number("stiffness", 0.5f), 0.0f, 1.0f);
    b.state.stages.push_back(stage);
}

void applySprite(EmitterBuild& b, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const json& props = *p.module.props;
    s.renderer = ParticleState::Sprite;
    s.additive = Particles::jsonString(props, "blend", "Translucent") == "Additive";
    const std::string texture = Particles::jsonString(props, "texture", "");
    s.smokeTexture = texture == "Smoke";
    s.texture = s.smokeTexture ? std::string() : texture;
    s.subU = countOf(p.number("subU", 1.0f), 1, 16);
    s.subV = countOf(p.number("subV", 1.0f), 1, 16);
    s.fps = atLeast(p.number("fps", 0.0f), 0.0f);
    s.stretch = atLeast(p.number("stretch", 0.0f), 0.0f);
    const std::string sort = Particles::jsonString(props, "sort", "Auto");
    s.sort = sort == "Always" ? 1 : sort == "Never" ? 0 : -1;
    if (b.source.gpu && (!s.texture.empty() || s.subU * s.subV > 1))
        b.message("Sprite Renderer: a picture file / flipbook is drawn for processor emitters only");
}

void applyMesh(EmitterBuild& b, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const json& props = *p.module.props;
    s.renderer = ParticleState::Mesh;
    s.mesh = Particles::jsonString(props, "mesh", "Cube");
    s.meshMaterial = Material();
    s.meshMaterial.graph = Particles::jsonString(props, "material", "");
    s.maxParticles = std::min(s.maxParticles, 1000);
}

void applyModule(EmitterBuild& b, const std::string& type, const ParticleModuleProps& p) {
    ParticleState& s = b.state;
    const json& props = *p.module.props;
    if (type == "EmitterState") {
        applyEmitterState(b, p);
    } else if (type == "SpawnRate") {
        s.spawnRate = atLeast(p.number("rate", 50.0f), 0.0f);
    } else if (type == "SpawnBurst") {
        const float time = atLeast(p.number("time", 0.0f), 0.0f);
        const std::int32_t count = countOf(p.number("count", 30.0f), 0, std::numeric_limits<std::int32_t>::max());
        s.bursts.push_back({time, count});
    } else if (type == "Lifetime") {
        s.lifetimeMin = atLeast(p.number("min", 1.0f), 0.01f);
        s.lifetimeMax = atLeast(p.number("max", 1.5f), s.lifetimeMin);
    } else if (type == "ShapeLocation") {
        applyShape(b, p);
    } else if (type == "Velocity") {
        s.velocity = p.vec3("velocity", glm::vec3(0.0f, 1.0f, 0.0f));
        s.velocitySpread = atLeast(p.number("spread", 0.3f), 0.0f);
        s.radialSpeed = p.number("radial", 0.0f);
    } else if (type == "Size") {
        s.sizeStart = atLeast(p.number("size", 0.2f), 0.0f);
        s.sizeRandom = clampTo(p.number("random", 0.0f), 0.0f, 1.0f);
        if (b.source.gpu && s.sizeRandom > 0.0f)
            b.message("Sprite Size: Random is not used on the graphics card");
    } else if (type == "Color") {
        if (const std::optional<glm::vec4> colour = p.bound("color"))
            s.colourStart = *colour;
        else
            s.colourStart = Particles::jsonVec4(memberOf(p.module, "color"), glm::vec4(1.0f));
    } else if (type == "Rotation") {
        s.rotationMin = p.number("min", 0.0f);
        s.rotationMax = p.number("max", 360.0f);
        s.spinMin = p.number("spinMin", -57.3f);
        s.spinMax = p.number("spinMax", 57.3f);
    } else if (type == "Gravity") {
        s.acceleration += p.vec3("gravity", glm::vec3(0.0f, -9.81f, 0.0f));
    } else if (type == "Force") {
        s.acceleration += p.vec3("force", glm::vec3(1.0f, 0.0f, 0.0f));
    } else if (type == "Drag") {
        s.drag = atLeast(p.number("drag", 0.5f), 0.0f);
    } else if (type == "CurlNoise") {
        s.noiseStrength = atLeast(p.number("strength", 1.0f), 0.0f);
        s.noiseFrequency = atLeast(p.number("frequency", 1.3f), 0.01f);
    } else if (type == "PointAttraction") {
        s.attractPosition = p.vec3("position", glm::vec3(0.0f, 1.0f, 0.0f));
        s.attractStrength = p.number("strength", 4.0f);
        s.attractRadius = atLeast(p.number("radius", 0.0f), 0.0f);
    } else if (type == "Collision") {
        applyCollision(b, p);
    } else if (type == "SizeOverLife") {
        b.sizeCurve = ParticleCurve::fromJson(memberOf(p.module, "curve"));
        b.sizeCurveSeen = true;
    } else if (type == "ColorOverLife") {
        b.colourCurve = ParticleCurve::fromJson(memberOf(p.module, "curve"));
        b.colourCurveSeen = true;
    } else if (type == "KillVolume") {
        applyKillVolume(b, p);
    } else if (type == "FlockStage" || type == "RelaxStage") {
        applyStage(b, p, type == "RelaxStage");
    } else if (type == "SpriteRenderer") {
        applySprite(b, p);
        b.rendererSeen = true;
    } else if (type == "RibbonRenderer") {
        s.renderer = ParticleState::Ribbon;
        s.additive = Particles::jsonString(props, "blend", "Additive") == "Additive";
        b.rendererSeen = true;
    } else if (type == "MeshRenderer") {
        applyMesh(b, p);
        b.rendererSeen = true;
    }
}

void sampleCurves(EmitterBuild& b) {
    ParticleState& s = b.state;
    s.useCurves = b.sizeCurveSeen || b.colourCurveSeen;
    for (int i = 0; i < ParticleState::kCurveSamples; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(ParticleState::kCurveSamples - 1);
        s.sizeCurve[i] = b.sizeCurveSeen ? std::max(0.0f, b.sizeCurve.evaluate(t).x) : 1.0f;
        s.colourCurve[i] = b.colourCurveSeen ? b.colourCurve.evaluate(t) : glm::vec4(1.0f);
    }
    s.sizeEnd = s.sizeStart * s.sizeCurve.back();
    s.colourEnd = s.colourStart * s.colourCurve.back();

    static_assert(sizeof(glm::vec4) == 4 * sizeof(float), "the colour table is packed floats");
    std::uint32_t hash = 2166136261u;
    hash = fnv1a(reinterpret_cast<const unsigned char*>(s.colourCurve.data()), sizeof(s.colourCurve), hash);
    hash = fnv1a(reinterpret_cast<const unsigned char*>(s.sizeCurve.data()), sizeof(s.sizeCurve), hash);
    s.curveKey = hash | 1u;
}

ParticleState buildEmitter(const ParticleEmitter& source, const ParticleParamTable& table, ParticleBuild& build) {
    EmitterBuild b{source, build, ParticleState()};
    ParticleState& s = b.state;
    s.name = source.name;
    s.gpu = source.gpu;
    s.maxParticles = source.maxParticles;
    s.spawnRate = 0.0f;
    s.sizeStart = s.sizeEnd = 0.2f;
    s.colourStart = s.colourEnd = glm::vec4(1.0f);
    s.velocity = glm::vec3(0.0f);
    s.velocitySpread = 0.0f;
    s.boxExtents = glm::vec3(0.0f);
    s.shape = ParticleState::Point;

    for (const ParticleModule& module : source.modules) {
        if (!module.enabled)
            continue;
        const ParticleModuleInfo* info = Particles::findModuleInfo(module.type);
        if (!info) {
            b.message("unknown module " + module.type);
            continue;
        }
        if (source.gpu && !info->gpu) {
            b.message(std::string(info->displayName) +
                      " does not run on the graphics card (set the emitter's Sim Target to Processor)");
            continue;
        }
        applyModule(b, module.type, ParticleModuleProps{module, table});
    }
    if (!b.rendererSeen) {
        b.message("no renderer: nothing is drawn (add a Sprite, Ribbon or Mesh Renderer)");
        s.colourStart.a = 0.0f;
    }
    sampleCurves(b);
    return std::move(b.state);
}

} // namespace

void ParticleBuild::addMessage(const ParticleEmitter& e, const std::string& message) {
    messages.push_back(e.name + ": " + message);
}

namespace Particles {

ParticleBuild buildEmitters(const ParticleSystemAsset& asset, const std::map<std::string, glm::vec4>& overrides) {
    ParticleBuild build;
    const ParticleParamTable table = makeParamTable(asset, overrides);
    for (std::size_t i = 0; i < asset.emitters.size(); ++i) {
        const ParticleEmitter& source = asset.emitters[i];
        if (!source.enabled)
            continue;
        build.emitters.push_back(buildEmitter(source, table, build));
        build.sourceIndex.push_back(static_cast<std::int32_t>(i));
    }
    return build;
}

glm::vec3 emitterReach(const ParticleState& e) {
    const float t = e.lifetimeMax;
    const float motion = 0.5f * glm::length(e.acceleration) * t * t +
                         (glm::length(e.velocity) + e.velocitySpread + std::abs(e.radialSpeed)) * t +
                         e.noiseStrength * t;
    glm::vec3 shapePart(0.0f);
    if (e.shape == ParticleState::Box)
        shapePart = e.boxExtents;
    else if (e.shape == ParticleState::Sphere || e.shape == ParticleState::Ring)
        shapePart = glm::vec3(e.shapeRadius);
    const float sizePart = std::max(e.sizeStart, e.sizeEnd);
    return glm::abs(e.spawnOffset) + shapePart + glm::vec3(motion + sizePart);
}

} // namespace Particles
