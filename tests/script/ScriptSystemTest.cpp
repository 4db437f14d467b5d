#include "script/ScriptSystem.h"

#include "ChildProcess.h"
#include "LogSupport.h"
#include "TestSupport.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "script/EngineLua.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

ScriptSystem* gTestScripts = nullptr;

/// T.spawn(script): a new actor with that script, made an instance at once (as a spawn function does).
int spawnFn(lua_State* L) {
    Scene& scene = *ScriptSystem::currentScene();
    const entt::entity actor = scene.createEntity("Spawned");
    scene.registry.emplace<ScriptComponent>(actor).file = EngineLua::checkText(L, 1, "spawn");
    gTestScripts->createInstance(actor);
    EngineLua::pushActor(L, actor);
    return 1;
}

/// T.destroy(actor): queues the actor for destruction at the end of the frame.
int destroyFn(lua_State* L) {
    gTestScripts->addPendingEntity(EngineLua::checkActor(L, 1));
    return 0;
}

class ScriptSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptSystem::setContentRoot(folder_.path().string());
        gTestScripts = &scripts_;
        Log::clear();
    }
    void TearDown() override {
        scripts_.stop();
        ScriptSystem::setContentRoot(".");
        ScriptSystem::setTimeLimit(10.0);
    }

    void write(const std::string& relative, const std::string& text) {
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / relative, text));
    }
    entt::entity scripted(const std::string& name, const std::string& script,
                          const nlohmann::json& properties = nlohmann::json::object()) {
        const entt::entity actor = scene_.createEntity(name);
        auto& component = scene_.registry.emplace<ScriptComponent>(actor);
        component.file = script;
        component.properties = properties;
        return actor;
    }
    void start() {
        ASSERT_TRUE(scripts_.begin(&scene_));
        lua_State* L = scripts_.state();
        lua_newtable(L);
        EngineLua::setFunction(L, "spawn", EngineLua::guarded<spawnFn>);
        EngineLua::setFunction(L, "destroy", EngineLua::guarded<destroyFn>);
        lua_setglobal(L, "T");
    }
    void run(const std::string& chunk) {
        std::string error;
        EXPECT_TRUE(scripts_.runString(chunk, "test", error)) << chunk << "\n" << error;
    }
    /// A global of the state as an integer.
    long long global(const char* name) {
        lua_getglobal(scripts_.state(), name);
        const long long value = lua_tointeger(scripts_.state(), -1);
        lua_pop(scripts_.state(), 1);
        return value;
    }

    TestSupport::TempDir folder_;
    Scene scene_;
    ScriptSystem scripts_;
};

// A class that counts its callbacks in globals.
const char* kCounter = R"(
local Counter = {properties = {speed = 2, shared = {}}}
function Counter:start() starts = (starts or 0) + 1 end
function Counter:fixed_update(step) fixed = (fixed or 0) + 1 last_step = step end
function Counter:update(dt) updates = (updates or 0) + 1 end
return Counter
)";

TEST_F(ScriptSystemTest, TheStateHasOnlyThePermittedLibraries) {
    start();
    run(R"(
        for _, name in ipairs({"io", "os", "package", "coroutine", "debug", "dofile", "loadfile", "load",
                               "collectgarbage"}) do
            assert(_G[name] == nil, name)
        end
        assert(type(require) == "function" and type(print) == "function" and print == Engine.log)
        assert(type(math.floor) == "function" and type(string.format) == "function" and type(utf8.char) == "function")
        assert(type(table.concat) == "function" and type(Game) == "table" and next(Game) == nil)
        for _, name in ipairs({"Actor", "Engine", "UI", "Input", "Save", "Store", "Audio"}) do
            assert(type(_G[name]) == "table", name)
        end
    )");
    EXPECT_EQ(ScriptSystem::current(), &scripts_);
    EXPECT_TRUE(Log::snapshot().empty()) << "no scripted actor, no plugin script: nothing logged";
}

TEST_F(ScriptSystemTest, FixedStepsFollowTheFrameTime) {
    write("Scripts/counter.lua", kCounter);
    scripted("Counter", "Scripts/counter.lua");
    start();
    EXPECT_EQ(TestSupport::countLogged("Started 1 script instance(s)"), 1);
    struct Case {
        float dt;
        long long fixed;
    };
    // 0.2 s: 8 steps and the rest dropped; exactly 1/60 s: one; 0.01 twice: one, on the second.
    const Case cases[] = {{0.2f, 8}, {1.0f / 60.0f, 1}, {0.01f, 0}, {0.01f, 1}, {0.0f, 0}};
    long long total = 0;
    for (const Case& c : cases) {
        scripts_.update(c.dt);
        total += c.fixed;
        EXPECT_EQ(global("fixed"), total) << c.dt;
    }
    EXPECT_EQ(global("starts"), 1);
    EXPECT_EQ(global("updates"), 5);
    run("assert(last_step == 1/60)");
    EXPECT_NEAR(scripts_.time, 0.2 + 1.0 / 60.0 + 0.02, 1e-6);
}

