// Landscapes, particle effects, water bodies, mist walls and scene captures in the entity object, with the
// landscape code joined through the scene's hooks (SceneHooksSetup.cpp).

#include "EntityReadError.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <stdexcept>

using nlohmann::json;

namespace {

/// The actor made from an entity object (the test fails when it cannot be read).
entt::entity readActor(Scene& scene, const json& object) {
    return scene.entityFromJson(object, true);
}

/// The level text of an actor's entity object.
std::string textOf(Scene& scene, entt::entity actor) {
    return Scene::levelJsonText(scene.writeEntity(actor));
}

/// A small landscape whose grids are full, so its first text is already the stored form.
LandscapeComponent filledLandscape(int resolution) {
    LandscapeComponent land;
    land.resolution = resolution;
    land.chunkQuads = resolution - 1;
    const std::size_t samples = std::size_t(resolution) * std::size_t(resolution);
    for (std::size_t i = 0; i < samples; ++i) {
        land.heights.push_back(float(i % 37) * 0.25f - 3.0f);
    }
    land.weights.assign(samples * 4, 0);
    for (std::size_t i = 0; i < land.weights.size(); i += 3) {
        land.weights[i] = std::uint8_t(i * 7);
    }
    return land;
}

struct RoundTripCase {
    const char* name;
    std::function<void(Scene&, entt::entity)> add;
};

TEST(LandscapeWaterJson, EveryKeySurvivesWriteReadWriteByteIdentical) {
    const RoundTripCase cases[] = {
        {"landscape defaults, filled grids",
         [](Scene& s, entt::entity e) {
             LandscapeComponent land = filledLandscape(5);
             s.registry.emplace<LandscapeComponent>(e, land);
         }},
        {"landscape other values",
         [](Scene& s, entt::entity e) {
             LandscapeComponent land = filledLandscape(9);
             land.size = 33.5f;
             land.chunkQuads = 4;
             land.weights2.assign(land.weights.size(), 0);
             land.weights2[7] = 200; // byte position 3: eight layers
             land.holes.assign(64, 0);
             land.holes[0] = land.holes[63] = land.holes[17] = 1;
             land.layerColors[6] = {0.1f, 0.2f, 0.3f};
             land.layerNames[7] = "Moss";
             land.rockSlope = 0.45f;
             land.nearDetail = 0.1f;
             land.textureContrast = 0.9f;
             land.snowHeight = -2.0f;
             land.grass = false;
             land.grassDensity = 1.5f;
             land.grassHeight = 2.0f;
             land.grassDistance = 90.0f;
             land.grassColor = {0.5f, 0.25f, 0.125f};
             land.wind = 0.0f;
             land.colorMap = "textures/map.png";
             land.layerTextures[1] = "rock.png";
             land.layerTiling[1] = 3.0f;
             land.layerRoughness[5] = 0.33f;
             land.layerTextureColor[2] = 0.75f;
             land.specular = 0.25f;
             s.registry.emplace<LandscapeComponent>(e, land);
         }},
        {"particles defaults", [](Scene& s, entt::entity e) { s.registry.emplace<ParticleSystemComponent>(e); }},
        {"particles other values",
         [](Scene& s, entt::entity e) {
             ParticleSystemComponent& p = s.registry.emplace<ParticleSystemComponent>(e);
             p.preset = "Fountain";
             p.asset = "fx/smoke.kfx";
             p.params["b"] = {1.0f, 2.0f, 3.0f, 4.0f};
             p.params["a"] = {-0.5f, 0.0f, 0.0f, 1e-3f};
             p.tint = {1.0f, 0.5f, 1.0f};
             p.scale = 2.5f;
             p.rateScale = 0.0f;
             p.playing = false;
             p.gpu = true;
             p.collide = true;
         }},
        {"water defaults", [](Scene& s, entt::entity e) { s.registry.emplace<WaterComponent>(e); }},
        {"water other values",
         [](Scene& s, entt::entity e) {
             s.registry.emplace<WaterComponent>(
                 e, WaterComponent{12.0f, {1, 0, 0}, {0, 1, 0}, 0.5f, 3.0f, 2.0f, 0.9f, 0.0f, true, true});
         }},
        {"mist wall defaults", [](Scene& s, entt::entity e) { s.registry.emplace<MistWallComponent>(e); }},
        {"mist wall other values",
         [](Scene& s, entt::entity e) {
             s.registry.emplace<MistWallComponent>(
                 e, MistWallComponent{5.0f, 1.0f, 2.0f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f, 3.0f, 0.0f, false});
         }},
        {"scene capture defaults", [](Scene& s, entt::entity e) { s.registry.emplace<SceneCaptureComponent>(e); }},
        {"scene capture other values",
         [](Scene& s, entt::entity e) {
             s.registry.emplace<SceneCaptureComponent>(
                 e, SceneCaptureComponent{"Mirror", 4096, 12, 90.0f, 4.5f, 0.0f, 80.0f, false, false, 2.0f});
         }},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const entt::entity actor = scene.createEntity("Thing", 5);
        c.add(scene, actor);
        const std::string first = textOf(scene, actor);
        Scene second;
        const std::string again = textOf(second, readActor(second, json::parse(first)));
        EXPECT_EQ(again, first);
    }
}

TEST(LandscapeWaterJson, DefaultLandscapeWritesTwentyKeysAndReadsFullGrids) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Land", 2);
    scene.registry.emplace<LandscapeComponent>(actor);
    const json written = scene.writeEntity(actor)["landscape"];
    EXPECT_EQ(written.size(), 20u);
    EXPECT_EQ(written["heights"], "");
    EXPECT_EQ(written["weights"], "");
    EXPECT_EQ(written["heightMin"], 0.0);
    EXPECT_EQ(written["heightMax"], 0.0);
    EXPECT_EQ(written["layerColors"].size(), 4u);
    EXPECT_EQ(written["layerRoughness"], json::parse("[0.92, 0.78, 0.95, 0.55]").get<std::vector<float>>());
    EXPECT_TRUE(written["resolution"].is_number_integer());
    EXPECT_TRUE(written["chunkQuads"].is_number_integer());

