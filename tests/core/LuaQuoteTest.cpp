#include "core/LuaQuote.h"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace {

TEST(LuaQuoteTest, Escapes) {
    struct Case {
        std::string text, quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {std::string("\0", 1), "\"\\000\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\t\n\r", "\"\\t\\n\\r\""},
        {"\x01"
         "2\x1f\x7f",
         "\"\\0012\\031\\127\""},
        {"caf\xc3\xa9 \xff", "\"caf\xc3\xa9 \xff\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(luaQuote(c.text), c.quoted) << c.text;
    // Kept, the byte 127 stands as it is; the other control bytes are escaped as before.
    EXPECT_EQ(luaQuote("\x01\x7f", LuaQuoteDelete::Keep), "\"\\001\x7f\"");
}

// Lua itself reads every quoted text back as the same bytes.
TEST(LuaQuoteTest, LuaReadsTheSameBytes) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    all += "\x01"
           "9\x7f"
           "0";
    lua_State* lua = luaL_newstate();
    ASSERT_NE(lua, nullptr);
    for (const std::string& text : {all, std::string("\"\\\""), std::string("end\\")}) {
        for (const LuaQuoteDelete del : {LuaQuoteDelete::Escape, LuaQuoteDelete::Keep}) {
            std::string chunk = "return " + luaQuote(text, del);
            ASSERT_EQ(luaL_loadstring(lua, chunk.c_str()), LUA_OK) << lua_tostring(lua, -1);
            ASSERT_EQ(lua_pcall(lua, 0, 1, 0), LUA_OK);
            size_t length = 0;
            const char* back = lua_tolstring(lua, -1, &length);
            EXPECT_EQ(std::string(back, length), text);
            lua_pop(lua, 1);
        }
    }
    lua_close(lua);
}

} // namespace
