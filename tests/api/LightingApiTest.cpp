#include "api/LightingApi.h"
#include "render/lighting/BuiltLighting.h"
#include "render/renderer/KelmorRT.h"
#include "render/upscale/SuperResolution.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <memory>
#include <string>

namespace {

class LightingApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineLua::apiTables().lighting = EngineLua::registerLightingApi;
        drainRequests();
        savedStatus_ = SuperResolution::lastStatus();
        lamp_ = scene_.createEntity("Lamp");
        scene_.registry.emplace<PointLightComponent>(lamp_);
        spot_ = scene_.createEntity("Spot");
        scene_.registry.emplace<SpotLightComponent>(spot_);
        panel_ = scene_.createEntity("Panel");
        scene_.registry.emplace<RectLightComponent>(panel_);
        sun_ = scene_.createEntity("Sun");
        scene_.registry.emplace<DirectionalLightComponent>(sun_);
        rock_ = scene_.createEntity("Rock");
        scene_.registry.emplace<StaticMeshComponent>(rock_);
        empty_ = scene_.createEntity("Empty");
        ASSERT_TRUE(scripts_.begin(&scene_));
        for (const auto& [name, actor] : {std::pair{"lamp", lamp_},
                                          {"spot", spot_},
                                          {"panel", panel_},
                                          {"sun", sun_},
                                          {"rock", rock_},
                                          {"empty", empty_}}) {
            EngineLua::pushActor(scripts_.state(), actor);
            lua_setglobal(scripts_.state(), name);
        }
    }
    void TearDown() override {
        scripts_.end();
        drainRequests();
        SuperResolution::lastStatus() = savedStatus_;
        KelmorRT::settings() = KelmorRT::Settings{};
    }

    static void drainRequests() {
        SuperResolution::Request drained;
        (void)SuperResolution::takeRequest(drained);
    }

    /// Runs Lua text that must not fail.
    void run(const std::string& chunk) {
        std::string error;
        EXPECT_TRUE(scripts_.runString(chunk, "test", error)) << chunk << "\n" << error;
    }
    /// Runs Lua text that must fail; the error message.
    std::string fail(const std::string& chunk) {
        std::string error;
        EXPECT_FALSE(scripts_.runString(chunk, "test", error)) << chunk;
        return error;
    }

    Scene scene_;
    ScriptSystem scripts_;
    entt::entity lamp_{}, spot_{}, panel_{}, sun_{}, rock_{}, empty_{};
    UpscalerStatus savedStatus_;
};

TEST_F(LightingApiTest, TheTablesAreRegisteredAndActorHandlesCallThemAsMethods) {
    EXPECT_EQ(ScriptSystem::current(), &scripts_);
    EXPECT_EQ(ScriptSystem::currentScene(), &scene_);
    run(R"(
        assert(getmetatable(lamp).__index == Actor)
        assert(lamp:light_mobility() == "Movable")
        assert(Actor.light_mobility(lamp) == "Movable")
        for _, name in ipairs({"set_gi", "gi", "lighting_built", "set_ray_tracing", "ray_tracing", "set_upscaler",
                               "upscaler", "set_screen_percentage", "set_frame_generation", "frame_generation"}) do
            assert(type(Engine[name]) == "function", name)
        end
    )");
    // A global that is not a table gets none of its functions; the other still gets its own.
    lua_State* state = luaL_newstate();
    lua_pushinteger(state, 5);
    lua_setglobal(state, "Actor");
    lua_newtable(state);
    lua_setglobal(state, "Engine");
    EngineLua::registerLightingApi(state);
    EXPECT_EQ(lua_getglobal(state, "Actor"), LUA_TNUMBER);
    lua_getglobal(state, "Engine");
    EXPECT_EQ(lua_getfield(state, -1, "set_gi"), LUA_TFUNCTION);
    lua_close(state);
    scripts_.end();
    EXPECT_EQ(ScriptSystem::current(), nullptr);
    EXPECT_EQ(ScriptSystem::currentScene(), nullptr);
}