    Scene other;
    const auto& land = other.registry.get<LandscapeComponent>(readActor(other, {{"landscape", written}}));
    ASSERT_EQ(land.heights.size(), 257u * 257u);
    EXPECT_EQ(std::count(land.heights.begin(), land.heights.end(), 0.0f), 257 * 257);
    EXPECT_EQ(land.weights, std::vector<std::uint8_t>(4 * 257 * 257, 0));
    EXPECT_TRUE(land.weights2.empty());
    EXPECT_TRUE(land.holes.empty());
    EXPECT_EQ(land.chunkQuads, 32);
    EXPECT_EQ(land.chunkMeshes.size(), 64u);
    EXPECT_EQ(land.chunkDirty, std::vector<std::uint8_t>(64, 1));
    EXPECT_TRUE(land.gpuDirty);
}

TEST(LandscapeWaterJson, HeightsComeBackWithinHalfAStep) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Land", 2);
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(actor);
    land.resolution = 33;
    std::uint32_t state = 99;
    for (int i = 0; i < 33 * 33; ++i) {
        state = state * 1664525u + 1013904223u;
        land.heights.push_back(float(state >> 8) / 16777216.0f * 173.3f - 41.7f);
    }
    const std::vector<float> original = land.heights;
    const json written = scene.writeEntity(actor);
    const float range = written["landscape"]["heightMax"].get<float>() - written["landscape"]["heightMin"].get<float>();
    Scene other;
    const auto& back = other.registry.get<LandscapeComponent>(readActor(other, written));
    ASSERT_EQ(back.heights.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        EXPECT_LE(std::fabs(back.heights[i] - original[i]), range / 65535.0f / 2.0f + 1e-5f) << i;
    }

    land.heights.assign(33 * 33, 7.3f);
    const json flat = scene.writeEntity(actor);
    EXPECT_EQ(flat["landscape"]["heightMin"], double(7.3f));
    EXPECT_EQ(flat["landscape"]["heightMax"], double(7.3f));
    Scene third;
    const auto& level = third.registry.get<LandscapeComponent>(readActor(third, flat));
    EXPECT_EQ(level.heights, std::vector<float>(33 * 33, 7.3f));
}

