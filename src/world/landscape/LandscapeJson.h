#pragma once
/// Typed reads of the landscape code's JSON objects (internal to the landscape library): the JSON library's errors
/// for values of the wrong type (error 306 for a keyed read of a non-object, 302 for a wrong type), missing keys
/// giving their fallback, and numbers converted by the engine's number rules (core/JsonNumbers.h), so no outside
/// number converts with undefined behaviour.

#include <nlohmann/json.hpp>

#include "core/JsonNumbers.h"
#include "scene/JsonValues.h"

#include <string>

namespace Landscape::JsonRead {

using nlohmann::json;

/// The value under `key`, or null when there is none; error 306 when `object` is not an object.
inline const json* keyed(const json& object, const char* key) {
    if (!object.is_object()) {
        SceneJson::throwNotObject(object);
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline float number(const json& value) {
    return Json::toFloat(value.get<double>());
}

inline float floatOr(const json& object, const char* key, float fallback) {
    const json* value = keyed(object, key);
    return value ? number(*value) : fallback;
}

template <typename T> T integerOr(const json& object, const char* key, T fallback) {
    const json* value = keyed(object, key);
    return value ? Json::saturated<T>(value->get<double>()) : fallback;
}

inline bool boolOr(const json& object, const char* key, bool fallback) {
    const json* value = keyed(object, key);
    return value ? value->get<bool>() : fallback;
}

inline std::string textOr(const json& object, const char* key, const std::string& fallback) {
    const json* value = keyed(object, key);
    return value ? value->get<std::string>() : fallback;
}

} // namespace Landscape::JsonRead
