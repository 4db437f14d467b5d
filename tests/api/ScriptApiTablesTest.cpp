// The engine's Actor and Engine tables driven from Lua: each case runs a chunk in a script state over a small
// level and compares the chunk's results, printed as text, with the expected text.

#include "anim/runtime/AnimComponents.h"
#include "api/ActorApi.h"
#include "gameplay/GameInput.h"
#include "gameplay/GameWorld.h"
#include "api/TweenLua.h"
#include "api/UiInputApi.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "script/EngineLua.h"
#include "script/LuaJson.h"
#include "script/TestRun.h"
#include "store/Store.h"
#include "script/ScriptSystem.h"

#include "ChildProcess.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

/// A Lua chunk and the text of its results: values joined by ",", floats with "%.17g".
struct Case {
    const char* chunk;
    const char* expected;
};

/// Runs the chunk as a function body in the system's state; its results as text, or "error: " and the message
/// (without the chunk's position).
std::string evalIn(ScriptSystem& scripts, const std::string& chunk) {
    const std::string wrapped =
        "local ok, r = pcall(function() local t = table.pack((function() " + chunk +
        " end)()) local o = {} for i = 1, t.n do local v = t[i] "
        "if math.type(v) == 'float' then o[i] = string.format('%.17g', v) else o[i] = tostring(v) end end "
        "return table.concat(o, ',') end) "
        "RESULT = ok and r or ('error: ' .. tostring(r):gsub('^case:%d+: ', ''))";
    std::string error;
    if (!scripts.runString(wrapped, "case", error)) {
        return "chunk failed: " + error;
    }
    lua_getglobal(scripts.state(), "RESULT");
    const char* text = lua_tostring(scripts.state(), -1);
    std::string result = text != nullptr ? text : "";
    lua_pop(scripts.state(), 1);
    return result;
}

void expectCasesIn(ScriptSystem& scripts, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(evalIn(scripts, c.chunk), c.expected) << c.chunk;
    }
}

class ScriptApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptApi::install();
        ScriptSystem::setContentRoot(folder_.path().string());
        Log::clear();
        prop_ = scene_.createEntity("Prop");
        scene_.registry.emplace<StaticMeshComponent>(prop_);
        other_ = scene_.createEntity("Other");
        scene_.registry.get<TransformComponent>(other_).position = glm::vec3(3.0f, 4.0f, 0.0f);
    }
    void TearDown() override {
        scripts_.stop();
        ScriptSystem::setContentRoot(".");
    }

    void start() {
        ASSERT_TRUE(scripts_.begin(&scene_));
        for (const auto& [name, actor] : {std::pair{"prop", prop_}, {"other", other_}}) {
            EngineLua::pushActor(scripts_.state(), actor);
            lua_setglobal(scripts_.state(), name);
        }
    }

    std::string eval(const std::string& chunk) { return evalIn(scripts_, chunk); }

    void expectCases(const std::vector<Case>& cases) { expectCasesIn(scripts_, cases); }

    void write(const std::string& relative, const std::string& text) {
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / relative, text));
    }

    TestSupport::TempDir folder_;
    Scene scene_;
    ScriptSystem scripts_;
    entt::entity prop_{}, other_{};
};

TEST_F(ScriptApiTest, ActorTransformAndIdentity) {
    start();
    expectCases({
        {"prop:set_rotation(0, 20, 0) prop:rotate(0, 350, 0) return prop:rotation()", "0,10,0"},
        {"prop:set_rotation(0, 10, 0) prop:rotate(0, -30, 0) return prop:rotation()", "0,-20,0"},
        {"prop:set_scale(2) return prop:scale()", "2,2,2"},
        {"prop:set_scale(1, 2, 3) return prop:scale()", "1,2,3"},
        {"prop:set_position(1, 2, 3) prop:translate(1, 1, 1) return prop:position()", "2,3,4"},
        {"prop:set_position(0, 0, 0) return prop:distance_to(other)", "5"},
        {"prop:set_rotation(0, 90, 0) local x, y, z = prop:forward() "
         "return math.floor(x + 0.5), math.floor(y + 0.5), math.floor(z + 0.5)",
         "1,0,0"},
        {"return prop:name(), other:name()", "Prop,Other"},
        {"prop:set_position('x', 1, 2)",
         "error: argument 2: a position (or direction) here is three numbers x, y, z (got string) - e.g. f(x, y, z), "
         "or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, f(a:position()) for an actor"},
        {"prop:set_position(1, 2)",
         "error: argument 2: a position (or direction) here is three numbers x, y, z (got no value for z) - e.g. "
         "f(x, y, z), or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, f(a:position()) for an actor"},
    });
}

