// The Save table from Lua over a save folder of the test's own.

#include "tools/saves/lua/SaveLua.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"
#include "tools/saves/SaveGame.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <string>
#include <vector>

namespace {

class SaveLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveLua::registerScriptHooks();
        SaveGame::setFolder(folder_.path().string());
        ASSERT_TRUE(scripts_.begin(&scene_));
    }
    void TearDown() override { scripts_.stop(); }

    /// The chunk's results joined by ",", or "error: " and the message.
    std::string eval(const std::string& chunk) {
        const std::string wrapped = "local ok, a, b, c = pcall(function() " + chunk +
                                    " end) RESULT = ok and (tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c)) "
                                    "or ('error: ' .. tostring(a))";
        std::string error;
        if (!scripts_.runString(wrapped, "case", error)) {
            return "chunk failed: " + error;
        }
        lua_getglobal(scripts_.state(), "RESULT");
        std::string result = lua_tostring(scripts_.state(), -1);
        lua_pop(scripts_.state(), 1);
        return result;
    }

    TestSupport::TempDir folder_;
    Scene scene_;
    ScriptSystem scripts_;
};

TEST_F(SaveLuaTest, SlotsFromScripts) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"return Save.write('slot 1', {level = 3, name = 'x', items = {1, 2}})", "true,nil,nil"},
        {"local t = Save.read('slot 1') return t.level, t.name, #t.items", "3,x,2"},
        {"return Save.exists('slot 1'), Save.exists('other'), Save.read('other')", "true,false,nil"},
        {"local t = {a = 1} t.self = t return Save.write('slot 1', t)",
         "false,the table holds itself (a cycle): that value was not saved,nil"},
        {"return Save.read('slot 1').level", "3,nil,nil"},
        {"return Save.write('slot 1', {level = 4}), Save.write('slot 2', {})", "true,true,nil"},
        {"local l = Save.list() return #l", "2,nil,nil"},
        {"return Save.write(' bad', {}), Save.read('../x'), Save.delete('slot 2')", "false,nil,true"},
        {"return Save.exists('slot 2'), Save.read('slot 1').level", "false,4,nil"},
        {"return Save.write('slot 1', 5)", "error: bad argument #2 to 'write' (table expected, got number)"},
    };
    for (const auto& [chunk, expected] : cases) {
        std::string result = eval(chunk);
        const std::size_t position = result.find("case:1: ");
        if (position != std::string::npos) {
            result.erase(position, 8);
        }
        EXPECT_EQ(result, expected) << chunk;
    }
    EXPECT_EQ(TestSupport::countLogged(
                  "Save.write(\"slot 1\"): the table holds itself (a cycle): that value was not saved"),
              1);
}

} // namespace
