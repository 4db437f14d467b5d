// The gameplay blocks of an actor's entity object, and the copy of an actor's gameplay components.
//
// Each component is one `Block`: its key, its table of fields, what reading derives after the keys, and which
// play state a copy keeps. Reading, writing and copying walk the same tables:
//
// - Writing puts the block under its key with every field whose rule says so (most are written every time).
// - Reading takes the blocks in a fixed order, whatever the file's order. A block first replaces the actor's
//   component with a default one (its play state reset, the registry's notification running) and then reads
//   its keys into it, so a key that a block leaves out returns to its default. Two blocks differ: "viewModel" is
//   read only when it is an object, and "coverPoint" reads its key before the component is touched. A value of
//   the wrong type raises the JSON library's type error from the middle of a block; what was read before it
//   stays, as the scene's entity reader expects.
// - A copy starts from a default record, takes the table's fields from the source and then the play state the
//   copy keeps (a timer, a flag); the rest of the play state (effects, riders, handles, held items) stays at
//   its start. Records without play state that ties them to others are copied whole.
//
// Only "attributes", "items", "phases", "passengerSeats" and the joint type are read or written by hand.

#include "scene/gameplay/data/ComponentJson.h"

#include "scene/gameplay/data/DefinitionJson.h"
#include "scene/gameplay/data/Fields.h"

#include "core/AsciiText.h"
#include "core/Log.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/gameplay/MovementComponents.h"
#include "scene/gameplay/SenseComponents.h"

#include <nlohmann/json.hpp>

#include <array>
#include <tuple>

using nlohmann::json;

