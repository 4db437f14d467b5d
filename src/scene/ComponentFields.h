#pragma once
/// Component fields as tables. A component family describes its fields once, as a constant array of `Field`
/// records (the key in the entity object, the member, its kind), and writing, reading, copying and comparing all
/// walk that array: a new field is one new line in one table. Owned by the scene; the tables of other families
/// live beside their own readers. The functions touch only the component they are given; the thread that owns the
/// component's scene calls them.
///
/// - A field's default is its value in a default-constructed component: readers start from a component just
///   emplaced with its defaults, so the table stores none of its own and cannot drift from the struct.
/// - `writeFields` puts every field's key, always, whatever its value; a field whose writing has a rule of its own
///   (written only when set) names a hand-written writer in its record.
/// - `readFields` applies, in table order, each key that is present and not null, with the scene's read rules
///   (`Scene::readFloat`, `readInt`, `readBool`, `readString`, `readVec3`: the JSON library's type errors,
///   saturating integer conversions). The first wrong-typed key throws, so the table order is the order whose
///   first error a reader reports; it need not be the order the object writes its keys in (alphabetical).
/// - A field whose reading has a rule of its own (a fallback, a different default when absent) names a
///   hand-written reader in its record; it runs at the field's place in the order. Rules that look at several
///   fields after reading (clamps, replacing an old default) stay hand-written after `readFields`.
///
/// A new kind (an enum written as an integer or a name, a four-vector, a list) is one more member type in `Member`,
/// one more `FieldKind`, one constructor, one case in `visitMember` and its `writeValue`/`readValue` pair.

#include "ecs/Registry.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace ComponentFields {

enum class FieldKind : std::uint8_t {
    Float, ///< number, written as a double
    Int32, ///< number written as an integer; read with a saturating conversion
    Bool,
    String,
    Vec3, ///< list of three numbers; read also from "xyz"/"rgb" objects or one number
    UInt8, ///< number written as an integer; read as `Int32`, then held to 0..255
    UInt32, ///< number written as an unsigned integer; read from a number (a fraction cut, saturating) or a boolean
    StringList, ///< list of strings; a present value must be a list of strings, and replaces the list
    FloatList, ///< list of numbers; a present value must be a list of numbers or booleans, and replaces the list
};

/// A hand-written reader of one field: reads `key` of `object` into the component by the field's own rule.
template <typename C> using FieldReader = void (*)(const nlohmann::json& object, const char* key, C& component);
/// A hand-written writer of one field: puts the component's field under `key` of `object` by its own rule (for
/// instance only when it differs from its default).
template <typename C> using FieldWriter = void (*)(nlohmann::json& object, const char* key, const C& component);

/// One field of component type `C`. The kind follows from the member's type.
template <typename C> struct Field {
    union Member {
        float C::*asFloat;
        std::int32_t C::*asInt32;
        bool C::*asBool;
        std::string C::*asString;
        glm::vec3 C::*asVec3;
        std::uint8_t C::*asUInt8;
        std::uint32_t C::*asUInt32;
        std::vector<std::string> C::*asStringList;
        std::vector<float> C::*asFloatList;
    };

    const char* key;
    FieldKind kind;
    Member member;
    FieldReader<C> readByHand = nullptr; ///< null: the kind's read rule
    FieldWriter<C> writeByHand = nullptr; ///< null: the kind's write rule (the key always written)

    constexpr Field(const char* key, float C::*m, FieldReader<C> reader = nullptr, FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::Float), member{.asFloat = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, std::int32_t C::*m, FieldReader<C> reader = nullptr,
                    FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::Int32), member{.asInt32 = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, bool C::*m, FieldReader<C> reader = nullptr, FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::Bool), member{.asBool = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, std::string C::*m, FieldReader<C> reader = nullptr,
                    FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::String), member{.asString = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, glm::vec3 C::*m, FieldReader<C> reader = nullptr, FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::Vec3), member{.asVec3 = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, std::uint8_t C::*m, FieldReader<C> reader = nullptr,
                    FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::UInt8), member{.asUInt8 = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, std::uint32_t C::*m, FieldReader<C> reader = nullptr,
                    FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::UInt32), member{.asUInt32 = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, std::vector<std::string> C::*m, FieldReader<C> reader = nullptr,
                    FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::StringList), member{.asStringList = m}, readByHand(reader), writeByHand(writer) {}
    constexpr Field(const char* key, std::vector<float> C::*m, FieldReader<C> reader = nullptr,
                    FieldWriter<C> writer = nullptr)
        : key(key), kind(FieldKind::FloatList), member{.asFloatList = m}, readByHand(reader), writeByHand(writer) {}
};