TEST_F(ScriptApiTest, ActorCamerasTagsTriggersAndInteractables) {
    start();
    expectCases({
        {"prop:camera_fov(200) local c = prop:component('camera') return c.fov, c.orthographic", "170,false"},
        {"prop:camera_fov(0) return prop:component('camera').fov", "1"},
        {"prop:camera_ortho(0) local c = prop:component('camera') return c.orthoSize, c.orthographic",
         "0.0099999997764825821,true"},
        {"prop:set_camera(nil) return prop:component('camera').active", "false"},
        {"prop:set_camera() return prop:component('camera').active", "true"},
        {"prop:set_camera(true, 7.9) return prop:component('camera').priority", "7"},
        {"prop:add_tag('A') prop:add_tag('A') prop:add_tag('B') return #prop:tags(), prop:has_tag('A')", "2,true"},
        {"prop:remove_tag('A') return table.concat(prop:tags(), ' '), prop:has_tag('A')", "B,false"},
        {"return #other:tags(), other:has_tag('B')", "0,false"},
        {"prop:set_trigger(true, 'sphere', 2.5, 'Player') local t = prop:component('trigger') "
         "return t.shape, t.size[1], t.tag, t.enabled",
         "1,2.5,Player,true"},
        {"prop:set_trigger(false) local t = prop:component('trigger') return t.shape, t.enabled", "1,false"},
        {"prop:set_trigger(true, 'box') local t = prop:component('trigger') return t.shape, t.size[1]", "0,2.5"},
        {"prop:set_interactable(true, 'Open', 1.5) local i = prop:component('interactable') "
         "return i.prompt, i.holdSeconds",
         "Open,1.5"},
        {"return #prop:inside()", "0"},
        {"prop:bb_set('k', 1)", "error: the blackboard needs the game to be running"},
    });
}

TEST_F(ScriptApiTest, DestroyedActorsAreNotValidAndRaise) {
    start();
    expectCases({
        {"other:destroy() return other:is_valid(), prop:is_valid()", "false,true"},
        {"return Engine.find('Other')", "nil"},
    });
    scripts_.flushDestroyed();
    expectCases({
        {"return other:is_valid()", "false"},
        {"return other:position()", "error: this actor no longer exists"},
        {"return prop:distance_to(other)", "error: this actor no longer exists"},
    });
}

TEST_F(ScriptApiTest, ActorAppearanceAndMotionMessages) {
    start();
    expectCases({
        {"return prop:set_material('Missing/Look.kmat')", "false,there is no material Missing/Look.kmat"},
        {"return other:set_material('')", "false,the actor has no mesh to put a material on"},
        {"return prop:set_material('')", "true"},
        {"prop:set_pattern('camo', 0.5) local p = prop:component('staticMesh').pattern "
         "return p.kind, p.a[1], p.a[2], p.a[3]",
         "camo,0.5,0,0"},
        {"return prop:set_pattern('plaid')", "true"},
        {"return other:set_pattern('camo')", "false"},
        {"return prop:light_intensity()", "0"},
        {"return prop:jump()", "false,not a character (it has no Character component)"},
        {"return prop:move_to(1, 2, 3)",
         "false,move_to needs a Wander AI component on the actor, or a character that is not the player's (Details "
         "> Add Component > Wander AI, or set_component(\"wanderAI\", {}))"},
        {"return prop:is_moving(), prop:ragdoll(1, 2)", "false,false"},
        {"return prop:anim_get('Speed'), prop:anim_state()", "0,,0"},
        {"return prop:socket_transform('hand_r')", ""},
        {"return prop:set_anim_graph('a.kanim'), prop:set_ml_deformer('')", "false,false"},
    });
    EXPECT_EQ(TestSupport::countLogged("set_material: there is no material Missing/Look.kmat"), 1);
    EXPECT_FALSE(scene_.registry.all_of<AnimGraphComponent>(prop_));
    const MeshPattern& pattern = scene_.registry.get<StaticMeshComponent>(prop_).pattern;
    EXPECT_EQ(pattern.kind, MeshPattern::None); // an unknown kind is none; the colours stay
    EXPECT_EQ(pattern.a, glm::vec3(0.5f, 0.0f, 0.0f));
}

TEST_F(ScriptApiTest, ComponentsByName) {
    start();
    expectCases({
        {"return prop:has_component('staticMesh'), prop:has_component('camera'), prop:component('transform')",
         "true,false,nil"},
        {"return prop:set_component('camera', {fov = 45}), prop:component('camera').fov", "true,45"},
        {"return prop:set_component('camera', {priority = 3}), prop:component('camera').fov", "true,45"},
        {"return prop:set_component('camera', {fov = 'wide'})",
         "false,the values of camera do not read: [json.exception.type_error.302] type must be number, but is "
         "string"},
        {"return prop:component('camera').fov", "45"},
        {"return prop:set_component('rigidBody', {})",
         "false,rigidBody holds a body of the physics: change it with its own functions"},
        {"return prop:remove_component('rigidBody')",
         "false,rigidBody holds a body of the physics: remove it with its own functions"},
        {"return prop:set_component('name', {})", "false,name is not a component"},
        {"return prop:set_component('nothing', {})",
         "false,there is no component nothing (component.types lists them)"},
        {"return prop:remove_component('nothing')", "false,there is no component nothing"},
        {"return prop:remove_component('camera'), prop:has_component('camera')", "true,false"},
        {"return prop:remove_component('camera')", "true"},
    });
}

