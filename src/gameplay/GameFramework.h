#pragma once
/// The gameplay layer of one level in play. Every `GameWorld` owns one `Runtime`: it begins it with each play,
/// ticks it once a frame (before movement and physics, then again after the camera), and stops it with the play.
/// The runtime keeps the rules every gameplay system shares: whether this world may decide gameplay (authority),
/// whether an actor still takes part (liveness), deferred destruction, gameplay events to scripts, the gameplay
/// random generator, attributes, damage, death and revival, gameplay effects and abilities, and the shared tables
/// of the gameplay systems (inventories, weapons, perception, building, the safe zone, vehicles and carriers). The
/// systems' own frame work sits behind the hooks of the "systems" group below; until they exist those hooks do
/// nothing, no actor sits in a vehicle or rides a carrier, and an interaction changes nothing.
///
/// Actors are entities of the world's scene; the runtime owns no actor and no definition. Entity maps are ordered
/// by the unsigned 32-bit entity value. Event handlers (scripts) run inside the calls that emit them and may
/// change or destroy the same actor: every operation re-reads the actor and its component after an event.
///
/// Main thread only, inside the world's begin, frame and stop, the script API and the network layer.

#include "ecs/Entity.h"
#include "script/ScriptSystem.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class GameWorld;
class Scene;
struct AbilitySystemComponent;
struct Attribute;
struct Camera;
struct GameInput;
struct RunningAbility;

namespace GameFramework {

struct AbilityDef;
struct EffectDef;
using TagList = std::vector<std::string>;

/// Tells the definitions loader the content folder; it drops its cache when the folder changed.
void setDefinitionsRoot(const std::string& folder);
/// The folder the definitions are read from ("." until set).
const std::string& definitionsRoot();

/// One value of a gameplay event's payload (nil, number, text, boolean or actor), as scripts receive it.
using EventValue = ScriptSystem::EventValue;
EventValue numberValue(double value);
EventValue textValue(const std::string& value);
EventValue boolValue(bool value);
EventValue actorValue(entt::entity value);

/// The argument of `Runtime::applyDamage`.
struct DamageInfo {
    float amount = 0.0f; ///< before resistances; not a finite number counts 0
    std::string type = "Generic"; ///< a dot separates a parent from a child type ("Fire.Napalm")
    entt::entity instigator = entt::null; ///< the actor that caused it
    entt::entity causer = entt::null; ///< the thing that dealt it (a projectile, a zone); informational
    glm::vec3 hitPoint{0.0f}; ///< world position of the hit
    glm::vec3 direction{0.0f}; ///< any length; zero means none
    float knockback = 0.0f; ///< impulse along the direction for a simulated rigid body
    bool headshot = false; ///< passed on to the clients
    bool ignoreShield = false; ///< the "shield" attribute absorbs nothing
};

/// What a hit did; a refused hit has every field false or 0.
struct DamageResult {
    bool applied = false;
    float dealt = 0.0f; ///< taken by shield and health together (or by a build piece)
    float absorbed = 0.0f; ///< the shield's part
    float health = 0.0f; ///< health (or piece health) after the hit
    bool killed = false;
};

/// The run-time record of a navigation link an actor is crossing (owned by the navigation links).
struct LinkTraversal {
    glm::vec3 start{0.0f};
    glm::vec3 end{0.0f};
    std::int32_t kind = 0;
    float elapsed = 0.0f; ///< seconds
    float duration = 0.0f; ///< seconds
};

/// A recent noise that bots may hear; aged by perception and dropped after 0.6 s.
struct Noise {
    glm::vec3 position{0.0f};
    float radius = 0.0f; ///< metres
    std::uint32_t source = 0; ///< the entity value of the actor that made it
    float age = 0.0f; ///< seconds
};

/// An effect actor with a lifetime.
struct TimedEffect {
    entt::entity actor = entt::null;
    float secondsLeft = 0.0f;
};

class Runtime {
public:
    // --- lifecycle -------------------------------------------------------------------------------------------------

