#include "render/particles/ParticleSamples.h"

#include "TestSupport.h"
#include "assets/Assets.h"
#include "assets/particles/ParticleCache.h"
#include "assets/particles/emitter/ParticleAppearance.h"
#include "assets/particles/emitter/ParticleBuild.h"
#include "assets/particles/emitter/ParticlePresets.h"
#include "render/particles/Particles.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::vector<std::string> moduleTypes(const ParticleEmitter& e) {
    std::vector<std::string> types;
    for (const ParticleModule& m : e.modules)
        types.push_back(m.type);
    return types;
}

ParticleSystemComponent& addAssetSystem(Scene& scene, const std::string& asset) {
    const entt::entity actor = scene.createEntity("Effect");
    ParticleSystemComponent& c = scene.registry.emplace<ParticleSystemComponent>(actor);
    c.asset = asset;
    return c;
}

/// An asset with one emitter of a steady rate and a long life, and a parameter bound to the rate.
ParticleSystemAsset steadyAsset(float rate) {
    ParticleSystemAsset asset;
    ParticleEmitter& e = asset.emitters.emplace_back();
    e.name = "Steady";
    (*e.addModule("SpawnRate")->props) = {{"rate", rate}, {"bind", {{"rate", "Rate"}}}};
    (*e.addModule("Lifetime")->props) = {{"min", 10.0}, {"max", 10.0}};
    e.addModule("SpriteRenderer");
    asset.params.push_back({"Rate", false, glm::vec4(rate)});
    return asset;
}

/// Whether a and b agree to 1e-5 of the larger magnitude in play.
void expectClose(float a, float b, float scale, const std::string& what) {
    EXPECT_NEAR(a, b, 1e-5f * std::max({std::abs(a), std::abs(b), scale, 1e-6f})) << what;
}

} // namespace

TEST(ParticleSamples, FountainEmitterInStageOrder) {
    const ParticleEmitter e = Particles::fountainEmitter();
    EXPECT_EQ(e.name, "Fountain");
    EXPECT_TRUE(e.enabled);
    EXPECT_FALSE(e.gpu);
    EXPECT_EQ(e.maxParticles, 2000);
    EXPECT_EQ(moduleTypes(e),
              (std::vector<std::string>{"SpawnRate", "Lifetime", "ShapeLocation", "Velocity", "Size", "Color",
                                        "Gravity", "SizeOverLife", "ColorOverLife", "SpriteRenderer"}));
    EXPECT_EQ(e.findModule("ShapeLocation")->props->dump(),
              R"({"angle":18.0,"extents":[0.10000000149011612,0.10000000149011612,0.10000000149011612],)"
              R"("offset":[0.0,0.0,0.0],"radius":0.5,"shape":"Cone","surface":false})");
    EXPECT_EQ((*e.findModule("Velocity")->props)["spread"], static_cast<double>(0.2f));
    EXPECT_EQ((*e.findModule("SpriteRenderer")->props)["blend"], "Additive");

    ParticleSystemAsset asset;
    asset.emitters.push_back(e);
    const ParticleBuild build = Particles::buildEmitters(asset, {});
    EXPECT_TRUE(build.messages.empty());
    const ParticleState& s = build.emitters.at(0);
    EXPECT_EQ(s.shape, ParticleState::Cone);
    EXPECT_EQ(s.spawnRate, 120.0f);
    EXPECT_EQ(s.colourStart, glm::vec4(0.6f, 1.6f, 4.0f, 1.0f));
    EXPECT_EQ(s.colourEnd, glm::vec4(0.6f, 1.6f, 4.0f, 0.0f));
    EXPECT_EQ(s.sizeEnd, 0.0f);
}