TEST_F(ScriptApiTest, SetComponentScriptKeepsTheSameFileAndEndsAnotherOnce) {
    write("a.lua", "local A = {} function A:on_end_play() ENDED_A = (ENDED_A or 0) + 1 end "
                   "function A:start() STARTED_A = (STARTED_A or 0) + 1 end return A");
    write("b.lua", "local B = {} function B:start() STARTED_B = (STARTED_B or 0) + 1 end return B");
    scene_.registry.emplace<ScriptComponent>(prop_).file = "a.lua";
    start();
    scripts_.update(0.016f);
    expectCases({
        {"return prop:set_component('script', {file = 'a.lua'}), STARTED_A, ENDED_A", "true,1,nil"},
        {"return prop:set_component('script', {file = 'b.lua'}), ENDED_A", "true,1"},
    });
    scripts_.update(0.016f);
    expectCases({{"return ENDED_A, STARTED_B", "1,1"}});
    EXPECT_EQ(scene_.registry.get<ScriptComponent>(prop_).file, "b.lua");
}

TEST_F(ScriptApiTest, EngineFindsActorsLastStoredFirst) {
    const entt::entity first = scene_.createEntity("Coin");
    const entt::entity second = scene_.createEntity("Coin");
    scene_.createEntity("Coin_1");
    scene_.createEntity("Coi");
    scene_.registry.emplace<TagsComponent>(first).tags = {"Gold"};
    scene_.registry.emplace<TagsComponent>(second).tags = {"Gold", "Big"};
    start();
    EngineLua::pushActor(scripts_.state(), second);
    lua_setglobal(scripts_.state(), "second");
    expectCases({
        {"return Engine.find('Coin') == second", "true"},
        {"return #Engine.find_all('Coin'), #Engine.find_all(''), #Engine.find_tagged('Gold')", "3,6,2"},
        {"return Engine.find_tagged('Gold')[1] == second, Engine.find('Nobody')", "true,nil"},
        {"second:destroy() return Engine.find('Coin') ~= nil, Engine.find('Coin') == second, "
         "#Engine.find_all('Coin'), #Engine.find_tagged('Gold')",
         "true,false,2,1"},
    });
}

TEST_F(ScriptApiTest, EngineSpawns) {
    start();
    expectCases({
        {"local a = Engine.spawn('Sphere', 1, 2, 3, {scale = {2}}) return a:scale()", "2,1,1"},
        {"local a = Engine.spawn('Sphere', 0, 0, 0, {scale = 3, color = {1, nil, 0}}) "
         "local m = a:component('staticMesh') local x, y, z = a:scale() return x, y, z, m.mesh, m.collision",
         "3,3,3,Sphere,true"},
        {"local a = Engine.spawn('Cube', 0, 0, 0, {collision = false, physics = true, mass = 4}) "
         "return a:component('staticMesh').collision, a:has_component('rigidBody')",
         "true,true"},
        {"local a = Engine.spawn('Fire', 0, 0, 0, {scale = 3}) local x, y, z = a:scale() return x, y, z, a:name()",
         "1,1,1,Fire"},
        {"return Engine.spawn('cube', 0, 0, 0)",
         "nil,Engine.spawn: \"cube\" is not a shape (Cube, Sphere, Plane, Cylinder, Cone, Rock, RockHD), a particle "
         "effect (Particles presets) or an .kfx file - prefabs: Engine.spawn_prefab, schematics: "
         "Engine.spawn_schematic"},
        {"return Engine.spawn('Cube', 1, 2)",
         "error: argument 2: a position (or direction) here is three numbers x, y, z (got no value for z) - e.g. "
         "f(x, y, z), or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, f(a:position()) for an actor"},
        {"Engine.spawn('Cube', 0, 0, 0, {scale = {1, 'x'}})",
         "error: bad argument #5 to 'spawn' (number expected in the option table, got string)"},
    });
    EXPECT_EQ(TestSupport::countLoggedStarting("Engine.spawn: \"cube\" is not a shape"), 1u);
}

TEST_F(ScriptApiTest, EngineTimersRunAtTheNextTimerPass) {
    start();
    expectCases({
        {"RUNS = {0, 0, 0} Engine.after(0, function() RUNS[1] = RUNS[1] + 1 end) "
         "Engine.after(-5, function() RUNS[2] = RUNS[2] + 1 end) "
         "EVERY = Engine.every(0, function() RUNS[3] = RUNS[3] + 1 end) return 1",
         "1"},
    });
    scripts_.update(0.016f);
    expectCases({{"return RUNS[1], RUNS[2], RUNS[3]", "1,1,1"}});
    scripts_.update(0.016f);
    scripts_.update(0.016f);
    expectCases({
        {"return RUNS[1], RUNS[2], RUNS[3]", "1,1,3"},
        {"return Engine.cancel(EVERY), Engine.cancel(EVERY)", "true,false"},
        {"local h = Engine.on('ding', function() end) return Engine.emit('ding'), Engine.cancel(h), "
         "Engine.cancel(h), Engine.emit('ding')",
         "1,true,false,0"},
    });
}

