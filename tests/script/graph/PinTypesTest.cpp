// Pin types, values and their Lua text; the Lua text is also read back by the stand-alone Lua interpreter.

#include "script/graph/PinTypes.h"

#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <random>

using json = nlohmann::json;
using namespace KGraph;

namespace {

constexpr PinType type(PinKind kind, PinKind element = PinKind::Any, PinKind key = PinKind::String) {
    return {kind, element, key};
}

TEST(PinTypes, TypeTextsParseAndPrint) {
    struct Case {
        const char* text;
        PinType parsed;
    };
    const Case cases[] = {
        {" vec3 ", type(PinKind::Vec3)},
        {"Vec3", type(PinKind::Any)},
        {"VEC3", type(PinKind::Any)},
        {"", type(PinKind::Any)},
        {"rgb", type(PinKind::Color)},
        {"array", type(PinKind::Array)},
        {"array< int >", type(PinKind::Array, PinKind::Int)},
        {"array <int>", type(PinKind::Map, PinKind::Int)}, // the head is not exactly "array"
        {"map<int,float>", type(PinKind::Map, PinKind::Float, PinKind::Int)},
        {"map<int,float", type(PinKind::Map, PinKind::Float, PinKind::Int)},
        {"map<int>", type(PinKind::Map, PinKind::Int)},
        {"map<vec3, bool>", type(PinKind::Map, PinKind::Bool)},
        {"map<float>", type(PinKind::Map, PinKind::Float)},
        {"set<float>", type(PinKind::Map, PinKind::Float)},
        {"array<array>", type(PinKind::Array, PinKind::Array)},
        {"array<array<int>>", type(PinKind::Array, PinKind::Any)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseType(c.text), c.parsed) << c.text;
        EXPECT_EQ(parseType(typeName(c.parsed)), c.parsed) << c.text;
    }
    EXPECT_EQ(typeName(type(PinKind::Map, PinKind::Float, PinKind::Int)), "map<int,float>");
    EXPECT_EQ(typeName(type(PinKind::Array, PinKind::Vec3)), "array<vec3>");
    EXPECT_EQ(typeName(type(PinKind::Bool, PinKind::Int, PinKind::Int)), "bool");
}

TEST(PinTypes, NamesColoursAndDefaults) {
    EXPECT_STREQ(kindName(PinKind::Any), "any");
    EXPECT_STREQ(kindName(PinKind(12)), "delegate");
    EXPECT_STREQ(kindName(PinKind(99)), "any");
    EXPECT_STREQ(kindDisplayName(PinKind::Delegate), "Event");
    EXPECT_STREQ(kindDisplayName(PinKind(-1)), "Wildcard");
    EXPECT_EQ(kindFromName("rgb"), PinKind::Color);
    EXPECT_EQ(kindFromName("Float"), PinKind::Any);

    EXPECT_EQ(pinColor(type(PinKind::Exec)), 0xfff0f0f0u);
    EXPECT_EQ(pinColor(type(PinKind::Bool)), 0xff2828c8u); // red in the lowest byte
    EXPECT_EQ(pinColor(type(PinKind::Array, PinKind::Int)), pinColor(type(PinKind::Int)));
    EXPECT_EQ(pinColor(type(PinKind::Map, PinKind::Vec3, PinKind::Int)), pinColor(type(PinKind::Vec3)));
    for (const PinType grey : {type(PinKind::Array), type(PinKind::Map, PinKind::Array), type(PinKind(99))}) {
        EXPECT_EQ(pinColor(grey), 0xff969696u);
    }

    EXPECT_EQ(defaultValue(type(PinKind::Array, PinKind::Int)), json::array());
    EXPECT_EQ(defaultValue(type(PinKind::Map, PinKind::Float)), json::object());
    EXPECT_TRUE(defaultValue(type(PinKind(40))).is_null());
    EXPECT_TRUE(defaultValue(type(PinKind::Int)).is_number_integer());
    EXPECT_TRUE(defaultValue(type(PinKind::Float)).is_number_float());
    EXPECT_EQ(defaultValue(type(PinKind::Color)), json::parse("[1.0, 1.0, 1.0, 1.0]"));
    EXPECT_TRUE(defaultValue(type(PinKind::Vec3))[0].is_number_float());
    EXPECT_EQ(defaultValue(type(PinKind::Class)), "");
}

TEST(PinTypes, LuaNumbersNamesAndFields) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Number {
        double value;
        bool asInteger;
        const char* text;
    };
    const Number numbers[] = {
        {2.0, false, "2.0"},   {2.5, true, "3"},          {-2.5, true, "-3"},  {0.1, false, "0.1"},
        {3, false, "3.0"},     {0.5, false, "0.5"},       {1e20, false, "1e+20"}, {nan, false, "(0/0)"},
        {inf, false, "math.huge"}, {-inf, false, "-math.huge"}, {nan, true, "0"}, {1e300, true, "9223372036854775807"},
        {-1e300, true, "-9223372036854775808"}, {123456789.0, false, "123456789.0"},
    };
    for (const Number& n : numbers) {
        EXPECT_EQ(luaNumber(n.value, n.asInteger), n.text) << n.value;
    }
    struct Text {
        std::string in, out;
    };
    const Text strings[] = {
        {"a\nb", "\"a\\nb\""},
        {std::string("x\x1f", 2), "\"x\\031\""},
        {std::string("\0", 1), "\"\\000\""},
        {"\x7f", "\"\x7f\""},
        {"Caf\xc3\xa9", "\"Caf\xc3\xa9\""},
        {"\"\\\t\r", "\"\\\"\\\\\\t\\r\""},
    };
    for (const Text& t : strings) {
        EXPECT_EQ(luaString(t.in), t.out);
    }
    const Text names[] = {
        {"Return Value", "Return_Value"}, {"2nd", "_2nd"}, {"", "_"},   {"end", "end_"},
        {"Caf\xc3\xa9", "Caf__"},         {"while", "while_"}, {"_", "_"}, {"9", "_9"},
    };
    for (const Text& t : names) {
        EXPECT_EQ(luaName(t.in), t.out) << t.in;
        EXPECT_TRUE(isLuaIdentifier(luaName(t.in)));
    }
    EXPECT_EQ(luaField("self", "Health"), "self.Health");
    EXPECT_EQ(luaField("x", "x1"), "x.x1");
    EXPECT_EQ(luaField("G", "end"), "G[\"end\"]");
    EXPECT_EQ(luaField("G", "a b"), "G[\"a b\"]");
    EXPECT_EQ(luaField("G", "1x"), "G[\"1x\"]");
}

