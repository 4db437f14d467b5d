#include "assets/particles/emitter/ParticleBuild.h"

#include "assets/particles/ParticleModules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

/// An asset read from the text of a file.
ParticleSystemAsset assetOf(const std::string& text) {
    ParticleSystemAsset asset;
    EXPECT_TRUE(asset.fromJson(json::parse(text))) << text;
    return asset;
}

/// One emitter named "E" with the given modules (a JSON array) and a sprite renderer after them.
ParticleSystemAsset emitterWith(const std::string& modules, bool gpu = false) {
    std::string list = modules.empty() ? std::string() : modules.substr(1, modules.size() - 2);
    list += std::string(list.empty() ? "" : ", ") + R"({"type": "SpriteRenderer"})";
    return assetOf(R"({"emitters": [{"name": "E", "sim": ")" + std::string(gpu ? "GPU" : "CPU") + R"(", "modules": [)" +
                   list + "]}]}");
}

ParticleState builtOne(const ParticleSystemAsset& asset, std::vector<std::string>* messages = nullptr) {
    ParticleBuild build = Particles::buildEmitters(asset, {});
    EXPECT_EQ(build.emitters.size(), 1u);
    if (messages)
        *messages = build.messages;
    return build.emitters.empty() ? ParticleState() : build.emitters[0];
}

} // namespace

TEST(ParticleEmitterBuild, MessagesWordForWord) {
    struct Case {
        const char* name;
        std::string modules;
        bool gpu;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"unknown module", R"([{"type": "Sparkle"}])", false, {"E: unknown module Sparkle"}},
        {"no graphics-card form",
         R"([{"type": "PointAttraction"}, {"type": "FlockStage"}])",
         true,
         {"E: Point Attraction Force does not run on the graphics card (set the emitter's Sim Target to Processor)",
          "E: Neighbor Grid: Flock does not run on the graphics card (set the emitter's Sim Target to Processor)"}},
        {"ring on the card",
         R"([{"type": "ShapeLocation", "props": {"shape": "Ring"}}])",
         true,
         {"E: Shape Location: Ring is a point on the graphics card (Point, Box and Sphere are there)"}},
        {"size random on the card",
         R"([{"type": "Size", "props": {"random": 1.5}}])",
         true,
         {"E: Sprite Size: Random is not used on the graphics card"}},
        {"negative size random is quiet", R"([{"type": "Size", "props": {"random": -1}}])", true, {}},
        {"plane on the card",
         R"([{"type": "Collision", "props": {"mode": "Plane"}}])",
         true,
         {"E: Collision: on the graphics card they collide with the scene (the picture's depth and the landscape), "
          "not a plane"}},
        {"scene on the processor",
         R"([{"type": "Collision"}])",
         false,
         {"E: Collision: on the processor they bounce off a level floor at Height (Scene collision needs the "
          "graphics card: Sim Target)"}},
        {"plane on the processor is quiet", R"([{"type": "Collision", "props": {"mode": "Plane"}}])", false, {}},
        {"disabled modules are not looked at", R"([{"type": "Sparkle", "enabled": false}])", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> messages;
        builtOne(emitterWith(c.modules, c.gpu), &messages);
        EXPECT_EQ(messages, c.messages) << c.name;
    }

    // A flipbook on a graphics-card emitter, and an emitter without a renderer.
    ParticleBuild build = Particles::buildEmitters(assetOf(R"({"emitters": [
        {"name": "Card", "sim": "GPU", "modules": [{"type": "SpriteRenderer", "props": {"subU": 2}}]},
        {"name": "Smoky", "sim": "GPU", "modules": [{"type": "SpriteRenderer", "props": {"texture": "Smoke"}}]},
        {"name": "Dark", "modules": [{"type": "Color", "props": {"color": [1, 0.5, 0.25, 0.8]}}]}]})"),
                                                   {});
    EXPECT_EQ(build.messages, (std::vector<std::string>{
                                  "Card: Sprite Renderer: a picture file / flipbook is drawn for processor "
                                  "emitters only",
                                  "Dark: no renderer: nothing is drawn (add a Sprite, Ribbon or Mesh Renderer)"}));
    ASSERT_EQ(build.emitters.size(), 3u);
    EXPECT_TRUE(build.emitters[1].smokeTexture);
    EXPECT_TRUE(build.emitters[1].texture.empty());
    EXPECT_EQ(build.emitters[2].colourStart, glm::vec4(1.0f, 0.5f, 0.25f, 0.0f)) << "simulated, invisible";
    EXPECT_EQ(build.emitters[2].colourEnd.a, 0.0f);
}