TEST_F(LightingApiTest, ActorSettingsFollowTheirComponents) {
    scene_.registry.emplace<StaticMeshComponent>(lamp_).mobility = MobilityMovable;
    run(R"(
        assert(rock:set_light_mobility("Stationary") == true)   -- a mesh has no stationary: static
        assert(rock:light_mobility() == "Static")
        assert(lamp:set_light_mobility("DYNAMIC") == true)
        assert(lamp:set_light_mobility("stationary") == true)
        assert(lamp:light_mobility() == "Stationary")            -- the light comes before the mesh
        assert(sun:set_light_mobility("static") == true)
        assert(sun:light_mobility() == "Static")
        assert(lamp:set_light_mobility("bogus") == false)
        assert(empty:set_light_mobility("static") == false)
        assert(empty:light_mobility() == nil)

        lamp:set_source_radius(-1)
        spot:set_source_radius(0.5)
        sun:set_source_radius(50)
        panel:set_source_radius(3)

        sun:set_contact_shadow(0)
        lamp:set_contact_shadow(-4)
        spot:set_contact_shadow(0.25)
        panel:set_contact_shadow(1)

        lamp:set_light_function()
        spot:set_light_function("Flicker", 0.001, 2, -3)
        panel:set_light_function("Flicker", 2)
    )");
    const auto& lamp = scene_.registry.get<PointLightComponent>(lamp_);
    const auto& spot = scene_.registry.get<SpotLightComponent>(spot_);
    const auto& panel = scene_.registry.get<RectLightComponent>(panel_);
    const auto& sun = scene_.registry.get<DirectionalLightComponent>(sun_);
    EXPECT_EQ(scene_.registry.get<StaticMeshComponent>(rock_).mobility, MobilityStatic);
    EXPECT_EQ(scene_.registry.get<StaticMeshComponent>(lamp_).mobility, MobilityStatic);
    EXPECT_EQ(lamp.mobility, MobilityStationary);
    EXPECT_EQ(sun.mobility, MobilityStatic);
    EXPECT_FLOAT_EQ(lamp.sourceRadius, 0.0f);
    EXPECT_FLOAT_EQ(spot.sourceRadius, 0.5f);
    EXPECT_FLOAT_EQ(sun.sourceAngle, 20.0f);
    EXPECT_FALSE(sun.contactShadows);
    EXPECT_FLOAT_EQ(lamp.contactShadowLength, 0.0f);
    EXPECT_FLOAT_EQ(spot.contactShadowLength, 0.25f);
    EXPECT_FLOAT_EQ(panel.contactShadowLength, 1.0f);
    EXPECT_EQ(lamp.lightFunction, "");
    EXPECT_FLOAT_EQ(lamp.lightFunctionScale, 1.0f);
    EXPECT_EQ(lamp.lightFunctionPan, glm::vec2(0.0f));
    EXPECT_EQ(spot.lightFunction, "Flicker");
    EXPECT_FLOAT_EQ(spot.lightFunctionScale, 0.01f);
    EXPECT_EQ(spot.lightFunctionPan, glm::vec2(2.0f, -3.0f));
    EXPECT_EQ(panel.lightFunction, ""); // rect lights keep theirs

    run("sun:set_source_radius(0.01) sun:set_contact_shadow(0.1)");
    EXPECT_FLOAT_EQ(sun.sourceAngle, 0.2f);
    EXPECT_TRUE(sun.contactShadows);
}

TEST_F(LightingApiTest, GIMethodsAndBuiltLighting) {
    PostProcessComponent& post = scene_.postProcess();
    const struct {
        const char* name;
        bool dynamicBefore, ssgiBefore;
        bool result, dynamicAfter, ssgiAfter;
        const char* reported;
    } cases[] = {
        {"Probes", false, false, true, true, false, "probes"},
        {"PROBES", false, true, true, true, true, "probes+ssgi"},
        {"probes+ssgi", false, false, true, true, true, "probes+ssgi"},
        {"sky", true, true, true, false, false, "none"},
        {"ssgi", true, false, true, false, true, "ssgi"},
        {"voxel gi", false, false, true, true, true, "probes+ssgi"},
        {"bogus", true, false, false, true, false, "probes"},
    };
    for (const auto& row : cases) {
        post.dynamicGI = row.dynamicBefore;
        post.screenSpaceGI = row.ssgiBefore;
        run(std::string("assert(Engine.set_gi('") + row.name + "') == " + (row.result ? "true" : "false") +
            ") assert(Engine.gi() == '" + row.reported + "', Engine.gi())");
        EXPECT_EQ(post.dynamicGI, row.dynamicAfter) << row.name;
        EXPECT_EQ(post.screenSpaceGI, row.ssgiAfter) << row.name;
    }

    run("local built, maps, probes = Engine.lighting_built() assert(built == false and maps == 0 and probes == 0)");
    auto built = std::make_shared<Lighting::BuiltData>();
    built->lightmaps.resize(2);
    built->count = {4, 2, 4};
    scene_.builtLighting = built;
    run("local built, maps, probes = Engine.lighting_built() assert(built and maps == 2 and probes == 32)");
    built->count = {2000000000, 2000000000, 2000000000}; // saturates instead of wrapping
    run("local _, _, probes = Engine.lighting_built() assert(probes == math.maxinteger)");
    built->count = {-1, -1, 1};
    run("local _, _, probes = Engine.lighting_built() assert(probes == 0)");
}

