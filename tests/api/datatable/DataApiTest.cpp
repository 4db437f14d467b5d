#include "api/datatable/DataApi.h"
#include "assets/datatable/DataTables.h"
#include "core/Log.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <string>

namespace {

const char* kWeapons = R"({"columns": [
    {"name": "Flag", "type": "bool"},
    {"name": "Count", "type": "int"},
    {"name": "Rate", "type": "float"},
    {"name": "Label", "type": "text"},
    {"name": "Tint", "type": "color"},
    {"name": "Icon", "type": "asset"},
    {"name": "Next", "type": "row", "default": "Rifle"},
    {"name": "Damage", "type": "int", "default": 2},
    {"name": "Extra", "type": "float"}],
  "rows": [
    {"name": "Pistol", "Flag": true, "Count": 3.0, "Rate": 1.5, "Label": "p", "Tint": [1, 0, 0], "Damage": 5,
     "Extra": {"nested": 1}, "Unknown": 9},
    {"name": "Rifle", "Count": 12, "Damage": 2.0, "Label": "Grüße"},
    {"name": "5", "Count": 18446744073709551615, "Tint": [0.5, [1, 2], {"a": 1}, null]},
    {"name": "Shotgun", "Damage": 2}]})";

/// A running script system with the tables' base folder in a folder of the test's own.
class DataApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataTables::setFolder(dir_.path().string());
        TestSupport::writeFile(dir_.path() / "weapons.ktable", kWeapons);
        TestSupport::writeFile(dir_.path() / "empty.ktable", R"({"columns": [{"name": "X"}]})");
        EngineLua::apiTables().data = DataTables::registerLua;
        ASSERT_TRUE(scripts_.begin(nullptr));
        Log::clear();
    }
    void TearDown() override {
        scripts_.end();
        DataTables::setFolder(".");
    }

    /// The value of a Lua expression, written as JSON-like text by `show` (tables with sorted keys).
    std::string eval(const std::string& expression) {
        std::string error;
        const std::string chunk = R"(
            local function show(v)
                if type(v) ~= "table" then
                    if math.type(v) == "float" then return string.format("%.17gf", v) end
                    return type(v) == "string" and string.format("%q", v) or tostring(v)
                end
                local keys = {}
                for k in pairs(v) do keys[#keys + 1] = k end
                table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
                local parts = {}
                for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. "=" .. show(v[k]) end
                return "{" .. table.concat(parts, ",") .. "}"
            end
            result = show()" + expression + ")\n";
        if (!scripts_.runString(chunk, "test", error)) {
            return "error: " + error;
        }
        lua_State* state = scripts_.state();
        lua_getglobal(state, "result");
        std::string text = lua_tostring(state, -1);
        lua_pop(state, 1);
        return text;
    }

    TestSupport::TempDir dir_;
    ScriptSystem scripts_;
};

TEST_F(DataApiTest, ReadsValuesDefaultsRowsAndNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Data.rows('weapons.ktable')", R"({1="Pistol",2="Rifle",3="5",4="Shotgun"})"},
        {"Data.rows('empty.ktable')", "{}"},
        {"Data.get('weapons.ktable', 'Pistol', 'Flag')", "true"},
        {"Data.get('weapons.ktable', 'Pistol', 'Count')", "3f"}, // a whole float in the file stays a float
        {"Data.get('weapons.ktable', 'Rifle', 'Count')", "12"},
        {"Data.get('weapons.ktable', '5', 'Count')", "-1"}, // unsigned, taken as 64 signed bits
        {"Data.get('weapons.ktable', 'Pistol', 'Tint')", "{1=1,2=0,3=0}"},
        {"Data.get('weapons.ktable', '5', 'Tint')", "{1=0.5f,2={1=1,2=2}}"},
        {"Data.get('weapons.ktable', 'Rifle', 'Label')", "\"Grüße\""},
        {"Data.get('weapons.ktable', 'Rifle', 'Flag')", "false"},
        {"Data.get('weapons.ktable', 'Rifle', 'Rate')", "0f"},
        {"Data.get('weapons.ktable', 'Shotgun', 'Count')", "0"},
        {"Data.get('weapons.ktable', 'Shotgun', 'Label')", "\"\""},
        {"Data.get('weapons.ktable', 'Shotgun', 'Tint')", "{1=1f,2=1f,3=1f,4=1f}"},
        {"Data.get('weapons.ktable', 'Shotgun', 'Icon')", "\"\""},
        {"Data.get('weapons.ktable', 'Shotgun', 'Next')", "\"Rifle\""},
        {"Data.get('weapons.ktable', 'Nobody', 'Count')", "nil"},
        {"Data.get('weapons.ktable', 'Pistol', 'Nothing')", "nil"},
        {"Data.get('weapons.ktable', 'Pistol', 'Unknown')", "nil"},
        {"Data.get('weapons.ktable', 'Pistol', 'Extra')", "nil"},
        {"Data.get('weapons.ktable', 5, 'Count')", "-1"},
        {"Data.row('weapons.ktable', 'Shotgun')",
         R"({Count=0,Damage=2,Extra=0f,Flag=false,Icon="",Label="",Next="Rifle",Rate=0f,)"
         R"(Tint={1=1f,2=1f,3=1f,4=1f},name="Shotgun"})"},
        {"Data.row('weapons.ktable', 'Pistol').Extra", "nil"},
        {"Data.row('weapons.ktable', 'Pistol').Unknown", "nil"},
        {"Data.row('weapons.ktable', 5).name", "\"5\""},
        {"Data.row('weapons.ktable', 'Nobody')", "nil"},
        {"Data.find('weapons.ktable', 'Damage', 2)", "\"Rifle\""},      // a stored 2.0 matches 2
        {"Data.find('weapons.ktable', 'Damage', 5.0)", "\"Pistol\""},   // a stored 5 matches 5.0
        {"Data.find('weapons.ktable', 'Count', 3)", "\"Pistol\""},      // an int stored as 3.0
        {"Data.find('weapons.ktable', 'Next', 'Rifle')", "\"Pistol\""}, // a default of a row leaving it out
        {"Data.find('weapons.ktable', 'Flag', false)", "\"Rifle\""},
        {"Data.find('weapons.ktable', 'Label', 'Grüße')", "\"Rifle\""},
        {"Data.find('weapons.ktable', 'Damage', '2')", "nil"}, // a number never equals a string
        {"Data.find('weapons.ktable', 'Damage', 7)", "nil"},
        {"Data.find('weapons.ktable', 'Nothing')", "nil"},
        {"Data.find('empty.ktable', 'X', 0)", "nil"},
        {"select('#', Data.get('weapons.ktable', 'Nobody', 'Count'))", "1"},
    };
    for (const auto& [expression, expected] : cases) {
        EXPECT_EQ(eval(expression), expected) << expression;
    }
    EXPECT_EQ(Log::count(), 0u);
}

