#pragma once
/// The one way JSON text from outside the program (files, the network, the
/// command line) becomes a document: the nesting depth is checked by a flat
/// scan before the JSON library sees the text, because the library's copy,
/// comparison and writers recurse once per level. Every reader of outside
/// JSON goes through here. Any thread; no shared state.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace Json {

/// Deepest nesting of arrays and objects a document may have.
constexpr int kMaxDepth = 512;

/// False when the text nests arrays and objects deeper than `limit` (strings
/// and their escapes are skipped; no recursion, no allocation).
bool depthWithin(std::string_view text, int limit = kMaxDepth);

/// Parses the text. On false `error` holds the JSON library's message, or
/// "the document is nested deeper than 512 levels", and `document` is
/// unspecified. Nothing is thrown for bad input.
bool parse(std::string_view text, nlohmann::json& document, std::string& error);

} // namespace Json
