// The world functions of `Engine` through a real Lua state, over a played level's streamer.

#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/DataLayers.h"
#include "world/Streamer.h"
#include "world/WorldGen.h"
#include "world/script/WorldScript.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

class WorldScript : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = luaL_newstate();
        luaL_openlibs(state_);
    }
    void TearDown() override { lua_close(state_); }

    std::string run(const std::string& chunk) {
        if (luaL_dostring(state_, chunk.c_str()) != LUA_OK) {
            std::string error = lua_tostring(state_, -1);
            lua_pop(state_, 1);
            return error;
        }
        return "";
    }

    Scene scene_;
    World::Streamer streamer_;
    lua_State* state_ = nullptr;
};

TEST_F(WorldScript, CellsSourcesAndCounters) {
    scene_.partition.enabled = true;
    scene_.partition.cellSize = 100.0f;
    scene_.partition.loadingRange = 50.0f;
    scene_.partition.unloadMargin = 0.0f;
    scene_.partition.actorsPerFrame = 1;
    for (const float x : {50.0f, 150.0f, 950.0f, 960.0f}) {
        scene_.registry.emplace<StaticMeshComponent>(scene_.createEntity("Crate"));
        scene_.registry.get<TransformComponent>(scene_.findByName("Crate")).position.x = x;
        scene_.registry.get<NameComponent>(scene_.findByName("Crate")).name = "Placed";
    }
    World::registerScript(state_, &scene_, &streamer_);
    // Nothing streams before play: every place counts as loaded.
    EXPECT_EQ(run("assert(Engine.cell_loaded(950, 0) and Engine.area_loaded(0, 0, 5000))"), "");
    ASSERT_TRUE(streamer_.begin(scene_));
    streamer_.tick(scene_, glm::vec3(50.0f, 0.0f, 50.0f), true);
    const char* chunk = R"(
        assert(Engine.world_partition())
        assert(Engine.cell_loaded(50, 50) and Engine.cell_loaded(150, 50))
        assert(not Engine.cell_loaded(950, 50), "a cell out of range")
        assert(not Engine.cell_loaded(5000, 5000), "a place without a cell")
        assert(Engine.area_loaded(100, 50), "the border of two loaded cells")
        assert(not Engine.area_loaded(100, 50, 900))
        local s = Engine.streaming_stats()
        assert(s.cells == 3 and s.loaded == 2 and s.loading == 0 and s.actors == 2 and s.made == 2, s.actors)
        Engine.add_streaming_source("gate", 0, 0, 0, 10)
        Engine.add_streaming_source("gate", 950, 0, 50) -- replaces, with the loading range
    )";
    EXPECT_EQ(run(chunk), "");
    // One actor a tick: the cell of two is loading after the first.
    streamer_.tick(scene_, glm::vec3(50.0f, 0.0f, 50.0f), false);
    EXPECT_EQ(run("assert(not Engine.cell_loaded(950, 50)); assert(Engine.streaming_stats().loading == 1)"), "");
    streamer_.tick(scene_, glm::vec3(50.0f, 0.0f, 50.0f), false);
    EXPECT_EQ(run("assert(Engine.cell_loaded(950, 50)); Engine.remove_streaming_source('gate')"), "");
    streamer_.tick(scene_, glm::vec3(50.0f, 0.0f, 50.0f), false);
    EXPECT_EQ(run("assert(not Engine.cell_loaded(950, 50)); assert(Engine.streaming_stats().taken == 2)"), "");
    EXPECT_NE(run("Engine.cell_loaded('x', 0)").find("bad argument #1 to 'cell_loaded'"), std::string::npos);
}

TEST_F(WorldScript, DataLayersAndSplines) {
    for (const char* name : {"Day", "Night"}) {
        World::DataLayer layer;
        layer.name = name;
        layer.activeAtStart = std::string(name) == "Day";
        scene_.partition.dataLayers.push_back(layer);
    }
    scene_.registry.emplace<World::DataLayersComponent>(scene_.createEntity("Moon")).layers = {"Night"};
    const entt::entity path = scene_.createEntity("Path");
    auto& spline = scene_.registry.emplace<WorldGen::SplineComponent>(path);
    spline.points = {{0, 0, 0}, {10, 0, 0}};
    World::registerScript(state_, &scene_, &streamer_);
    EXPECT_EQ(run("assert(not Engine.set_data_layer('Night', true)); assert(not Engine.data_layer_active('Day'))"),
              ""); // no play yet
    ASSERT_TRUE(streamer_.begin(scene_));
    streamer_.tick(scene_, glm::vec3(0.0f), true);
    EXPECT_EQ(scene_.findByName("Moon"), entt::null);
    const std::string handle = "{entity = " + std::to_string(entt::to_integral(path)) + "}";
    const std::string chunk = R"(
        local layers = Engine.data_layers()
        assert(#layers == 2 and layers[1] == "Day" and layers[2] == "Night")
        assert(not Engine.world_partition())
        assert(Engine.data_layer_active("Day") and not Engine.data_layer_active("Night"))
        assert(Engine.set_data_layer("Night", true) and Engine.data_layer_active("Night"))
        assert(Engine.set_data_layer("Night", 1))
        assert(not Engine.set_data_layer("Dusk", true))
        local path = )" + handle + R"(
        assert(math.abs(Engine.spline_length(path) - 10) < 1e-3)
        local x, y, z = Engine.spline_point(path, 2)
        assert(math.abs(x - 10) < 1e-3 and y == 0)
        x = Engine.spline_point(path, -1)
        assert(x == 0)
        x = Engine.spline_point(path, 0.25)
        assert(math.abs(x - 2.5) < 1e-3, x)
    )";
    EXPECT_EQ(run(chunk), "");
    streamer_.tick(scene_, glm::vec3(0.0f), false); // the counters follow each tick
    EXPECT_EQ(run("assert(Engine.streaming_stats().actors == 1)"), "");
    EXPECT_NE(scene_.findByName("Moon"), entt::null);
    EXPECT_NE(run("Engine.spline_length({entity = 99999})").find("this actor no longer exists"), std::string::npos);
    EXPECT_NE(run("Engine.spline_length(5)").find("an actor"), std::string::npos);
    const std::string moon = "{entity = " + std::to_string(entt::to_integral(scene_.findByName("Moon"))) + "}";
    EXPECT_NE(run("Engine.spline_length(" + moon + ")").find("the actor has no spline"), std::string::npos);
    ASSERT_EQ(World::scriptHelp().size(), 12u);
    EXPECT_EQ(World::scriptHelp()[0].name, "Engine.set_data_layer");
}

} // namespace
