#include "TestSupport.h"
#include "core/Log.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

using nlohmann::json;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

/// A level with every component the scene writes, settings off their defaults.
void buildFullLevel(Scene& scene) {
    scene.name = "Harbour";
    scene.demoVersion = 2;
    entt::registry& r = scene.registry;

    const entt::entity lamp = scene.createEntity("Lamp", 30);
    r.get<TransformComponent>(lamp) = {{1.5f, 2.0f, -3.25f}, {10.0f, 20.0f, 30.0f}, {1.0f, 2.0f, 0.5f}};
    PointLightComponent& point = r.emplace<PointLightComponent>(lamp);
    point.nightOnly = true;
    point.iesProfile = "street";
    point.mobility = MobilityStatic;
    point.lightFunctionPan = {0.0f, 0.5f};

    const entt::entity spot = scene.createEntity("Spot", 5);
    r.emplace<SpotLightComponent>(spot).innerAngle = 12.0f;
    r.emplace<WeatherComponent>(spot).rain = 0.3f;

    const entt::entity panel = scene.createEntity("Panel\tone \xc3\xa9", 9223372036854775808ull); // 2^63
    r.emplace<RectLightComponent>(panel).contactShadowLength = 0.1f;
    r.emplace<ReflectionCaptureComponent>(panel).brightness = 0.7f;
    r.emplace<PrefabComponent>(panel, "prefabs/dock.kprefab", 77u, glm::vec3(4, 0, 4), 90.0f, 2);

    const entt::entity sun = scene.createEntity("Sun", 1);
    DirectionalLightComponent& light = r.emplace<DirectionalLightComponent>(sun);
    light.timeStyle = 1;
    light.northOffset = 12.0f;
    light.mobility = MobilityStationary;
    light.farShadowDistance = 900.0f;
    const entt::entity sky = scene.createEntity("Sky", 2);
    r.emplace<SkyAtmosphereComponent>(sky).style = 1;
    r.emplace<HeightFogComponent>(sky).albedo = {0.5f, 0.6f, 0.7f};
    PostProcessComponent& post = r.emplace<PostProcessComponent>(sky);
    post.tonemapper = 0;
    post.reflectionIntensity = 0.25f;
    post.sceneColorTint = {1.0f, 0.9f, 0.8f};

    const entt::entity spawned = scene.createEntity("Spawned", 3);
    r.emplace<World::TransientComponent>(spawned);

    World::DataLayer layer;
    layer.name = "Props";
    layer.activeAtStart = false;
    scene.partition.dataLayers.push_back(layer);
}

std::string lastMessage() {
    const std::vector<Log::Entry> entries = Log::snapshot();
    return entries.empty() ? "" : entries.back().category + ": " + entries.back().message;
}

TEST(Level, SaveLoadSaveGivesTheSameText) {
    TestSupport::TempDir dir;
    Scene scene;
    buildFullLevel(scene);
    const std::string first = dir.file("levels/new/harbour.klevel"); // the folders do not exist yet
    ASSERT_TRUE(scene.saveLevel(first));
    EXPECT_EQ(lastMessage(), "LogLevel: Saved level " + first);
    EXPECT_EQ(scene.levelPath, first);
    const std::string text = readFile(first);
    EXPECT_EQ(text, Scene::levelJsonText(scene.toJson()));

    const json document = json::parse(text);
    EXPECT_EQ(document["demoVersion"], 2);
    EXPECT_FALSE(document.contains("worldPartition"));
    EXPECT_EQ(document["dataLayers"].size(), 1u);
    ASSERT_EQ(document["entities"].size(), 5u); // the transient actor is not saved
    std::vector<std::uint64_t> uids;
    for (const json& entity : document["entities"]) {
        uids.push_back(entity["uid"].get<std::uint64_t>());
    }
    EXPECT_EQ(uids, (std::vector<std::uint64_t>{1, 2, 5, 30, 9223372036854775808ull}));
    const json& spot = document["entities"][2];
    EXPECT_FALSE(spot.contains("lighting")); // settings at their defaults are not written
    EXPECT_EQ(document["entities"][3]["lighting"],
              json::parse(R"({"mobility": "Static", "lightFunctionPan": [0.0, 0.5]})"));
    EXPECT_EQ(document["entities"][0]["lighting"],
              json::parse(R"({"mobility": "Stationary", "farShadowDistance": 900.0})"));

    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(first));
    EXPECT_EQ(lastMessage(), "LogLevel: Loaded level " + first + " (5 actors)");
    EXPECT_EQ(loaded.levelPath, first);
    EXPECT_EQ(loaded.name, "Harbour");
    EXPECT_EQ(loaded.demoVersion, 2);
    EXPECT_EQ(loaded.nextUid, 9223372036854775809ull);
    EXPECT_FALSE(loaded.partition.dataLayers.at(0).activeAtStart);
    const std::string second = dir.file("again.klevel");
    ASSERT_TRUE(loaded.saveLevel(second));
    EXPECT_EQ(readFile(second), text);

    // The cooked form of the same document loads into the same scene.
    std::string cooked = "KJSB";
    json::to_msgpack(document, cooked);
    ASSERT_TRUE(writeFile(dir.path() / "cooked.klevel", cooked));
    Scene fromCooked;
    ASSERT_TRUE(fromCooked.loadLevel(dir.file("cooked.klevel")));
    EXPECT_EQ(Scene::levelJsonText(fromCooked.toJson()), text);
}

