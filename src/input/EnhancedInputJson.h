#pragma once
/// The JSON form of modifiers and triggers, as the input action and mapping-context files hold them. Writers emit
/// "type" and then only the keys of that type, numbers widened from single precision; readers start from the
/// defaults, read every key present and raise the JSON library's type error for a key of the wrong kind (the file
/// loaders catch it and fail with the file's path).

#include "input/EnhancedInput.h"

#include <nlohmann/json.hpp>

namespace EnhancedInput {

nlohmann::ordered_json vec3ToJson(const Value& value);
/// A number sets all three; an array of at least three sets each component that is a number; else `fallback`.
Value vec3FromJson(const nlohmann::ordered_json& json, const Value& fallback);
nlohmann::ordered_json modifierToJson(const Modifier& modifier);
nlohmann::ordered_json triggerToJson(const Trigger& trigger);
Modifier modifierFromJson(const nlohmann::ordered_json& json);
Trigger triggerFromJson(const nlohmann::ordered_json& json);

} // namespace EnhancedInput
