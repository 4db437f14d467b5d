#pragma once
/// The one reader of a JSON file from disk: the file is read whole (a regular
/// file only, of at most `kMaxFileBytes`, so a pipe or a device named in its
/// place cannot hang or flood the reader) and parsed by `Json::parse`, with
/// its depth bound. Readers of asset, settings and description files go
/// through here and add only their own checks of what the document holds.
/// Any thread; no shared state.

#include "core/JsonParse.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace Json {

/// Largest JSON file the reader takes (256 MiB).
constexpr uint64_t kMaxFileBytes = uint64_t(256) << 20;

/// Reads and parses the file. On false `document` is untouched and `error`
/// holds one of: "cannot open " + path (missing, unreadable, or not a regular
/// file), path + " is larger than 256 MiB", path + " is not valid JSON", or
/// path + " is nested deeper than 512 levels"; `parserMessage` (when given)
/// then holds the JSON library's own words, or the depth sentence. With
/// `Comments::Skipped` the file may hold line and block comments.
bool readFile(const std::string& path, nlohmann::json& document, std::string& error,
              std::string* parserMessage = nullptr, Comments comments = Comments::Refused);

/// Writes the document through Files::writeSafely as text indented by two
/// blanks, non-ASCII characters as UTF-8 (invalid bytes replaced), every
/// number finite (storeFiniteNumbers) and one final line feed. On false
/// `error` (when given) says why and the old file is untouched.
bool writeFile(const std::string& path, nlohmann::json document, std::string* error = nullptr);

} // namespace Json