TEST_F(DataApiTest, ErrorsAndTheirMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"Data.get('x', 'a', 'b')", "test:1: Data: no data table x"},
        {"Data.rows('/etc/passwd')", "test:1: Data: no data table /etc/passwd"},
        {"Data.row('../weapons.ktable', 'Pistol')", "test:1: Data: no data table ../weapons.ktable"},
        {"Data.find('weapons.ktable', 'Damage')", "test:1: bad argument #3 to 'find' (string expected, got no value)"},
        {"Data.find('weapons.ktable', 'Damage', {})", "test:1: bad argument #3 to 'find' (string expected, got table)"},
        {"Data.get('weapons.ktable', 'Pistol')", "test:1: bad argument #3 to 'get' (string expected, got no value)"},
        {"Data.get('x', nil, 'b')", "test:1: bad argument #2 to 'get' (string expected, got nil)"},
        {"Data.row('weapons.ktable', true)", "test:1: bad argument #2 to 'row' (string expected, got boolean)"},
        {"Data.rows()", "test:1: bad argument #1 to 'rows' (string expected, got no value)"},
    };
    for (const auto& [expression, expected] : cases) {
        std::string error;
        EXPECT_FALSE(scripts_.runString(std::string("local v = ") + expression, "test", error)) << expression;
        EXPECT_EQ(error, expected) << expression;
    }
    EXPECT_EQ(Log::count(), 0u);
}

TEST_F(DataApiTest, SeesTheFileAsItIsNow) {
    EXPECT_EQ(eval("Data.get('weapons.ktable', 'Rifle', 'Count')"), "12");
    TestSupport::writeFile(dir_.path() / "weapons.ktable", "{");
    std::string error;
    EXPECT_FALSE(scripts_.runString("local v = Data.get('weapons.ktable', 'Rifle', 'Count')", "test", error));
    EXPECT_EQ(error, "test:1: Data: no data table weapons.ktable");
    EXPECT_EQ(TestSupport::countLogged("Data table weapons.ktable: " + dir_.file("weapons.ktable") + " is not JSON"),
              1);
    TestSupport::writeFile(dir_.path() / "weapons.ktable",
                           R"({"columns": [{"name": "Count", "type": "int"}], "rows": [{"name": "Rifle", "Count": 30}]})");
    EXPECT_EQ(eval("Data.get('weapons.ktable', 'Rifle', 'Count')"), "30");
}

TEST_F(DataApiTest, RegistrationReplacesTheGlobal) {
    std::string error;
    ASSERT_TRUE(scripts_.runString("Data = 5", "test", error)) << error;
    DataTables::registerLua(scripts_.state());
    EXPECT_EQ(eval("type(Data.row) .. type(Data.get) .. type(Data.rows) .. type(Data.find)"),
              "\"functionfunctionfunctionfunction\"");
    EXPECT_EQ(lua_gettop(scripts_.state()), 0);
}

} // namespace
