// The script table `Landscape` through a real Lua state.

#include "../WorldGenSupport.h"

#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeStream.h"
#include "world/script/LandscapeScript.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

class LandscapeScript : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = luaL_newstate();
        luaL_openlibs(state_);
        Landscape::registerScript(state_, &scene_);
    }
    void TearDown() override { lua_close(state_); }

    /// Runs the chunk; its error text, or "" when it ran.
    std::string run(const std::string& chunk) {
        if (luaL_dostring(state_, chunk.c_str()) != LUA_OK) {
            std::string error = lua_tostring(state_, -1);
            lua_pop(state_, 1);
            return error;
        }
        return "";
    }

    Scene scene_;
    lua_State* state_ = nullptr;
};

TEST_F(LandscapeScript, HeightsHolesAndOverlaps) {
    EXPECT_EQ(run("assert(Landscape.height(0, 0) == nil)"), "");
    const entt::entity lower = TestSupport::flatLandscape(scene_, {0, 3, 0}, 9, 16.0f, 1.0f);
    const entt::entity upper = TestSupport::flatLandscape(scene_, {0, 10, 0}, 9, 8.0f, 0.5f);
    LandscapeComponent& top = scene_.registry.get<LandscapeComponent>(upper);
    top.holes.assign(64, 1);
    EXPECT_EQ(run("assert(Landscape.height(0, 0) == 4)"), ""); // the newer one has a hole there
    top.holes.clear();
    EXPECT_EQ(run("assert(Landscape.height(0, 0) == 10.5)"), "");
    EXPECT_EQ(run("assert(Landscape.height(7, 0) == 4)"), "");
    scene_.registry.get<LandscapeComponent>(lower).holes.assign(64, 1);
    EXPECT_EQ(run("assert(Landscape.height(7, 0) == nil)"), "");
    EXPECT_NE(run("Landscape.height('x', 0)").find("bad argument #1 to 'height'"), std::string::npos);
}

TEST_F(LandscapeScript, LayerWeightsByNumberAndName) {
    const entt::entity ground = TestSupport::flatLandscape(scene_, {0, 0, 0}, 3, 2.0f);
    LandscapeComponent& land = scene_.registry.get<LandscapeComponent>(ground);
    std::fill(land.weights.begin(), land.weights.end(), 0);
    land.weights2.assign(land.weights.size(), 0);
    for (std::size_t i = 0; i < 9; ++i) {
        land.weights[i * 4 + 3] = 51;   // Snow 0.2
        land.weights[i * 4 + 0] = 255;  // Grass 1
        land.weights2[i * 4 + 1] = 102; // layer 5: 0.4
    }
    land.layerNames[5] = "Mud";
    const struct {
        const char* call;
        double weight;
    } cases[] = {
        {"Landscape.layer_weight(0, 0, 'Snow')", 0.2}, {"Landscape.layer_weight(0, 0, 3)", 0.2},
        {"Landscape.layer_weight(0, 0, 5)", 0.4},      {"Landscape.layer_weight(0, 0, 'Mud')", 0.4},
        {"Landscape.layer_weight(0, 0, 2.5)", 1.0},    {"Landscape.layer_weight(0, 0, 8)", 0.0},
        {"Landscape.layer_weight(0, 0, -1)", 0.0},     {"Landscape.layer_weight(0, 0, 'Nothing')", 0.0},
        {"Landscape.layer_weight(50, 0, 'Grass')", 0.0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run(std::string("result = ") + c.call), "") << c.call;
        lua_getglobal(state_, "result");
        EXPECT_NEAR(lua_tonumber(state_, -1), c.weight, 1e-6) << c.call;
        lua_pop(state_, 1);
    }
    EXPECT_NE(run("Landscape.layer_weight(50, 0, {})").find("string expected, got table"), std::string::npos);
}

TEST_F(LandscapeScript, TextureColoursEditLayersAndStreaming) {
    EXPECT_EQ(run("assert(Landscape.layer_texture_color(0) == 0)"), "");
    EXPECT_EQ(run("assert(#Landscape.edit_layers() == 0)"), "");
    EXPECT_EQ(run("assert(Landscape.pieces_loaded() == 0 and Landscape.is_streamed() == false)"), "");
    const entt::entity plain = TestSupport::flatLandscape(scene_, {0, 0, 0}, 5, 8.0f);
    auto& layers = scene_.registry.emplace<LandscapeLayersComponent>(plain);
    Landscape::addLayer(scene_.registry.get<LandscapeComponent>(plain), layers, "Paths", "");
    const entt::entity owner = Landscape::createStreamed(scene_, "Hills", {100, 0, 0}, 2, 4, 8.0f, 1, 1.0f);
    scene_.registry.get<LandscapeStreamComponent>(owner).layers = Landscape::copyLayerHeaders(layers);
    EXPECT_EQ(run("local names = Landscape.edit_layers() assert(#names == 2 and names[2] == 'Paths', names[2])"), "");
    EXPECT_EQ(run("assert(Landscape.set_layer_texture_color('Rock', 1.7) == true)"), "");
    EXPECT_EQ(scene_.registry.get<LandscapeStreamComponent>(owner).look.layerTextureColor[1], 1.0f);
    for (auto [entity, land] : scene_.registry.view<LandscapeComponent>().each()) {
        EXPECT_EQ(land.layerTextureColor[1], 1.0f);
    }
    EXPECT_EQ(run("assert(Landscape.layer_texture_color('Rock') == 1)"), "");
    EXPECT_EQ(run("assert(Landscape.set_layer_texture_color('Nobody', 0.5) == false)"), "");
    EXPECT_EQ(run("assert(Landscape.pieces_loaded() == 4 and Landscape.is_streamed() == true)"), "");
}

} // namespace
