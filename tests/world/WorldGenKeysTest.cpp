// World generation's entity keys, the per-actor partition keys and the chain that carries them, the level's
// partition settings' uid counter.

#include "LogSupport.h"
#include "WorldGenSupport.h"

#include "scene/Scene.h"
#include "world/ActorKeys.h"
#include "world/DataLayers.h"
#include "world/PartitionLevel.h"
#include "world/WorldGen.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeStream.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

entt::entity readActor(Scene& scene, const std::string& text) {
    return scene.entityFromJson(json::parse(text), false);
}

/// The message of the JSON error the actor's read raises, or "" when it reads.
std::string readError(const std::string& text) {
    Scene scene;
    try {
        readActor(scene, text);
    } catch (const json::exception& error) {
        return error.what();
    }
    return "";
}

TEST(WorldGenKeys, ReaderRulesOfEachKey) {
    Scene scene;
    const entt::entity a = readActor(scene, R"({"spline": {"points": [[1, 2, 3], [4, 5], [6, 7, 8, 9]]},
        "waterBody": {"kind": 7}, "pcgVolume": {"seed": 3.7, "rules": [{}, 4]}, "splineMeshes": {},
        "landscapeSpline": {"width": null}, "pcgGenerated": {"volume": 9}})");
    const auto& spline = scene.registry.get<WorldGen::SplineComponent>(a);
    ASSERT_EQ(spline.points.size(), 3u);
    EXPECT_EQ(spline.points[0], glm::vec3(1, 2, 3));
    EXPECT_EQ(spline.points[1], glm::vec3(0, 0, 0));
    EXPECT_EQ(spline.points[2], glm::vec3(6, 7, 8));
    EXPECT_FALSE(spline.closed);
    EXPECT_EQ(scene.registry.get<WorldGen::WaterBodyComponent>(a).kind, 2);
    const auto& volume = scene.registry.get<WorldGen::PCGVolumeComponent>(a);
    EXPECT_EQ(volume.seed, 3u);
    EXPECT_EQ(volume.size, glm::vec3(64, 60, 64));
    ASSERT_EQ(volume.rules.size(), 2u);
    EXPECT_EQ(volume.rules[1].name, "Rule");
    EXPECT_EQ(volume.rules[1].density, 0.01f);
    EXPECT_EQ(scene.registry.get<WorldGen::SplineMeshesComponent>(a).spline, 0u);
    EXPECT_EQ(scene.registry.get<WorldGen::LandscapeSplineComponent>(a).width, 6.0f);
    EXPECT_EQ(scene.registry.get<WorldGen::PCGGeneratedComponent>(a).volume, 9u);

    const struct {
        const char* kind;
        int expected;
    } kinds[] = {{"7", 2}, {"-4", 0}, {"1.9", 1}, {"true", 1}};
    for (const auto& k : kinds) {
        const entt::entity e = readActor(scene, std::string(R"({"waterBody": {"kind": )") + k.kind + "}}");
        EXPECT_EQ(scene.registry.get<WorldGen::WaterBodyComponent>(e).kind, k.expected) << k.kind;
    }
    // A spline read into an actor that had one keeps none of the old points; "points" walks an object's values.
    const entt::entity b = readActor(scene, R"({"spline": {"points": {"a": [1, 1, 1], "b": 5}, "closed": true}})");
    EXPECT_EQ(scene.registry.get<WorldGen::SplineComponent>(b).points,
              (std::vector<glm::vec3>{glm::vec3(1.0f), glm::vec3(0.0f)}));
    scene.readComponents(b, json::parse(R"({"spline": {}})"));
    EXPECT_TRUE(scene.registry.get<WorldGen::SplineComponent>(b).points.empty());
    EXPECT_FALSE(scene.registry.get<WorldGen::SplineComponent>(b).closed);
}

TEST(WorldGenKeys, WrongTypesFailWithTheLibrarysTexts) {
    const struct {
        const char* entity;
        const char* text; ///< "" when the actor reads
    } cases[] = {
        {R"({"spline": {"closed": null}})", "type must be boolean, but is null"},
        {R"({"splineMeshes": 5})", "cannot use value() with number"},
        {R"({"splineMeshes": {"spline": null}})", "type must be number, but is null"},
        {R"({"pcgGenerated": {"rule": null}})", "type must be number, but is null"},
        {R"({"waterBody": {"width": "wide"}})", "type must be number, but is string"},
        {R"({"landscapeSpline": {"deform": 1}})", "type must be boolean, but is number"},
        {R"({"pcgVolume": {"rules": [{"model": 3}]}})", "type must be string, but is number"},
        {R"({"spline": {"points": [[1, "x", 3]]}})", "type must be number, but is string"},
        {R"({"levelInstance": {"level": 4}})", "type must be string, but is number"},
        {R"({"landscapeSpline": 3, "waterBody": [], "spatiallyLoaded": 1, "dataLayers": "A"})", ""},
    };
    for (const auto& c : cases) {
        const std::string error = readError(c.entity);
        if (*c.text == '\0') {
            EXPECT_EQ(error, "") << c.entity;
        } else {
            EXPECT_NE(error.find(c.text), std::string::npos) << c.entity << ": " << error;
        }
    }
}