TEST_F(ScriptSystemTest, InstancesGetPropertiesAndSpawnedOnesRunInTheirFrame) {
    write("Scripts/counter.lua", kCounter);
    write("Scripts/spawner.lua", R"(
local Spawner = {}
function Spawner:update() if not spawned then spawned = T.spawn("Scripts/counter.lua") end end
return Spawner
)");
    const entt::entity counter = scripted("Counter", "Scripts/counter.lua", {{"speed", 5}, {"extra", "x"},
                                                                             {"gone", nullptr}});
    scripted("Spawner", "Scripts/spawner.lua");
    start();
    // Storages iterate last to first: the spawner's instance is made first.
    ASSERT_EQ(scripts_.instances.size(), 2u);
    EXPECT_EQ(scripts_.instances[1].entity, counter);
    scripts_.update(1.0f / 60.0f);
    // The counter and the spawned one each started, stepped and updated in this frame.
    EXPECT_EQ(global("starts"), 2);
    EXPECT_EQ(global("fixed"), 2);
    EXPECT_EQ(global("updates"), 2);
    lua_State* L = scripts_.state();
    lua_rawgeti(L, LUA_REGISTRYINDEX, scripts_.instances[1].ref);
    lua_setglobal(L, "counter");
    lua_rawgeti(L, LUA_REGISTRYINDEX, scripts_.instances[2].ref);
    lua_setglobal(L, "fresh");
    run(R"(
        assert(counter.speed == 5 and counter.extra == "x" and counter.gone == nil and fresh.speed == 2)
        assert(counter.shared == fresh.shared, "table defaults are shared")
        assert(counter == setmetatable({entity = counter.entity}, getmetatable(spawned)))
    )");
}

TEST_F(ScriptSystemTest, LogTextsAreVerbatim) {
    start();
    run("print('100%s %d', 1, true, nil) Engine.log() print(setmetatable({}, {__tostring = function() return "
        "'custom' end}))");
    const auto entries = Log::snapshot();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "100%s %d  1  true  nil");
    EXPECT_EQ(entries[0].category, "LogScript");
    EXPECT_EQ(entries[1].message, "");
    EXPECT_EQ(entries[2].message, "custom");
}

TEST_F(ScriptSystemTest, ErrorsMarkTheInstanceFailedUntilAHotReload) {
    write("Scripts/fragile.lua", R"(
local F = {}
function F:update() updates = (updates or 0) + 1 if updates == 2 then error("snap") end end
return F
)");
    scripted("Fragile", "Scripts/fragile.lua");
    scripted("Other", "Scripts/fragile.lua");
    write("Scripts/nil.lua", "return nil");
    scripted("Nothing", "Scripts/nil.lua");
    scripted("Missing", "Scripts/missing.lua");
    start();
    EXPECT_EQ(TestSupport::countLogged("Script not found: Scripts/missing.lua"), 1);
    EXPECT_EQ(TestSupport::countLogged("Scripts/nil.lua: the script must return a table"), 1);
    EXPECT_EQ(ScriptSystem::lastError("Scripts/nil.lua"), "the script must return a table (see the samples)");
    EXPECT_EQ(ScriptSystem::lastError("Scripts/missing.lua"), "file not found");
    ASSERT_EQ(scripts_.instances.size(), 2u); // the two fragile actors share one class
    for (int frame = 0; frame < 4; ++frame) {
        scripts_.update(0.0f);
    }
    // One instance failed at the second call; the other goes on.
    EXPECT_EQ(global("updates"), 5);
    EXPECT_EQ(scripts_.instances[0].failed + scripts_.instances[1].failed, 1);
    EXPECT_EQ(ScriptSystem::lastError("Scripts/fragile.lua").rfind("Scripts/fragile.lua:3: snap\nstack traceback:", 0),
              0u);

    write("Scripts/fragile.lua", "return 42");
    scripts_.hotReload("Scripts/fragile.lua");
    EXPECT_EQ(ScriptSystem::lastError("Scripts/fragile.lua"), "42");
    EXPECT_EQ(TestSupport::countLogged("Hot reload failed: 42"), 1);
    write("Scripts/fragile.lua", R"(
local F = {}
function F:update() reloaded = (reloaded or 0) + 1 end
return F
)");
    scripts_.hotReload("Scripts/fragile.lua");
    EXPECT_EQ(TestSupport::countLogged("Hot reloaded Scripts/fragile.lua"), 1);
    EXPECT_EQ(ScriptSystem::lastError("Scripts/fragile.lua"), "");
    scripts_.update(0.0f);
    EXPECT_EQ(global("reloaded"), 2);
}

