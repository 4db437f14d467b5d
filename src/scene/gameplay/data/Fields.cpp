// The member types' rules of the field tables: how each kind of value is read from a key and written under it.

#include "scene/gameplay/data/Fields.h"

#include "scene/gameplay/data/DefinitionJson.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace GameFramework::Fields {
namespace {

/// The value under `key` when `object` is an object holding it; null otherwise (lenient kinds never throw).
const json* lenientFind(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

/// An array under `key` sets the first up to three values, each through `convert`.
template <typename T, typename Convert>
void readPrefix(const json& object, const char* key, std::array<T, 3>& values, Convert convert) {
    const json* found = lenientFind(object, key);
    if (!found || !found->is_array()) {
        return;
    }
    const std::size_t count = std::min<std::size_t>(found->size(), 3);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = convert((*found)[i]);
    }
}

/// An object under `key` sets one entry per member, each through `convert`; anything else is ignored.
template <typename T, typename Convert>
void readMembers(const json& object, const char* key, std::map<std::string, T>& values, Convert convert) {
    const json* found = lenientFind(object, key);
    if (!found || !found->is_object()) {
        return;
    }
    for (auto member = found->begin(); member != found->end(); ++member) {
        values[member.key()] = convert(member.value());
    }
}

} // namespace

void readValue(const json& object, const char* key, float& value) {
    value = JsonRead::valueFloat(object, key, value);
}

void readValue(const json& object, const char* key, std::int32_t& value) {
    value = JsonRead::valueInt(object, key, value);
}

void readValue(const json& object, const char* key, std::uint8_t& value) {
    value = static_cast<std::uint8_t>(static_cast<std::uint32_t>(JsonRead::valueInt(object, key, value)) & 0xFFu);
}

void readValue(const json& object, const char* key, std::uint32_t& value) {
    if (const json* found = JsonRead::find(object, key)) {
        value = JsonRead::toUint32(*found);
    }
}

void readValue(const json& object, const char* key, std::uint64_t& value) {
    if (const json* found = JsonRead::find(object, key)) {
        value = JsonRead::toUint64(*found);
    }
}

void readValue(const json& object, const char* key, bool& value) {
    value = JsonRead::valueBool(object, key, value);
}

void readValue(const json& object, const char* key, std::string& value) {
    if (const json* found = JsonRead::find(object, key)) {
        value = JsonRead::toText(*found);
    }
}

void readValue(const json& object, const char* key, glm::vec3& value) {
    value = readVec3(object, key, value);
}

void readValue(const json& object, const char* key, glm::ivec3& value) {
    const json* found = lenientFind(object, key);
    if (found && found->is_array() && found->size() > 2) {
        value =
            glm::ivec3(JsonRead::toInt32((*found)[0]), JsonRead::toInt32((*found)[1]), JsonRead::toInt32((*found)[2]));
    }
}

void readValue(const json& object, const char* key, Float3& value) {
    readFloat3(object, key, value);
}

void readValue(const json& object, const char* key, Int3& value) {
    readPrefix(object, key, value, JsonRead::toInt32);
}

void readValue(const json& object, const char* key, Text3& value) {
    readPrefix(object, key, value, JsonRead::toText);
}

void readValue(const json& object, const char* key, TagList& value) {
    value = readTagList(object, key);
}

void readValue(const json& object, const char* key, FloatMap& value) {
    readMembers(object, key, value, JsonRead::toFloat);
}

void readValue(const json& object, const char* key, IntMap& value) {
    readMembers(object, key, value, JsonRead::toInt32);
}

template <PlainKind T> void writeValue(json& object, const char* key, const T& value) {
    object[key] = value;
}

template void writeValue(json&, const char*, const std::int32_t&);
template void writeValue(json&, const char*, const std::uint8_t&);
template void writeValue(json&, const char*, const std::uint32_t&);
template void writeValue(json&, const char*, const std::uint64_t&);
template void writeValue(json&, const char*, const bool&);
template void writeValue(json&, const char*, const std::string&);
template void writeValue(json&, const char*, const TagList&);
template void writeValue(json&, const char*, const IntMap&);

void writeValue(json& object, const char* key, float value) {
    JsonRead::putFloat(object, key, value);
}

void writeValue(json& object, const char* key, const glm::vec3& value) {
    object[key] = vec3ToJson(value);
}

void writeValue(json& object, const char* key, const glm::ivec3& value) {
    object[key] = json::array({value.x, value.y, value.z});
}

void writeValue(json& object, const char* key, const Float3& value) {
    object[key] = float3ToJson(value);
}

void writeValue(json& object, const char* key, const Int3& value) {
    object[key] = json::array({value[0], value[1], value[2]});
}

void writeValue(json& object, const char* key, const Text3& value) {
    object[key] = json::array({value[0], value[1], value[2]});
}

void writeValue(json& object, const char* key, const FloatMap& value) {
    json members(json::value_t::object);
    for (const auto& [name, number] : value) {
        members[name] = JsonRead::floatJson(number);
    }
    object[key] = std::move(members);
}

void writeValue(json& object, const char* key, ConstraintType value) {
    object[key] = static_cast<std::uint64_t>(value);
}

void makeObject(json& object) {
    if (!object.is_object()) {
        object = json(json::value_t::object);
    }
}

} // namespace GameFramework::Fields
