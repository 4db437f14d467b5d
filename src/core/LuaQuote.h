#pragma once
/// Quoting a text as a Lua string literal, for code that writes Lua source
/// (generated editor-tool scripts). Pure; any thread.

#include <string>
#include <string_view>

/// The text as a double-quoted Lua string literal that reads back as the same
/// bytes: tab, line feed and carriage return as \t \n \r, the double quote and
/// the backslash escaped, other control bytes (0-31, 127) as \ and three
/// decimal digits, every other byte (UTF-8 included) unchanged.
std::string luaQuote(std::string_view text);