/// A component's table, as the functions below take it (a constant array converts to it).
template <typename C> using FieldTable = std::span<const Field<C>>;

// The values of each kind, written and read under a key of an entity object (ComponentFields.cpp).
void writeValue(nlohmann::json& object, const char* key, float value);
void writeValue(nlohmann::json& object, const char* key, std::int32_t value);
void writeValue(nlohmann::json& object, const char* key, bool value);
void writeValue(nlohmann::json& object, const char* key, const std::string& value);
void writeValue(nlohmann::json& object, const char* key, const glm::vec3& value);
void writeValue(nlohmann::json& object, const char* key, std::uint8_t value);
void writeValue(nlohmann::json& object, const char* key, std::uint32_t value);
void writeValue(nlohmann::json& object, const char* key, const std::vector<std::string>& value);
void writeValue(nlohmann::json& object, const char* key, const std::vector<float>& value);
void readValue(const nlohmann::json& object, const char* key, float& value);
void readValue(const nlohmann::json& object, const char* key, std::int32_t& value);
void readValue(const nlohmann::json& object, const char* key, bool& value);
void readValue(const nlohmann::json& object, const char* key, std::string& value);
void readValue(const nlohmann::json& object, const char* key, glm::vec3& value);
void readValue(const nlohmann::json& object, const char* key, std::uint8_t& value);
void readValue(const nlohmann::json& object, const char* key, std::uint32_t& value);
void readValue(const nlohmann::json& object, const char* key, std::vector<std::string>& value);
void readValue(const nlohmann::json& object, const char* key, std::vector<float>& value);
/// Makes `object` an empty object unless it is one already.
void makeObject(nlohmann::json& object);
/// The value under `key` of `object`, made when missing (`object` becomes an object when it is null).
nlohmann::json& keyedValue(nlohmann::json& object, const char* key);
/// The value under `key`, or null when `object` is not an object or has no such key (`SceneJson::member`).
const nlohmann::json* findValue(const nlohmann::json& object, const char* key);

/// Calls `visit` with the field's member pointer, typed by the field's kind: the one place that turns a kind into
/// a member type, so the loops below are written once for every kind.
template <typename C, typename Visit> decltype(auto) visitMember(const Field<C>& field, Visit&& visit) {
    switch (field.kind) {
    case FieldKind::Float:
        return visit(field.member.asFloat);
    case FieldKind::Int32:
        return visit(field.member.asInt32);
    case FieldKind::Bool:
        return visit(field.member.asBool);
    case FieldKind::String:
        return visit(field.member.asString);
    case FieldKind::Vec3:
        return visit(field.member.asVec3);
    case FieldKind::UInt8:
        return visit(field.member.asUInt8);
    case FieldKind::UInt32:
        return visit(field.member.asUInt32);
    case FieldKind::StringList:
        return visit(field.member.asStringList);
    case FieldKind::FloatList:
        return visit(field.member.asFloatList);
    }
    return visit(field.member.asFloat); // not reached: every kind has its case
}