TEST(WorldGenKeys, PartitionKeysReadWriteAndCopy) {
    Scene scene;
    const entt::entity a = readActor(scene, R"({"spatiallyLoaded": false, "dataLayers": ["A", 3, "B", "A"],
        "levelInstance": {}})");
    EXPECT_EQ(scene.registry.get<World::PartitionActorComponent>(a).spatiallyLoaded, 0);
    EXPECT_EQ(scene.registry.get<World::DataLayersComponent>(a).layers, (std::vector<std::string>{"A", "B", "A"}));
    json out = scene.writeEntity(a);
    EXPECT_EQ(out["spatiallyLoaded"], false);
    EXPECT_EQ(out["dataLayers"], json::parse(R"(["A", "B", "A"])"));
    EXPECT_EQ(out["levelInstance"], json::parse(R"({"level": ""})"));

    const entt::entity empty = readActor(scene, R"({"dataLayers": []})");
    EXPECT_TRUE(scene.registry.get<World::DataLayersComponent>(empty).layers.empty());
    out = scene.writeEntity(empty);
    EXPECT_FALSE(out.contains("dataLayers"));

    scene.registry.emplace<World::PartitionActorComponent>(empty).spatiallyLoaded = -1;
    EXPECT_FALSE(scene.writeEntity(empty).contains("spatiallyLoaded"));

    scene.registry.emplace<WorldGen::WaterBodyComponent>(a).builtHash = 77;
    scene.registry.emplace<WorldGen::PCGGeneratedComponent>(a);
    scene.registry.emplace<WorldGen::SplineMeshesComponent>(a);
    scene.registry.emplace<WorldGen::WaterBodyPartComponent>(a);
    scene.registry.get<World::LevelInstanceComponent>(a).level = "Levels/Inner.klevel";
    const entt::entity copy = scene.copyActor(a);
    EXPECT_EQ(scene.registry.get<World::LevelInstanceComponent>(copy).level, "Levels/Inner.klevel");
    EXPECT_EQ(scene.registry.get<World::DataLayersComponent>(copy).layers.size(), 3u);
    EXPECT_EQ(scene.registry.get<WorldGen::WaterBodyComponent>(copy).builtHash, 77u);
    EXPECT_FALSE((scene.registry.any_of<WorldGen::PCGGeneratedComponent, WorldGen::SplineMeshesComponent,
                                        WorldGen::WaterBodyPartComponent>(copy)));

    // Only a water part counts among the generated marks.
    EXPECT_TRUE(WorldGen::hasWorldGenComponent(scene, a));
    const entt::entity generated = scene.createEntity("Generated");
    scene.registry.emplace<WorldGen::PCGGeneratedComponent>(generated);
    EXPECT_FALSE(WorldGen::hasWorldGenComponent(scene, generated));
}

/// A level with every key of the world: partition keys, the six world-generation keys, edit layers and a
/// streamed landscape with a piece.
std::string fullLevel() {
    Scene scene;
    const entt::entity keys = scene.createEntity("Keys");
    scene.registry.emplace<World::PartitionActorComponent>(keys).spatiallyLoaded = 1;
    scene.registry.emplace<World::DataLayersComponent>(keys).layers = {"Night", "Rain"};
    scene.registry.emplace<World::LevelInstanceComponent>(keys).level = "Levels/House.klevel";
    scene.registry.emplace<WorldGen::SplineComponent>(keys).closed = true;
    auto& band = scene.registry.emplace<WorldGen::LandscapeSplineComponent>(keys);
    band.mesh = "Fence";
    band.depth = 0.3f;
    scene.registry.emplace<WorldGen::SplineMeshesComponent>(keys).spline = 5;
    auto& volume = scene.registry.emplace<WorldGen::PCGVolumeComponent>(keys);
    volume.rules.resize(2);
    volume.rules[1].model = "Rock";
    volume.rules[1].density = 0.07f;
    scene.registry.emplace<WorldGen::PCGGeneratedComponent>(keys) = {3, 1};
    auto& water = scene.registry.emplace<WorldGen::WaterBodyComponent>(keys);
    water.kind = 2;
    water.oceanSize = 10.0f;
    const entt::entity owner = scene.createEntity("Hills");
    auto& stream = scene.registry.emplace<LandscapeStreamComponent>(owner);
    stream.distantHeights = {-10.0f, 0.0f, 30.0f};
    stream.distantHeights.resize(17 * 17, 1.5f);
    stream.distantWeights.assign(17 * 17 * 4, 9);
    stream.look.resolution = 257;
    stream.look.size = 256.0f;
    const entt::entity piece = TestSupport::flatLandscape(scene, glm::vec3(-64, 0, -64), 129, 128.0f, 2.0f);
    scene.registry.emplace<LandscapePieceComponent>(piece) = {scene.registry.get<IdComponent>(owner).uid, 1, 0};
    const entt::entity layered = TestSupport::flatLandscape(scene, glm::vec3(0.0f), 5, 8.0f);
    auto& layers = scene.registry.emplace<LandscapeLayersComponent>(layered);
    Landscape::addLayer(scene.registry.get<LandscapeComponent>(layered), layers, "Paths", "");
    return Scene::levelJsonText(scene.toJson());
}

