// The emitter module catalogue and adding modules to an emitter.
//
// The catalogue is a fixed table written out row by row. Its default numbers
// are single-precision constants widened to doubles, exactly what a property
// read into a float and written back gives, so a module added with its
// defaults and saved shows the same digits as one loaded and saved (0.1 is
// 0.10000000149011612). Integers (loops, counts, iterations, flipbook cells)
// are JSON integers.
//
// `ParticleEmitter::addModule` keeps an emitter in stage order: a new module
// goes after the last module of its own or an earlier stage (modules whose
// type the catalogue lacks count as earlier), so modules of one stage keep
// the order they were added in. An emitter draws with one renderer, so
// adding a renderer first removes the emitter's renderers.

#include "assets/particles/ParticleModules.h"

#include "assets/particles/ParticleCurve.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

namespace {

json number(float value) {
    return static_cast<double>(value);
}

json vector3(float x, float y, float z) {
    return json::array({number(x), number(y), number(z)});
}

json colour(float r, float g, float b, float a) {
    return json::array({number(r), number(g), number(b), number(a)});
}

json curve(const glm::vec4& from, const glm::vec4& to) {
    return ParticleCurve::toJson(ParticleCurve::between(from, to));
}

ParticleModuleInfo row(const char* type, const char* displayName, ParticleStage stage, bool gpu, bool unique,
                       json defaults, const char* help) {
    ParticleModuleInfo info;
    info.type = type;
    info.displayName = displayName;
    info.stage = stage;
    info.help = help;
    info.defaults = defaults;
    info.gpu = gpu;
    info.unique = unique;
    return info;
}

std::vector<ParticleModuleInfo> buildModuleCatalogue() {
    using S = ParticleStage;
    std::vector<ParticleModuleInfo> rows;
    rows.reserve(23);
    rows.push_back(row("EmitterState", "Emitter State", S::EmitterUpdate, true, true,
                       {{"loop", "Infinite"}, {"duration", number(2.0f)}, {"loops", 1}, {"delay", number(0.0f)}},
                       "How long the emitter runs: for ever, once, or a number of loops; a delay before it starts."));
    rows.push_back(row("SpawnRate", "Spawn Rate", S::EmitterUpdate, true, true, {{"rate", number(50.0f)}},
                       "Particles born every second."));
    rows.push_back(row("SpawnBurst", "Spawn Burst", S::EmitterUpdate, true, false,
                       {{"time", number(0.0f)}, {"count", 30}},
                       "Many particles at once, at a moment of the emitter's loop."));
    rows.push_back(row("Lifetime", "Lifetime", S::ParticleSpawn, true, true,
                       {{"min", number(1.0f)}, {"max", number(1.5f)}},
                       "How long a particle lives, seconds (between the two)."));
    rows.push_back(row("ShapeLocation", "Shape Location", S::ParticleSpawn, true, true,
                       {{"shape", "Box"},
                        {"extents", vector3(0.1f, 0.1f, 0.1f)},
                        {"radius", number(0.5f)},
                        {"surface", false},
                        {"angle", number(25.0f)},
                        {"offset", vector3(0.0f, 0.0f, 0.0f)}},
                       "Where particles are born: a point, a box, a sphere, a ring, or the tip of a cone (which aims "
                       "them)."));
    rows.push_back(row("Velocity", "Add Velocity", S::ParticleSpawn, true, true,
                       {{"velocity", vector3(0.0f, 1.0f, 0.0f)}, {"spread", number(0.3f)}, {"radial", number(0.0f)}},
                       "The speed a particle starts with: a direction, a random part, and away from the middle."));
    rows.push_back(row("Size", "Sprite Size", S::ParticleSpawn, true, true,
                       {{"size", number(0.2f)}, {"random", number(0.0f)}},
                       "The size at birth, metres; Random makes each particle a little larger or smaller."));
    rows.push_back(row("Color", "Color", S::ParticleSpawn, true, true, {{"color", colour(1.0f, 1.0f, 1.0f, 1.0f)}},
                       "The colour (values above 1 glow) and opacity."));
    rows.push_back(
        row("Rotation", "Sprite Rotation", S::ParticleSpawn, false, true,
            {{"min", number(0.0f)}, {"max", number(360.0f)}, {"spinMin", number(-57.3f)}, {"spinMax", number(57.3f)}},
            "The turn at birth and how fast it spins (degrees, degrees a second)."));
    rows.push_back(row("Gravity", "Gravity Force", S::ParticleUpdate, true, true,
                       {{"gravity", vector3(0.0f, -9.81f, 0.0f)}}, "Pulls the particles (m/s2)."));
    rows.push_back(row("Force", "Force", S::ParticleUpdate, true, true, {{"force", vector3(1.0f, 0.0f, 0.0f)}},
                       "A steady push, like wind (m/s2)."));
    rows.push_back(
        row("Drag", "Drag", S::ParticleUpdate, true, true, {{"drag", number(0.5f)}}, "The air slows them down."));
    rows.push_back(row("CurlNoise", "Curl Noise Force", S::ParticleUpdate, true, true,
                       {{"strength", number(1.0f)}, {"frequency", number(1.3f)}},
                       "Swirls them about (smoke, embers, snow)."));
    rows.push_back(row("PointAttraction", "Point Attraction Force", S::ParticleUpdate, false, true,
                       {{"position", vector3(0.0f, 1.0f, 0.0f)}, {"strength", number(4.0f)}, {"radius", number(0.0f)}},
                       "Pulls them towards a point (a negative strength pushes them away)."));
    rows.push_back(
        row("Collision", "Collision", S::ParticleUpdate, true, true,
            {{"mode", "Scene"}, {"height", number(0.0f)}, {"bounce", number(0.35f)}, {"friction", number(0.25f)}},
            "They bounce. Scene: off what the camera sees and the landscape (graphics card emitters). "
            "Plane: off a level floor (processor emitters)."));
    rows.push_back(row("SizeOverLife", "Scale Sprite Size", S::ParticleUpdate, true, true,
                       {{"curve", curve(glm::vec4(1.0f), glm::vec4(0.0f))}},
                       "The size over the particle's life, as a scale of its size at birth."));
    rows.push_back(row("ColorOverLife", "Scale Color", S::ParticleUpdate, true, true,
                       {{"curve", curve(glm::vec4(1.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f))}},
                       "The colour and opacity over the particle's life (multiplies the Color module)."));
    rows.push_back(row("KillVolume", "Kill Particles in Volume", S::ParticleUpdate, false, true,
                       {{"shape", "Box"},
                        {"center", vector3(0.0f, 0.0f, 0.0f)},
                        {"extents", vector3(2.0f, 2.0f, 2.0f)},
                        {"radius", number(2.0f)},
                        {"inside", false}},
                       "Particles that enter (or leave) a box or a sphere die."));
    rows.push_back(row("FlockStage", "Neighbor Grid: Flock", S::SimulationStages, false, false,
                       {{"radius", number(0.6f)},
                        {"separation", number(6.0f)},
                        {"alignment", number(1.5f)},
                        {"cohesion", number(1.0f)},
                        {"maxSpeed", number(4.0f)},
                        {"iterations", 1}},
                       "A stage over every particle and its neighbours (within Radius, found through a grid): they "
                       "keep apart (Separation), fly the way the others do (Alignment) and towards them (Cohesion) - "
                       "birds, fish, swarms. Iterations: passes a frame."));
    rows.push_back(row("RelaxStage", "Neighbor Grid: Keep Apart", S::SimulationStages, false, false,
                       {{"radius", number(0.15f)}, {"stiffness", number(0.5f)}, {"iterations", 4}},
                       "A stage that pushes particles closer than Radius apart, Iterations times a frame (position "
                       "based): grains that lie side by side instead of in one another, a fluid's body."));
    rows.push_back(row("SpriteRenderer", "Sprite Renderer", S::Render, true, true,
                       {{"blend", "Translucent"},
                        {"texture", ""},
                        {"subU", 1},
                        {"subV", 1},
                        {"fps", number(0.0f)},
                        {"stretch", number(0.0f)},
                        {"sort", "Auto"}},
                       "Each particle a picture facing the camera (or a streak along its way)."));
    rows.push_back(row("RibbonRenderer", "Ribbon Renderer", S::Render, false, true, {{"blend", "Additive"}},
                       "A band through the particles in the order they were born (a trail)."));
    rows.push_back(row("MeshRenderer", "Mesh Renderer", S::Render, false, true, {{"mesh", "Cube"}, {"material", ""}},
                       "Each particle a mesh, with a material from the Material Editor."));
    return rows;
}

bool isRenderer(const std::string& type) {
    const ParticleModuleInfo* info = Particles::findModuleInfo(type);
    return info && info->stage == ParticleStage::Render;
}

} // namespace

namespace Particles {

const std::vector<ParticleModuleInfo>& moduleCatalogue() {
    static const std::vector<ParticleModuleInfo> catalogue = buildModuleCatalogue();
    return catalogue;
}

const ParticleModuleInfo* findModuleInfo(const std::string& type) {
    for (const ParticleModuleInfo& info : moduleCatalogue())
        if (type == info.type)
            return &info;
    return nullptr;
}

} // namespace Particles

ParticleModule* ParticleEmitter::addModule(const std::string& type) {
    const ParticleModuleInfo* info = Particles::findModuleInfo(type);
    if (!info || (info->unique && findModule(type)))
        return nullptr;
    if (info->stage == ParticleStage::Render)
        std::erase_if(modules, [](const ParticleModule& m) { return isRenderer(m.type); });

    ParticleModule module;
    module.type = type;
    module.enabled = true;
    module.props = info->defaults;

    std::size_t at = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const ParticleModuleInfo* other = Particles::findModuleInfo(modules[i].type);
        if (!other || other->stage <= info->stage)
            at = i + 1;
    }
    return &*modules.insert(modules.begin() + static_cast<std::ptrdiff_t>(at), std::move(module));
}