TEST(Level, EmptyLevelGetsItsEnvironment) {
    TestSupport::TempDir dir;
    Scene scene;
    ASSERT_TRUE(scene.saveLevel(dir.file("empty.klevel")));
    EXPECT_EQ(readFile(dir.file("empty.klevel")),
              "{\n  \"entities\": [],\n  \"name\": \"Untitled\",\n  \"version\": 1\n}\n");
    scene.name = "Before";
    ASSERT_TRUE(writeFile(dir.path() / "bare.klevel", R"({"entities": [], "version": 7})"));
    ASSERT_TRUE(scene.loadLevel(dir.file("bare.klevel")));
    EXPECT_EQ(lastMessage(), "LogLevel: Loaded level " + dir.file("bare.klevel") + " (4 actors)");
    EXPECT_EQ(scene.name, "Before"); // no "name": the open level's stays
    EXPECT_NE(scene.findByName("PostProcessVolume"), entt::null);
}

TEST(Level, FailedLoadsKeepTheOpenLevel) {
    TestSupport::TempDir dir;
    Scene scene;
    buildFullLevel(scene);
    const std::string open = dir.file("open.klevel");
    ASSERT_TRUE(scene.saveLevel(open));
    const std::string full = readFile(open);

    const struct {
        const char* file;
        std::string bytes; // empty: the file does not exist
        const char* message;
    } cases[] = {
        {"missing.klevel", "", "Cannot open %s"},
        {"garbage.klevel", std::string("\x00\xff\x13garbage\x80", 11),
         "Failed to parse %s: [json.exception.parse_error.101]"},
        {"truncated.klevel", full.substr(0, full.size() / 2), "Failed to parse %s: [json.exception.parse_error.101]"},
        {"cooked-garbage.klevel", "KJSB\xdd\xff\xff", "Failed to parse %s: [json.exception.parse_error.110]"},
        {"deep.klevel", std::string(100000, '['), "Failed to parse %s: the document is nested deeper than 512 levels"},
        {"deep-cooked.klevel", "KJSB" + std::string(100000, '\x91'),
         "Failed to parse %s: the document is nested deeper than 512 levels"},
        {"array.klevel", "[1, 2]", "Failed to parse %s: not a level file (no \"entities\")"},
        {"noentities.klevel", R"({"name": "x"})", "Failed to parse %s: not a level file (no \"entities\")"},
        {"object.klevel", R"({"entities": {}})", "Failed to parse %s: not a level file (no \"entities\")"},
        {"number.klevel", R"({"entities": [{"name": "A", "uid": 500}, 5]})",
         "Failed to load %s: [json.exception.type_error.306] cannot use value() with number. The open level was kept."},
        {"name.klevel", R"({"name": 3, "entities": []})",
         "Failed to load %s: [json.exception.type_error.302] type must be string, but is number. The open level was "
         "kept."},
        {"light.klevel", R"({"entities": [{"uid": 9, "pointLight": {"radius": "far"}}]})",
         "Failed to load %s: [json.exception.type_error.302] type must be number, but is string. The open level was "
         "kept."},
        {"group.klevel", R"({"entities": [{"transform": {"scale": [1, 2]}}]})",
         "Failed to load %s: expected more numbers (got [1,2]). The open level was kept."},
    };
    const std::string before = Scene::levelJsonText(scene.toJson());
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        EXPECT_FALSE(scene.loadLevel(path)) << c.file;
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, path);
        const std::vector<Log::Entry> entries = Log::snapshot();
        EXPECT_EQ(entries.back().category, "LogLevel");
        EXPECT_EQ(entries.back().verbosity, 2);
        EXPECT_EQ(entries.back().message.rfind(expected.substr(0, expected.find(". The open")), 0), 0u)
            << entries.back().message;
        EXPECT_EQ(Scene::levelJsonText(scene.toJson()), before) << c.file;
        EXPECT_EQ(scene.levelPath, open) << c.file;
        EXPECT_EQ(scene.findByUid(30), scene.findByName("Lamp")) << c.file;
        EXPECT_EQ(scene.findByUid(500), entt::null) << c.file;
    }
    // The transient actor is not in the kept document, so a failed load loses it.
    EXPECT_EQ(scene.findByName("Spawned"), entt::null);
}