TEST_F(ScriptSystemTest, TasksReportTheirStatus) {
    write("Scripts/tasks.lua", R"(
local T = {}
local results = {"success", true, "failure", false, nil, 5, "other"}
function T:task(dt) calls = (calls or 0) + 1 return results[calls] end
function T:broken() error("bad task") end
return T
)");
    const entt::entity actor = scripted("Tasks", "Scripts/tasks.lua");
    start();
    const std::int32_t expected[] = {1, 1, 0, 0, 2, 2, 2};
    for (const std::int32_t want : expected) {
        std::int32_t status = -1;
        EXPECT_TRUE(scripts_.runTask(actor, "task", 0.1f, status));
        EXPECT_EQ(status, want);
    }
    std::int32_t status = 7;
    EXPECT_FALSE(scripts_.runTask(actor, "absent", 0.1f, status));
    EXPECT_EQ(status, 7);
    EXPECT_FALSE(scripts_.runTask(actor, "broken", 0.1f, status));
    EXPECT_FALSE(scripts_.runTask(actor, "task", 0.1f, status)); // failed: never asked again
    EXPECT_FALSE(scripts_.hasMethod(actor, "task"));
}

TEST_F(ScriptSystemTest, RequireFindsProjectModulesOnly) {
    write("util.lua", "counter = (counter or 0) + 1 return {name = 'util'}");
    write("Scripts/helpers/math.lua", "return {twice = function(x) return 2 * x end}");
    write("nothing.lua", "loaded_nothing = true");
    write("a.lua", "return require('b')");
    write("b.lua", "return require('a')");
    write("shaky.lua", "if not fixed then error('not yet') end return 'ok'");
    start();
    run(R"(
        assert(require("util").name == "util" and require("util.lua") == require("util") and counter == 1)
        assert(require("helpers.math").twice(4) == 8)
        assert(require("nothing") == true and require("nothing") == true)
        local ok, message = pcall(require, "shaky") assert(not ok and message:find("not yet"))
        fixed = true assert(require("shaky") == "ok")
    )");
    const std::string cycle = "require: 'a' asks for itself (two modules that need each other)";
    std::string error;
    EXPECT_FALSE(scripts_.runString("require('a')", "test", error));
    EXPECT_NE(error.find(cycle), std::string::npos) << error;
    for (const std::string& name : {std::string("../x"), std::string("/etc/passwd"), std::string("C:x"),
                                    std::string("a\\0b", 4), std::string("")}) {
        const std::string chunk = "require('" + name + "')";
        EXPECT_FALSE(scripts_.runString(chunk, "test", error)) << name;
        // (the text stops at a zero byte of the name, as Lua's formatting does)
        const std::string shown = name.substr(0, name.find('\\'));
        EXPECT_NE(error.find("require: '" + shown), std::string::npos) << error;
        if (shown == name) {
            EXPECT_NE(error.find("' is not a module of this project"), std::string::npos) << error;
        }
    }
    EXPECT_FALSE(scripts_.runString("require('absent.thing')", "test", error));
    EXPECT_NE(error.find("test:1: require: no module 'absent/thing' (looked for absent/thing.lua in the project "
                         "and in its Scripts folder)"),
              std::string::npos)
        << error;
    EXPECT_FALSE(scripts_.runString("require(5)", "test", error));
}

TEST_F(ScriptSystemTest, ScriptPathsStayInsideTheProject) {
    EXPECT_EQ(ScriptSystem::resolvePath("/etc/passwd"), "/etc/passwd");
    write("Levels/a.klevel", "{}");
    EXPECT_EQ(ScriptSystem::resolvePath("Levels/a.klevel"), (folder_.path() / "Levels/a.klevel").string());
    scripted("Outside", "/etc/passwd");
    scripted("Up", "../../../../../../etc/hostname");
    start();
    EXPECT_EQ(ScriptSystem::lastError("/etc/passwd"), "file not found");
    EXPECT_EQ(ScriptSystem::lastError("../../../../../../etc/hostname"), "file not found");
    EXPECT_TRUE(scripts_.instances.empty());
}