TEST(PinTypes, LuaLiteralsOfTypedValues) {
    struct Case {
        PinType type;
        const char* value;
        const char* lua;
    };
    const Case cases[] = {
        {type(PinKind::Color), "[0.5, 0.25]", "KG.color(0.5, 0.25, 1.0, 1.0)"},
        {type(PinKind::Color), "3", "KG.color(1.0, 1.0, 1.0, 1.0)"},
        {type(PinKind::Vec3), "null", "KG.vec3(0.0, 0.0, 0.0)"},
        {type(PinKind::Rotator), "[1, true, \"x\"]", "KG.vec3(1.0, 1.0, 0.0)"},
        {type(PinKind::Array, PinKind::Int), "[1.7, \"a string\", true]", "{1, 0, 1}"},
        {type(PinKind::Array, PinKind::Int), "{}", "{}"},
        {type(PinKind::Map, PinKind::Float, PinKind::Int), R"({"2": 1, "10": 0.5})", "{[10] = 0.5, [2] = 1.0}"},
        {type(PinKind::Map, PinKind::Int, PinKind::Int), R"({"1.6": 1, "abc": 2, " 12": 3, "nan": 4, "0x10": 5})",
         "{[12] = 3, [16] = 5, [2] = 1, [0] = 2, [0] = 4}"},
        {type(PinKind::Map, PinKind::Int, PinKind::Int), R"({"1e400": 1, "-2.5": 2})",
         "{[-3] = 2, [9223372036854775807] = 1}"},
        {type(PinKind::Map, PinKind::String), R"({"a b": 1})", "{[\"a b\"] = \"1\"}"},
        {type(PinKind::Actor), "\"\"", "nil"},
        {type(PinKind::Actor), "5", "nil"},
        {type(PinKind::Actor), "\"Door\"", "Engine.find(\"Door\")"},
        {type(PinKind::Class), "null", "\"\""},
        {type(PinKind::Bool), "1", "true"},
        {type(PinKind::Bool), "-0.5", "true"},
        {type(PinKind::Bool), "0", "false"},
        {type(PinKind::Bool), "null", "false"},
        {type(PinKind::Bool), "\"yes\"", "false"},
        {type(PinKind::Bool), "[1]", "false"},
        {type(PinKind::Int), "2.9", "2"},
        {type(PinKind::Int), "-2.9", "-2"},
        {type(PinKind::Int), "true", "1"},
        {type(PinKind::Int), "\"7\"", "0"},
        {type(PinKind::Float), "2", "2.0"},
        {type(PinKind::String), "12", "\"12\""},
        {type(PinKind::String), "true", "\"true\""},
        {type(PinKind::String), "[1, 2]", "\"[1,2]\""},
        {type(PinKind::String), "null", "\"\""},
        {type(PinKind::Any), R"({"a": [1, 2.5, null]})", "{[\"a\"] = {1, 2.5, nil}}"},
        {type(PinKind::Exec), "[]", "{}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(luaLiteral(c.type, json::parse(c.value)), c.lua) << c.value;
    }
    // Text that is not UTF-8 inside a value printed as JSON is replaced, not refused.
    const json bad = json::array({std::string("\xff")});
    EXPECT_EQ(luaLiteral(type(PinKind::String), bad), "\"[\\\"\xef\xbf\xbd\\\"]\"");
}

TEST(PinTypes, NumbersAndPathsFromOutside) {
    EXPECT_EQ(numberOr(json(true), 5.0), 1.0);
    EXPECT_EQ(numberOr(json("3"), 5.0), 5.0);
    EXPECT_EQ(elementNumberOr(json::array({1, 2}), 2, 7.0), 7.0);
    EXPECT_EQ(saturatingInt32(1e12), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(saturatingInt32(std::nan("")), 0);
    EXPECT_EQ(saturatingInt64(-2.9), -2);
    EXPECT_EQ(leadingNumber("  1.5e1x"), 15.0);
    EXPECT_EQ(leadingNumber("abc"), 0.0);
    EXPECT_TRUE(std::isnan(leadingNumber("nan")));

    EXPECT_TRUE(isGraphPath("Scripts/Door.KBP"));
    EXPECT_TRUE(isGraphPath("a.kgraph"));
    EXPECT_FALSE(isGraphPath(".kgraph"));
    EXPECT_FALSE(isGraphPath("a.kbpx"));
    EXPECT_TRUE(isSchematicPath("x/Door.kbp"));
    EXPECT_FALSE(isSchematicPath("x/Door.kbpi"));
    EXPECT_EQ(trim(" \t\v\f\r\nx y\n"), "x y");
    EXPECT_EQ(trim(" \n "), "");
}

// ---- Read back by Lua ----------------------------------------------------------------------------------------

/// Runs a Lua chunk in the stand-alone interpreter and gives what it wrote.
std::string runLua(const std::string& chunk) {
    TestSupport::TempDir dir;
    const std::string script = dir.file("chunk.lua");
    const std::string out = dir.file("out.txt");
    const std::string err = dir.file("err.txt");
    if (!TestSupport::writeFile(script, chunk)) {
        return "cannot write the chunk";
    }
    const pid_t child = ChildProcess::start("/usr/bin/lua5.4", {script}, out, err);
    if (child < 0) {
        return "cannot start lua5.4";
    }
    const int status = ChildProcess::wait(child, std::chrono::seconds(60));
    if (status != 0) {
        return "lua5.4 failed: " + TestSupport::readFile(err);
    }
    return TestSupport::readFile(out);
}

std::string randomBytes(std::mt19937_64& random, std::size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) {
        c = char(random() & 0xff);
    }
    return bytes;
}

TEST(PinTypes, LuaReadsQuotedBytesBack) {
    std::mt19937_64 random(46);
    std::vector<std::string> texts = {std::string(), std::string("\0\x7f\xff", 3)};
    for (int i = 0; i < 200; ++i) {
        texts.push_back(randomBytes(random, random() % 40));
    }
    std::string chunk = "local t = {\n";
    std::string expected;
    for (const std::string& text : texts) {
        chunk += luaString(text) + ",\n";
        expected += std::to_string(text.size()) + ":" + text;
    }
    chunk += "}\nfor _, s in ipairs(t) do io.write(#s, ':', s) end\n";
    EXPECT_EQ(runLua(chunk), expected);
}

/// A random JSON value: nulls inside arrays and objects too, keys of random bytes, integers and floats of every
/// size.
json randomJson(std::mt19937_64& random, int depth) {
    const int choice = int(random() % (depth > 0 ? 8 : 6));
    switch (choice) {
    case 0:
        return nullptr;
    case 1:
        return (random() & 1) != 0;
    case 2:
        return int64_t(random()) >> (random() % 64);
    case 3: {
        const double mantissa = double(random() % 1000000007) / 1000000007.0 + 0.5;
        const int exponent = int(random() % 600) - 300;
        return ((random() & 1) != 0 ? -1.0 : 1.0) * std::ldexp(mantissa, exponent);
    }
    case 4:
    case 5:
        return randomBytes(random, random() % 6);
    case 6: {
        json array = json::array();
        for (std::size_t n = random() % 5; n > 0; --n) {
            array.push_back(randomJson(random, depth - 1));
        }
        return array;
    }
    default: {
        json object = json::object();
        for (std::size_t n = random() % 5; n > 0; --n) {
            object[randomBytes(random, 1 + random() % 4)] = randomJson(random, depth - 1);
        }
        return object;
    }
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

/// What the Lua dump below prints for the value our text stands for: integers pass through a double, floats keep
/// nine significant digits, nulls leave holes.
std::string expectedDump(const json& value) {
    char buffer[64];
    switch (value.type()) {
    case json::value_t::null:
        return "nil";
    case json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "i" + std::to_string(saturatingInt64(std::round(value.get<double>())));
    case json::value_t::number_float: {
        char* end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>(), std::chars_format::general, 9).ptr;
        double nine = 0.0;
        std::from_chars(buffer, end, nine);
        EXPECT_LE(std::fabs(nine - value.get<double>()), 1e-8 * std::fabs(value.get<double>()));
        end = std::to_chars(buffer, buffer + sizeof buffer, nine, std::chars_format::general, 17).ptr;
        return "f" + std::string(buffer, end);
    }
    case json::value_t::string:
        return "s" + hex(value.get<std::string>());
    case json::value_t::array: {
        std::string out = "{";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_null()) {
                out += "i" + std::to_string(i + 1) + "=" + expectedDump(value[i]) + ",";
            }
        }
        return out + "}";
    }
    default: {
        std::string out = "{";
        for (const auto& [key, member] : value.items()) {
            if (!member.is_null()) {
                out += "s" + hex(key) + "=" + expectedDump(member) + ",";
            }
        }
        return out + "}";
    }
    }
}

