#pragma once
/// The rules every reader of gameplay data shares: definition files and script tables (items, loot tables,
/// pieces, effects, abilities) and the gameplay blocks of level files.
///
/// - A key is read with a default, as the JSON library's value-with-default reads it: a missing key gives the
///   default, a present one (null included) is converted or raises the library's type error. Numbers take any
///   JSON number and true/false as 1/0; whole numbers cut a fraction toward zero and saturate at their type's
///   range; floats beyond single precision follow the project's one float rule.
/// - A list of tag names is read from a text (split at tab, line feed, space, comma and semicolon) or from the
///   text elements of a list, and never fails.
/// - A definition reader refuses with a short message; a type error raised while it reads becomes a refusal
///   with the library's text (`readGuarded`).
///
/// Any thread; no state.

#include "scene/gameplay/AbilityComponents.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace GameFramework {

/// A fixed table of three lower-case names whose position is an enumeration's value.
using NameTable = std::array<const char*, 3>;

/// The tags under `key` of `object`: a text split into names, or the text elements of a list (other elements
/// skipped). Anything else, a missing key or an `object` that is not an object gives an empty list.
TagList readTagList(const nlohmann::json& object, const char* key);
/// Splits a text at tab, line feed, space, comma and semicolon; runs of separators give no empty names.
TagList splitTagList(std::string_view text);
/// The text with ASCII letters lowered; other bytes stay.
std::string toLower(std::string_view text);
/// The position of the first entry equal to the lower-cased text, or -1.
int indexOfName(const NameTable& names, std::string_view text);
/// The vector under `key`: a number gives it in all three components, an array of three or more elements its
/// first three (numbers or booleans); anything else, a missing key or an `object` that is not an object gives
/// `current`.
glm::vec3 readVec3(const nlohmann::json& object, const char* key, const glm::vec3& current);
/// When `key` holds an array, its first up to three elements (numbers or booleans) replace the first values.
void readFloat3(const nlohmann::json& object, const char* key, std::array<float, 3>& values);
/// [x, y, z], each float widened to double.
nlohmann::json vec3ToJson(const glm::vec3& value);
/// The three values as an array, each float widened to double.
nlohmann::json float3ToJson(const std::array<float, 3>& values);
/// A file-system path from UTF-8 text. Paths on this platform are bytes: the text is taken as it is, and no
/// byte sequence makes it fail.
std::filesystem::path pathFromUtf8(std::string_view text);
/// The text of a path, byte for byte.
std::string pathToUtf8(const std::filesystem::path& path);

namespace JsonRead {

// Values (any thread). Each raises the JSON library's type error 302 for a value of another type.
float toFloat(const nlohmann::json& value); ///< a number or a boolean
std::int32_t toInt32(const nlohmann::json& value); ///< a number (fraction cut, saturating) or a boolean
std::uint32_t toUint32(const nlohmann::json& value); ///< as toInt32, within 0 .. 2^32-1
std::uint64_t toUint64(const nlohmann::json& value); ///< as toInt32, within 0 .. 2^64-1
bool toBool(const nlohmann::json& value); ///< true or false only
std::string toText(const nlohmann::json& value); ///< a string only

/// The value under `key`, or null when there is none; type error 306 when `object` is not an object.
const nlohmann::json* find(const nlohmann::json& object, const char* key);

// Value-with-default reads of a key.
float valueFloat(const nlohmann::json& object, const char* key, float fallback);
std::int32_t valueInt(const nlohmann::json& object, const char* key, std::int32_t fallback);
bool valueBool(const nlohmann::json& object, const char* key, bool fallback);
std::string valueText(const nlohmann::json& object, const char* key, const std::string& fallback);

/// A float as the JSON number of its value widened to double, by the engine's rule for written numbers (an
/// infinity as the largest float of its sign, NaN as 0).
nlohmann::json floatJson(float value);
/// Puts `floatJson(value)` under `key`.
void putFloat(nlohmann::json& object, const char* key, float value);

/// Runs a definition reader; a JSON exception raised inside becomes a refusal with the library's text in
/// `error` (when given).
template <typename Read> bool readGuarded(std::string* error, Read&& read);

/// Ends a reader with `message` as its refusal.
bool refuse(std::string* error, std::string message);

/// The text of a JSON exception for `readGuarded` (kept out of line so this header stays light).
bool refuseWith(std::string* error, const std::exception& failure);

} // namespace JsonRead
} // namespace GameFramework

#include <exception>
#include <stdexcept>

template <typename Read> bool GameFramework::JsonRead::readGuarded(std::string* error, Read&& read) {
    try {
        return read();
    } catch (const std::exception& failure) {
        return refuseWith(error, failure);
    }
}
