#pragma once
/// Value helpers shared by the scene's entity and level readers and writers (internal to the scene layer).
/// They keep the JSON library's error texts and never convert an out-of-range floating-point number with
/// undefined behaviour: such a number saturates to the target's range.

#include <nlohmann/json.hpp>

#include "ecs/Entity.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace SceneJson {

using nlohmann::json;

/// The library's type error 302: "type must be <expected>, but is <type of value>".
[[noreturn]] void throwTypeMismatch(const char* expected, const json& value);

/// The library's type error 306 for a keyed read of a value that is not an object.
[[noreturn]] void throwNotObject(const json& value);

/// A number or boolean as a 32-bit integer (a fraction is cut toward zero, a number beyond the range saturates);
/// other types throw error 302.
std::int32_t toInt32(const json& value);
/// A number as an unsigned 64-bit integer (a fraction is cut); booleans and other types throw error 302.
std::uint64_t toUint64(const json& value);

/// A sketch of one object's keys, for the time that object is asked for many keys that it mostly lacks (an
/// actor's object is asked for some fifty while it holds five or so): one bit per key, from its first two letters,
/// so that `member` answers most absent keys without a search. It must not outlive the object, and the object must
/// not change while it lives. The sketch of the calling thread is the latest one made; it gives way to the one
/// before it when it goes.
class KeySketch {
public:
    explicit KeySketch(const json& object) : object_(&object), previous_(current()) {
        if (object.is_object()) {
            for (const auto& entry : object.get_ref<const json::object_t&>()) {
                bits_ |= bitOf(entry.first.c_str());
            }
        }
        current() = this;
    }
    ~KeySketch() { current() = previous_; }
    KeySketch(const KeySketch&) = delete;
    KeySketch& operator=(const KeySketch&) = delete;

    /// False when the sketch is of `object` and shows that `key` is not among its keys.
    static bool mayHold(const json& object, const char* key) {
        const KeySketch* sketch = current();
        return !sketch || sketch->object_ != &object || (sketch->bits_ & bitOf(key)) != 0;
    }

private:
    static std::uint64_t bitOf(const char* key) {
        const auto first = static_cast<unsigned char>(key[0]);
        const unsigned second = first ? static_cast<unsigned char>(key[1]) : 0u;
        return std::uint64_t(1) << ((first * 31u + second) & 63u);
    }
    static const KeySketch*& current() {
        thread_local const KeySketch* sketch = nullptr;
        return sketch;
    }

    const json* object_;
    const KeySketch* previous_;
    std::uint64_t bits_ = 0;
};

/// The member under `key`, or null when `object` is not an object or has no such key.
inline const json* member(const json& object, const char* key) {
    if (!object.is_object() || !KeySketch::mayHold(object, key)) {
        return nullptr;
    }
    // By view: the key's length is taken once, not again at every comparison of the search.
    const auto& members = object.get_ref<const json::object_t&>();
    const std::string_view wanted(key);
    auto found = members.find(wanted);
    return found == members.end() ? nullptr : &found->second;
}

/// The library's value-with-default access: the fallback when the key is missing, error 302 for a present value
/// of the wrong type (null included), error 306 when `object` is not an object.
float valueFloat(const json& object, const char* key, float fallback);
std::int32_t valueInt(const json& object, const char* key, std::int32_t fallback);
bool valueBool(const json& object, const char* key, bool fallback);
std::string valueString(const json& object, const char* key, const std::string& fallback);

inline json toJson(const glm::vec3& value) {
    json result(json::value_t::array);
    auto& elements = result.get_ref<json::array_t&>();
    elements.reserve(3);
    elements.emplace_back(double(value.x));
    elements.emplace_back(double(value.y));
    elements.emplace_back(double(value.z));
    return result;
}

inline json toJson(const glm::vec2& value) {
    json result(json::value_t::array);
    auto& elements = result.get_ref<json::array_t&>();
    elements.reserve(2);
    elements.emplace_back(double(value.x));
    elements.emplace_back(double(value.y));
    return result;
}

} // namespace SceneJson

class Scene;

/// Writers and readers of the scene's own component families (light, environment, weather), called by the entity
/// object's pass at their fixed places.
namespace SceneComponentsJson {

void writeLocalLights(Scene& scene, entt::entity entity, nlohmann::json& object); ///< point, spot, rect, capture
void writeWeather(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeDirectionalLight(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeSkyFogPostProcess(Scene& scene, entt::entity entity, nlohmann::json& object);
/// While the level's own environment values are held, puts them in place of the driven ones in the objects of the
/// actor that owns the level's sun, sky, fog or post-process component.
void writeRememberedEnvironment(Scene& scene, entt::entity entity, nlohmann::json& object);

void readLocalLights(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readWeather(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readDirectionalLight(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readSkyFogPostProcess(Scene& scene, entt::entity entity, const nlohmann::json& object);

} // namespace SceneComponentsJson