    /// Binds the runtime to a play, empties its tables, seeds the generator from the scene, resets every ability
    /// system and applies their start effects, then begins the gameplay systems.
    void begin(GameWorld& world, Scene& scene);
    /// The frame step (the world calls it only with dt > 0): abilities and effects, the systems, timed effect
    /// actors, deferred destruction.
    void tick(const GameInput& input, float dt);
    /// Held items and riders after physics and the camera.
    void lateTick(const GameInput& input, float dt);
    /// The player's lean, recoil and aiming zoom on the camera.
    void applyCameraEffects(Camera& camera);
    /// Destroys what play made for itself, empties the tables, forgets the definitions play loaded.
    void stop();

    // --- shared rules --------------------------------------------------------------------------------------------------

    /// True with no world, on a server or standalone world, and on a client while a server change is applied.
    bool hasAuthority() const;
    /// Alive, not dead, not waiting for destruction here or in the script system.
    bool isLive(entt::entity actor) const;
    /// The world's player character (never the null entity).
    bool isPlayer(entt::entity actor) const;
    /// Destroys the actor at the end of the next frame step (actors with scripts go through the script system).
    void destroyLater(entt::entity actor);
    /// Hands a gameplay event to the scripts: the actor's `scriptMethod`, the per-actor signal, and with
    /// `broadcast` the plain signal too. Nothing while scripts do not run.
    void emit(entt::entity actor, const char* scriptMethod, const char* signal, const std::vector<EventValue>& payload,
              bool broadcast = false);
    /// One xorshift step of `randomState`; the new state.
    std::uint32_t nextRandom();
    /// A new actor with a mesh: a skeletal mesh for ".glb"/".gltf", else a static mesh ("Cube" for an empty
    /// model) tinted with `colour`. Not recorded; owners append it to `spawned`.
    entt::entity spawnModel(const std::string& name, const std::string& model, const glm::vec3& position,
                            const glm::vec3& scale, const glm::vec3& colour);
    /// A particle actor "FX_<preset>" that stops after `lifetime` seconds and goes a frame step later.
    void spawnEffect(const std::string& preset, const glm::vec3& position, float lifetime, float scale);

    // --- attributes, damage, death, revival ------------------------------------------------------------------------------

    /// The attribute's current value; 0 with `exists` false when the actor, component or attribute is missing.
    float attribute(entt::entity actor, const std::string& name, bool* exists = nullptr) const;
    /// The attribute's effective maximum, 0 when absent.
    float maxAttribute(entt::entity actor, const std::string& name) const;
    /// True for a dead actor and for one that is not valid; false without an ability system.
    bool isDead(entt::entity actor) const;
    /// Sets the base, creating the attribute (maximum max(100, value)); "health" at its minimum kills.
    bool setAttribute(entt::entity actor, const std::string& name, float value);
    /// Adds or replaces (by exact name) a whole attribute record.
    void defineAttribute(entt::entity actor, const Attribute& attribute);
    /// Adds to the health base (any sign; never kills). No event.
    bool heal(entt::entity actor, float amount);
    DamageResult applyDamage(entt::entity actor, const DamageInfo& info);
    void die(entt::entity actor, entt::entity killer, const glm::vec3& direction);
    /// Brings a dead actor back with `health` (0 or less: its effective maximum).
    bool revive(entt::entity actor, float health);

    // --- effects ------------------------------------------------------------------------------------------------------

    /// The id of the applied (or stacked) effect, 1 for an instant one, 0 when nothing was applied.
    std::uint32_t applyEffect(entt::entity actor, const std::string& name, float level, entt::entity source);
    /// One execution of the effect's modifiers on base values.
    void executeEffect(entt::entity actor, const EffectDef& effect, float level, std::int32_t stacks,
                       entt::entity source);
    bool removeEffect(entt::entity actor, std::uint32_t id);
    /// Removes every effect that grants a tag under `tag`; how many.
    std::int32_t removeEffectsWithTag(entt::entity actor, const std::string& tag);
    std::int32_t effectStacks(entt::entity actor, const std::string& name) const;
    /// With authority, or a client's prediction for its own player.
    bool mayApplyLocally(entt::entity actor) const;

    // --- abilities -----------------------------------------------------------------------------------------------------