TEST(ParticleEmitterBuild, EmptyEmittersAndSourceIndices) {
    const ParticleBuild none =
        Particles::buildEmitters(assetOf(R"({"emitters": [{"enabled": false}, {"enabled": false}]})"), {});
    EXPECT_TRUE(none.emitters.empty());
    EXPECT_TRUE(none.messages.empty());

    const ParticleBuild some = Particles::buildEmitters(
        assetOf(R"({"emitters": [{"enabled": false}, {"name": "A"}, {"enabled": false}, {"name": "B"}]})"), {});
    EXPECT_EQ(some.sourceIndex, (std::vector<std::int32_t>{1, 3}));
    ASSERT_EQ(some.emitters.size(), 2u);
    EXPECT_EQ(some.emitters[1].name, "B");

    // A renderer alone: silent and still, point-shaped.
    const ParticleState silent = builtOne(emitterWith("[]"));
    EXPECT_EQ(silent.spawnRate, 0.0f);
    EXPECT_TRUE(silent.bursts.empty());
    EXPECT_EQ(silent.velocity, glm::vec3(0.0f));
    EXPECT_EQ(silent.shape, ParticleState::Point);
    EXPECT_EQ(silent.sizeStart, 0.2f);
    EXPECT_EQ(silent.sizeEnd, 0.2f);
    EXPECT_EQ(silent.colourEnd, glm::vec4(1.0f));
    EXPECT_FALSE(silent.useCurves);
    ParticleState copy = silent;
    EXPECT_EQ(copy.spawnCount(10.0f, 1.0f), 0);
}

