#pragma once
/// Quoting a text as a Lua string literal, for code that writes Lua source
/// (generated editor-tool scripts). Pure; any thread.

#include <string>
#include <string_view>

/// What becomes of the byte 127 (DEL), which Lua reads back the same either way.
enum class LuaQuoteDelete {
    Escape, ///< written as \127
    Keep, ///< written unchanged (the graph compiler's choice)
};

/// The text as a double-quoted Lua string literal that reads back as the same
/// bytes: tab, line feed and carriage return as \t \n \r, the double quote and
/// the backslash escaped, other control bytes (0-31, and 127 unless kept) as a
/// backslash and three decimal digits, every other byte (UTF-8 included)
/// unchanged.
std::string luaQuote(std::string_view text, LuaQuoteDelete del = LuaQuoteDelete::Escape);
