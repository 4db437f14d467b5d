#pragma once
/// Small readers the animation file formats share: a required object, an optional key, a failure with its message.
/// Each raises the JSON library's type error where the value has the wrong type, as the readers expect. Any thread.

#include "core/JsonNumbers.h"

#include <nlohmann/json.hpp>

#include <string>
#include <type_traits>
#include <utility>

namespace Anim {

/// Raises the JSON library's type error when `value` is not an object.
inline void requireObject(const nlohmann::json& value) {
    if (!value.is_object())
        (void)value.get<nlohmann::json::object_t>();
}

/// Reads `key` into `field` when the object has it; an absent key leaves the field. Floats follow the engine's
/// rule (Json::floatOf: saturated at the largest float).
template <typename T> void readKey(const nlohmann::json& object, const char* key, T& field) {
    auto found = object.find(key);
    if (found == object.end())
        return;
    if constexpr (std::is_same_v<T, float>)
        field = Json::floatOf(*found);
    else
        field = found->get<T>();
}

/// The float under `key` (Json::floatOf), `fallback` when absent; the type error for a value that is no object.
inline float floatKey(const nlohmann::json& object, const char* key, float fallback) {
    requireObject(object);
    readKey(object, key, fallback);
    return fallback;
}

/// Stores the message (when asked for) and returns false.
inline bool fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace Anim
