// The entity object: one actor as one JSON object.
//
// writeEntity visits the actor's components in a fixed order and calls, at fixed places, the writers of other
// subsystems that keep components of their own on actors; readComponents reads them back in an order of its own.
// The JSON object keeps its keys sorted, so the order only matters for what a later step sees of the object (the
// remembered environment values, the hooks) and for which of two steps setting the same key wins.
//
// Reading is strict about types and lenient about absence: a missing key or a null value keeps the field's
// default, a value of the wrong type throws the JSON library's type error (302, or 306 for a keyed read of a
// non-object), and number groups throw std::invalid_argument. The first error leaves readComponents;
// entityFromJson then destroys the half-made actor and passes the error on, so a level read either makes an actor
// whole or not at all.
//
// The subsystems above the scene that keep components on actors (the character maker, animation, learned
// deformers, the gameplay framework, actor tools, lighting, physics effects, Schematics, AI, gameplay cameras,
// camera rigs, 2D, the world's per-actor keys) join the pass through the scene's hooks at their fixed places; a
// hook nobody registered writes and reads nothing.

#include "core/JsonNumbers.h"
#include "scene/CameraComponents.h"
#include "scene/GameComponentsJson.h"
#include "scene/JsonValues.h"
#include "scene/LandscapeWaterJson.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace SceneJson {

void throwTypeMismatch(const char* expected, const json& value) {
    throw nlohmann::detail::type_error::create(
        302, std::string("type must be ") + expected + ", but is " + value.type_name(), &value);
}

void throwNotObject(const json& value) {
    throw nlohmann::detail::type_error::create(306, std::string("cannot use value() with ") + value.type_name(),
                                               &value);
}

std::int32_t toInt32(const json& value) {
    if (value.is_number_float()) {
        return Json::saturated<std::int32_t>(value.get<double>());
    }
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        return number > std::uint64_t(std::numeric_limits<std::int32_t>::max())
                   ? std::numeric_limits<std::int32_t>::max()
                   : std::int32_t(number);
    }
    if (value.is_number_integer()) {
        return std::int32_t(std::clamp<std::int64_t>(value.get<std::int64_t>(),
                                                     std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    }
    return value.get<std::int32_t>(); // a boolean, or the library's type error
}

std::uint64_t toUint64(const json& value) {
    if (value.is_number_float()) {
        return Json::saturated<std::uint64_t>(value.get<double>());
    }
    return value.get<std::uint64_t>();
}

float valueFloat(const json& object, const char* key, float fallback) {
    if (!object.is_object()) {
        throwNotObject(object);
    }
    auto found = object.find(key);
    return found == object.end() ? fallback : Json::floatOf(*found);
}

std::int32_t valueInt(const json& object, const char* key, std::int32_t fallback) {
    if (!object.is_object()) {
        throwNotObject(object);
    }
    auto found = object.find(key);
    return found == object.end() ? fallback : toInt32(*found);
}

bool valueBool(const json& object, const char* key, bool fallback) {
    if (!object.is_object()) {
        throwNotObject(object);
    }
    auto found = object.find(key);
    return found == object.end() ? fallback : found->get<bool>();
}

std::string valueString(const json& object, const char* key, const std::string& fallback) {
    if (!object.is_object()) {
        throwNotObject(object);
    }
    auto found = object.find(key);
    return found == object.end() ? fallback : found->get<std::string>();
}

} // namespace SceneJson

using nlohmann::json;
using SceneJson::member;

namespace {

/// The member a read function reads: present and not null.
const json* readable(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && !value->is_null() ? value : nullptr;
}

/// Number or boolean as a float; anything else is type error 302.
float floatOf(const json& value) {
    return Json::floatOf(value);
}

std::string compactText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void writePrefab(const PrefabComponent& prefab, json& object) {
    json link(json::value_t::object);
    link["file"] = prefab.file;
    link["instance"] = prefab.instance;
    link["origin"] = SceneJson::toJson(prefab.origin);
    link["yaw"] = double(prefab.yaw);
    link["member"] = prefab.member;
    object["prefab"] = std::move(link);
}

void readPrefab(entt::registry& registry, entt::entity entity, const json& link) {
    PrefabComponent& prefab = registry.emplace<PrefabComponent>(entity);
    Scene::readString(link, "file", prefab.file);
    if (const json* instance = readable(link, "instance")) {
        prefab.instance = SceneJson::toUint64(*instance);
    }
    Scene::readVec3(link, "origin", prefab.origin);
    Scene::readFloat(link, "yaw", prefab.yaw);
    prefab.member = SceneJson::valueInt(link, "member", -1);
}

} // namespace

// --- read functions -----------------------------------------------------------------------------------------------

void Scene::readFloat(const json& object, const char* key, float& field) {
    if (const json* value = readable(object, key)) {
        field = floatOf(*value);
    }
}

void Scene::readInt(const json& object, const char* key, std::int32_t& field) {
    if (const json* value = readable(object, key)) {
        field = SceneJson::toInt32(*value);
    }
}