namespace GameFramework {
namespace {

using Fields::Field;
using Fields::When;

/// How a block's component is put on the actor when it is read.
enum class Placing : std::uint8_t {
    ResetThenRead, ///< reset or add first, then read the keys into it
    ObjectsOnly, ///< as ResetThenRead, but a block that is not an object is passed over
    ReadThenPlace, ///< read the keys into a fresh record, then reset or add with it
};

template <typename C> struct Block {
    const char* key;
    Fields::Table<C> fields;
    Placing placing = Placing::ResetThenRead;
    void (*afterRead)(C&) = nullptr; ///< derived play state
    void (*keep)(const C& from, C& to) = nullptr; ///< play state a copy takes from its source
    bool copyWhole = false; ///< a copy is the whole record
};

/// Each element of `value`: an array's elements in order, an object's member values in key order, none for
/// null, the value itself for anything else.
template <typename Each> void forEachElement(const json& value, Each each) {
    for (const json& element : value) {
        each(element);
    }
}

/// A list of records under `key`, each element an object read through `table`.
template <typename R>
void readRecords(const json& object, const char* key, std::vector<R>& records, Fields::Table<R> table) {
    const json* value = object.is_object() ? JsonRead::find(object, key) : nullptr;
    if (!value) {
        return;
    }
    forEachElement(*value, [&](const json& element) {
        R record;
        Fields::readFields<R>(element, record, table);
        records.push_back(std::move(record));
    });
}

template <typename R>
void writeRecords(json& object, const char* key, const std::vector<R>& records, Fields::Table<R> table) {
    json list(json::value_t::array);
    for (const R& record : records) {
        json element(json::value_t::object);
        Fields::writeFields<R>(record, table, element);
        list.push_back(std::move(element));
    }
    object[key] = std::move(list);
}

// --- abilitySystem ------------------------------------------------------------------------------------------

constexpr Field<Attribute> kAttributeFields[] = {
    {"name", &Attribute::name}, {"base", &Attribute::base},   {"min", &Attribute::min},
    {"max", &Attribute::max},   {"regen", &Attribute::regen}, {"regenDelay", &Attribute::regenDelay},
};

bool readAttributes(const json& object, const char* key, AbilitySystemComponent& system, std::string*) {
    readRecords<Attribute>(object, key, system.attributes, kAttributeFields);
    for (Attribute& attribute : system.attributes) {
        attribute.current = attribute.base;
        attribute.effectiveMax = attribute.max;
        attribute.sinceInterrupt = 1e9f;
    }
    return true;
}

void writeAttributes(json& object, const char* key, const AbilitySystemComponent& system) {
    writeRecords<Attribute>(object, key, system.attributes, kAttributeFields);
}

using Abilities = AbilitySystemComponent;
constexpr Field<Abilities> kAbilitySystemFields[] = {
    {"attributes", &Abilities::attributes, When::Always, Fields::kNoFloor, readAttributes, writeAttributes},
    {"abilities", &Abilities::abilities, When::NotEmpty},
    {"startEffects", &Abilities::startEffects, When::NotEmpty},
    {"resistances", &Abilities::resistances, When::NotEmpty},
    {"team", &Abilities::team},
    {"hitReaction", &Abilities::hitReaction, When::NotEmpty},
    {"deathAnimation", &Abilities::deathAnimation, When::NotEmpty},
    {"ragdollOnDeath", &Abilities::ragdollOnDeath},
    {"destroyAfterDeath", &Abilities::destroyAfterDeath},
};

void keepAbilities(const Abilities& from, Abilities& to) {
    to.sinceDeath = from.sinceDeath;
    to.lastInstigator = from.lastInstigator;
    to.nextEffectId = from.nextEffectId;
}

// --- viewModel, inventory, pickup ---------------------------------------------------------------------------

using ViewModel = ViewModelComponent;
constexpr Field<ViewModel> kViewModelFields[] = {
    {"offset", &ViewModel::offset},
    {"rotation", &ViewModel::rotation},
    {"pullBack", &ViewModel::pullBack},
    {"reach", &ViewModel::reach},
    {"firstPersonOnly", &ViewModel::firstPersonOnly},
};

constexpr Field<InventoryItem> kInventoryItemFields[] = {
    {"item", &InventoryItem::item}, {"count", &InventoryItem::count}, {"ammo", &InventoryItem::ammo}};

bool readInventoryItems(const json& object, const char* key, InventoryComponent& inventory, std::string*) {
    readRecords<InventoryItem>(object, key, inventory.items, kInventoryItemFields);
    return true;
}

void writeInventoryItems(json& object, const char* key, const InventoryComponent& inventory) {
    writeRecords<InventoryItem>(object, key, inventory.items, kInventoryItemFields);
}

using Inventory = InventoryComponent;
constexpr Field<Inventory> kInventoryFields[] = {
    {"slots", &Inventory::slots, When::Always, 0.0},
    {"maxWeight", &Inventory::maxWeight},
    {"items", &Inventory::items, When::Always, Fields::kNoFloor, readInventoryItems, writeInventoryItems},
    {"pool", &Inventory::pool},
    {"active", &Inventory::active},
    {"socket", &Inventory::socket},
    {"autoPickup", &Inventory::autoPickup},
    {"pickupRadius", &Inventory::pickupRadius},
    {"dropOnDeath", &Inventory::dropOnDeath},
};

void keepInventory(const Inventory& from, Inventory& to) {
    to.heldHidden = from.heldHidden;
}

using Pickup = PickupComponent;
constexpr Field<Pickup> kPickupFields[] = {
    {"item", &Pickup::item},       {"count", &Pickup::count},
    {"ammo", &Pickup::ammo},       {"requireUse", &Pickup::requireUse},
    {"respawn", &Pickup::respawn}, {"spin", &Pickup::spin},
};

void keepPickup(const Pickup& from, Pickup& to) {
    to.respawnTimer = from.respawnTimer;
    to.spinTime = from.spinTime;
    to.restoreCount = from.restoreCount;
    to.restPosition = from.restPosition;
}

// --- perception, coverPoint, navLink ------------------------------------------------------------------------

using Perception = PerceptionComponent;
constexpr Field<Perception> kPerceptionFields[] = {
    {"enabled", &Perception::enabled},
    {"sightRadius", &Perception::sightRadius},
    {"loseSightRadius", &Perception::loseSightRadius},
    {"fieldOfView", &Perception::fieldOfView},
    {"eyeHeight", &Perception::eyeHeight},
    {"hearingRange", &Perception::hearingRange},
    {"senseDamage", &Perception::senseDamage},
    {"memorySeconds", &Perception::memorySeconds},
    {"targetTag", &Perception::targetTag},
    {"interval", &Perception::interval},
};

void keepPerception(const Perception& from, Perception& to) {
    to.updateTimer = from.updateTimer;
}

constexpr Field<CoverPointComponent> kCoverPointFields[] = {{"enabled", &CoverPointComponent::enabled}};

constexpr Field<NavLinkComponent> kNavLinkFields[] = {
    {"end", &NavLinkComponent::end},
    {"kind", &NavLinkComponent::kind},
    {"bothWays", &NavLinkComponent::bothWays},
    {"cost", &NavLinkComponent::cost},
};

// --- buildArea, buildPiece, safeZone, lootContainer, lootSpawner --------------------------------------------

using BuildArea = BuildAreaComponent;
constexpr Field<BuildArea> kBuildAreaFields[] = {
    {"size", &BuildArea::size},
    {"cellSize", &BuildArea::cellSize, When::Always, 0.5},
    {"storeyHeight", &BuildArea::storeyHeight, When::Always, 0.5},
    {"health", &BuildArea::health},
    {"buildSeconds", &BuildArea::buildSeconds},
    {"cost", &BuildArea::cost},
    {"resource", &BuildArea::resource},
    {"free", &BuildArea::free},
};

using BuildPiece = BuildPieceComponent;
constexpr Field<BuildPiece> kBuildPieceFields[] = {
    {"piece", &BuildPiece::piece},         {"material", &BuildPiece::material}, {"cell", &BuildPiece::cell},
    {"direction", &BuildPiece::direction}, {"health", &BuildPiece::health},     {"maxHealth", &BuildPiece::maxHealth},
    {"built", &BuildPiece::built},         {"editMask", &BuildPiece::editMask}, {"team", &BuildPiece::team},
    {"area", &BuildPiece::area},
};

constexpr Field<SafeZonePhase> kPhaseFields[] = {
    {"wait", &SafeZonePhase::wait},
    {"shrink", &SafeZonePhase::shrink},
    {"radius", &SafeZonePhase::radius},
    {"damage", &SafeZonePhase::damage},
};

bool readPhases(const json& object, const char* key, SafeZoneComponent& zone, std::string*) {
    readRecords<SafeZonePhase>(object, key, zone.phases, kPhaseFields);
    return true;
}

void writePhases(json& object, const char* key, const SafeZoneComponent& zone) {
    writeRecords<SafeZonePhase>(object, key, zone.phases, kPhaseFields);
}

using SafeZone = SafeZoneComponent;
constexpr Field<SafeZone> kSafeZoneFields[] = {
    {"phases", &SafeZone::phases, When::Always, Fields::kNoFloor, readPhases, writePhases},
    {"startRadius", &SafeZone::startRadius},
    {"autoStart", &SafeZone::autoStart},
    {"randomCentre", &SafeZone::randomCentre},
    {"seed", &SafeZone::seed},
    {"damageInterval", &SafeZone::damageInterval, When::Always, 0.05},
    {"damageType", &SafeZone::damageType},
};

void startZone(SafeZone& zone) {
    zone.radius = zone.startRadius;
}

/// A copied zone keeps where it is and how far it has shrunk, but starts its phases again.
void keepZone(const SafeZone& from, SafeZone& to) {
    to.phaseTimer = from.phaseTimer;
    to.centre = from.centre;
    to.shrinkFrom = from.shrinkFrom;
    to.shrinkTo = from.shrinkTo;
    to.radius = from.radius;
    to.shrinkStartRadius = from.shrinkStartRadius;
    to.targetRadius = from.targetRadius;
    to.damageTime = from.damageTime;
    to.randomState = from.randomState;
}

using LootContainer = LootContainerComponent;
constexpr Field<LootContainer> kLootContainerFields[] = {
    {"table", &LootContainer::table},
    {"rolls", &LootContainer::rolls},
    {"throwDistance", &LootContainer::throwDistance},
    {"opened", &LootContainer::opened},
};

using LootSpawner = LootSpawnerComponent;
constexpr Field<LootSpawner> kLootSpawnerFields[] = {
    {"table", &LootSpawner::table}, {"chance", &LootSpawner::chance}, {"respawn", &LootSpawner::respawn}};

void keepSpawner(const LootSpawner& from, LootSpawner& to) {
    to.respawnTimer = from.respawnTimer;
}

// --- constraint, vehicle, carrier ---------------------------------------------------------------------------

bool readJointType(const json& object, const char* key, ConstraintComponent& joint, std::string*) {
    static constexpr std::array<const char*, 5> kTypes = {"fixed", "hinge", "ball", "slider", "spring"};
    const json* value = object.is_object() ? JsonRead::find(object, key) : nullptr;
    if (value && value->is_string()) {
        const std::string name = AsciiText::lowerCase(value->get_ref<const std::string&>());
        for (std::size_t i = 0; i < kTypes.size(); ++i) {
            if (name == kTypes[i]) {
                joint.type = static_cast<ConstraintType>(i);
                return true;
            }
        }
        Log::print(1, "LogGame", "Physics Joint: there is no type '%s' (fixed, hinge, ball, slider, spring) - a hinge",
                   name.c_str());
        joint.type = ConstraintType::Hinge;
        return true;
    }
    joint.type = static_cast<ConstraintType>(std::clamp(JsonRead::valueInt(object, key, 1), 0, 4));
    return true;
}

using Constraint = ConstraintComponent;
constexpr Field<Constraint> kConstraintFields[] = {
    {"type", &Constraint::type, When::Always, Fields::kNoFloor, readJointType},
    {"other", &Constraint::other},
    {"pivot", &Constraint::pivot},
    {"otherPivot", &Constraint::otherPivot},
    {"axis", &Constraint::axis},
    {"min", &Constraint::min},
    {"max", &Constraint::max},
    {"springFrequency", &Constraint::springFrequency},
    {"springDamping", &Constraint::springDamping},
    {"restLength", &Constraint::restLength},
    {"breakForce", &Constraint::breakForce},
};

bool readSeats(const json& object, const char* key, VehicleComponent& vehicle, std::string*) {
    vehicle.passengerSeats.clear();
    const json* value = object.is_object() ? JsonRead::find(object, key) : nullptr;
    if (!value || !value->is_array()) {
        return true;
    }
    for (const json& seat : *value) {
        if (seat.is_array() && seat.size() == 3) {
            vehicle.passengerSeats.emplace_back(JsonRead::toFloat(seat[0]), JsonRead::toFloat(seat[1]),
                                                JsonRead::toFloat(seat[2]));
        }
    }
    return true;
}

void writeSeats(json& object, const char* key, const VehicleComponent& vehicle) {
    json seats(json::value_t::array);
    for (const glm::vec3& seat : vehicle.passengerSeats) {
        seats.push_back(vec3ToJson(seat));
    }
    object[key] = std::move(seats);
}

/// The seats and the top speed are written together, and only when either differs from a plain car's.
bool hasSeatsOrTopSpeed(const VehicleComponent& vehicle) {
    return !vehicle.passengerSeats.empty() || vehicle.maxSpeed != VehicleComponent{}.maxSpeed;
}

using Vehicle = VehicleComponent;
constexpr Field<Vehicle> kVehicleFields[] = {
    {"halfExtents", &Vehicle::halfExtents},
    {"mass", &Vehicle::mass},
    {"wheelRadius", &Vehicle::wheelRadius},
    {"wheelWidth", &Vehicle::wheelWidth},
    {"wheelInset", &Vehicle::wheelInset},
    {"suspensionMin", &Vehicle::suspensionMin},
    {"suspensionMax", &Vehicle::suspensionMax},
    {"suspensionFrequency", &Vehicle::suspensionFrequency},
    {"suspensionDamping", &Vehicle::suspensionDamping},
    {"maxSteerAngle", &Vehicle::maxSteerAngle},
    {"engineTorque", &Vehicle::engineTorque},
    {"maxRpm", &Vehicle::maxRpm},
    {"brakeTorque", &Vehicle::brakeTorque},
    {"handBrakeTorque", &Vehicle::handBrakeTorque},
    {"fourWheelDrive", &Vehicle::fourWheelDrive},
    {"seat", &Vehicle::seat},
    {"exit", &Vehicle::exit},
    {"cameraDistance", &Vehicle::cameraDistance},
    {"passengerSeats", &Vehicle::passengerSeats, When::Always, Fields::kNoFloor, readSeats, writeSeats,
     hasSeatsOrTopSpeed},
    {"maxSpeed", &Vehicle::maxSpeed, When::Always, Fields::kNoFloor, nullptr, nullptr, hasSeatsOrTopSpeed},
};

void keepVehicle(const Vehicle& from, Vehicle& to) {
    to.throttle = from.throttle;
    to.steering = from.steering;
    to.brake = from.brake;
    to.handBrake = from.handBrake;
    to.speed = from.speed;
}

using Carrier = CarrierComponent;
constexpr Field<Carrier> kCarrierFields[] = {
    {"exitOffset", &Carrier::exitOffset}, {"hideRiders", &Carrier::hideRiders}, {"glideOnExit", &Carrier::glideOnExit},
    {"canLeave", &Carrier::canLeave},     {"exitSpeed", &Carrier::exitSpeed},
};

// --- characterMovement --------------------------------------------------------------------------------------

using Movement = CharacterMovementComponent;
constexpr Field<Movement> kMovementFields[] = {
    {"canCrouch", &Movement::canCrouch},
    {"crouchedHeight", &Movement::crouchedHeight},
    {"crouchSpeed", &Movement::crouchSpeed},
    {"canProne", &Movement::canProne},
    {"proneHeight", &Movement::proneHeight},
    {"proneSpeed", &Movement::proneSpeed},
    {"canLean", &Movement::canLean},
    {"leanDistance", &Movement::leanDistance},
    {"leanAngle", &Movement::leanAngle},
    {"canSlide", &Movement::canSlide},
    {"slideMinSpeed", &Movement::slideMinSpeed},
    {"slideBoost", &Movement::slideBoost},
    {"slideFriction", &Movement::slideFriction},
    {"slideSeconds", &Movement::slideSeconds},
    {"slideCooldown", &Movement::slideCooldown},
    {"canMantle", &Movement::canMantle},
    {"mantleMinHeight", &Movement::mantleMinHeight},
    {"mantleMaxHeight", &Movement::mantleMaxHeight},
    {"mantleReach", &Movement::mantleReach},
    {"mantleSeconds", &Movement::mantleSeconds},
    {"canSwim", &Movement::canSwim},
    {"swimDepth", &Movement::swimDepth},
    {"swimSpeed", &Movement::swimSpeed},
    {"swimSprintSpeed", &Movement::swimSprintSpeed},
    {"swimVerticalSpeed", &Movement::swimVerticalSpeed},
    {"canClimbLadders", &Movement::canClimbLadders},
    {"ladderSpeed", &Movement::ladderSpeed},
    {"ladderReach", &Movement::ladderReach},
    {"glideFallSpeed", &Movement::glideFallSpeed},
    {"glideSpeed", &Movement::glideSpeed},
    {"slideClip", &Movement::slideClip},
    {"swimClip", &Movement::swimClip},
    {"climbClip", &Movement::climbClip},
    {"glideClip", &Movement::glideClip},
};

// --- the blocks ---------------------------------------------------------------------------------------------

constexpr Block<Abilities> kAbilitySystem{"abilitySystem", kAbilitySystemFields, Placing::ResetThenRead, nullptr,
                                          keepAbilities};
constexpr Block<ViewModel> kViewModel{"viewModel", kViewModelFields, Placing::ObjectsOnly};
constexpr Block<Inventory> kInventory{"inventory", kInventoryFields, Placing::ResetThenRead, nullptr, keepInventory};
constexpr Block<Pickup> kPickup{"pickup", kPickupFields, Placing::ResetThenRead, nullptr, keepPickup};
constexpr Block<Perception> kPerception{"perception", kPerceptionFields, Placing::ResetThenRead, nullptr,
                                        keepPerception};
constexpr Block<CoverPointComponent> kCoverPoint{"coverPoint", kCoverPointFields, Placing::ReadThenPlace};
constexpr Block<NavLinkComponent> kNavLink{"navLink", kNavLinkFields, Placing::ResetThenRead, nullptr, nullptr, true};
constexpr Block<BuildArea> kBuildArea{"buildArea", kBuildAreaFields, Placing::ResetThenRead, nullptr, nullptr, true};
constexpr Block<BuildPiece> kBuildPiece{"buildPiece", kBuildPieceFields, Placing::ResetThenRead,
                                        nullptr,      nullptr,           true};
constexpr Block<SafeZone> kSafeZone{"safeZone", kSafeZoneFields, Placing::ResetThenRead, startZone, keepZone};
constexpr Block<LootContainer> kLootContainer{
    "lootContainer", kLootContainerFields, Placing::ResetThenRead, nullptr, nullptr, true};
constexpr Block<LootSpawner> kLootSpawner{"lootSpawner", kLootSpawnerFields, Placing::ResetThenRead, nullptr,
                                          keepSpawner};
constexpr Block<Constraint> kConstraint{"constraint", kConstraintFields};
constexpr Block<Vehicle> kVehicle{"vehicle", kVehicleFields, Placing::ResetThenRead, nullptr, keepVehicle};
constexpr Block<Carrier> kCarrier{"carrier", kCarrierFields};
constexpr Block<Movement> kMovement{"characterMovement", kMovementFields};

/// The blocks in the order the entity object's reader and writer take them.
constexpr auto kBlocks =
    std::tie(kAbilitySystem, kViewModel, kInventory, kPickup, kPerception, kCoverPoint, kNavLink, kBuildArea,
             kBuildPiece, kSafeZone, kLootContainer, kLootSpawner, kConstraint, kVehicle, kCarrier, kMovement);
/// The order of a copy: the view model first (the storages' notifications run in this order).
constexpr auto kCopyOrder =
    std::tie(kViewModel, kAbilitySystem, kInventory, kPickup, kPerception, kCoverPoint, kNavLink, kBuildArea,
             kBuildPiece, kSafeZone, kLootContainer, kLootSpawner, kConstraint, kVehicle, kCarrier, kMovement);

template <typename C>
void writeBlock(const entt::registry& registry, entt::entity actor, const Block<C>& block, json& object) {
    if (const C* component = registry.try_get<C>(actor)) {
        json value(json::value_t::object);
        Fields::writeFields<C>(*component, block.fields, value);
        object[block.key] = std::move(value);
    }
}

template <typename C>
void readBlock(entt::registry& registry, entt::entity actor, const Block<C>& block, const json& object) {
    const auto found = object.find(block.key);
    if (found == object.end()) {
        return;
    }
    const json& value = *found;
    C* component = nullptr;
    if (block.placing == Placing::ReadThenPlace) {
        C fresh;
        Fields::readFields<C>(value, fresh, block.fields);
        component = &registry.emplace_or_replace<C>(actor, std::move(fresh));
    } else {
        if (block.placing == Placing::ObjectsOnly && !value.is_object()) {
            return;
        }
        component = &registry.emplace_or_replace<C>(actor);
        Fields::readFields<C>(value, *component, block.fields);
    }
    if (block.afterRead) {
        block.afterRead(*component);
    }
}

template <typename C>
void copyBlock(entt::registry& registry, entt::entity source, entt::entity target, const Block<C>& block) {
    const C* original = registry.try_get<C>(source);
    if (!original) {
        return;
    }
    C copy;
    if (block.copyWhole) {
        copy = *original;
    } else {
        Fields::copyFields<C>(*original, copy, block.fields);
        if (block.keep) {
            block.keep(*original, copy);
        }
    }
    registry.emplace_or_replace<C>(target, std::move(copy));
}

} // namespace

void writeComponents(Scene& scene, entt::entity actor, json& object) {
    std::apply([&](const auto&... block) { (writeBlock(scene.registry, actor, block, object), ...); }, kBlocks);
}

void readComponents(Scene& scene, entt::entity actor, const json& object) {
    if (!object.is_object()) {
        return;
    }
    std::apply([&](const auto&... block) { (readBlock(scene.registry, actor, block, object), ...); }, kBlocks);
}

void copyComponents(Scene& scene, entt::entity source, entt::entity target) {
    std::apply([&](const auto&... block) { (copyBlock(scene.registry, source, target, block), ...); }, kCopyOrder);
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.gameFramework.write = writeComponents;
    hooks.gameFramework.read = readComponents;
    hooks.gameFramework.copy = copyComponents;
}

} // namespace GameFramework
