// The values of the field kinds. Writers put numbers as doubles (integers as integers) and vectors as lists, the
// way every entity object has always held them; readers are the scene's read functions, so a table-driven reader
// throws exactly what a hand-written one did.

#include "scene/ComponentFields.h"

#include "core/JsonNumbers.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <algorithm>

using nlohmann::json;

namespace ComponentFields {

namespace {
/// The member a read function reads: present and not null.
const json* readableMember(const json& object, const char* key) {
    const json* value = SceneJson::member(object, key);
    return value && !value->is_null() ? value : nullptr;
}
} // namespace

void writeValue(json& object, const char* key, float value) {
    object[key] = double(value);
}

void writeValue(json& object, const char* key, std::int32_t value) {
    object[key] = value;
}

void writeValue(json& object, const char* key, bool value) {
    object[key] = value;
}

void writeValue(json& object, const char* key, const std::string& value) {
    object[key] = value;
}

void writeValue(json& object, const char* key, const glm::vec3& value) {
    object[key] = SceneJson::toJson(value);
}

void readValue(const json& object, const char* key, float& value) {
    Scene::readFloat(object, key, value);
}

void readValue(const json& object, const char* key, std::int32_t& value) {
    Scene::readInt(object, key, value);
}

void readValue(const json& object, const char* key, bool& value) {
    Scene::readBool(object, key, value);
}

void readValue(const json& object, const char* key, std::string& value) {
    Scene::readString(object, key, value);
}

void readValue(const json& object, const char* key, glm::vec3& value) {
    Scene::readVec3(object, key, value);
}

json& keyedValue(json& object, const char* key) {
    return object[key];
}

const json* findValue(const json& object, const char* key) {
    return SceneJson::member(object, key);
}

void writeValue(json& object, const char* key, std::uint8_t value) {
    object[key] = value;
}

void writeValue(json& object, const char* key, std::uint32_t value) {
    object[key] = value;
}

void writeValue(json& object, const char* key, const std::vector<std::string>& value) {
    object[key] = value;
}

void writeValue(json& object, const char* key, const std::vector<float>& value) {
    json list(json::value_t::array);
    list.get_ref<json::array_t&>().reserve(value.size());
    for (float number : value) {
        list.push_back(double(number));
    }
    object[key] = std::move(list);
}

void readValue(const json& object, const char* key, std::uint8_t& value) {
    std::int32_t number = value;
    Scene::readInt(object, key, number);
    value = std::uint8_t(std::clamp(number, 0, 255));
}

void readValue(const json& object, const char* key, std::uint32_t& value) {
    const json* found = readableMember(object, key);
    if (!found) {
        return;
    }
    if (found->is_boolean()) {
        value = found->get<bool>() ? 1u : 0u;
    } else if (found->is_number()) {
        value = std::uint32_t(std::min<std::uint64_t>(SceneJson::toUint64(*found), UINT32_MAX));
        if (found->is_number_integer() && found->get<std::int64_t>() < 0) {
            value = 0;
        }
    } else {
        SceneJson::throwTypeMismatch("number", *found);
    }
}

void readValue(const json& object, const char* key, std::vector<std::string>& value) {
    if (const json* found = readableMember(object, key)) {
        value = found->get<std::vector<std::string>>();
    }
}

void readValue(const json& object, const char* key, std::vector<float>& value) {
    const json* found = readableMember(object, key);
    if (!found) {
        return;
    }
    if (!found->is_array()) {
        SceneJson::throwTypeMismatch("array", *found);
    }
    std::vector<float> numbers;
    numbers.reserve(found->size());
    for (const json& number : *found) {
        numbers.push_back(Json::floatOf(number));
    }
    value = std::move(numbers);
}

void makeObject(json& object) {
    if (!object.is_object()) {
        object = json(json::value_t::object);
    }
}

} // namespace ComponentFields