void Scene::readBool(const json& object, const char* key, bool& field) {
    if (const json* value = readable(object, key)) {
        field = value->get<bool>();
    }
}

void Scene::readString(const json& object, const char* key, std::string& field) {
    if (const json* value = readable(object, key)) {
        field = value->get<std::string>();
    }
}

void Scene::readVec3(const json& object, const char* key, glm::vec3& field) {
    if (const json* value = readable(object, key)) {
        field = vec3FromJson(*value);
    }
}

void Scene::readTriple(const json& object, const char* key, glm::vec3& field) {
    const json* value = member(object, key);
    if (value && value->is_array() && value->size() == 3) {
        field = glm::vec3(floatOf((*value)[0]), floatOf((*value)[1]), floatOf((*value)[2]));
    }
}

void Scene::readTripleAtLeast(const json& object, const char* key, glm::vec3& field) {
    const json* value = member(object, key);
    if (value && value->is_array() && value->size() >= 3) {
        field = glm::vec3(floatOf((*value)[0]), floatOf((*value)[1]), floatOf((*value)[2]));
    }
}

void Scene::readFloats(const json& object, const char* key, std::vector<KeyRow>& rows) {
    rows.clear();
    const json* value = member(object, key);
    if (!value || !value->is_structured()) {
        return;
    }
    for (const json& element : *value) {
        if (!element.is_structured() || element.size() < 4) {
            continue;
        }
        // An object of four or more members ends here with the library's error for a numeric index.
        KeyRow row;
        row.time = floatOf(element[0]);
        for (int i = 0; i < 3; ++i) {
            row.value[i] = floatOf(element[std::size_t(i) + 1]);
        }
        if (element.size() > 4) {
            row.interpolation =
                Sequence::Interpolation(std::uint8_t(std::uint32_t(SceneJson::toInt32(element[4])) & 0xffu));
        }
        rows.push_back(row);
    }
}

float Scene::numbersFromJson(const json& value, int index, float fallback, bool required) {
    if (value.is_array()) {
        if (value.size() > std::size_t(index)) {
            return floatOf(value[std::size_t(index)]);
        }
    } else if (value.is_object()) {
        const char coordinate[2] = {"xyzw"[index], 0};
        const char channel[2] = {"rgba"[index], 0};
        if (const json* found = member(value, coordinate)) {
            return floatOf(*found);
        }
        if (const json* found = member(value, channel)) {
            return floatOf(*found);
        }
    } else if (value.is_number() && !required) {
        return Json::floatOf(value);
    }
    if (!required) {
        return fallback;
    }
    throw std::invalid_argument(std::string("expected ") + (value.is_array() ? "more numbers" : "a list of numbers") +
                                " (got " + compactText(value) + ")");
}

glm::vec3 Scene::vec3FromJson(const json& value) {
    if (value.is_number()) {
        return glm::vec3(Json::floatOf(value));
    }
    return glm::vec3(numbersFromJson(value, 0, 0.0f, true), numbersFromJson(value, 1, 0.0f, true),
                     numbersFromJson(value, 2, 0.0f, true));
}

float Scene::numberAt(const json& list, std::size_t base, std::size_t offset) {
    return floatOf(list.at(base + offset));
}

// --- the entity object --------------------------------------------------------------------------------------------

json Scene::writeEntity(entt::entity entity) {
    json object = json::object();
    if (!registry.valid(entity)) {
        return object;
    }
    // An entity made by hand rather than by createEntity may lack any of the three: what it has is written, and
    // the reader gives the rest their defaults (a new uid, the name "Actor", the identity transform).
    if (const IdComponent* id = registry.try_get<IdComponent>(entity)) {
        object["uid"] = id->uid;
    }
    if (const NameComponent* name = registry.try_get<NameComponent>(entity)) {
        object["name"] = name->name;
    }
    if (const TransformComponent* transform = registry.try_get<TransformComponent>(entity)) {
        json& place = object["transform"];
        place["position"] = SceneJson::toJson(transform->position);
        place["rotation"] = SceneJson::toJson(transform->rotation);
        place["scale"] = SceneJson::toJson(transform->scale);
    }

    using namespace SceneComponentsJson;
    const SceneHooks& hook = hooks();
    writeStaticMesh(*this, entity, object);
    writeSkeletalMesh(*this, entity, object);
    writeLocalLights(*this, entity, object);
    writeBodyCharacterStart(*this, entity, object);
    writeLandscapeParticles(*this, entity, object);
    writeFoliage(*this, entity, object);
    writeInstancedMesh(*this, entity, object);
    writeReplicated(*this, entity, object);
    writeDecal(*this, entity, object);
    writeWeather(*this, entity, object);
    writeTags(*this, entity, object);
    writePhysicalMaterial(*this, entity, object);
    writeBehaviorTree(*this, entity, object);
    for (const EntityJsonHook* subsystem : {&hook.characters, &hook.animation, &hook.mlDeformer, &hook.gameFramework,
                                            &hook.actorTools, &hook.lightingSettings, &hook.physicsEffects,
                                            &hook.schematic, &hook.ai, &hook.cameraSystem, &hook.cameraRigs}) {
        if (subsystem->write) {
            subsystem->write(*this, entity, object);
        }
    }
    writeTriggerInteractableOpenable(*this, entity, object);
    writeMistWallSceneCapture(*this, entity, object);
    writeCamera(*this, entity, object);
    if (hook.sprites2D.write) {
        hook.sprites2D.write(*this, entity, object);
    }
    writeCineCameraSequence(*this, entity, object);
    writeScript(*this, entity, object);
    writeAudio(*this, entity, object);
    writeWater(*this, entity, object);
    writeWanderAI(*this, entity, object);
    SceneComponentsJson::writeDirectionalLight(*this, entity, object);
    SceneComponentsJson::writeSkyFogPostProcess(*this, entity, object);
    SceneComponentsJson::writeRememberedEnvironment(*this, entity, object);
    if (const PrefabComponent* prefab = registry.try_get<PrefabComponent>(entity)) {
        writePrefab(*prefab, object);
    }
    if (hook.worldKeys.write) {
        hook.worldKeys.write(*this, entity, object);
    }
    return object;
}