    bool grantAbility(entt::entity actor, const std::string& name);
    /// Empty on success, else "invalid", "remote", "unknown", "not_granted", "dead", "running", "cooldown",
    /// "blocked" or "cost".
    std::string activateAbility(entt::entity actor, const std::string& name, entt::entity target);
    /// Ends the running abilities of that name (every one for an empty name), last first; true when one ended.
    bool cancelAbility(entt::entity actor, const std::string& name);
    void endAbility(entt::entity actor, std::size_t index, bool cancelled);
    /// Runs the record's current step; `advanced` when it moved on, `ended` past the last step.
    void advanceAbility(entt::entity actor, RunningAbility& record, const AbilityDef& definition, float dt,
                        bool& advanced, bool& ended);
    bool isAbilityActive(entt::entity actor, const std::string& name) const;
    float cooldownRemaining(entt::entity actor, const std::string& name) const;

    // --- frame update ------------------------------------------------------------------------------------------------------

    /// Cooldowns, effect timers, regeneration, running abilities and removal after death of every ability system.
    void tickAbilitySystems(const GameInput& input, float dt);
    /// Restores the actor's gameplay state to its start (and, with authority, applies its start effects again).
    void resetActor(entt::entity actor);

    // --- the gameplay systems (inventories, weapons, perception, building, zones, loot, vehicles) -----------------------

    void beginItems();
    void beginAi();
    void beginPiecesAndZones();
    void beginPhysicsObjects();
    void tickInventories(const GameInput& input, float dt);
    void tickProjectiles(float dt);
    void tickPerception(float dt);
    void tickBuilding(float dt);
    void tickZones(float dt);
    /// Starts (or starts again from its first phase) a safe zone; false without a scene or authority, for an actor
    /// that is not a zone, or for a zone without phases.
    bool startZone(entt::entity zone);
    /// Whether the point is inside the zone's circle (on the edge counts inside); the null zone means
    /// `currentZone`. True with no scene, no zone, or a zone not started.
    bool isInsideZone(const glm::vec3& position, entt::entity zone) const;
    /// The zone scripts mean when they name none (the first the zone storage meets), or null.
    entt::entity currentZone() const;
    void tickLootSpawners(float dt);
    void tickVehiclesAndJoints(const GameInput& input, float dt);
    void tickHeldItems();
    void syncRiders(float dt);
    void resetVehiclesAndJoints();
    /// The victim's perception senses the instigator through its damage sense.
    void perceiveDamage(entt::entity victim, entt::entity instigator);
    /// Removes a build piece from its grid and destroys it.
    void destroyPiece(entt::entity piece);
    /// Drops `count` items (-1 all) of an inventory slot as a pickup.
    void dropItem(entt::entity actor, std::int32_t slot, std::int32_t count);
    /// A pickup of the item at the position; the null entity when none was made.
    entt::entity spawnPickup(const std::string& item, std::int32_t count, const glm::vec3& position,
                             std::int32_t ammo);
    /// Makes again the model actor of the item in the actor's active slot.
    void updateHeldItem(entt::entity actor);
    /// The vehicle the actor sits in, or null.
    entt::entity vehicleOf(entt::entity actor) const;
    /// The carrier the actor rides, or null.
    entt::entity carrierOf(entt::entity actor) const;
    void exitVehicle(entt::entity actor);
    void leaveCarrier(entt::entity actor, bool jump);
    /// The gameplay interaction of an actor with a target; false when nothing was done.
    bool interact(entt::entity actor, entt::entity target);

    /// The scene of the play, or null outside one.
    Scene* scene() const { return scene_; }
    GameWorld* world() const { return world_; }

    // --- the shared tables ----------------------------------------------------------------------------------------------

