#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "world/ActorKeys.h"
#include "world/Cells.h"
#include "world/WorldGen.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// A folder under the system's temporary folder, removed with the test.
struct CellsScratch {
    fs::path path;
    CellsScratch() {
        path = fs::temp_directory_path() / ("kelmor_cells_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~CellsScratch() { fs::remove_all(path); }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

TEST(Cells, PositionsMapToCellsAndDistances) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, z, size;
        World::CellKey key;
    } cases[] = {
        {-0.5f, 127.9f, 128.0f, {-1, 0}},
        {128.0f, -128.0f, 128.0f, {1, -1}},
        {2.5f, -0.5f, 0.25f, {2, -1}}, // a size below 1 counts as 1
        {nan, 5.0f, 1.0f, {0, 5}},
        {3e38f, -3e38f, 1.0f, {INT32_MAX, INT32_MIN}}, // far positions saturate
        {inf, -inf, 128.0f, {INT32_MAX, INT32_MIN}},
        {1.0f, 1.0f, nan, {1, 1}},
    };
    for (const Case& c : cases) {
        const World::CellKey key = World::cellKeyAt(c.x, 10.0f, c.z, c.size);
        EXPECT_EQ(key.x, c.key.x) << c.x << " " << c.z << " " << c.size;
        EXPECT_EQ(key.z, c.key.z) << c.x << " " << c.z << " " << c.size;
    }
    EXPECT_EQ(World::distanceToCell(10, 0, 10, {0, 0}, 128), 0.0f);
    EXPECT_EQ(World::distanceToCell(128, 0, 128, {0, 0}, 128), 0.0f); // on the border
    EXPECT_FLOAT_EQ(World::distanceToCell(-30, 0, 200, {0, 0}, 128), 78.0f);
    EXPECT_STREQ(World::cellStateName(4), "loaded");
    EXPECT_STREQ(World::cellStateName(1), "reading");
    EXPECT_STREQ(World::cellStateName(5), "?");
}

TEST(Cells, FolderAndFileNames) {
    const std::string folder = World::cellsFolder("Levels/Island.klevel");
    EXPECT_EQ(folder, (fs::path("Levels") / "Island.cells").string());
    EXPECT_EQ(World::cellsFolder("Levels/Island"), (fs::path("Levels") / "Island.cells").string());
    EXPECT_EQ(World::cellPath(folder, {-2, 5}), (fs::path(folder) / "-2_5.json").string());
    EXPECT_EQ(World::hlodPath(folder, {-2, 5}), (fs::path(folder) / "hlod_-2_5.bin").string());

    struct Case {
        const char* name;
        bool valid;
        World::CellKey key;
    } cases[] = {
        {"-2_5.json", true, {-2, 5}},     {"0_0.json", true, {0, 0}},      {"3_-12.json", true, {3, -12}},
        {"-2147483648_2147483647.json", true, {INT32_MIN, INT32_MAX}},
        {"2147483648_0.json", false, {}}, {"+1_2.json", true, {1, 2}},     {"01_2.json", true, {1, 2}},
        {"-0_2.json", true, {0, 2}},      {"3_4.json.bak", false, {}},     {"a_b.json", false, {}},
        {"3_.json", false, {}},           {"+-1_2.json", false, {}},         {"1_2.jsonx", false, {}},        {"1_2", false, {}},
        {"1__2.json", false, {}},         {"1_2_3.json", false, {}},       {"hlod_1_2.bin", false, {}},
        {"_2.json", false, {}},           {".json", false, {}},            {"1 _2.json", false, {}},
    };
    for (const Case& c : cases) {
        const auto key = World::parseCellName(c.name);
        ASSERT_EQ(key.has_value(), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(*key, c.key) << c.name;
        }
    }
}

TEST(Cells, ReadingCellFiles) {
    CellsScratch scratch;
    struct Case {
        const char* name;
        const char* bytes; // null: no file
        bool ok;
        std::size_t entities;
        const char* reason; // the reason after the path and ": "
    } cases[] = {
        {"good.json", R"({"cell": [0, 0], "level": "L", "entities": [{"uid": 1}, {"uid": 2}]})", true, 2, ""},
        {"empty.json", R"({"entities": []})", true, 0, ""},
        {"object.json", R"({"entities": {"uid": 1}})", false, 0, "no \"entities\""},
        {"lacking.json", R"({"cell": [0, 0]})", false, 0, "no \"entities\""},
        {"array.json", R"([1, 2])", false, 0, "no \"entities\""},
        {"broken.json", R"({"entities": [)", false, 0, nullptr},
        {"missing.json", nullptr, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        const std::string path =
            c.bytes != nullptr ? scratch.write(c.name, c.bytes) : (scratch.path / c.name).string();
        std::vector<json> entities;
        std::string reason;
        EXPECT_EQ(World::readCellFile(path, entities, reason), c.ok) << c.name;
        EXPECT_EQ(entities.size(), c.entities) << c.name;
        if (c.bytes == nullptr) {
            EXPECT_EQ(reason, "cannot open " + path);
        } else if (c.reason != nullptr && !c.ok) {
            EXPECT_EQ(reason, path + ": " + c.reason);
        } else if (!c.ok) {
            EXPECT_EQ(reason.rfind(path + ": ", 0), 0u) << reason;
        }
    }
}

TEST(Cells, WhichActorsLiveInCells) {
    Scene scene;
    struct Case {
        const char* name;
        void (*make)(Scene&, entt::entity);
        bool spatially;
    } cases[] = {
        {"mesh", [](Scene& s, entt::entity e) { s.registry.emplace<StaticMeshComponent>(e); }, true},
        {"mesh kept in the level",
         [](Scene& s, entt::entity e) {
             s.registry.emplace<StaticMeshComponent>(e);
             s.registry.emplace<World::PartitionActorComponent>(e).spatiallyLoaded = 0;
         },
         false},
        {"scripted mesh asking for a cell",
         [](Scene& s, entt::entity e) {
             s.registry.emplace<StaticMeshComponent>(e);
             s.registry.emplace<ScriptComponent>(e);
             s.registry.emplace<World::PartitionActorComponent>(e).spatiallyLoaded = 1;
         },
         false},
        {"landscape piece", [](Scene& s, entt::entity e) { s.registry.emplace<LandscapePieceComponent>(e); }, true},
        {"bare actor", [](Scene&, entt::entity) {}, false},
        {"bare actor asking for a cell",
         [](Scene& s, entt::entity e) { s.registry.emplace<World::PartitionActorComponent>(e).spatiallyLoaded = 1; },
         true},
        {"transient mesh",
         [](Scene& s, entt::entity e) {
             s.registry.emplace<StaticMeshComponent>(e);
             s.registry.emplace<World::TransientComponent>(e);
         },
         false},
    };
    for (const Case& c : cases) {
        const entt::entity actor = scene.createEntity(c.name);
        c.make(scene, actor);
        EXPECT_EQ(World::isSpatiallyLoaded(scene, actor), c.spatially) << c.name;
    }
    const std::map<std::uint64_t, entt::entity> byUid = World::actorsByUid(scene);
    EXPECT_EQ(byUid.size(), std::size(cases));

    struct JsonCase {
        const char* text;
        bool environment;
    } jsonCases[] = {
        {R"({"name": "Sun", "directionalLight": {}})", true}, {R"({"playerStart": {}})", true},
        {R"({"heightFog": 1})", true},                          {R"({"name": "x", "transform": {}})", false},
        {R"(["directionalLight"])", false},                     {R"("playerStart")", false},
    };
    for (const JsonCase& c : jsonCases) {
        EXPECT_EQ(World::isEnvironmentJson(json::parse(c.text)), c.environment) << c.text;
    }
}

TEST(Cells, TransformsFromMatricesAndKindNames) {
    struct Case {
        glm::vec3 position, rotation, scale;
    } cases[] = {
        {{10, 2, -5}, {0, 60, 0}, {2, 2, 2}},
        {{0, 0, 0}, {30, -45, 10}, {1, 3, 0.5f}},
        {{-3, 7, 1}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        TransformComponent source;
        source.position = c.position;
        source.rotation = c.rotation;
        source.scale = c.scale;
        TransformComponent back;
        World::transformFromMatrix(back, source.matrix());
        // The angles may come back as another triple naming the same turn: compare the matrices.
        const glm::mat4 a = source.matrix();
        const glm::mat4 b = back.matrix();
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(a[i / 4][i % 4], b[i / 4][i % 4], 1e-4f) << i;
        }
        EXPECT_NEAR(glm::length(back.position - c.position), 0.0f, 1e-4f);
    }
    TransformComponent zero;
    World::transformFromMatrix(zero, glm::mat4(0.0f));
    EXPECT_EQ(zero.scale, glm::vec3(0.0f));
    EXPECT_EQ(zero.position, glm::vec3(0.0f));

    Scene scene;
    struct KindCase {
        void (*make)(Scene&, entt::entity);
        const char* name;
    } kinds[] = {
        {[](Scene& s, entt::entity e) { s.registry.emplace<World::LevelInstanceComponent>(e); }, "LevelInstance"},
        {[](Scene& s, entt::entity e) { s.registry.emplace<WorldGen::WaterBodyComponent>(e).kind = 1; },
         "WaterBodyLake"},
        {[](Scene& s, entt::entity e) { s.registry.emplace<WorldGen::WaterBodyComponent>(e).kind = 7; },
         "WaterBodyOcean"},
        {[](Scene& s, entt::entity e) { s.registry.emplace<WorldGen::SplineComponent>(e); }, "SplineActor"},
        {[](Scene& s, entt::entity e) { s.registry.emplace<LandscapePieceComponent>(e); }, "LandscapeStreamingProxy"},
        {[](Scene&, entt::entity) {}, nullptr},
    };
    for (const KindCase& c : kinds) {
        const entt::entity actor = scene.createEntity("A");
        c.make(scene, actor);
        const char* name = World::actorKindName(scene, actor);
        EXPECT_EQ(name == nullptr ? std::string("none") : std::string(name),
                  c.name == nullptr ? std::string("none") : std::string(c.name));
    }
}

} // namespace
