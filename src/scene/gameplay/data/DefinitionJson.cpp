// The shared reading rules of gameplay data: keys with defaults, whole numbers, tag lists, name tables, paths.
//
// The conversions copy the JSON library's value-with-default behaviour (a present null is a type error, booleans
// count as 0 and 1 where a number is wanted) and add what the library leaves undefined: numbers follow the
// engine's number rules (core/JsonNumbers.h), so a number beyond a whole type's range saturates, a float beyond
// single precision reads as the largest float, and what is written always reads back.

#include "scene/gameplay/data/DefinitionJson.h"

#include "core/AsciiText.h"
#include "core/JsonNumbers.h"
#include "scene/JsonValues.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

using nlohmann::json;

namespace GameFramework {

TagList readTagList(const json& object, const char* key) {
    TagList tags;
    if (!object.is_object()) {
        return tags;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return tags;
    }
    if (found->is_string()) {
        return splitTagList(found->get_ref<const std::string&>());
    }
    if (found->is_array()) {
        for (const json& element : *found) {
            if (element.is_string()) {
                tags.push_back(element.get<std::string>());
            }
        }
    }
    return tags;
}

TagList splitTagList(std::string_view text) {
    TagList tags;
    std::string piece;
    auto flush = [&] {
        if (!piece.empty()) {
            tags.push_back(std::move(piece));
            piece.clear();
        }
    };
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == ' ' || c == ',' || c == ';') {
            flush();
        } else {
            piece.push_back(c);
        }
    }
    flush();
    return tags;
}

std::string toLower(std::string_view text) {
    return AsciiText::lowerCase(text);
}

int indexOfName(const NameTable& names, std::string_view text) {
    const std::string lowered = toLower(text);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (lowered == names[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

glm::vec3 readVec3(const json& object, const char* key, const glm::vec3& current) {
    if (!object.is_object()) {
        return current;
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        return current;
    }
    if (found->is_number()) {
        const float all = JsonRead::toFloat(*found);
        return glm::vec3(all);
    }
    if (found->is_array() && found->size() >= 3) {
        return glm::vec3(JsonRead::toFloat((*found)[0]), JsonRead::toFloat((*found)[1]),
                         JsonRead::toFloat((*found)[2]));
    }
    return current;
}

void readFloat3(const json& object, const char* key, std::array<float, 3>& values) {
    if (!object.is_object()) {
        return;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) {
        return;
    }
    const std::size_t count = std::min<std::size_t>(found->size(), 3);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = JsonRead::toFloat((*found)[i]);
    }
}

json vec3ToJson(const glm::vec3& value) {
    return json::array({JsonRead::floatJson(value.x), JsonRead::floatJson(value.y), JsonRead::floatJson(value.z)});
}

json float3ToJson(const std::array<float, 3>& values) {
    return json::array(
        {JsonRead::floatJson(values[0]), JsonRead::floatJson(values[1]), JsonRead::floatJson(values[2])});
}

std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::string(text));
}

std::string pathToUtf8(const std::filesystem::path& path) {
    return path.native();
}

namespace JsonRead {

json floatJson(float value) {
    return Json::storedNumber(double(value));
}

float toFloat(const json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0f : 0.0f;
    }
    if (!value.is_number()) {
        SceneJson::throwTypeMismatch("number", value);
    }
    return Json::toFloat(value.get<double>());
}

std::int32_t toInt32(const json& value) {
    return SceneJson::toInt32(value);
}

namespace {

/// A number or boolean cut toward zero and held within 0 .. max.
template <typename U> U toUnsigned(const json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_unsigned()) {
        return static_cast<U>(std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<U>::max()));
    }
    if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        return number <= 0
                   ? 0
                   : static_cast<U>(std::min<std::uint64_t>(std::uint64_t(number), std::numeric_limits<U>::max()));
    }
    if (value.is_number_float()) {
        return Json::saturated<U>(value.get<double>());
    }
    SceneJson::throwTypeMismatch("number", value);
}

} // namespace

std::uint32_t toUint32(const json& value) {
    return toUnsigned<std::uint32_t>(value);
}

std::uint64_t toUint64(const json& value) {
    return toUnsigned<std::uint64_t>(value);
}

bool toBool(const json& value) {
    return value.get<bool>();
}

std::string toText(const json& value) {
    return value.get<std::string>();
}

const json* find(const json& object, const char* key) {
    if (!object.is_object()) {
        SceneJson::throwNotObject(object);
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

float valueFloat(const json& object, const char* key, float fallback) {
    const json* value = find(object, key);
    return value ? toFloat(*value) : fallback;
}

std::int32_t valueInt(const json& object, const char* key, std::int32_t fallback) {
    const json* value = find(object, key);
    return value ? toInt32(*value) : fallback;
}

bool valueBool(const json& object, const char* key, bool fallback) {
    const json* value = find(object, key);
    return value ? toBool(*value) : fallback;
}

std::string valueText(const json& object, const char* key, const std::string& fallback) {
    const json* value = find(object, key);
    return value ? toText(*value) : fallback;
}

void putFloat(json& object, const char* key, float value) {
    object[key] = floatJson(value);
}

bool refuse(std::string* error, std::string message) {
    if (error) {
        *error = std::move(message);
    }
    return false;
}

bool refuseWith(std::string* error, const std::exception& failure) {
    return refuse(error, failure.what());
}

} // namespace JsonRead
} // namespace GameFramework