TEST_F(LightingApiTest, UpscalerRequestsCarryOnlyTheirOwnFields) {
    const struct {
        const char* call;
        bool queued;
        int upscaler;
        float percent;
        int frameGeneration;
    } cases[] = {
        {"assert(Engine.set_upscaler() == true)", true, 1, -1.0f, -1},
        {"assert(Engine.set_upscaler('FSR', 'Ultra Performance') == true)", true, 2, 33.0f, -1},
        {"assert(Engine.set_upscaler('off', 'quality') == true)", true, 0, 67.0f, -1},
        {"assert(Engine.set_upscaler('temporal', {}) == true)", true, 1, -1.0f, -1}, // not text: no quality
        {"assert(Engine.set_upscaler('tsr', 'sharp') == false)", false, 0, 0.0f, 0},
        {"assert(Engine.set_upscaler('tsr', 5) == false)", false, 0, 0.0f, 0},
        {"assert(Engine.set_upscaler('dlss') == false)", false, 0, 0.0f, 0},
        {"assert(Engine.set_upscaler('') == false)", false, 0, 0.0f, 0},
        {"Engine.set_screen_percentage(10)", true, -1, 33.0f, -1},
        {"Engine.set_screen_percentage(150)", true, -1, 100.0f, -1},
        {"Engine.set_screen_percentage()", true, -1, 100.0f, -1},
        {"Engine.set_screen_percentage('75')", true, -1, 75.0f, -1},
        {"Engine.set_frame_generation()", true, -1, -1.0f, 1},
        {"Engine.set_frame_generation(nil)", true, -1, -1.0f, 1},
        {"Engine.set_frame_generation(false)", true, -1, -1.0f, 0},
        {"Engine.set_frame_generation(0)", true, -1, -1.0f, 1}, // 0 is true in Lua
    };
    for (const auto& row : cases) {
        run(row.call);
        SuperResolution::Request request;
        ASSERT_EQ(SuperResolution::takeRequest(request), row.queued) << row.call;
        if (row.queued) {
            EXPECT_EQ(request.upscaler, row.upscaler) << row.call;
            EXPECT_FLOAT_EQ(request.screenPercentage, row.percent) << row.call;
            EXPECT_EQ(request.frameGeneration, row.frameGeneration) << row.call;
        }
    }

    UpscalerStatus& status = SuperResolution::lastStatus();
    status.upscaler = 2;
    status.screenPercentage = 58.0f;
    status.renderWidth = 742;
    status.renderHeight = 417;
    status.frameGenerationActive = true;
    status.latencyMs = 8.5f;
    status.shownFps = 120.0f;
    run(R"(
        local name, percent, width, height = Engine.upscaler()
        assert(name == "fsr1" and percent == 58 and width == 742 and height == 417)
        assert(math.type(width) == "integer")
        local on, latency, fps = Engine.frame_generation()
        assert(on == true and latency == 8.5 and fps == 120)
    )");
    status.upscaler = 1;
    run("assert(Engine.upscaler() == 'tsr')");
    status.upscaler = 0;
    run("assert(Engine.upscaler() == 'off')");
}

TEST_F(LightingApiTest, RayTracingFollowsTheSwitchAndTheProject) {
    run("Engine.set_ray_tracing(false) assert(Engine.ray_tracing() == false)");
    EXPECT_FALSE(KelmorRT::settings().enabled);
    run("Engine.set_ray_tracing(1) assert(Engine.ray_tracing() == true)");
    nlohmann::json& section = Projects::editDescriptor().Settings;
    const nlohmann::json saved = section;
    section["rendering"]["KelmorRT"] = false;
    run("assert(Engine.ray_tracing() == false)");
    section["rendering"]["KelmorRT"] = "no"; // not a boolean: the default
    run("assert(Engine.ray_tracing() == true)");
    section = saved;
}