TEST_F(ScriptApiTest, EngineClockMessagesAndLevels) {
    start();
    scripts_.update(0.25f);
    expectCases({
        {"return Engine.time(), Engine.delta(), Engine.paused(), Engine.time_scale()", "0.25,0.25,false,1"},
        {"return Engine.set_time_scale(0), Engine.player(), Engine.view()", "1,nil"},
        {"Engine.hud(1, 'a', true) Engine.message('Hello', -1) Engine.load_level('Levels/B.klevel') return 1", "1"},
        {"Engine.log(1, 'a', true) Engine.log() return 1", "1"},
    });
    ASSERT_EQ(scripts_.hudLines.size(), 1u);
    EXPECT_EQ(scripts_.hudLines[0], "1  a  true");
    EXPECT_EQ(scripts_.message, "Hello");
    EXPECT_EQ(TestSupport::countLogged("1  a  true"), 1);
    std::string level;
    EXPECT_TRUE(scripts_.takeLevelChange(level, false));
    EXPECT_EQ(level, "Levels/B.klevel");
    scripts_.update(0.25f);
    EXPECT_EQ(scripts_.message, "");
}

TEST_F(ScriptApiTest, EngineEnvironment) {
    start();
    expectCases({
        {"Engine.set_time_of_day(-1) return Engine.time_of_day()", "23"},
        {"Engine.set_time_of_day(48.5) return Engine.time_of_day()", "0.5"},
        {"local w = Engine.weather() return w.puddles, w.particles, Engine.find('Weather')", "0.60000002384185791,true,nil"},
        {"Engine.set_weather({rain = 2, wetness = -1, particles = 1}) local w = Engine.weather() "
         "return Engine.find('Weather') ~= nil, w.rain, w.wetness, w.particles",
         "true,1,1,true"},
        {"Engine.set_weather({snow = 0.5, snow_cover = -1}) return Engine.weather().snow_cover", "0.42500001192092896"},
        {"Engine.set_clouds({top = 1500}) Engine.set_clouds({bottom = 2000}) return Engine.clouds().top", "2100"},
        {"Engine.set_clouds({coverage = 3, density = -1, enabled = false}) local c = Engine.clouds() "
         "return c.coverage, c.density, c.enabled",
         "1,0,false"},
        {"return Engine.set_sky({clouds = true}), Engine.clouds().enabled", "true,true"},
        {"return Engine.set_fog({density = 'thick'})", "false"},
        {"return type(Engine.sun()), Engine.play_sequence('Intro'), Engine.is_sequence_playing('Intro')",
         "table,false,false"},
        {"return Engine.raycast(0, 0, 0, 0, 0, 0)", "false"},
        {"return Engine.water_at(0, 0)", "nil"},
        {"return Engine.set_preset('Sunny'), select('#', Engine.material_collection('MC', 'Tint'))", "false,0"},
        {"local n = 0 for _ in pairs(Engine) do n = n + 1 end return n", "61"},
        {"local n = 0 for _ in pairs(getmetatable(prop).__index) do n = n + 1 end return n", "81"},
    });
}

TEST_F(ScriptApiTest, VectorParametersTakeTables) {
    start();
    expectCases({
        {"prop:set_position({1, 2, 3}) return prop:position()", "1,2,3"},
        {"prop:set_position({x = 4, y = 5, z = 6}) return prop:position()", "4,5,6"},
        {"prop:set_position(7, 8, 9) return prop:position()", "7,8,9"},
        {"prop:set_rotation({pitch = 10, yaw = 20, roll = 0}) return prop:rotation()", "10,20,0"},
        {"prop:set_color({r = 1, g = 0, b = 0.5}) local c = prop:component('staticMesh').material.baseColor "
         "return c[1], c[2], c[3]",
         "1,0,0.5"},
        {"prop:set_position({1, 2})",
         "error: argument 2: a table here needs 3 numbers ({x, y, z} or {x = .., y = .., z = ..})"},
        {"prop:set_position({x = 1, y = 2})",
         "error: argument 2: a table here needs 3 numbers ({x, y, z} or {x = .., y = .., z = ..})"},
        {"prop:set_position({})",
         "error: argument 2: a position (or direction) here is three numbers x, y, z (got table) - e.g. f(x, y, z), "
         "or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, f(a:position()) for an actor"},
        {"return Engine.raycast({0, 0, 0}, 0, 0, 0)", "false"},
        {"return Engine.raycast(0, 0, 0, {0, 0, 0}, 10)", "false"},
        {"return Engine.raycast({0, 0, 0}, {x = 0, y = 0, z = 0}, 10, 255)", "false"},
    });
}