TEST(LandscapeWaterJson, ChunkSizeFromFileOrResolution) {
    struct Case {
        const char* landscape;
        int chunkQuads;
    };
    const Case cases[] = {
        {R"({"resolution": 257})", 32},
        {R"({"resolution": 505})", 36},
        {R"({"resolution": 1009})", 48},
        {R"({"resolution": 1025})", 32},
        {R"({"resolution": 2})", 1},
        {R"({"resolution": 257, "chunkQuads": 100})", 32},
        {R"({"resolution": 257, "chunkQuads": 1})", 1},
        {R"({"resolution": 257, "chunkQuads": 0})", 32},
        {R"({"resolution": 257, "chunkQuads": -8})", 32},
        {R"({"resolution": 257, "chunkQuads": 16.9})", 16},
        {R"({"resolution": 514, "chunkQuads": 1})", 513}, // 513 chunks a side: too many, the table decides
        {R"({"resolution": 514, "chunkQuads": 3})", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landscape);
        Scene scene;
        const auto& land =
            scene.registry.get<LandscapeComponent>(readActor(scene, {{"landscape", json::parse(c.landscape)}}));
        EXPECT_EQ(land.chunkQuads, c.chunkQuads);
        const std::size_t side = std::size_t(land.resolution - 1) / std::size_t(land.chunkQuads);
        EXPECT_EQ(land.chunkMeshes.size(), side * side);
    }
    // Grids above 1025 x 1025 are made only from height text that holds every sample.
    const std::size_t samples = std::size_t(4097) * 4097;
    json big = json::parse(R"({"resolution": 4097})");
    big["heights"] = std::string((samples * 2 + 2) / 3 * 4, 'A');
    Scene scene;
    EXPECT_EQ(scene.registry.get<LandscapeComponent>(readActor(scene, {{"landscape", big}})).chunkQuads, 64);
    big.erase("heights");
    EXPECT_THROW(readActor(scene, {{"landscape", big}}), json::out_of_range);
}

TEST(LandscapeWaterJson, HolesNamesAndTextureColours) {
    Scene scene;
    const auto& land = scene.registry.get<LandscapeComponent>(readActor(scene, json::parse(R"({"landscape": {
        "holes": [3, 3, -1, 2.5, "7", 100000000],
        "layerNames": ["A", "B", "C", "D", "Mud", 5],
        "layerTextureColor": [2, -1]}})")));
    ASSERT_EQ(land.holes.size(), 256u * 256u);
    EXPECT_EQ(Scene::hooks().landscape.holeCount(land), 1u);
    EXPECT_EQ(land.holes[3], 1);
    EXPECT_EQ(land.layerNames[0], "Grass");
    EXPECT_EQ(land.layerNames[3], "Snow");
    EXPECT_EQ(land.layerNames[4], "Mud");
    EXPECT_EQ(land.layerNames[5], "Layer 6");
    EXPECT_EQ(land.layerTextureColor[0], 1.0f);
    EXPECT_EQ(land.layerTextureColor[1], 0.0f);

    Scene other;
    const auto& open = other.registry.get<LandscapeComponent>(
        readActor(other, json::parse(R"({"landscape": {"holes": [], "layerNames": "x"}})")));
    EXPECT_TRUE(open.holes.empty());
}

