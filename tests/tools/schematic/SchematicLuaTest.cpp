// The Schematic script functions, called from Lua in a running script system on class files written to a real
// game folder, and on a bare Lua state where no game runs.

#include "TestSupport.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "scene/ScriptComponent.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"
#include "tools/schematic/SchematicActors.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicLua.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <lua.hpp>

#include <filesystem>

namespace {

using KGraph::Asset;

/// make_actor(name): a plain actor in the running game's scene, as a script's spawn makes one.
int makeActor(lua_State* L) {
    ScriptSystem::currentScene()->createEntity(luaL_checkstring(L, 1));
    return 0;
}

KGraph::Variable variable(const std::string& name, const std::string& type, nlohmann::json value) {
    KGraph::Variable v;
    v.name = name;
    v.type = KGraph::parseType(type);
    v.value = std::move(value);
    return v;
}

class SchematicLua : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptSystem::setContentRoot(dir.path().string());
        Schematic::clearClassCache();
        Asset base = Asset::create(Asset::Schematic, "Base");
        base.parent = "Character";
        base.variables = {variable("Speed", "float", 2.5), variable("Label", "string", "base")};
        base.components.push_back({"Body", "DefaultSceneRoot", {{"staticMesh", {{"mesh", "Cube"}}}}});
        Asset enemy = Asset::create(Asset::Schematic, "Enemy");
        enemy.parent = "Classes/Base.kbp";
        enemy.class_defaults = {{"Speed", 4}};
        nlohmann::json deep = 1;
        for (int i = 0; i < 400; ++i) deep = nlohmann::json::array({deep}); // within the reader's bound
        enemy.variables = {variable("Label", "string", "own"), variable("Count", "int", nullptr),
                           variable("Deep", "array<int>", deep)};
        std::filesystem::create_directories(dir.path() / "Classes");
        ASSERT_TRUE(base.writeFile(dir.file("Classes/Base.kbp")));
        ASSERT_TRUE(enemy.writeFile(dir.file("Classes/Enemy.kbp")));
        world.physics = std::make_unique<Physics>();
        ASSERT_TRUE(scripts.begin(&scene));
        Schematic::registerLua(scripts.state());
    }
    void TearDown() override {
        scripts.end();
        Schematic::clearClassCache();
        ScriptSystem::setContentRoot("");
    }
    /// The Lua expression's value as text ("error: ..." when it raised).
    std::string eval(const std::string& expression) {
        std::string error;
        if (!scripts.runString("result = tostring(" + expression + ")", "test", error)) {
            const std::size_t colon = error.find(": ");
            return "error: " + (colon == std::string::npos ? error : error.substr(colon + 2));
        }
        lua_getglobal(scripts.state(), "result");
        std::string text = lua_tostring(scripts.state(), -1);
        lua_pop(scripts.state(), 1);
        return text;
    }
    TestSupport::TempDir dir;
    Scene scene;
    GameWorld world;
    ScriptSystem scripts;
};

TEST_F(SchematicLua, DefaultsParentsAndSpawnedActors) {
    EXPECT_EQ("4", eval("Engine.class_defaults('Classes/Enemy.kbp').Speed"));
    EXPECT_EQ("own", eval("Engine.class_defaults('Classes/Enemy.kbp').Label"));
    EXPECT_EQ("0", eval("Engine.class_defaults('Classes/Enemy.kbp').Count")) << "a null value takes its type's default";
    EXPECT_EQ("nil", eval("Engine.class_defaults('Classes/None.kbp')"));
    EXPECT_EQ("table", eval("type(Engine.class_defaults('Classes/Enemy.kbp').Deep)")) << "400 levels end in nil";
    EXPECT_EQ("Classes/Base.kbp", eval("Engine.parent_class('Classes/Enemy.kbp')"));
    EXPECT_EQ("Character", eval("Engine.parent_class('Classes/Base.kbp')"));

    ASSERT_EQ("true", eval("(function() enemy = Engine.spawn_schematic('Classes/Enemy.kbp') return enemy ~= nil end)()"));
    const entt::entity actor = scene.findByName("Enemy");
    ASSERT_NE(entt::entity(entt::null), actor);
    EXPECT_EQ(glm::vec3(0.0f), scene.registry.get<TransformComponent>(actor).position);
    EXPECT_EQ("Classes/Enemy.kbp", eval("enemy:schematic_class()"));
    EXPECT_EQ("true", eval("enemy:is_a('Base')"));
    EXPECT_EQ("true", eval("enemy:is_a('Classes/Base.kbp')"));
    EXPECT_EQ("true", eval("enemy:is_a('Actor')"));
    EXPECT_EQ("false", eval("enemy:is_a('Character')")) << "no character component";
    EXPECT_EQ("false", eval("enemy:is_a('')"));
    EXPECT_EQ("nil", eval("Engine.spawn_schematic('Classes/None.kbp', 1, 2, 3)"));
    EXPECT_EQ("true", eval("Engine.spawn_schematic('Classes/Enemy.kbp', 0, 0, 0, 0, {1, 2}) ~= nil"));
    EXPECT_EQ("true", eval("Engine.spawn_schematic('Classes/Enemy.kbp', 0, 0, 0, 0, 'text') ~= nil"));

    const entt::entity plain = scene.createEntity("Plain");
    scene.registry.emplace<WanderAIComponent>(plain);
    EXPECT_TRUE(Schematic::actorIsA(scene, plain, "Pawn"));
    EXPECT_FALSE(Schematic::actorIsA(scene, plain, "Character"));
}