TEST_F(ScriptApiTest, Tweens) {
    start();
    expectCases({
        {"prop:set_position(0, 0, 0) A = Tween.to(prop, 'position', {2, 4, 6}, 0) return A > 0", "true"},
    });
    scripts_.update(0.016f);
    expectCases({
        {"local x, y, z = prop:position() return x, y, z, Tween.is_running(A)", "2,4,6,false"},
        {"DONE = 0 FIRST = Tween.to(prop, 'x', 10, 1, function() DONE = DONE + 1 end) "
         "SECOND = Tween.to(prop, 'x', 4, 1, 'bounce out', function() DONE = DONE + 10 end) "
         "return Tween.is_running(FIRST), Tween.is_running(SECOND)",
         "false,true"},
        {"prop:set_color(1, 1, 1) Tween.to(prop, 'color', {1, 0, 0}, 0) return 1", "1"},
        {"VALUES = {} Tween.value(0, 10, 0.5, function(v) VALUES[#VALUES + 1] = v end) "
         "Tween.value({1, 2}, {3, 4}, 0.5, function(v) VECTOR = v end) return 1",
         "1"},
        {"Tween.to(other, 'alpha', 0, 1)",
         "error: Tween.to: the actor has no \"alpha\" (position, x, y, z, rotation, yaw, roll, scale, alpha, color)"},
    });
    for (int i = 0; i < 70; ++i) {
        scripts_.update(1.0f / 60.0f);
    }
    expectCases({
        {"local x = prop:position() return x, DONE", "4,10"},
        {"local c = prop:component('staticMesh').material.baseColor return c[1], c[2], c[3], c[4]", "1,0,0,0"},
        {"return VALUES[1] > 0 and VALUES[1] < 1, VALUES[#VALUES], #VECTOR, VECTOR[1], VECTOR[2], VECTOR[4]",
         "true,10,4,3,4,0"},
    });
    EXPECT_EQ(TweenLua::easingByName("bounce out"), 9);
    EXPECT_EQ(TweenLua::easingByName("EASE_IN_OUT"), 4);
    EXPECT_EQ(TweenLua::easingByName("wobbly"), 0);
}

TEST_F(ScriptApiTest, TweensOfDestroyedActorsAndCancelAll) {
    start();
    expectCases({{"DONE = 0 Tween.to(other, 'y', 5, 1, function() DONE = 1 end) "
                  "T2 = Tween.to(prop, 'yaw', 90, 1, function() DONE = 2 end) "
                  "T3 = Tween.value(0, 1, 1, function() end) other:destroy() return 1",
                  "1"}});
    scripts_.update(0.1f);
    expectCases({{"Tween.cancel_all() return Tween.is_running(T2), Tween.is_running(T3), Tween.cancel(T2)",
                  "false,false,false"}});
    for (int i = 0; i < 20; ++i) {
        scripts_.update(0.1f);
    }
    expectCases({{"return DONE", "0"}});
}

TEST_F(ScriptApiTest, UiItemsAndButtons) {
    start();
    expectCases({
        {"UI.text('Hi', 0.5, 0.1, nil, nil, 0, 0, 0, 'Center') UI.rect(0, 0, 1, 1, 0.2, 0.3, 0.4) "
         "UI.bar(0, 0, 1, 0.1, 1.7) UI.bar(0, 0, 1, 0.1, -1, 0, 1, 0, 0.5) UI.image('a.png', 0, 0, 1, 1) return 1",
         "1"},
        {"UI.rect(0, 0)", "error: bad argument #3 to 'rect' (number expected, got no value)"},
    });
    const auto& items = scripts_.hudItems;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].kind, 0u);
    EXPECT_EQ(items[0].align, 0); // "Center" is not "center"
    EXPECT_EQ(items[0].size, 22.0f);
    EXPECT_EQ(glm::vec4(items[0].r, items[0].g, items[0].b, items[0].a), glm::vec4(1.0f)); // nil colour: white
    EXPECT_EQ(glm::vec4(items[1].r, items[1].g, items[1].b, items[1].a), glm::vec4(0.2f, 0.3f, 0.4f, 1.0f));
    EXPECT_EQ(items[1].value, 6.0f);
    EXPECT_EQ(items[2].value, 1.0f);
    EXPECT_EQ(items[3].value, 0.0f);
    EXPECT_EQ(items[3].a, 0.5f);
    EXPECT_EQ(items[4].text, "a.png");

    // Pointer mode: two buttons at the same place; the later one takes the focus, each answers the click.
    scripts_.view.pointerX = 0.5f;
    scripts_.view.pointerY = 0.5f;
    scripts_.update(0.016f);
    scripts_.view.pointerDown = true;
    scripts_.update(0.016f);
    expectCases({
        {"local a = UI.button('A', 0.4, 0.4, 0.2, 0.2) local b = UI.button('B', 0.4, 0.4, 0.2, 0.2) "
         "local c = UI.button('C', 0, 0, 0.1, 0.1) return a, b, c, UI.focus()",
         "true,true,false,2"},
        {"UI.focus(1) return UI.focus(), UI.back()", "1,false"},
        {"UI.cursor(1) return 1", "1"},
    });
    EXPECT_TRUE(scripts_.view.cursorVisible);
    EXPECT_TRUE(scripts_.hudItems[scripts_.hudItems.size() - 2].highlighted);
    scripts_.update(0.016f);
    expectCases({{"return UI.button('A', 0.4, 0.4, 0.2, 0.2), UI.button('B', 0.4, 0.4, 0.2, 0.2)", "false,false"}});
    EXPECT_TRUE(scripts_.hudItems[0].highlighted); // navigation mode: the focus is the first button
    EXPECT_FALSE(scripts_.hudItems[1].highlighted);
}

