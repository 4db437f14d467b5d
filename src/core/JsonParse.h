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

/// Whether a text may hold comments: line comments ("// ...") and block
/// comments ("/* ... */") between values, as people write settings by hand.
enum class Comments { Refused, Skipped };

/// False when the text nests arrays and objects deeper than `limit` (strings
/// and their escapes are skipped, and with `Comments::Skipped` comments too;
/// no recursion, no allocation).
bool depthWithin(std::string_view text, int limit = kMaxDepth, Comments comments = Comments::Refused);

/// Parses the text. On false `error` holds the JSON library's message, or
/// "the document is nested deeper than 512 levels", and `document` is
/// unspecified. Nothing is thrown for bad input. With `Comments::Skipped`
/// comments read as white space; otherwise they are a syntax error.
bool parse(std::string_view text, nlohmann::json& document, std::string& error,
           Comments comments = Comments::Refused);

/// parse for a document that keeps its members in the order of the text.
bool parse(std::string_view text, nlohmann::ordered_json& document, std::string& error,
           Comments comments = Comments::Refused);

/// Whether the text is one JSON document within the depth bound, without
/// building it (for checks of large files). Strict JSON, no comments.
bool accept(std::string_view text);

} // namespace Json