TEST_F(ScriptSystemTest, TheTimeLimitStopsLoopsAlsoUnderPcall) {
    write("Scripts/loops.lua", R"(
local L = {}
function L:update() while true do end end
return L
)");
    write("Scripts/swallow.lua", R"(
local S = {}
function S:update()
  while true do
    local ok = pcall(function() while true do end end)
    xpcall(function() while true do end end, function(m) return "swallowed" end)
  end
end
return S
)");
    scripted("Loops", "Scripts/loops.lua");
    scripted("Swallow", "Scripts/swallow.lua");
    ScriptSystem::setTimeLimit(0.5);
    start();
    scripts_.update(0.0f);
    ASSERT_EQ(scripts_.instances.size(), 2u);
    EXPECT_TRUE(scripts_.instances[0].failed);
    EXPECT_TRUE(scripts_.instances[1].failed);
    EXPECT_EQ(TestSupport::countLogged("the script ran for more than 0 s without giving the game back (an endless "
                                       "loop?) - stopped"),
              2);
    ScriptSystem::setTimeLimit(0.0); // off: nothing to check here beyond it not raising
}

TEST_F(ScriptSystemTest, TheTimeLimitComesFromTheEnvironment) {
    if (std::getenv("KELMOR_TIME_LIMIT_CHILD") != nullptr) {
        // The child: the limit is read at the first hook call of the process.
        write("Scripts/loops.lua", "local L = {} function L:update() while true do end end return L");
        scripted("Loops", "Scripts/loops.lua");
        start();
        scripts_.update(0.0f);
        ASSERT_TRUE(scripts_.instances[0].failed);
        ASSERT_EQ(TestSupport::countLogged("the script ran for more than 1 s"), 1);
        return;
    }
    ::setenv("KELMOR_TIME_LIMIT_CHILD", "1", 1);
    ::setenv("KELMOR_SCRIPT_TIME_LIMIT", "1", 1);
    const std::string out = folder_.path().string() + "/out.txt";
    const pid_t pid = ChildProcess::start("/proc/self/exe",
                                          {"--gtest_filter=ScriptSystemTest.TheTimeLimitComesFromTheEnvironment"},
                                          out, folder_.path().string() + "/err.txt");
    ::unsetenv("KELMOR_TIME_LIMIT_CHILD");
    ::unsetenv("KELMOR_SCRIPT_TIME_LIMIT");
    ASSERT_GT(pid, 0);
    const int status = ChildProcess::wait(pid, std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TestSupport::readFile(out);
    EXPECT_NE(TestSupport::readFile(out).find("[  PASSED  ] 1 test"), std::string::npos);
}

TEST_F(ScriptSystemTest, ConsoleLinesPrintWhatTheInterpreterPrints) {
    std::string out;
    EXPECT_FALSE(scripts_.evalConsole("1+1", out));
    EXPECT_EQ(out, "no game is running");
    start();
    for (const char* line : {"1+1", "7 // 2", "1/3", "2^53", "1e100", "-0.0", "\"a\" .. 1", "math.pi", "nil", "10 / 0",
                             "math.maxinteger", "#\"abc\"", "3 == 3.0"}) {
        ASSERT_TRUE(scripts_.evalConsole(line, out)) << line;
        const std::string command = std::string("lua5.4 -e 'print(") + line + ")' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string expected;
        char buffer[256];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            expected += buffer;
        }
        ::pclose(pipe);
        ASSERT_FALSE(expected.empty()) << "lua5.4 is not installed";
        expected.pop_back(); // the newline
        EXPECT_EQ(out, expected) << line;
    }
    ASSERT_TRUE(scripts_.evalConsole("x = 5", out));
    EXPECT_EQ(out, "");
    ASSERT_TRUE(scripts_.evalConsole("x, 'y', true", out));
    EXPECT_EQ(out, "5  y  true");
    EXPECT_FALSE(scripts_.evalConsole("error('bad')", out));
    EXPECT_EQ(out, "console:1: bad");
    EXPECT_FALSE(scripts_.evalConsole("x = = 1", out));
    EXPECT_EQ(out.rfind("console:1:", 0), 0u);
}

