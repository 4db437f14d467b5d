#pragma once
/// JSON documents as the program reads them from files: JSON text, or the cooked form (the four bytes "KJSB"
/// followed by the document in MessagePack). Any thread; no shared state.

#include "core/JsonParse.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace Cook {

/// Deepest nesting of arrays and objects a document may have.
constexpr int kMaxJsonDepth = Json::kMaxDepth;

/// Reads `bytes` as the cooked form when they begin with "KJSB", else as JSON text. On false `error` holds the JSON
/// library's message (or says that the document is nested too deeply) and `document` is unspecified.
bool parseJson(const std::string& bytes, nlohmann::json& document, std::string& error);

} // namespace Cook