TEST(LandscapeWaterJson, LayersInUseDecideTheListLengths) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Land", 2);
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(actor);
    land.resolution = 3;
    land.layerTextures[6] = "moss.png";
    json written = scene.writeEntity(actor)["landscape"];
    EXPECT_EQ(Scene::hooks().landscape.layerCount(land), 7);
    for (const char* key : {"layerColors", "layerRoughness", "layerNames", "layerTextures", "layerTiling"}) {
        EXPECT_EQ(written[key].size(), 7u) << key;
    }
    EXPECT_FALSE(written.contains("weights2"));

    land.layerTextures[6].clear();
    land.weights2.assign(4 * 9, 0);
    land.weights2[4 * 5 + 1] = 9;
    ++land.changeCount;
    written = scene.writeEntity(actor)["landscape"];
    EXPECT_EQ(Scene::hooks().landscape.layerCount(land), 6);
    EXPECT_EQ(written["layerNames"].size(), 6u);
    EXPECT_TRUE(written.contains("weights2"));
    EXPECT_FALSE(written.contains("layerTextures"));
}

TEST(LandscapeWaterJson, ParticleKeys) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Fx", 2);
    ParticleSystemComponent& particles = scene.registry.emplace<ParticleSystemComponent>(actor);
    EXPECT_EQ(scene.writeEntity(actor)["particles"],
              json::parse(R"({"preset": "Campfire", "scale": 1.0, "rateScale": 1.0, "playing": true})"));
    particles.params["x"] = {1, 2, 3, 4};
    particles.tint = {1, 1, 1};
    EXPECT_EQ(scene.writeEntity(actor)["particles"].size(), 4u);
    particles.tint.y = std::nanf("");
    EXPECT_TRUE(scene.writeEntity(actor)["particles"].contains("tint"));

    for (const char* text : {R"({"particles": {"tint": [0.5, 0.5]}})", R"({"particles": {"tint": {"r": 0.5}}})",
                             R"({"particles": 7})", R"({"particles": {"params": [1, 2, 3, 4]}})"}) {
        SCOPED_TRACE(text);
        Scene other;
        const auto& read = other.registry.get<ParticleSystemComponent>(readActor(other, json::parse(text)));
        EXPECT_EQ(read.tint, glm::vec3(1.0f));
        EXPECT_EQ(read.preset, "Campfire");
        EXPECT_TRUE(read.params.empty());
    }
    Scene other;
    const auto& read = other.registry.get<ParticleSystemComponent>(
        readActor(other, json::parse(R"({"particles": {"params": {"a": [1, 2, 3, 4], "b": [1, 2], "c": 5}}})")));
    ASSERT_EQ(read.params.size(), 1u);
    EXPECT_EQ(read.params.at("a"), glm::vec4(1, 2, 3, 4));
}

TEST(LandscapeWaterJson, WaterMistAndCaptureRules) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Lake", 2);
    scene.registry.emplace<WaterComponent>(actor);
    MistWallComponent& mist = scene.registry.emplace<MistWallComponent>(actor);
    mist.flash = 0.7f;
    const json written = scene.writeEntity(actor);
    EXPECT_EQ(written["water"].size(), 9u);
    EXPECT_FALSE(written["water"].contains("infinite"));
    EXPECT_EQ(written["mistWall"].size(), 9u);
    EXPECT_FALSE(written.contains("sceneCapture"));
    Scene other;
    const entt::entity back = readActor(other, written);
    EXPECT_EQ(other.registry.get<MistWallComponent>(back).flash, 0.0f);
    EXPECT_FALSE(other.registry.get<WaterComponent>(back).infinite);

    Scene third;
    const entt::entity read = readActor(third, json::parse(R"({
        "water": {"infinite": false}, "mistWall": {"colorA": [1, 0], "colorB": {"r": 1, "g": 0, "b": 0},
        "colorC": [1, 0, 0]}, "sceneCapture": {"width": 4096, "rate": 0.5}})"));
    EXPECT_FALSE(third.registry.get<WaterComponent>(read).infinite);
    const MistWallComponent& wall = third.registry.get<MistWallComponent>(read);
    EXPECT_EQ(wall.colorA, glm::vec3(0.3f, 0.09f, 0.6f));
    EXPECT_EQ(wall.colorB, glm::vec3(0.66f, 0.32f, 0.98f));
    EXPECT_EQ(wall.colorC, glm::vec3(1, 0, 0));
    const SceneCaptureComponent& capture = third.registry.get<SceneCaptureComponent>(read);
    EXPECT_EQ(capture.width, 4096);
    EXPECT_EQ(capture.captureCount, 0);
    EXPECT_GE(capture.secondsSinceCapture, 1.0f / capture.rate); // the first frame captures
}