    entt::entity buildPreview = entt::null;
    std::map<entt::entity, std::vector<std::uint8_t>> linkMarks; ///< per mover, a link kind per path point
    std::map<entt::entity, LinkTraversal> linkTraversals;
    std::vector<Noise> noises;
    std::map<entt::entity, entt::entity> seatVehicle; ///< occupant to vehicle
    std::map<entt::entity, std::int32_t> seatIndex; ///< occupant to seat number
    std::map<entt::entity, entt::entity> riderCarrier; ///< rider to carrier
    std::map<entt::entity, std::vector<entt::entity>> ownerCells; ///< building to its cells
    std::map<entt::entity, entt::entity> cellOwner; ///< cell to the building that takes its damage
    std::int32_t serverChangeDepth = 0; ///< nested server changes being applied on a client
    std::map<entt::entity, glm::vec3> moveTargets; ///< per bot, its move order's destination
    std::vector<entt::entity> spawned; ///< actors the systems made for their own use; destroyed at stop
    std::vector<TimedEffect> timedEffects;
    std::vector<entt::entity> pendingDestroy; ///< destroyed at the end of the frame step; no duplicates
    std::uint32_t randomState = 0x9E3779B9u;
    std::int32_t navLinkCount = 0;
    bool collapsePending = false;
    float clock = 0.0f; ///< seconds of play since begin

private:
    AbilitySystemComponent* systemOf(entt::entity actor) const;
    AbilitySystemComponent& ensureSystem(entt::entity actor);
    bool isClientSide() const;
    void resetSystem(AbilitySystemComponent& system) const;
    void playHitReaction(entt::entity actor, const std::string& reaction);
    bool stopRunningAbilities(entt::entity actor, const std::string& name);
    void runAbilityLoop(entt::entity actor, std::size_t index, float dt);
    void tickEffectTimers(entt::entity actor, float dt);
    bool payCosts(entt::entity actor, const AbilityDef& definition);
    void expireTimedEffects(float dt);
    void runPendingDestroys();
    /// The due damage ticks of a zone on every live actor outside its circle.
    void damageOutsideZone(entt::entity zone, float dt);

    GameWorld* world_ = nullptr;
    Scene* scene_ = nullptr;
};

// --- free functions on a scene ----------------------------------------------------------------------------------------------

/// The entity when it is alive, else the null entity.
entt::entity liveEntity(Scene& scene, entt::entity actor);
// `random01` (the gameplay generator's step on a caller's state word) lives with the loot tables' data.
/// Degrees: the character's facing, a wanderer's, else the transform's turn about the vertical axis.
float yawOf(Scene& scene, entt::entity actor);
/// The unit facing vector (sin yaw, 0, cos yaw).
glm::vec3 forwardOf(Scene& scene, entt::entity actor);
glm::vec3 facingOf(Scene& scene, entt::entity actor);
/// The actor's body: feet (bottom centre), height and radius in metres; false when it is not a body.
bool bodyShape(Scene& scene, entt::entity actor, glm::vec3& feet, float& height, float& radius);
/// The process-wide replacement of the body function that weapon hit tests ask first (empty at start).
using BodyShapeFunction = std::function<bool(entt::entity, glm::vec3&, float&, float&)>;
BodyShapeFunction& bodyShapeOverride();
glm::vec3 eyePoint(Scene& scene, entt::entity actor);
glm::vec3 eyePosition(Scene& scene, entt::entity actor);
glm::vec3 chestPoint(Scene& scene, entt::entity actor);
/// A unit ray against the capsule of `radius` around bottom..top, as a row of spheres; the distance of the hit.
bool rayHitsBody(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& bottom, const glm::vec3& top,
                 float radius, float& distance);
/// The tint of a rarity (clamped to 0..5, Common to Mythic).
glm::vec3 rarityColor(int rarity);
/// Plays a sound at a point at pitch 1; nothing for an empty name.
void playSound(const std::string& name, const glm::vec3& position, float volume);
/// False for the same actor; true when `b` has no ability system; else unless both share a nonzero team.
bool areHostile(const Scene& scene, entt::entity a, entt::entity b);
/// Recomputes `current` and `effectiveMax` of every attribute from the bases and the active effects.
void recomputeAttributes(AbilitySystemComponent& system);
/// Equal lengths and equal bytes after ASCII lower-casing.
bool equalsIgnoreCase(const std::string& a, const std::string& b);
/// The text before the last '.', empty when there is none.
std::string parentName(const std::string& name);
/// The attribute of exactly that name, or null.
Attribute* findAttribute(AbilitySystemComponent& system, const std::string& name);
/// The value, or 0 when it is not a finite number (amounts from scripts and modifiers count 0 then).
float finiteOrZero(float value);
/// Removes one occurrence of each tag (exact text) from the list.
void removeGrantedTags(TagList& granted, const TagList& tags);

} // namespace GameFramework