TEST(ParticleEmitterBuild, ModulesSetTheirFieldsWithClamps) {
    const ParticleState s = builtOne(emitterWith(R"([
        {"type": "EmitterState", "props": {"loop": "Multiple", "loops": 3.9, "duration": -1, "delay": -2}},
        {"type": "SpawnRate", "props": {"rate": 5}}, {"type": "SpawnRate", "props": {"rate": -3}},
        {"type": "SpawnBurst", "props": {"time": -1, "count": 4.7}}, {"type": "SpawnBurst", "props": {"count": -9}},
        {"type": "Lifetime", "props": {"min": 0, "max": -1}},
        {"type": "ShapeLocation", "props": {"shape": "Box", "extents": [1, -2, 3], "radius": -1, "surface": 1,
                                            "offset": [1, 2, 3]}},
        {"type": "Velocity", "props": {"velocity": 4, "spread": -1, "radial": -2}},
        {"type": "Size", "props": {"size": -1, "random": 0.25}},
        {"type": "Gravity"}, {"type": "Gravity"}, {"type": "Force", "props": {"force": [0, 0, 2]}},
        {"type": "Drag", "props": {"drag": -1}},
        {"type": "CurlNoise", "props": {"strength": 2, "frequency": 0}},
        {"type": "Collision", "props": {"mode": "Plane", "height": 1.5, "bounce": 2, "friction": -1}},
        {"type": "KillVolume", "props": {"shape": "Sphere", "radius": 3, "inside": true}},
        {"type": "RelaxStage", "props": {"iterations": 100, "radius": 0, "stiffness": 2}},
        {"type": "FlockStage", "props": {"iterations": -5, "maxSpeed": -1}}
    ])"));
    EXPECT_EQ(s.loops, 3);
    EXPECT_EQ(s.loopDuration, 0.01f);
    EXPECT_EQ(s.delay, 0.0f);
    EXPECT_EQ(s.spawnRate, 0.0f) << "the last rate counts, and it is raised to 0";
    ASSERT_EQ(s.bursts.size(), 2u);
    EXPECT_EQ(s.bursts[0].time, 0.0f);
    EXPECT_EQ(s.bursts[0].count, 4);
    EXPECT_EQ(s.bursts[1].count, 0);
    EXPECT_EQ(s.lifetimeMin, 0.01f);
    EXPECT_EQ(s.lifetimeMax, 0.01f);
    EXPECT_EQ(s.shape, ParticleState::Box);
    EXPECT_EQ(s.boxExtents, glm::vec3(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(s.shapeRadius, 0.0f);
    EXPECT_FALSE(s.shapeSurface) << "only a JSON boolean counts";
    EXPECT_EQ(s.spawnOffset, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(s.velocity, glm::vec3(4.0f));
    EXPECT_EQ(s.velocitySpread, 0.0f);
    EXPECT_EQ(s.radialSpeed, -2.0f);
    EXPECT_EQ(s.sizeStart, 0.0f);
    EXPECT_EQ(s.sizeRandom, 0.25f);
    EXPECT_EQ(s.acceleration, glm::vec3(0.0f, 2.0f * -9.81f, 2.0f)) << "forces add up";
    EXPECT_EQ(s.drag, 0.0f);
    EXPECT_EQ(s.noiseStrength, 2.0f);
    EXPECT_EQ(s.noiseFrequency, 0.01f);
    EXPECT_TRUE(s.collideFloor);
    EXPECT_FALSE(s.gpuSceneCollision);
    EXPECT_EQ(s.floorHeight, 1.5f);
    EXPECT_EQ(s.bounce, 1.0f);
    EXPECT_EQ(s.friction, 0.0f);
    EXPECT_EQ(s.killShape, ParticleState::KillSphere);
    EXPECT_EQ(s.killExtents, glm::vec3(3.0f));
    EXPECT_TRUE(s.killInside);
    ASSERT_EQ(s.stages.size(), 2u);
    EXPECT_TRUE(s.stages[0].relax);
    EXPECT_EQ(s.stages[0].iterations, 16);
    EXPECT_EQ(s.stages[0].radius, 0.01f);
    EXPECT_EQ(s.stages[0].stiffness, 1.0f);
    EXPECT_FALSE(s.stages[1].relax);
    EXPECT_EQ(s.stages[1].iterations, 1);
    EXPECT_EQ(s.stages[1].radius, 0.6f);
    EXPECT_EQ(s.stages[1].separation, 6.0f);
    EXPECT_EQ(s.stages[1].maxSpeed, 0.0f);

    struct LoopCase {
        const char* props;
        std::int32_t loops;
    };
    const LoopCase loops[] = {
        {R"({"loop": "Once", "loops": 7})", 1},
        {R"({"loop": "Multiple", "loops": 0})", 1},
        {R"({"loop": "Multiple", "loops": 1e300})", 2147483647},
        {R"({"loop": "Multiple", "loops": -1e300})", 1},
        {R"({"loop": "Infinite", "loops": 5})", 0},
        {R"({"loop": "once"})", 0},
        {R"({})", 0},
    };
    for (const LoopCase& c : loops)
        EXPECT_EQ(builtOne(emitterWith(std::string(R"([{"type": "EmitterState", "props": )") + c.props + "}]")).loops,
                  c.loops)
            << c.props;
}

TEST(ParticleEmitterBuild, RenderersDecideLast) {
    struct Case {
        const char* modules;
        std::uint8_t renderer;
        bool additive;
        std::int32_t maxParticles;
    };
    const Case cases[] = {
        {R"([{"type": "SpriteRenderer"}])", ParticleState::Sprite, false, 2000},
        {R"([{"type": "SpriteRenderer", "props": {"blend": "Additive"}}])", ParticleState::Sprite, true, 2000},
        {R"([{"type": "RibbonRenderer"}])", ParticleState::Ribbon, true, 2000},
        {R"([{"type": "RibbonRenderer", "props": {"blend": "Translucent"}}])", ParticleState::Ribbon, false, 2000},
        {R"([{"type": "MeshRenderer"}])", ParticleState::Mesh, false, 1000},
        {R"([{"type": "MeshRenderer"}, {"type": "SpriteRenderer"}])", ParticleState::Sprite, false, 1000},
    };
    for (const Case& c : cases) {
        ParticleSystemAsset asset = assetOf(std::string(R"({"emitters": [{"modules": )") + c.modules + "}]}");
        const ParticleState s = builtOne(asset);
        EXPECT_EQ(s.renderer, c.renderer) << c.modules;
        EXPECT_EQ(s.additive, c.additive) << c.modules;
        EXPECT_EQ(s.maxParticles, c.maxParticles) << c.modules;
    }
    const ParticleState mesh = builtOne(assetOf(R"({"emitters": [{"maxParticles": 500, "modules": [
        {"type": "MeshRenderer", "props": {"mesh": "Sphere", "material": "Materials/Glow.kmat"}}]}]})"));
    EXPECT_EQ(mesh.maxParticles, 500);
    EXPECT_EQ(mesh.mesh, "Sphere");
    EXPECT_EQ(mesh.meshMaterial.graph, "Materials/Glow.kmat");

    const ParticleState sprite = builtOne(assetOf(R"({"emitters": [{"modules": [{"type": "SpriteRenderer", "props":
        {"texture": "fx/spark.png", "subU": 40, "subV": 0.5, "fps": -1, "stretch": 2, "sort": "Always"}}]}]})"));
    EXPECT_EQ(sprite.texture, "fx/spark.png");
    EXPECT_FALSE(sprite.smokeTexture);
    EXPECT_EQ(sprite.subU, 16);
    EXPECT_EQ(sprite.subV, 1);
    EXPECT_EQ(sprite.fps, 0.0f);
    EXPECT_EQ(sprite.stretch, 2.0f);
    EXPECT_EQ(sprite.sort, 1);
}