/// Puts every field of the table under its key in `object` (made an object first when it is not one); a field
/// with a hand-written writer decides for itself.
template <typename C>
void writeFields(const C& component, std::type_identity_t<FieldTable<C>> fields, nlohmann::json& object) {
    makeObject(object);
    for (const Field<C>& field : fields) {
        if (field.writeByHand) {
            field.writeByHand(object, field.key, component);
        } else {
            visitMember(field, [&](auto member) { writeValue(object, field.key, component.*member); });
        }
    }
}

/// Reads the table's keys of `object` into the component, in table order; throws the first read error.
template <typename C>
void readFields(const nlohmann::json& object, C& component, std::type_identity_t<FieldTable<C>> fields) {
    for (const Field<C>& field : fields) {
        if (field.readByHand) {
            field.readByHand(object, field.key, component);
        } else {
            visitMember(field, [&](auto member) { readValue(object, field.key, component.*member); });
        }
    }
}

/// Assigns the table's fields of `from` to `to`; members the table does not name keep their values.
template <typename C> void copyFields(const C& from, C& to, std::type_identity_t<FieldTable<C>> fields) {
    for (const Field<C>& field : fields) {
        visitMember(field, [&](auto member) { to.*member = from.*member; });
    }
}

/// Writes the actor's component of type C, when it has one, as the object under `key` of the entity object.
template <typename C>
void writeComponent(const entt::registry& registry, entt::entity entity, const char* key,
                    std::type_identity_t<FieldTable<C>> fields, nlohmann::json& object) {
    if (const C* component = registry.try_get<C>(entity)) {
        writeFields(*component, fields, keyedValue(object, key));
    }
}

/// When the entity object has `key`, emplaces a component of type C with its defaults on the actor and reads the
/// key's value into it; returns it for the rules that follow the table, or null when there is no key.
template <typename C>
C* readComponent(entt::registry& registry, entt::entity entity, const char* key,
                 std::type_identity_t<FieldTable<C>> fields, const nlohmann::json& object) {
    const nlohmann::json* value = findValue(object, key);
    if (!value) {
        return nullptr;
    }
    C& component = registry.emplace<C>(entity);
    readFields(*value, component, fields);
    return &component;
}

/// Whether one field holds the same value in both components (exact comparison; NaN differs from itself).
template <typename C> bool sameField(const Field<C>& field, const C& a, const C& b) {
    return visitMember(field, [&](auto member) { return a.*member == b.*member; });
}

/// Whether every field of the table holds the same value in both components.
template <typename C> bool equalFields(const C& a, const C& b, std::type_identity_t<FieldTable<C>> fields) {
    for (const Field<C>& field : fields) {
        if (!sameField(field, a, b)) {
            return false;
        }
    }
    return true;
}

} // namespace ComponentFields

// The tables of the scene's own components (ComponentJson.cpp), in the order their readers apply the keys. The
// light tables hold the light's own keys; the lighting settings travel in the actor's "lighting" object.
struct PointLightComponent;
struct SpotLightComponent;
struct RectLightComponent;
struct ReflectionCaptureComponent;
struct DirectionalLightComponent;
struct SkyAtmosphereComponent;
struct HeightFogComponent;
struct PostProcessComponent;
struct WeatherComponent;

namespace SceneComponentsJson {

extern const ComponentFields::FieldTable<PointLightComponent> pointLightFields;
extern const ComponentFields::FieldTable<SpotLightComponent> spotLightFields;
extern const ComponentFields::FieldTable<RectLightComponent> rectLightFields;
extern const ComponentFields::FieldTable<ReflectionCaptureComponent> reflectionCaptureFields;
extern const ComponentFields::FieldTable<DirectionalLightComponent> directionalLightFields;
extern const ComponentFields::FieldTable<SkyAtmosphereComponent> skyAtmosphereFields;
extern const ComponentFields::FieldTable<HeightFogComponent> heightFogFields;
extern const ComponentFields::FieldTable<PostProcessComponent> postProcessFields;
extern const ComponentFields::FieldTable<WeatherComponent> weatherFields;

} // namespace SceneComponentsJson