TEST(ParticleSamples, PresetConversionNamesEmitters) {
    struct Case {
        std::string preset;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"Campfire", {"Flames", "Smoke", "Sparks"}},
        {"Fire", {"Fire 1", "Fire 2", "Fire 3"}},
        {"Fountain", {"Fountain"}},
        {"No Such Preset", {"No Such Preset"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        const ParticleSystemAsset asset = Particles::presetToAsset(c.preset);
        std::vector<std::string> names;
        for (const ParticleEmitter& e : asset.emitters)
            names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.preset;
        EXPECT_EQ(asset.duration, 5.0f);
        EXPECT_TRUE(asset.looping);
        EXPECT_TRUE(asset.params.empty());
    }
    // Modules in stage order, optional ones only where the preset uses them.
    const ParticleSystemAsset explosion = Particles::presetToAsset("Explosion");
    for (const ParticleEmitter& e : explosion.emitters) {
        const std::vector<std::string> types = moduleTypes(e);
        EXPECT_EQ(types.front(), "EmitterState") << e.name;
        EXPECT_EQ(types.back(), "SpriteRenderer") << e.name;
        EXPECT_EQ((*e.findModule("EmitterState")->props)["loop"], "Once");
        EXPECT_EQ(e.findModule("Color"), nullptr);
    }
    const ParticleEmitter rain = Particles::presetToAsset("Rain").emitters.at(0);
    EXPECT_EQ(rain.findModule("EmitterState"), nullptr) << "no cycles";
    EXPECT_TRUE((*rain.findModule("SpawnRate")->props)["rate"].is_number_float());
}

TEST(ParticleSamples, StateConversionCyclesAndOptionalModules) {
    struct Case {
        const char* name;
        float loopDuration;
        std::int32_t loops;
        const char* loop; ///< null: no EmitterState module
        std::int32_t writtenLoops;
    };
    const Case cases[] = {
        {"no cycles", 0.0f, 3, nullptr, 0},
        {"for ever", 2.0f, 0, "Infinite", 1},
        {"for ever, negative", 2.0f, -4, "Infinite", 1},
        {"once", 2.0f, 1, "Once", 1},
        {"three", 2.0f, 3, "Multiple", 3},
    };
    for (const Case& c : cases) {
        ParticleState s;
        s.loopDuration = c.loopDuration;
        s.loops = c.loops;
        s.delay = 0.5f;
        const ParticleEmitter e = Particles::stateToEmitter(s, "E");
        const ParticleModule* state = e.findModule("EmitterState");
        ASSERT_EQ(state != nullptr, c.loop != nullptr) << c.name;
        if (!state)
            continue;
        EXPECT_EQ((*state->props)["loop"], c.loop) << c.name;
        EXPECT_EQ((*state->props)["loops"], c.writtenLoops) << c.name;
        EXPECT_TRUE((*state->props)["loops"].is_number_integer()) << c.name;
        EXPECT_EQ((*state->props)["delay"], 0.5) << c.name;
    }

    // Nothing to carry: no force, drag, noise or collision modules; a zero start size keeps the scale at 1.
    ParticleState still;
    still.acceleration = glm::vec3(0.0f);
    still.drag = 0.0f;
    still.noiseStrength = 0.0f;
    still.gpuSceneCollision = false;
    still.sizeStart = 0.0f;
    still.sizeEnd = 0.5f;
    still.bursts = {{0.5f, 3}, {0.1f, 7}, {0.9f, 1}};
    const ParticleEmitter e = Particles::stateToEmitter(still, "Still");
    EXPECT_EQ(moduleTypes(e), (std::vector<std::string>{"SpawnRate", "SpawnBurst", "SpawnBurst", "SpawnBurst",
                                                        "Lifetime", "ShapeLocation", "Velocity", "Size", "SizeOverLife",
                                                        "ColorOverLife", "SpriteRenderer"}));
    EXPECT_EQ((*e.modules[2].props)["count"], 7) << "bursts in the state's order";
    EXPECT_EQ((*e.findModule("SizeOverLife")->props)["curve"]["keys"][1], json::array({1.0, 1.0, 1.0, 1.0, 1.0}));
}

TEST(ParticleSamples, EveryConvertedPresetBuildsBackToThePreset) {
    for (const std::string& name : Particles::presetNames()) {
        const std::vector<ParticleState> preset = Particles::presetEmitters(name);
        const ParticleSystemAsset asset = Particles::presetToAsset(name);

        // The converted asset round-trips through its file form.
        std::string first;
        ASSERT_TRUE(asset.toText(first));
        ParticleSystemAsset reread;
        ASSERT_TRUE(reread.fromJson(json::parse(first))) << name;
        std::string second;
        ASSERT_TRUE(reread.toText(second));
        EXPECT_EQ(first, second) << name;

        const ParticleBuild build = Particles::buildEmitters(reread, {});
        EXPECT_TRUE(build.messages.empty()) << name << ": " << (build.messages.empty() ? "" : build.messages[0]);
        ASSERT_EQ(build.emitters.size(), preset.size()) << name;
        for (std::size_t i = 0; i < preset.size(); ++i) {
            const ParticleState& p = preset[i];
            const ParticleState& b = build.emitters[i];
            const std::string what = name + " " + std::to_string(i);
            EXPECT_EQ(b.spawnRate, p.spawnRate) << what;
            EXPECT_EQ(b.lifetimeMin, p.lifetimeMin) << what;
            EXPECT_EQ(b.lifetimeMax, p.lifetimeMax) << what;
            EXPECT_EQ(b.velocity, p.velocity) << what;
            EXPECT_EQ(b.velocitySpread, p.velocitySpread) << what;
            EXPECT_EQ(b.boxExtents, p.boxExtents) << what;
            EXPECT_EQ(b.spawnOffset, p.spawnOffset) << what;
            EXPECT_EQ(b.acceleration, p.acceleration) << what;
            EXPECT_EQ(b.drag, p.drag) << what;
            EXPECT_EQ(b.noiseStrength, p.noiseStrength) << what;
            EXPECT_EQ(b.additive, p.additive) << what;
            EXPECT_EQ(b.smokeTexture, p.smokeTexture) << what;
            EXPECT_EQ(b.stretch, p.stretch) << what;
            EXPECT_EQ(b.gpu, p.gpu) << what;
            EXPECT_EQ(b.gpuSceneCollision, p.gpuSceneCollision) << what;
            if (p.gpuSceneCollision) {
                EXPECT_EQ(b.bounce, p.bounce) << what;
                EXPECT_EQ(b.friction, p.friction) << what;
            }
            EXPECT_EQ(b.maxParticles, p.maxParticles) << what;
            EXPECT_EQ(b.loopDuration, p.loopDuration) << what;
            EXPECT_EQ(b.delay, p.delay) << what;
            EXPECT_EQ(b.loops, p.loopDuration > 0.0f ? p.loops : 0) << what;
            ASSERT_EQ(b.bursts.size(), p.bursts.size()) << what;
            for (std::size_t k = 0; k < p.bursts.size(); ++k) {
                EXPECT_EQ(b.bursts[k].time, p.bursts[k].time) << what;
                EXPECT_EQ(b.bursts[k].count, p.bursts[k].count) << what;
            }
            const float sizeScale = std::max(std::abs(p.sizeStart), std::abs(p.sizeEnd));
            for (int step = 0; step <= 200; ++step) {
                const float t = static_cast<float>(step) / 200.0f;
                const std::string at = what + " at " + std::to_string(t);
                expectClose(Particles::sizeAtAge(b, t), Particles::sizeAtAge(p, t), sizeScale, at + " size");
                const glm::vec4 pc = Particles::colourAtAge(p, t);
                const glm::vec4 bc = Particles::colourAtAge(b, t);
                for (int k = 0; k < 4; ++k) {
                    const float colourScale = std::max(std::abs(p.colourStart[k]), std::abs(p.colourEnd[k]));
                    expectClose(bc[k], pc[k], colourScale, at + " colour " + std::to_string(k));
                }
            }
        }
    }
}

TEST(ParticleAssetRuntime, RebuildsFromTheCacheAndKeepsParticlesOfTheSameFile) {
    Scene scene;
    const std::string path = "tests/particles/steady.kfx";
    Particles::storeSystem(path, steadyAsset(100.0f));
    ParticleSystemComponent& c = addAssetSystem(scene, path);
    Particles::tick(scene, 0.1f);
    ASSERT_EQ(c.emitters.size(), 1u);
    EXPECT_EQ(c.emitters[0].name, "Steady");
    EXPECT_EQ(c.emitters[0].particles.size(), 10u);
    EXPECT_EQ(c.builtGeneration, Particles::cacheGeneration());
    EXPECT_TRUE(c.builtPreset.empty());

    // The same file changed in the cache: rebuilt, live particles and clock kept.
    Particles::storeSystem(path, steadyAsset(200.0f));
    Particles::tick(scene, 0.1f);
    EXPECT_EQ(c.emitters[0].spawnRate, 200.0f);
    EXPECT_EQ(c.emitters[0].particles.size(), 30u);
    EXPECT_FLOAT_EQ(c.emitters[0].elapsed, 0.2f);

    // A parameter override with the rebuild flag reaches the bound rate.
    c.params["Rate"] = glm::vec4(50.0f);
    c.rebuild = true;
    Particles::tick(scene, 0.1f);
    EXPECT_EQ(c.emitters[0].spawnRate, 50.0f);
    EXPECT_FALSE(c.rebuild);
    EXPECT_EQ(c.emitters[0].particles.size(), 35u);

    // Another file starts afresh (with the actor's overrides still applied).
    const std::string other = "tests/particles/other.kfx";
    Particles::storeSystem(other, steadyAsset(100.0f));
    c.asset = other;
    Particles::tick(scene, 0.1f);
    EXPECT_EQ(c.builtAsset, other);
    EXPECT_EQ(c.emitters[0].particles.size(), 5u);
    EXPECT_FLOAT_EQ(c.emitters[0].elapsed, 0.1f);

    Particles::invalidateSystems(path);
    Particles::invalidateSystems(other);
}

TEST(ParticleAssetRuntime, ReadsTheFileUnderTheContentRoot) {
    TestSupport::TempDir dir;
    const std::string previousRoot = Assets::contentRoot();
    Assets::setContentRoot(dir.path().string());
    ASSERT_TRUE(steadyAsset(20.0f).save(dir.file("fx/steady.kfx")));
    Scene scene;
    ParticleSystemComponent& c = addAssetSystem(scene, "fx\\steady.kfx");
    Particles::tick(scene, 0.1f);
    ASSERT_EQ(c.emitters.size(), 1u);
    EXPECT_EQ(c.emitters[0].particles.size(), 2u);
    Particles::invalidateSystems("");
    Assets::setContentRoot(previousRoot);
}
