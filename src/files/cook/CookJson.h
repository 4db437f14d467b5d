#pragma once
/// JSON documents as the program reads them from files: JSON text, or the binary form (the four bytes "KJSB"
/// followed by the document's MessagePack encoding, nothing after it), which the cook writes for levels, prefabs and
/// the cell files of partitioned levels. Free functions; any thread; no shared state.

#include "core/JsonParse.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace Cook {

/// Deepest nesting of arrays and objects a document may have.
constexpr int kMaxJsonDepth = Json::kMaxDepth;

/// "KJSB" followed by the MessagePack encoding of `value`.
std::string toBinaryJson(const nlohmann::json& value);

/// Reads `bytes` as the binary form when they begin with "KJSB", else as strict JSON text (no comments, only white
/// space after the value). On false `document` keeps what it held and `error`, when given, receives the JSON
/// library's message (or says that the document is nested too deeply). Nothing is thrown for bad input.
bool parseJson(const std::string& bytes, nlohmann::json& document, std::string* error = nullptr);

/// The same with a required error text.
inline bool parseJson(const std::string& bytes, nlohmann::json& document, std::string& error) {
    return parseJson(bytes, document, &error);
}

/// Reads the whole file through Pak::readFile (a mounted pak, else the loose file) and parses it with parseJson.
/// A file that cannot be read gives false and "cannot open " + path.
bool readJsonFile(const std::string& path, nlohmann::json& document, std::string* error = nullptr);

} // namespace Cook
