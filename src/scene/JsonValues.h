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

/// The member under `key`, or null when `object` is not an object or has no such key.
inline const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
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