TEST(ParticleEmitterBuild, ParametersReachBoundProperties) {
    ParticleSystemAsset asset = emitterWith(R"([
        {"type": "SpawnRate", "props": {"rate": 10, "bind": {"rate": "Rate"}}},
        {"type": "Color", "props": {"color": [1, 1, 1, 1], "bind": {"color": "Tint"}}},
        {"type": "Velocity", "props": {"bind": {"velocity": "Rate"}}}])");
    asset.params = {{"Rate", false, glm::vec4(3.0f)}, {"Tint", true, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f)}};
    ParticleState s = builtOne(asset);
    EXPECT_EQ(s.spawnRate, 3.0f);
    EXPECT_EQ(s.colourStart, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(s.velocity, glm::vec3(3.0f));

    const ParticleBuild overridden =
        Particles::buildEmitters(asset, {{"Rate", glm::vec4(7.0f)}, {"Other", glm::vec4(9.0f)}});
    EXPECT_EQ(overridden.emitters.at(0).spawnRate, 7.0f);
    EXPECT_EQ(overridden.emitters.at(0).colourStart, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
}

TEST(ParticleEmitterBuild, CurvesAreSampledAndKeyed) {
    const std::string modules = R"([{"type": "Size", "props": {"size": 2}},
        {"type": "Color", "props": {"color": [2, 2, 2, 1]}},
        {"type": "SizeOverLife", "props": {"curve": {"keys": [[0, 1, 0, 0, 0], [1, -1, 0, 0, 0]], "smooth": false}}},
        {"type": "ColorOverLife", "props": {"curve": {"keys": [[0, 1, 1, 1, 1], [1, 0.5, 0.25, 0, 0]],
                                                      "smooth": false}}}])";
    const ParticleState s = builtOne(emitterWith(modules));
    EXPECT_TRUE(s.useCurves);
    EXPECT_EQ(s.sizeCurve[0], 1.0f);
    EXPECT_EQ(s.sizeCurve[31], 0.0f) << "never below 0";
    EXPECT_FLOAT_EQ(s.sizeCurve[10], 1.0f - 2.0f * 10.0f / 31.0f);
    EXPECT_EQ(s.colourCurve[31], glm::vec4(0.5f, 0.25f, 0.0f, 0.0f));
    EXPECT_EQ(s.sizeEnd, 0.0f);
    EXPECT_EQ(s.colourEnd, glm::vec4(1.0f, 0.5f, 0.0f, 0.0f));

    // FNV-1a of the colour table's bytes, then the size table's, lowest bit set.
    std::uint32_t hash = 2166136261u;
    const auto feed = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
    };
    feed(s.colourCurve.data(), sizeof(s.colourCurve));
    feed(s.sizeCurve.data(), sizeof(s.sizeCurve));
    EXPECT_EQ(s.curveKey, hash | 1u);
    // Over many curves the plain hash is even about half the time: the key never is, and never 0.
    for (int end = 0; end < 24; ++end) {
        const ParticleState varied = builtOne(
            emitterWith(R"([{"type": "ColorOverLife", "props": {"curve": {"keys": [[0, 1, 1, 1, 1], [1, 1, 1, 1, )" +
                        std::to_string(end) + "]]}}}]"));
        hash = 2166136261u;
        feed(varied.colourCurve.data(), sizeof(varied.colourCurve));
        feed(varied.sizeCurve.data(), sizeof(varied.sizeCurve));
        EXPECT_EQ(varied.curveKey, hash | 1u) << end;
        EXPECT_EQ(varied.curveKey & 1u, 1u) << end;
    }

    EXPECT_EQ(builtOne(emitterWith(modules)).curveKey, s.curveKey) << "stable";
    std::string changed = modules;
    changed.replace(changed.find("0.25"), 4, "0.26");
    EXPECT_NE(builtOne(emitterWith(changed)).curveKey, s.curveKey);

    // Without curves the tables hold ones; an absent curve has no keys and evaluates to one.
    const ParticleState plain = builtOne(emitterWith("[]"));
    EXPECT_EQ(plain.sizeCurve[17], 1.0f);
    EXPECT_EQ(plain.colourCurve[3], glm::vec4(1.0f));
    EXPECT_NE(plain.curveKey, 0u);
    EXPECT_EQ(plain.curveKey & 1u, 1u);
    const ParticleState absent = builtOne(emitterWith(R"([{"type": "SizeOverLife", "props": {}}])"));
    EXPECT_TRUE(absent.useCurves);
    EXPECT_EQ(absent.sizeCurve[5], 1.0f);
}

