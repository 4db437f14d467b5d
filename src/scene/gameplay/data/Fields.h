#pragma once
/// Records of gameplay data as tables of fields. A record type describes its JSON keys once, as a constant
/// array of `Field` entries (key, member, rule), and reading, writing and copying walk that array; only the
/// fields whose rule is their own name a hand-written reader or writer. Internal to the gameplay data library.
///
/// - Defaults are those of a default-constructed record: every reader starts from one (a level block replaces
///   the actor's component with it, a definition reader resets its record), so a missing key keeps the default
///   and the table cannot drift from the struct.
/// - The rule of a field follows from its member's type: float (any number or boolean), int32 (a fraction cut
///   toward zero, saturating), uint8 (read as int32, the low 8 bits kept), uint32 and uint64 (saturating), bool,
///   string, vec3 (one number for all three, or an array of three or more; anything else keeps the vector),
///   float3, int3 and string3 (an array sets its first up to three values), ivec3 (an array of three or more
///   sets all three), a tag list (`readTagList`), and maps of floats or integers (an object sets its members;
///   anything else is ignored).
/// - Scalars are read like the JSON library's value-with-default: a missing key keeps the default, a present
///   one (null included) converts or raises the library's type error, and a block that is not an object raises
///   type error 306 at its first scalar key. The first error ends the reading: the table order is the order of
///   the reads, and the order whose first error a reader reports.
/// - A field is written always unless its `when` rule (or `writeIf` on the whole record) says otherwise.
///
/// Any thread; a table is read-only.

#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace GameFramework::Fields {

using Float3 = std::array<float, 3>;
using Int3 = std::array<std::int32_t, 3>;
using Text3 = std::array<std::string, 3>;
using FloatMap = std::map<std::string, float>;
using IntMap = std::map<std::string, std::int32_t>;
using PairList = std::vector<std::pair<float, float>>;

/// When a field is written.
enum class When : std::uint8_t {
    Always,
    NotEmpty, ///< a text, list or map with something in it
    AboveZero, ///< a number above 0
    NotZero, ///< a vector with a component other than 0
    NotDefault, ///< a value other than the default record's
};

/// The member of a field. The hand-written kinds (lists of records, the joint type) only serve copying; their
/// fields name a reader and a writer. A field without a member (null) is read and written by hand alone.
template <typename R>
using Member = std::variant<std::nullptr_t, float R::*, std::int32_t R::*, std::uint8_t R::*, std::uint32_t R::*,
                            std::uint64_t R::*, bool R::*, std::string R::*, glm::vec3 R::*, glm::ivec3 R::*,
                            Float3 R::*, Int3 R::*, Text3 R::*, TagList R::*, FloatMap R::*, IntMap R::*,
                            ConstraintType R::*, std::vector<Attribute> R::*, std::vector<InventoryItem> R::*,
                            std::vector<SafeZonePhase> R::*, std::vector<glm::vec3> R::*, PairList R::*>;

/// A hand-written reader: reads `key` of `object` into the record; false refuses the record with the reason in
/// `error` (only definition readers refuse; level blocks raise type errors instead).
template <typename R>
using Reader = bool (*)(const nlohmann::json& object, const char* key, R& record, std::string* error);
/// A hand-written writer: puts the field under `key` of `object` by its own rule.
template <typename R> using Writer = void (*)(nlohmann::json& object, const char* key, const R& record);

inline constexpr double kNoFloor = std::numeric_limits<double>::quiet_NaN();

template <typename R> struct Field {
    const char* key;
    Member<R> member;
    When when = When::Always;
    /// A number read below this (or a float read as NaN) becomes this; NaN: no floor.
    double atLeast = kNoFloor;
    Reader<R> read = nullptr; ///< null: the member type's rule
    Writer<R> write = nullptr; ///< null: the member type's form, by `when` and `writeIf`
    bool (*writeIf)(const R&) = nullptr; ///< null: no condition on the record
};

template <typename R> using Table = std::span<const Field<R>>;

// The member types' rules (Fields.cpp). Readers change `value` only when the key says so.
void readValue(const nlohmann::json& object, const char* key, float& value);
void readValue(const nlohmann::json& object, const char* key, std::int32_t& value);
void readValue(const nlohmann::json& object, const char* key, std::uint8_t& value);
void readValue(const nlohmann::json& object, const char* key, std::uint32_t& value);
void readValue(const nlohmann::json& object, const char* key, std::uint64_t& value);
void readValue(const nlohmann::json& object, const char* key, bool& value);
void readValue(const nlohmann::json& object, const char* key, std::string& value);
void readValue(const nlohmann::json& object, const char* key, glm::vec3& value);
void readValue(const nlohmann::json& object, const char* key, glm::ivec3& value);
void readValue(const nlohmann::json& object, const char* key, Float3& value);
void readValue(const nlohmann::json& object, const char* key, Int3& value);
void readValue(const nlohmann::json& object, const char* key, Text3& value);
void readValue(const nlohmann::json& object, const char* key, TagList& value);
void readValue(const nlohmann::json& object, const char* key, FloatMap& value);
void readValue(const nlohmann::json& object, const char* key, IntMap& value);