void Scene::readComponents(entt::entity entity, const json& object) {
    const SceneJson::KeySketch keys(object); // the readers below ask for some fifty keys, most of them absent
    if (const json* place = member(object, "transform")) {
        TransformComponent& transform = registry.get<TransformComponent>(entity);
        readVec3(*place, "position", transform.position);
        readVec3(*place, "rotation", transform.rotation);
        readVec3(*place, "scale", transform.scale);
    }
    using namespace SceneComponentsJson;
    const SceneHooks& hook = hooks();
    readStaticMesh(*this, entity, object);
    readSkeletalMesh(*this, entity, object);
    readLocalLights(*this, entity, object);
    readBodyCharacterStart(*this, entity, object);
    readLandscapeParticles(*this, entity, object);
    readDecal(*this, entity, object);
    readWeather(*this, entity, object);
    for (const EntityJsonHook* subsystem : {&hook.characters, &hook.animation, &hook.mlDeformer, &hook.gameFramework,
                                            &hook.actorTools, &hook.physicsEffects, &hook.schematic, &hook.ai}) {
        if (subsystem->read) {
            subsystem->read(*this, entity, object);
        }
    }
    readBehaviorTree(*this, entity, object);
    readTags(*this, entity, object);
    readPhysicalMaterial(*this, entity, object);
    readTriggerInteractableOpenable(*this, entity, object);
    readMistWallSceneCapture(*this, entity, object);
    readCamera(*this, entity, object);
    if (hook.sprites2D.read) {
        hook.sprites2D.read(*this, entity, object);
    }
    readCineCameraSequence(*this, entity, object);
    readFoliage(*this, entity, object);
    readReplicated(*this, entity, object);
    readInstancedMesh(*this, entity, object);
    readScript(*this, entity, object);
    readAudio(*this, entity, object);
    readWater(*this, entity, object);
    readWanderAI(*this, entity, object);
    SceneComponentsJson::readDirectionalLight(*this, entity, object);
    SceneComponentsJson::readSkyFogPostProcess(*this, entity, object);
    if (const json* link = member(object, "prefab")) {
        readPrefab(registry, entity, *link);
    }
    for (const EntityJsonHook* subsystem :
         {&hook.worldKeys, &hook.lightingSettings, &hook.cameraSystem, &hook.cameraRigs}) {
        if (subsystem->read) {
            subsystem->read(*this, entity, object);
        }
    }
}

namespace {
/// The largest uid a stored actor may keep: 2^32 new uids fit above it before the counter could wrap.
constexpr std::uint64_t kLargestStoredUid = UINT64_MAX - (std::uint64_t(1) << 32);
} // namespace

entt::entity Scene::entityFromJson(const json& object, bool keepUid) {
    std::uint64_t uid = 0;
    if (keepUid) {
        if (!object.is_object()) {
            SceneJson::throwNotObject(object);
        }
        if (const json* value = member(object, "uid")) {
            uid = SceneJson::toUint64(*value);
            // New actors take uids above every stored one: a stored uid must leave them room.
            if (uid > kLargestStoredUid) {
                throw nlohmann::detail::out_of_range::create(
                    406, "uid " + std::to_string(uid) + " leaves no room for new actors", value);
            }
        }
    }
    if (!object.is_object()) {
        SceneJson::throwNotObject(object);
    }
    std::string actorName = "Actor";
    if (const json* value = member(object, "name")) {
        actorName = value->get<std::string>();
    }
    const entt::entity entity = createEntity(actorName, uid);
    try {
        readComponents(entity, object);
    } catch (...) {
        if (registry.valid(entity)) {
            destroyEntity(entity);
        }
        throw;
    }
    return entity;
}