TEST(ParticleEmitterReach, SumsOffsetShapeMotionAndSize) {
    ParticleState e;
    e.acceleration = glm::vec3(0.0f);
    e.velocity = glm::vec3(0.0f);
    e.velocitySpread = 0.0f;
    e.radialSpeed = 0.0f;
    e.noiseStrength = 0.0f;
    e.shape = ParticleState::Point;
    e.sizeStart = 0.3f;
    e.sizeEnd = 0.7f;
    EXPECT_EQ(Particles::emitterReach(e), glm::vec3(0.7f)) << "size alone";

    e.sizeStart = e.sizeEnd = 0.0f;
    e.lifetimeMax = 2.0f;
    e.acceleration = glm::vec3(0.0f, -9.81f, 0.0f);
    e.velocity = glm::vec3(0.0f, 5.0f, 0.0f);
    const glm::vec3 thrown = Particles::emitterReach(e);
    EXPECT_NEAR(thrown.x, 29.62f, 1e-4f);
    EXPECT_EQ(thrown.x, thrown.y);
    EXPECT_EQ(thrown.x, thrown.z);
    e.lifetimeMin = 1.9f;
    EXPECT_EQ(Particles::emitterReach(e), thrown) << "only the longest lifetime counts";

    ParticleState shaped;
    shaped.acceleration = shaped.velocity = glm::vec3(0.0f);
    shaped.velocitySpread = 0.0f;
    shaped.sizeStart = shaped.sizeEnd = 0.0f;
    shaped.lifetimeMax = 1.0f;
    shaped.spawnOffset = glm::vec3(-2.0f, 0.0f, 3.0f);
    shaped.shapeRadius = 1.5f;
    struct Case {
        std::uint8_t shape;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {ParticleState::Box, glm::vec3(2.1f, 0.1f, 3.1f)},   {ParticleState::Sphere, glm::vec3(3.5f, 1.5f, 4.5f)},
        {ParticleState::Ring, glm::vec3(3.5f, 1.5f, 4.5f)},  {ParticleState::Cone, glm::vec3(2.0f, 0.0f, 3.0f)},
        {ParticleState::Point, glm::vec3(2.0f, 0.0f, 3.0f)}, {77, glm::vec3(2.0f, 0.0f, 3.0f)},
    };
    for (const Case& c : cases) {
        shaped.shape = c.shape;
        const glm::vec3 reach = Particles::emitterReach(shaped);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(reach[axis], c.expected[axis]) << int(c.shape) << " axis " << axis;
    }
    shaped.shape = ParticleState::Point;
    shaped.radialSpeed = -1.0f;
    shaped.velocitySpread = 0.5f;
    shaped.noiseStrength = 2.0f;
    EXPECT_FLOAT_EQ(Particles::emitterReach(shaped).y, 3.5f);
}