TEST_F(LightingApiTest, BadArgumentsAndStaleActorsAreLuaErrorsThatChangeNothing) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"lamp:set_source_radius(0/0)", "finite number expected"},
        {"lamp:set_source_radius(math.huge)", "finite number expected"},
        {"lamp:set_source_radius(-math.huge)", "finite number expected"},
        {"lamp:set_source_radius()", "number expected, got no value"},
        {"lamp:set_source_radius('wide')", "number expected, got string"},
        {"lamp:set_contact_shadow(0/0)", "finite number expected"},
        {"lamp:set_light_function('x', 0/0)", "finite number expected"},
        {"lamp:set_light_function('x', 1, 2, math.huge)", "finite number expected"},
        {"lamp:set_light_function({})", "string expected, got table"},
        {"lamp:set_light_mobility()", "string expected, got no value"},
        {"Engine.set_gi()", "string expected"},
        {"Engine.set_screen_percentage(0/0)", "finite number expected"},
        {"Engine.set_screen_percentage(true)", "number expected, got boolean"},
        {"Engine.set_upscaler(false)", "string expected, got boolean"},
        {"Actor.light_mobility(5)", "bad argument #1 to 'light_mobility' (table expected, got number)"},
        {"Actor.light_mobility({})", "bad argument #1 to 'light_mobility' (number expected, got nil)"},
        {"Actor.light_mobility({entity = -1})", "this actor no longer exists"},
        {"Actor.light_mobility({entity = 2^40})", "this actor no longer exists"},
        {"Actor.light_mobility({entity = 1.5})", "(number has no integer representation)"},
        {"Actor.light_mobility({entity = 'lamp'})", "(number expected, got string)"},
    };
    for (const auto& row : cases) {
        const std::string error = fail(row.call);
        EXPECT_NE(error.find(row.message), std::string::npos) << row.call << ": " << error;
    }
    const auto& lamp = scene_.registry.get<PointLightComponent>(lamp_);
    EXPECT_FLOAT_EQ(lamp.sourceRadius, 0.0f);
    EXPECT_FLOAT_EQ(lamp.contactShadowLength, 0.0f);
    EXPECT_EQ(lamp.lightFunction, "");
    SuperResolution::Request request;
    EXPECT_FALSE(SuperResolution::takeRequest(request));

    // A destroyed actor, and one whose slot was reused: every actor function raises.
    scene_.destroyEntity(spot_);
    const entt::entity reused = scene_.createEntity("Reused");
    scene_.registry.emplace<SpotLightComponent>(reused);
    for (const char* call : {"spot:set_light_mobility('static')", "spot:light_mobility()", "spot:set_source_radius(1)",
                             "spot:set_contact_shadow(1)", "spot:set_light_function('x')"}) {
        const std::string error = fail(call);
        EXPECT_NE(error.find("this actor no longer exists"), std::string::npos) << call << ": " << error;
    }
    EXPECT_FLOAT_EQ(scene_.registry.get<SpotLightComponent>(reused).sourceRadius, 0.0f);
    // The error is an ordinary Lua error: pcall catches it and the state goes on.
    run("local ok, message = pcall(spot.light_mobility, spot) assert(not ok and message == 'this actor no longer "
        "exists')");
}

TEST_F(LightingApiTest, WithoutASceneEveryFunctionReturnsItsEmptyResult) {
    ASSERT_TRUE(scripts_.begin(nullptr));
    // Without a scene no actor is alive, so no handle is pushed: the script keeps one made by hand.
    run("lamp = setmetatable({entity = " + std::to_string(entt::to_integral(lamp_)) + "}, {__index = Actor})");
    run(R"(
        assert(lamp:set_light_mobility("static") == false)
        assert(lamp:light_mobility() == nil)
        assert(select("#", lamp:set_source_radius(0/0)) == 0)
        lamp:set_contact_shadow()
        lamp:set_light_function(1, 2, 3)
        assert(Engine.set_gi("probes") == false)
        assert(Engine.gi() == "none")
        local built, maps, probes = Engine.lighting_built()
        assert(built == false and maps == 0 and probes == 0)
        Engine.set_ray_tracing(false)
        assert(Engine.ray_tracing() == false)
        assert(Engine.set_upscaler("fsr") == false)
        local name, percent, width, height = Engine.upscaler()
        assert(name == "off" and percent == 0 and width == 0 and height == 0)
        Engine.set_screen_percentage(50)
        Engine.set_frame_generation(true)
        local on, latency, fps = Engine.frame_generation()
        assert(on == false and latency == 0 and fps == 0)
    )");
    EXPECT_TRUE(KelmorRT::settings().enabled);
    EXPECT_EQ(scene_.registry.get<PointLightComponent>(lamp_).mobility, MobilityMovable);
    SuperResolution::Request request;
    EXPECT_FALSE(SuperResolution::takeRequest(request));
}

} // namespace