TEST(ScriptApiKeys, KeyNames) {
    const std::vector<std::pair<const char*, int>> cases = {
        {"SPACE", 524}, {"space", 524}, {"f1", 572},  {"F12", 583},    {"F13", 0},  {"F0", 0},
        {"F1x", 572},   {"a", 546},     {"Z", 571},   {"0", 536},      {"9", 545},  {"mouse3", 658},
        {"Tab", 512},   {"", 0},        {"?", 0},     {"F99999999999", 0}, {"Fx", 0}, {"ESCAPE", 526}};
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(ScriptApi::keyCode(name), code) << name;
    }
}

TEST_F(ScriptApiTest, InputAndAudioWithoutDevices) {
    start();
    expectCases({
        {"return Input.down('nonsense'), Input.pressed('nonsense'), Input.action('nope'), Input.axis('nope'), "
         "Input.gamepad()",
         "false,false,false,0,false"},
        {"return Audio.play('nothing'), Audio.is_playing(0), Audio.voices()", "0,false,0,0"},
        {"Audio.play_at('boom', 1, 2)",
         "error: argument 2: a position (or direction) here is three numbers x, y, z (got no value for z) - e.g. "
         "f(x, y, z), or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, f(a:position()) for an actor"},
        {"Audio.set_pitch(1e300, 100) return Audio.stinger('none', 'Bar')", "0"},
        {"Audio.stop(0/0)", "error: bad argument #1 to 'stop' (a finite number expected)"},
    });
}

TEST(LuaJsonTest, ConversionsBothWays) {
    lua_State* L = luaL_newstate();
    struct JsonCase {
        const char* chunk;
        int depth;
        const char* expected;
    };
    const std::vector<JsonCase> cases = {
        {"return {}", 1, "[]"},
        {"return {}", 0, "{}"},
        {"return {{}}", 0, "[[]]"},
        {"return {1, 2, 3, x = 1}", 1, "[1,2,3]"},
        {"return {a = 1, [2] = 3}", 1, "{\"a\":1}"},
        {"return {[5] = true}", 1, "{}"},
        {"local t = {1} t[2] = t return t", 1, "[1,null]"},
        {"local s = {1} return {s, s}", 1, "[[1],[1]]"},
        {"return {9007199254740993, 0.5, 3, 3.0}", 1, "[9007199254740993,0.5,3,3.0]"},
        {"return 'a\\0b'", 1, "\"a\""},
        {"return {f = function() end, t = true}", 1, "{\"f\":null,\"t\":true}"},
        // The sixteenth table still converts (depth 16); what it holds sits at depth 17 and becomes null.
        {"local t = 1 for i = 1, 15 do t = {t} end return t", 1, "[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]"},
        {"local t = 1 for i = 1, 16 do t = {t} end return t", 1, "[[[[[[[[[[[[[[[[null]]]]]]]]]]]]]]]]"},
        {"local t = 1 for i = 1, 16 do t = {t} end return t", 0, "[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]"},
    };
    for (const JsonCase& c : cases) {
        ASSERT_EQ(luaL_loadstring(L, c.chunk), LUA_OK) << c.chunk;
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << c.chunk;
        EXPECT_EQ(LuaJson::convert(L, -1, c.depth).dump(), c.expected) << c.chunk;
        lua_settop(L, 0);
    }
    LuaJson::push(L, nlohmann::json::parse(R"({"k": [null, 1], "s": "x", "u": 18446744073709551615})"));
    ASSERT_EQ(lua_gettop(L), 1);
    lua_getfield(L, 1, "k");
    EXPECT_EQ(lua_rawgeti(L, -1, 1), LUA_TNIL);
    EXPECT_EQ(lua_rawgeti(L, -2, 2), LUA_TNUMBER);
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_settop(L, 1);
    lua_getfield(L, 1, "u");
    EXPECT_EQ(lua_tointeger(L, -1), -1); // an unsigned value above the signed range wraps
    lua_close(L);
}

