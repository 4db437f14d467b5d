#pragma once
/// The JSON form of modifiers and triggers, as the input action and mapping-context files hold them. Writers emit
/// "type" and only the keys of that type (objects keep their keys sorted), numbers widened from single precision; readers start from the
/// defaults, read every key present and raise the JSON library's type error for a key of the wrong kind (the file
/// loaders catch it and fail with the file's path).

#include "input/EnhancedInput.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace EnhancedInput {

nlohmann::json vec3ToJson(const Value& value);
/// A number sets all three; an array of at least three sets each component that is a number; else `fallback`.
Value vec3FromJson(const nlohmann::json& json, const Value& fallback);
nlohmann::json modifierToJson(const Modifier& modifier);
nlohmann::json triggerToJson(const Trigger& trigger);
/// Reads `key` of an object into a 32-bit integer, saturating; a key of the wrong kind raises the type error.
void readSaturatedInt(const nlohmann::json& json, const char* key, std::int32_t& field);
Modifier modifierFromJson(const nlohmann::json& json);
Trigger triggerFromJson(const nlohmann::json& json);

} // namespace EnhancedInput