TEST_F(SchematicLua, RunConstructionReplacesItsPartsAndRaisesTheScriptsError) {
    ASSERT_EQ("true", eval("(function() enemy = Engine.spawn_schematic('Classes/Enemy.kbp') return enemy ~= nil end)()"));
    lua_register(scripts.state(), "make_actor", makeActor);
    std::string error;
    ASSERT_TRUE(scripts.runString(R"(
        fail = false
        Engine.script = function(actor)
            return {construct = function(self)
                make_actor('A')
                make_actor('B')
                if fail then error('broken construct') end
            end}
        end)",
                                  "test", error))
        << error;
    EXPECT_EQ("true", eval("enemy:run_construction()"));
    EXPECT_EQ("true", eval("enemy:run_construction()"));
    const entt::entity actor = scene.findByName("Enemy");
    const auto constructedCount = [&] {
        return Schematic::partsOf(scene, actor, true).size() - Schematic::partsOf(scene, actor, false).size();
    };
    EXPECT_EQ(2u, constructedCount());
    EXPECT_NE(eval("(function() fail = true return enemy:run_construction() end)()").find("broken construct"),
              std::string::npos);
    EXPECT_EQ(2u, constructedCount()) << "what it made before the error became parts";
    EXPECT_TRUE(Schematic::captureStack().lists.empty());
}

TEST(SchematicLuaBare, AGameStartEmptiesTheClassStoreAndConstructsClassCopies) {
    TestSupport::TempDir dir;
    Schematic::classCache()["Classes/Old.kbp"] = {};
    ScriptLibraries& libraries = scriptLibraries();
    const ScriptLibraries before = libraries;
    Schematic::fillScriptHooks(libraries);
    Scene scene;
    ScriptSystem scripts;
    // An actor made from a class has its Construction Script run when its instance starts.
    ScriptSystem::setContentRoot(dir.path().string());
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "builder.lua",
                                       "local B = {} function B:construct() made = (made or 0) + 1 end return B"));
    const entt::entity actor = scene.createEntity("Built");
    scene.registry.emplace<SchematicComponent>(actor, "Classes/Built.kbp", 1u);
    scene.registry.emplace<ScriptComponent>(actor).file = "builder.lua";
    ASSERT_TRUE(scripts.begin(&scene));
    EXPECT_TRUE(Schematic::classCache().empty());
    lua_getglobal(scripts.state(), "made");
    EXPECT_EQ(1, lua_tointeger(scripts.state(), -1));
    lua_settop(scripts.state(), 0);
    EXPECT_TRUE(Schematic::captureStack().lists.empty());
    EXPECT_EQ("function", std::string(luaL_typename(scripts.state(), (lua_getglobal(scripts.state(), "Engine"),
                                                                        lua_getfield(scripts.state(), -1, "parent_class"),
                                                                        -1))));
    lua_settop(scripts.state(), 0);
    scripts.end();
    libraries = before;
    ScriptSystem::setContentRoot("");
}

TEST(SchematicLuaBare, OutsideAGameOnlyTheClassQueriesWork) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    Schematic::registerLua(L); // no Engine or Actor yet: nothing is added, nothing raised
    EXPECT_EQ(0, lua_gettop(L));
    ASSERT_EQ(LUA_OK, luaL_dostring(L, "Engine = {} Actor = {}"));
    Schematic::registerLua(L);
    ASSERT_NE(LUA_OK, luaL_dostring(L, "Engine.spawn_schematic('x')"));
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("the game is not running"), std::string::npos);
    lua_settop(L, 0);
    ASSERT_EQ(LUA_OK, luaL_dostring(L, "return Engine.parent_class('Classes/None.kbp')"));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_close(L);
}

} // namespace