// In a running game world: characters turn by their yaw, the time scale is the world's, rays see its bodies.
TEST(ScriptApiWorldTest, CharactersTimeScaleAndRays) {
    ScriptApi::install();
    Scene scene;
    const entt::entity floor = scene.createEntity("Floor");
    scene.registry.get<TransformComponent>(floor).position = glm::vec3(0.0f, -0.5f, 0.0f);
    scene.registry.get<TransformComponent>(floor).scale = glm::vec3(40.0f, 1.0f, 40.0f);
    scene.registry.emplace<StaticMeshComponent>(floor).mesh = "Cube";
    const entt::entity hero = scene.createEntity("Hero");
    scene.registry.emplace<CharacterComponent>(hero);
    scene.registry.emplace<SkeletalMeshComponent>(hero);
    GameWorld world;
    world.begin(scene);
    ASSERT_EQ(world.player, hero);
    EngineLua::pushActor(world.scripts.state(), hero);
    lua_setglobal(world.scripts.state(), "hero");
    expectCasesIn(world.scripts, {
        {"hero:set_rotation(30, 270, 5) return hero:rotation()", "0,-90,0"},
        {"hero:set_rotation(0, 10, 0) hero:rotate(0, 350, 0) return hero:rotation()", "0,0,0"},
        {"return Engine.player() == hero, Engine.set_time_scale(0), Engine.time_scale()",
         "true,0.0099999997764825821,0.0099999997764825821"},
        {"return Engine.set_time_scale(100), Engine.set_time_scale(0.5)", "20,0.5"},
        {"Engine.set_paused(1) local p = Engine.paused() Engine.set_paused(false) return p, Engine.paused()",
         "true,false"},
        {"return hero:move_to(3, 0, 3)",
         "false,move_to needs a Wander AI component on the actor, or a character that is not the player's (Details "
         "> Add Component > Wander AI, or set_component(\"wanderAI\", {}))"},
        {"return select('#', Engine.view())", "6"},
        {"return Engine.raycast(0, 5, 0, 0, 0, 0)", "false"},
        {"return Engine.raycast(0, 5, 0, 0, -1, 0, 100, 0)", "false"},
        {"local hit, x, y, z, nx, ny, nz, actor = Engine.raycast(2, 5, 2, 0, -1, 0) "
         "return hit, math.floor(y * 100 + 0.5), ny, actor == Engine.find('Floor')",
         "true,0,1,true"},
        {"hero:bb_set('target', 1, 2, 3) hero:bb_set('n', 4, 5) hero:bb_set('gone', true) hero:bb_set('gone') "
         "local x, y, z = hero:bb_get('target') return x, y, z, hero:bb_get('n'), hero:bb_get('gone')",
         "1,2,3,4,nil"},
    });
    world.stop();
}

TEST(TestRunTest, ChecksReportsPicturesAndQuit) {
    TestRun::reset();
    (void)TestRun::takeScreenshots();
    EXPECT_TRUE(TestRun::check(true, "first", ""));
    EXPECT_FALSE(TestRun::check(false, "check", "Scripts/door.lua:12"));
    EXPECT_EQ(TestSupport::countLogged("Check FAILED: check - Scripts/door.lua:12"), 1);
    EXPECT_FALSE(TestRun::check(false, "nowhere", ""));
    EXPECT_EQ(TestSupport::countLogged("Check FAILED: nowhere"), 1);
    for (std::size_t i = 3; i < TestRun::kMaxChecks + 1; ++i) {
        TestRun::check(true, "many", "");
    }
    const nlohmann::json report = TestRun::reportJson();
    EXPECT_EQ(report["checks"].size(), TestRun::kMaxChecks); // the 10,001st is logged, not kept
    EXPECT_EQ(report["passed"], TestRun::kMaxChecks - 2);
    EXPECT_EQ(report["failed"], 2);
    EXPECT_EQ(report["values"], nlohmann::json::object());

    const std::vector<std::pair<std::string, std::string>> names = {
        {"../saves/x", "_saves_x.png"}, {"SHOT.PNG", "SHOT.PNG"}, {"", "screenshot.png"},
        {"...", "screenshot.png"},      {"a b\xC3\xA9", "a_b__.png"}, {std::string(200, 'n'), std::string(96, 'n') + ".png"}};
    for (const auto& [name, file] : names) {
        EXPECT_EQ(TestRun::screenshotFileName(name), file) << name;
    }
    for (int i = 0; i < 70; ++i) {
        TestRun::requestScreenshot("p" + std::to_string(i));
    }
    const std::vector<std::string> pictures = TestRun::takeScreenshots();
    ASSERT_EQ(pictures.size(), TestRun::kMaxScreenshots);
    EXPECT_EQ(pictures.back(), "p63.png");
    EXPECT_TRUE(TestRun::takeScreenshots().empty());

    EXPECT_FALSE(TestRun::takeQuitRequest());
    TestRun::requestQuit();
    EXPECT_TRUE(TestRun::takeQuitRequest());
    EXPECT_FALSE(TestRun::takeQuitRequest());
    TestRun::requestQuit();
    EXPECT_TRUE(TestRun::takeQuitRequest());

    // Text that is not UTF-8 is written with replacement characters; only I/O fails the writing.
    TestSupport::TempDir folder;
    TestRun::report("bad", std::string("a\xFF"));
    const std::string path = (folder.path() / "report.json").string();
    ASSERT_TRUE(TestRun::writeReport(path));
    EXPECT_NE(TestSupport::readFile(path).find("\"bad\": \"a\xEF\xBF\xBD\""), std::string::npos);
    EXPECT_FALSE(TestRun::writeReport((folder.path() / "missing" / "report.json").string()));
    TestRun::reset();
}

