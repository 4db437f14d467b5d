// The entity-object form of the physics and character components: rigid bodies, characters, player starts and
// physical materials.
//
// Body and character settings are written whole, every key every time. Collision layers and masks are read with
// a fallback and clamped to their ranges (a layer to 0..7, a mask to a byte); the character's camera view travels
// as a word, and any word but "FirstPerson" and "TopDown" (compared exactly) is the third-person view. Play state
// (the body id, the character's path, controller, velocity and ragdoll) never reaches the file.

#include "scene/ComponentFields.h"
#include "scene/GameComponentsJson.h"
#include "scene/JsonValues.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <span>

using ComponentFields::Field;
using ComponentFields::readFields;
using ComponentFields::writeFields;
using nlohmann::json;
using SceneJson::member;
using SceneJson::valueString;

namespace SceneComponentsJson {
namespace {

constexpr std::int32_t kLastLayer = 7;

template <typename C> void readLayer(const json& object, const char* key, C& component) {
    component.collisionLayer = valueByte(object, key, 0, 0, kLastLayer);
}

template <typename C> void readMask(const json& object, const char* key, C& component) {
    component.collisionMask = valueByte(object, key, 255, 0, 255);
}

using Body = RigidBodyComponent;
constexpr Field<Body> kRigidBody[] = {{"simulatePhysics", &Body::simulatePhysics},
                                      {"mass", &Body::mass},
                                      {"friction", &Body::friction},
                                      {"restitution", &Body::restitution},
                                      {"collisionLayer", &Body::collisionLayer, readLayer<Body>},
                                      {"collisionMask", &Body::collisionMask, readMask<Body>},
                                      {"continuous", &Body::continuous}};

using Character = CharacterComponent;

/// "emotes": a present value replaces the list and must be a list of texts (null included in what fails).
void readEmotes(const json& object, const char* key, Character& character) {
    if (const json* value = member(object, key)) {
        character.emotes = value->get<std::vector<std::string>>();
    }
}

void readView(const json& object, const char* key, Character& character) {
    const std::string text = valueString(object, key, "ThirdPerson");
    character.view = text == "FirstPerson" ? Character::ViewFirstPerson
                     : text == "TopDown"   ? Character::ViewTopDown
                                           : Character::ViewThirdPerson;
}

void writeView(json& object, const char* key, const Character& character) {
    object[key] = character.view == Character::ViewFirstPerson ? "FirstPerson"
                  : character.view == Character::ViewTopDown   ? "TopDown"
                                                               : "ThirdPerson";
}

// The keys before the leg chains, and those after them, in the reader's order.
constexpr Field<Character> kCharacterHead[] = {{"walkSpeed", &Character::walkSpeed},
                                               {"runSpeed", &Character::runSpeed},
                                               {"sprintSpeed", &Character::sprintSpeed},
                                               {"collisionLayer", &Character::collisionLayer, readLayer<Character>},
                                               {"collisionMask", &Character::collisionMask, readMask<Character>},
                                               {"acceleration", &Character::acceleration},
                                               {"braking", &Character::braking},
                                               {"turnRate", &Character::turnRate},
                                               {"jumpSpeed", &Character::jumpSpeed},
                                               {"gravityScale", &Character::gravityScale},
                                               {"ledgeDrop", &Character::ledgeDrop},
                                               {"airControl", &Character::airControl},
                                               {"fallDamageHeight", &Character::fallDamageHeight},
                                               {"fallDamagePerMetre", &Character::fallDamagePerMetre},
                                               {"fatalFallHeight", &Character::fatalFallHeight},
                                               {"capsuleHeight", &Character::capsuleHeight},
                                               {"capsuleRadius", &Character::capsuleRadius},
                                               {"footIK", &Character::footIK},
                                               {"leanIntoTurns", &Character::leanIntoTurns},
                                               {"idleClip", &Character::idleClip},
                                               {"idleAltClip", &Character::idleAltClip},
                                               {"walkClip", &Character::walkClip},
                                               {"runClip", &Character::runClip},
                                               {"jumpClip", &Character::jumpClip},
                                               {"emotes", &Character::emotes, readEmotes}};
constexpr Field<Character> kCharacterTail[] = {{"view", &Character::view, readView, writeView},
                                               {"fov", &Character::fov},
                                               {"armLength", &Character::armLength},
                                               {"eyeHeight", &Character::eyeHeight},
                                               {"topDownDistance", &Character::topDownDistance},
                                               {"topDownPitch", &Character::topDownPitch},
                                               {"topDownYaw", &Character::topDownYaw},
                                               {"clickToMove", &Character::clickToMove}};

/// A leg chain: a present value must be a list (null included in what fails); its entries 0 to 2, as far as
/// the list reaches, replace the chain's names in order.
void readLeg(const json& object, const char* key, std::array<std::string, 3>& leg) {
    const json* value = member(object, key);
    if (!value) {
        return;
    }
    if (!value->is_array()) {
        SceneJson::throwTypeMismatch("array", *value);
    }
    const std::size_t count = std::min<std::size_t>(value->size(), leg.size());
    for (std::size_t i = 0; i < count; ++i) {
        leg[i] = (*value)[i].get<std::string>();
    }
}

json legJson(const std::array<std::string, 3>& leg) {
    return json::array({leg[0], leg[1], leg[2]});
}

} // namespace

void writeBodyCharacterStart(Scene& scene, entt::entity entity, json& object) {
    if (const Body* body = scene.registry.try_get<Body>(entity)) {
        writeFields(*body, kRigidBody, object["rigidBody"]);
    }
    if (const Character* character = scene.registry.try_get<Character>(entity)) {
        json& o = object["character"];
        writeFields(*character, kCharacterHead, o);
        o["leftLeg"] = legJson(character->leftLeg);
        o["rightLeg"] = legJson(character->rightLeg);
        writeFields(*character, kCharacterTail, o);
    }
    if (const PlayerStartComponent* start = scene.registry.try_get<PlayerStartComponent>(entity)) {
        object["playerStart"]["player"] = start->player;
    }
}

void writePhysicalMaterial(Scene& scene, entt::entity entity, json& object) {
    const PhysicalMaterialComponent* material = scene.registry.try_get<PhysicalMaterialComponent>(entity);
    if (material && !material->name.empty()) {
        object["physicalMaterial"] = material->name;
    }
}

void readBodyCharacterStart(Scene& scene, entt::entity entity, const json& object) {
    if (const json* value = member(object, "rigidBody")) {
        readFields(*value, scene.registry.emplace<Body>(entity), kRigidBody);
    }
    if (const json* value = member(object, "character")) {
        Character& character = scene.registry.emplace<Character>(entity);
        readFields(*value, character, kCharacterHead);
        readLeg(*value, "leftLeg", character.leftLeg);
        readLeg(*value, "rightLeg", character.rightLeg);
        readFields(*value, character, kCharacterTail);
    }
    if (const json* value = member(object, "playerStart")) {
        const std::int32_t player = SceneJson::valueInt(*value, "player", 0);
        scene.registry.emplace<PlayerStartComponent>(entity, PlayerStartComponent{player});
    }
}

void readPhysicalMaterial(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "physicalMaterial");
    if (!value || !value->is_string()) {
        return;
    }
    std::string name = value->get<std::string>();
    if (scene.registry.all_of<PhysicalMaterialComponent>(entity)) {
        scene.registry.patch<PhysicalMaterialComponent>(
            entity, [&](PhysicalMaterialComponent& material) { material.name = std::move(name); });
    } else {
        scene.registry.emplace<PhysicalMaterialComponent>(entity, PhysicalMaterialComponent{std::move(name)});
    }
}

} // namespace SceneComponentsJson