const char* const kLuaDump = R"(
local function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
local function dump(v)
  local t = type(v)
  if t == 'nil' or t == 'boolean' then return tostring(v) end
  if t == 'number' then
    if math.type(v) == 'integer' then return 'i' .. string.format('%d', v) end
    return 'f' .. string.format('%.17g', v)
  end
  if t == 'string' then return 's' .. hex(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    if type(a) ~= type(b) then return type(a) == 'number' end
    return a < b
  end)
  local out = {}
  for _, k in ipairs(keys) do out[#out + 1] = dump(k) .. '=' .. dump(v[k]) .. ',' end
  return '{' .. table.concat(out) .. '}'
end
)";

TEST(PinTypes, LuaReadsLiteralsOfRandomJsonBack) {
    std::mt19937_64 random(4646);
    std::vector<json> values;
    for (int i = 0; i < 300; ++i) {
        values.push_back(randomJson(random, 3));
    }
    auto literals = [&] {
        std::string chunk = "local t = {\n";
        for (const json& value : values) {
            // A whole value as any, an array as an array of any, an object as a map of text to any.
            const PinType as = value.is_array()    ? type(PinKind::Array)
                               : value.is_object() ? type(PinKind::Map)
                                                   : type(PinKind::Any);
            chunk += "{" + luaLiteral(as, value) + "},\n";
        }
        return chunk + "}\n";
    };
    const std::string chunk = literals();
    // The text is the same under a comma-decimal numeric locale.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(literals(), chunk);
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
    std::string expected;
    for (const json& value : values) {
        expected += (value.is_null() ? "{}" : "{i1=" + expectedDump(value) + ",}") + "\n";
    }
    EXPECT_EQ(runLua(kLuaDump + chunk + "for i = 1, #t do io.write(dump(t[i]), '\\n') end\n"), expected);
}

} // namespace