TEST(WorldGenKeys, ALevelWithEveryKeySavesBackByteForByte) {
    // A level read once gains the environment's actors; from then on it reads and saves unchanged.
    Scene once;
    once.fromJson(json::parse(fullLevel()));
    const std::string first = Scene::levelJsonText(once.toJson());
    Scene scene;
    scene.fromJson(json::parse(first));
    const std::string second = Scene::levelJsonText(scene.toJson());
    const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    const std::size_t at = std::size_t(differ.first - first.begin());
    EXPECT_TRUE(first == second) << "first difference at " << at << ":\n"
                                 << first.substr(at > 300 ? at - 300 : 0, 400) << "\n---\n"
                                 << second.substr(at > 300 ? at - 300 : 0, 400);
    // The ocean made its surface while the level was read; the surface is not stored.
    EXPECT_NE(scene.findByName("Keys Surface"), entt::null);
    EXPECT_EQ(second.find("Keys Surface"), std::string::npos);
    const json document = json::parse(second);
    const json& hills = document["entities"][1];
    EXPECT_EQ(hills["landscapeStream"]["distantHeights"]["min"], -10.0);
    EXPECT_TRUE(document["entities"][2].contains("landscapePiece"));
    EXPECT_TRUE(document["entities"][3].contains("landscapeLayers"));
}

TEST(WorldGenKeys, StreamedLandscapeReaderClampsItsShape) {
    const struct {
        const char* stream;
        int pieces, quads, step;
    } cases[] = {
        {R"({"pieces": 0, "pieceQuads": 1})", 1, 2, 2},
        {R"({"pieces": 300, "pieceQuads": 5000})", 256, 1024, 8},
        {R"({"pieceQuads": 96, "distantStep": 7})", 2, 96, 8},
        {R"({"pieceQuads": 64, "distantStep": 500})", 2, 64, 64},
        {R"({"pieces": 256, "pieceQuads": 1024, "distantStep": 1024})", 256, 1024, 8},
        {R"({"pieceQuads": 45})", 2, 45, 3},
    };
    for (const auto& c : cases) {
        Scene scene;
        const entt::entity e = readActor(scene, std::string(R"({"landscapeStream": )") + c.stream + "}");
        const auto& stream = scene.registry.get<LandscapeStreamComponent>(e);
        EXPECT_EQ(stream.pieces, c.pieces) << c.stream;
        EXPECT_EQ(stream.pieceQuads, c.quads) << c.stream;
        EXPECT_EQ(stream.distantStep, c.step) << c.stream;
        EXPECT_EQ(stream.look.resolution, c.pieces * c.quads + 1) << c.stream;
        EXPECT_TRUE(stream.distantHeights.empty());
    }
    // Heights -10, 0 and 30 are stored as 0, 16384 and 65535; equal heights come back exactly.
    Scene scene;
    const entt::entity owner = scene.createEntity("Owner");
    auto& stream = scene.registry.emplace<LandscapeStreamComponent>(owner);
    stream.pieces = 1;
    stream.pieceQuads = 2;
    stream.distantStep = 2;
    stream.distantHeights = {-10.0f, 0.0f, 30.0f, 4, 4, 4, 4, 4, 4};
    const json written = scene.writeEntity(owner);
    const std::string data = written["landscapeStream"]["distantHeights"]["data"];
    const std::vector<std::uint8_t> bytes = Landscape::base64Decode(data);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 16384);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 65535);
    stream.layers.layers.resize(2);
    stream.layers.layers[1].owner = "auto";
    EXPECT_FALSE(scene.writeEntity(owner)["landscapeStream"]["layers"]["layers"][0].contains("owner"));
    EXPECT_EQ(scene.writeEntity(owner)["landscapeStream"]["layers"]["layers"][1]["owner"], "auto");
    stream.distantHeights.assign(9, 7.25f);
    const entt::entity back = scene.entityFromJson(scene.writeEntity(owner), false);
    EXPECT_EQ(scene.registry.get<LandscapeStreamComponent>(back).distantHeights, std::vector<float>(9, 7.25f));
}

TEST(WorldGenKeys, NextUidRaisesTheCounterUnlessItWouldWrap) {
    const struct {
        const char* value;
        std::uint64_t counter;
    } cases[] = {
        {"5000", 5000}, {"7", 12}, {"18446744073709551615", 12}, {"9223372036854775808", 9223372036854775808ull},
        {"9223372036854775809", 12},
    };
    for (const auto& c : cases) {
        Scene scene;
        scene.nextUid = 12;
        World::readPartitionSettings(scene, json::parse(std::string(R"({"worldPartition": {"nextUid": )") + c.value +
                                                        "}}"));
        EXPECT_EQ(scene.nextUid, c.counter) << c.value;
    }
}

} // namespace