TEST_F(ScriptSystemTest, TheGameTableComesAlongToTheNextLevel) {
    start();
    run("Game.score = 5 Game.items = {'a', 'b'} Game.loop = Game Game.f = print");
    scripts_.requestLevel("Levels/next.klevel");
    std::string path;
    ASSERT_TRUE(scripts_.takeLevelChange(path, true));
    EXPECT_EQ(path, "Levels/next.klevel");
    EXPECT_FALSE(scripts_.takeLevelChange(path, true));
    EXPECT_EQ(TestSupport::countLogged("The Game table goes to the next level without what could not be kept: the "
                                       "table holds itself (a cycle): that value was not saved"),
              1);
    scripts_.stop();
    EXPECT_EQ(scripts_.gameCarry, 2);
    start();
    EXPECT_EQ(scripts_.gameCarry, 0);
    EXPECT_EQ(TestSupport::countLogged("The Game table came along to this level (4 value(s))"), 1);
    run("assert(Game.score == 5 and Game.items[2] == 'b' and Game.loop == nil and Game.f == nil)");
    // A stop without a carried table drops it; a Game global that is not a table is not carried.
    run("Game = 3");
    scripts_.requestLevel("x");
    ASSERT_TRUE(scripts_.takeLevelChange(path, true));
    EXPECT_EQ(scripts_.gameCarry, 0);
}

TEST_F(ScriptSystemTest, TheTriggerRadiusAndDeferredDestruction) {
    write("Scripts/zone.lua", R"(
local Z = {properties = {trigger_radius = 2}}
function Z:on_player_enter(p) entered = (entered or 0) + 1 who = p end
function Z:on_player_exit(p) exited = (exited or 0) + 1 end
function Z:on_end_play() ended = (ended or 0) + 1 end
function Z:update() if bye then T.destroy(self) bye = false end after_destroy = (after_destroy or 0) + 1 end
return Z
)");
    const entt::entity zone = scripted("Zone", "Scripts/zone.lua");
    const entt::entity player = scene_.createEntity("Player");
    scripts_.worldHooks.player = [player] { return player; };
    start();
    auto& place = scene_.registry.get<TransformComponent>(player).position;
    struct Step {
        float x;
        long long entered;
        long long exited;
    };
    // The player's point is raised 0.9 m; r + 0.4 exactly is outside.
    const Step steps[] = {{0.0f, 1, 0}, {2.0f, 1, 0}, {2.4f, 1, 1}, {1.0f, 2, 1}};
    for (const Step& step : steps) {
        place = {step.x, -0.9f, 0.0f};
        scripts_.update(0.0f);
        EXPECT_EQ(global("entered"), step.entered) << step.x;
        EXPECT_EQ(global("exited"), step.exited) << step.x;
    }
    run("bye = true");
    scripts_.update(0.0f);
    EXPECT_EQ(global("ended"), 1);
    EXPECT_FALSE(scene_.registry.valid(zone));
    EXPECT_EQ(global("after_destroy"), 5); // its update ran to its end in the frame it was destroyed
    scripts_.update(0.0f);
    EXPECT_EQ(global("after_destroy"), 5);
    scripts_.stop();
    EXPECT_EQ(ScriptSystem::current(), nullptr);
}

TEST_F(ScriptSystemTest, PropertiesAndSyntaxAreCheckedWithoutAGame) {
    write("Scripts/door.lua", R"(
local D = {properties = {speed = 3, name = "door", open = false, items = {}}}
return D
)");
    write("Scripts/calls.lua", "Engine.spawn('Cube', 0, 0, 0) return {}");
    nlohmann::json properties;
    std::string error;
    std::vector<std::string> names;
    ASSERT_TRUE(ScriptSystem::readProperties("Scripts/door.lua", properties, error, &names));
    EXPECT_EQ(properties, nlohmann::json::parse(R"({"speed": 3.0, "name": "door", "open": false})"));
    EXPECT_EQ(names.size(), 4u);
    EXPECT_FALSE(ScriptSystem::readProperties("Scripts/calls.lua", properties, error, nullptr));
    EXPECT_NE(error.find("attempt to call a nil value (field 'spawn')"), std::string::npos) << error;
    EXPECT_FALSE(ScriptSystem::readProperties("Scripts/none.lua", properties, error, nullptr));
    EXPECT_EQ(error, "cannot read Scripts/none.lua");
    EXPECT_TRUE(ScriptSystem::checkSyntax("return 1", "ok.lua", error));
    EXPECT_FALSE(ScriptSystem::checkSyntax("return return", "bad.lua", error));
    EXPECT_EQ(error.rfind("bad.lua:1:", 0), 0u) << error;
}

} // namespace