TEST(Level, FailedSaveLeavesTheOldFile) {
    TestSupport::TempDir dir;
    Scene scene;
    buildFullLevel(scene);
    // A folder stands at the target: the finished temporary file cannot be moved over it.
    std::filesystem::create_directories(dir.path() / "taken.klevel");
    ASSERT_TRUE(writeFile(dir.path() / "taken.klevel" / "inside.txt", "old"));
    EXPECT_FALSE(scene.saveLevel(dir.file("taken.klevel")));
    EXPECT_EQ(lastMessage().rfind("LogLevel: Could not save " + dir.file("taken.klevel") + ": cannot put ", 0), 0u)
        << lastMessage();
    EXPECT_NE(lastMessage().find(" - the level on disk was left as it was"), std::string::npos);
    EXPECT_EQ(readFile(dir.path() / "taken.klevel" / "inside.txt"), "old");

    // A file stands where a folder should be.
    ASSERT_TRUE(writeFile(dir.path() / "plain", "old"));
    EXPECT_FALSE(scene.saveLevel(dir.file("plain/level.klevel")));
    EXPECT_EQ(readFile(dir.path() / "plain"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    EXPECT_EQ(scene.levelPath, "");

    // A name that is not valid UTF-8 stops the save before any file is touched.
    scene.name = "bad\xff";
    EXPECT_THROW(scene.saveLevel(dir.file("never.klevel")), json::type_error);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.klevel"));
}

TEST(Level, BackupCopiesDoNotBecomeTheLevelPath) {
    TestSupport::TempDir dir;
    Scene scene;
    ASSERT_TRUE(scene.saveLevel(dir.file("main.klevel")));
    ASSERT_TRUE(scene.saveLevel(dir.file("main-backup-1.klevel")));
    ASSERT_TRUE(scene.saveLevel(dir.file("notes.json")));
    EXPECT_EQ(scene.levelPath, dir.file("main.klevel"));
}

TEST(Level, WithoutHooksALevelReadsAndWritesAsAPlainLevel) {
    // Nobody joined the scene's hooks: partition keys and lighting settings are neither read nor written, and the
    // scene still keeps its level path.
    const SceneHooks registered = Scene::hooks();
    Scene::hooks() = SceneHooks();
    TestSupport::TempDir dir;
    writeFile(dir.file("in.klevel"), R"({"entities": [{"uid": 4, "name": "Lamp", "pointLight": {},
        "lighting": {"mobility": "Static"}}], "worldPartition": {"enabled": true, "cells": [[0, 0, 3]]},
        "dataLayers": [{"name": "A"}]})");
    Scene scene;
    const bool loaded = scene.loadLevel(dir.file("in.klevel"));
    const bool saved = loaded && scene.saveLevel(dir.file("out.klevel"));
    Scene::hooks() = registered;
    ASSERT_TRUE(saved);
    EXPECT_EQ(scene.levelPath, dir.file("out.klevel"));
    EXPECT_FALSE(scene.partition.enabled);
    const json document = json::parse(readFile(dir.file("out.klevel")));
    EXPECT_FALSE(document.contains("worldPartition"));
    EXPECT_FALSE(document.contains("dataLayers"));
    EXPECT_FALSE(document["entities"][0].contains("lighting"));
    EXPECT_EQ(scene.registry.get<PointLightComponent>(scene.findByUid(4)).mobility, MobilityMovable);
}

} // namespace
