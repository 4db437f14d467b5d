#pragma once
/// Small readers the animation file formats share: a required object, an optional key, a failure with its message.
/// Each raises the JSON library's type error where the value has the wrong type, as the readers expect. Any thread.

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace Anim {

/// Raises the JSON library's type error when `value` is not an object.
inline void requireObject(const nlohmann::json& value) {
    if (!value.is_object())
        (void)value.get<nlohmann::json::object_t>();
}

/// Reads `key` into `field` when the object has it; an absent key leaves the field.
template <typename T> void readKey(const nlohmann::json& object, const char* key, T& field) {
    auto found = object.find(key);
    if (found != object.end())
        field = found->get<T>();
}

/// Stores the message (when asked for) and returns false.
inline bool fail(std::string* error, std::string message) {
    if (error)
        *error = std::move(message);
    return false;
}

} // namespace Anim