TEST(LandscapeWaterJson, WrongTypesGiveTheLibraryTextsAndDropTheActor) {
    struct Case {
        const char* object;
        const char* error;
    };
    const Case cases[] = {
        {R"({"landscape": {"resolution": "x"}})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"landscape": {"grass": 1}})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"({"landscape": {"grassColor": "green"}})", "expected a list of numbers (got \"green\")"},
        {R"({"landscape": 3})", "[json.exception.type_error.306] cannot use value() with number"},
        {R"({"landscape": {"chunkQuads": null}})", "[json.exception.type_error.302] type must be number, but is null"},
        {R"({"landscape": {"heightMin": "0"}})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"landscape": {"heights": 5}})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"landscape": {"weights": null}})", "[json.exception.type_error.302] type must be string, but is null"},
        {R"({"landscape": {"weights2": []}})", "[json.exception.type_error.302] type must be string, but is array"},
        {R"({"landscape": {"layerColors": "red"}})",
         "[json.exception.type_error.305] cannot use operator[] with a numeric argument with string"},
        {R"({"landscape": {"layerTiling": {"a": 1}}})",
         "[json.exception.type_error.305] cannot use operator[] with a numeric argument with object"},
        {R"({"landscape": {"layerTextures": [1]}})",
         "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"landscape": {"layerRoughness": ["a"]}})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"landscape": {"resolution": 100000}})",
         "[json.exception.out_of_range.406] landscape resolution 100000 is outside 2..8193"},
        {R"({"landscape": {"resolution": 1}})",
         "[json.exception.out_of_range.406] landscape resolution 1 is outside 2..8193"},
        {R"({"landscape": {"size": 0}})",
         "[json.exception.out_of_range.406] landscape size must be a finite number above 0"},
        {R"({"landscape": {"size": -1e39}})",
         "[json.exception.out_of_range.406] landscape size must be a finite number above 0"},
        {R"({"particles": {"preset": 1}})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"particles": {"gpu": "yes"}})", "[json.exception.type_error.302] type must be boolean, but is string"},
        {R"({"particles": {"params": {"a": [1, 2, "x", 4]}}})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"particles": {"tint": [1, null, 1]}})",
         "[json.exception.type_error.302] type must be number, but is null"},
        {R"({"water": {"round": 1}})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {R"({"water": {"size": "big"}})", "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"mistWall": {"visible": "no"}})", "[json.exception.type_error.302] type must be boolean, but is string"},
        {R"({"mistWall": {"colorA": [1, "x", 0]}})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"sceneCapture": {"target": 3}})", "[json.exception.type_error.302] type must be string, but is number"},
        {R"({"sceneCapture": {"width": "wide"}})",
         "[json.exception.type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        Scene scene;
        EXPECT_EQ(readError(scene, json::parse(c.object)), c.error);
        EXPECT_EQ(scene.registry.alive(), 0u);
    }
}

TEST(LandscapeWaterJson, WithoutLandscapeHooksNoLandscapeKey) {
    const LandscapeHooks saved = Scene::hooks().landscape;
    Scene::hooks().landscape = LandscapeHooks{};
    Scene scene;
    const entt::entity actor = scene.createEntity("Land", 2);
    scene.registry.emplace<LandscapeComponent>(actor);
    const bool written = scene.writeEntity(actor).contains("landscape");
    const entt::entity read = scene.entityFromJson(json::parse(R"({"landscape": {"resolution": 100000}})"), false);
    const bool readBack = scene.registry.all_of<LandscapeComponent>(read);
    Scene::hooks().landscape = saved;
    EXPECT_FALSE(written);
    EXPECT_FALSE(readBack);
}

} // namespace