// A child process plays a level whose script checks, reports, asks for a picture and quits; the host loop of the
// child takes the quit request and writes the report.
TEST(TestRunTest, AChildPlaysASelfTestingLevel) {
    if (const char* childFolder = std::getenv("KELMOR_TESTRUN_CHILD")) {
        ScriptApi::install();
        ScriptSystem::setContentRoot(childFolder);
        TestRun::reset();
        Scene scene;
        const entt::entity door = scene.createEntity("Door");
        scene.registry.emplace<ScriptComponent>(door).file = "Scripts/door.lua";
        GameWorld world;
        world.begin(scene);
        int frames = 0;
        while (!TestRun::takeQuitRequest() && frames++ < 600) {
            world.tick(scene, GameInput::neutral(), 1.0f / 60.0f);
        }
        world.stop();
        ASSERT_TRUE(TestRun::writeReport(std::string(childFolder) + "/report.json"));
        const std::vector<std::string> pictures = TestRun::takeScreenshots();
        ASSERT_EQ(pictures, std::vector<std::string>{"door_open.png"});
        return;
    }
    TestSupport::TempDir folder;
    ASSERT_TRUE(TestSupport::writeFile(folder.path() / "Scripts/door.lua", R"(local Door = {}
function Door:update()
    self.frames = (self.frames or 0) + 1
    if self.frames == 3 then
        Engine.check(self:name() == "Door", "named")
        Engine.check(false)
        Engine.report("frames", self.frames)
        Engine.screenshot("door open")
        Engine.quit()
    end
end
return Door
)"));
    ::setenv("KELMOR_TESTRUN_CHILD", folder.path().c_str(), 1);
    const std::string out = (folder.path() / "out.txt").string();
    const pid_t pid = ChildProcess::start("/proc/self/exe", {"--gtest_filter=TestRunTest.AChildPlaysASelfTestingLevel"},
                                          out, (folder.path() / "err.txt").string());
    ::unsetenv("KELMOR_TESTRUN_CHILD");
    ASSERT_GT(pid, 0);
    const int status = ChildProcess::wait(pid, std::chrono::seconds(120));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TestSupport::readFile(out);
    const std::string text = TestSupport::readFile(folder.path() / "report.json");
    std::size_t last = 0;
    for (const char* key : {"\"checks\"", "\"failed\"", "\"passed\"", "\"quit\"", "\"values\""}) {
        const std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key << "\n" << text;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    const nlohmann::json report = nlohmann::json::parse(text);
    EXPECT_EQ(report["passed"], 1);
    EXPECT_EQ(report["failed"], 1);
    EXPECT_EQ(report["checks"][1]["where"], "Scripts/door.lua:6");
    EXPECT_EQ(report["checks"][1]["what"], "check");
    EXPECT_EQ(report["values"]["frames"], 3);
    EXPECT_EQ(report["quit"], true);
}

TEST_F(ScriptApiTest, StoreCatalogueAndWallet) {
    Store::catalogue() = Store::Catalogue{};
    Store::localWallet() = Store::Wallet{};
    start();
    expectCases({
        {"return Store.money(1200), Store.money(-1234567), Store.money(0), Store.money(999)", "1,200,-1,234,567,0,999"},
        {"return Store.money(-2^63), Store.money(0/0)", "error: bad argument #1 to 'money' (a finite number expected)"},
        {"return Store.money(-2^63)", "-9,223,372,036,854,775,808"},
        {"Store.add({id = 'hat', rarity = 9, type = 'hats'}) Store.add({id = 'cap', rarity = 2.7, price = 300, "
         "type = 'hats', data = {colors = {1, 2}}}) local h, c = Store.item('hat'), Store.item('cap') "
         "return h.name, h.rarity, h.rarity_name, h.price, c.rarity, c.price, #c.data.colors",
         "hat,5,Mythic,2000,2,300,2"},
        {"Store.add({id = 'hat', name = 'Top hat', type = 'hats'}) return table.concat(Store.all('hats'), ' '), "
         "Store.item('hat').name, Store.item('nope')",
         "hat cap,Top hat,nil"},
        {"Store.add({name = 'x'})", "error: Store.add: the item needs an id"},
        {"return Store.buy('cap')", "false,too_expensive"},
        {"return Store.grant(1e300), Store.grant(-1e300), Store.grant(1000)",
         "9223372036854775807,0,1000"},
        {"local ok, answer = Store.buy('cap') return ok, answer, Store.balance(), Store.owns('cap')", "true,ok,700,true"},
        {"local ok, answer = Store.buy('cap') return ok, answer, Store.buy('nope')", "false,owned,false,unknown"},
        {"return Store.equip('cap', 'head'), Store.equipped('head'), Store.equip('hat', 'head'), "
         "Store.equipped('feet')",
         "true,cap,false,nil"},
        {"return Store.give('hat'), Store.give('hat'), Store.give('nope'), #Store.owned()", "true,false,false,2"},
        {"return Store.currency()", "Coins,Coins"},
    });
    Store::catalogue() = Store::Catalogue{};
    Store::localWallet() = Store::Wallet{};
}

} // namespace