/// The kinds the JSON library writes as they are: whole numbers (the unsigned ones as unsigned), flags, texts,
/// lists of texts and maps of whole numbers.
template <typename T>
concept PlainKind = std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint8_t> ||
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> || std::is_same_v<T, bool> ||
    std::is_same_v<T, std::string> || std::is_same_v<T, TagList> || std::is_same_v<T, IntMap>;
template <PlainKind T> void writeValue(nlohmann::json& object, const char* key, const T& value);
void writeValue(nlohmann::json& object, const char* key, float value);
void writeValue(nlohmann::json& object, const char* key, const glm::vec3& value);
void writeValue(nlohmann::json& object, const char* key, const glm::ivec3& value);
void writeValue(nlohmann::json& object, const char* key, const Float3& value);
void writeValue(nlohmann::json& object, const char* key, const Int3& value);
void writeValue(nlohmann::json& object, const char* key, const Text3& value);
void writeValue(nlohmann::json& object, const char* key, const FloatMap& value);
void writeValue(nlohmann::json& object, const char* key, ConstraintType value);

/// The member types that have a reading or writing rule of their own; the others (lists of records, the joint
/// type's reading) are only ever handled by hand-written functions, and a table field of such a type without one
/// reads or writes nothing.
template <typename T>
concept HasReadRule = requires(const nlohmann::json& in, T& value) {
    readValue(in, "", value);
};
template <typename T>
concept HasWriteRule = requires(nlohmann::json& out, const T& value) {
    writeValue(out, "", value);
};

/// Makes `object` an empty JSON object unless it is one.
void makeObject(nlohmann::json& object);

/// Whether a value passes its field's `when` rule (`fallback` is the default record's value).
template <typename T> bool passes(When when, const T& value, const T& fallback) {
    switch (when) {
    case When::Always:
        return true;
    case When::NotEmpty:
        if constexpr (requires { value.empty(); }) {
            return !value.empty();
        }
        return true;
    case When::AboveZero:
        if constexpr (std::is_arithmetic_v<T>) {
            return value > T(0);
        }
        return true;
    case When::NotZero:
        if constexpr (std::is_same_v<T, glm::vec3>) {
            return value.x != 0.0f || value.y != 0.0f || value.z != 0.0f;
        }
        return true;
    case When::NotDefault:
        return !(value == fallback);
    }
    return true;
}

/// Reads the table's keys of `object` into `record`, in table order. False when a hand-written reader refused
/// (its reason in `error`); a value of the wrong type raises the JSON library's type error.
template <typename R>
bool readFields(const nlohmann::json& object, R& record, Table<R> table, std::string* error = nullptr) {
    for (const Field<R>& field : table) {
        if (field.read) {
            if (!field.read(object, field.key, record, error)) {
                return false;
            }
            continue;
        }
        std::visit(
            [&](auto member) {
                if constexpr (!std::is_null_pointer_v<decltype(member)>) {
                    auto& value = record.*member;
                    using T = std::remove_reference_t<decltype(value)>;
                    if constexpr (HasReadRule<T>) {
                        readValue(object, field.key, value);
                    }
                    if constexpr (std::is_arithmetic_v<T>) {
                        if (!std::isnan(field.atLeast) && !(double(value) >= field.atLeast)) {
                            value = static_cast<T>(field.atLeast);
                        }
                    }
                }
            },
            field.member);
    }
    return true;
}

/// Puts the table's fields of `record` into `object` (made an object first), each by its rule.
template <typename R> void writeFields(const R& record, Table<R> table, nlohmann::json& object) {
    static const R defaults{};
    makeObject(object);
    for (const Field<R>& field : table) {
        if (field.writeIf && !field.writeIf(record)) {
            continue;
        }
        if (field.write) {
            field.write(object, field.key, record);
            continue;
        }
        std::visit(
            [&](auto member) {
                if constexpr (!std::is_null_pointer_v<decltype(member)>) {
                    using T = std::remove_cvref_t<decltype(record.*member)>;
                    if constexpr (HasWriteRule<T>) {
                        if (passes(field.when, record.*member, defaults.*member)) {
                            writeValue(object, field.key, record.*member);
                        }
                    }
                }
            },
            field.member);
    }
}

/// Assigns the table's fields of `from` to `to`; members the table does not name keep their values.
template <typename R> void copyFields(const R& from, R& to, Table<R> table) {
    for (const Field<R>& field : table) {
        std::visit(
            [&](auto member) {
                if constexpr (!std::is_null_pointer_v<decltype(member)>) {
                    to.*member = from.*member;
                }
            },
            field.member);
    }
}

} // namespace GameFramework::Fields
