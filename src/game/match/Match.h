#pragma once
/// One match on the island: every fighter, the flying bus, the storm, the loot, the build pieces, the cars and the
/// island's looks live in `tavrok::Match`. The game client owns one (offline play, or a copy of a server's match fed
/// by events and snapshots) and the dedicated server owns one per running match. `tavrok::Fighter` is one player or
/// bot inside it; `tavrok::MatchSetup` the start parameters; `tavrok::FighterInput` one fighter's input for one tick
/// (its member order, kinds and defaults are also the wire form of the game protocol).
///
/// Life: construct, `start`, `tick` per frame (a network client runs `clientTick` instead), `clear`, destroy. The
/// owner clears before it starts again and before it destroys the object; the destructor never touches the scene.
/// Everything runs on the one thread that owns the match. Units: metres, seconds, degrees for look angles (yaw about
/// y, pitch -88..80), radians in the cars and pets. y is up. Entities are scene entity ids (`entt::null` = none);
/// physics bodies and characters are the physics world's integer ids; sound loops are audio voice ids, 0 = none.
///
/// One MT19937 (`rng`) is the match's only random source. Every draw is taken in a fixed order so that a seeded
/// match repeats; integers in 0..n-1 use `drawIndex` (Lemire's multiply-and-reject), picks among four `drawTopTwo`,
/// floats `drawUnit`/`drawRange`. Never use std distributions or std::shuffle on it.
///
/// Names: where the fighters' code and the match core gave one field two names, the match core's name is used:
/// index = `id`, entity = `modelEntity`, isLocal = `local`, isHuman = `human`, grounded = `onGround`, crouched =
/// `crouching`, buildMode = `building`, buildPiece = `buildKind`, carPassenger = `seat` (1), carCooldown = `carTimer`,
/// editMode = `editing`, reloadTimer/reloadTime = `reloadTime`/`reloadDuration`, useTimer/useTime =
/// `useTime`/`useDuration`, recoilTimer = `muzzleFlash`, kills = `eliminations`, lastAttacker = `killer`, deadTime =
/// `eliminatedTime`, landTimer = `landTime`, aimOrigin/aimDir/hasAim = `viewPosition`/`viewDirection`/`viewValid`,
/// InventorySlot::loaded = `ItemSlot::magazine`; on the match viewer = `localIndex`, netRole = `setup.role`, clock =
/// `matchTime`, mode = `setup.mode`, busLength = `busRouteLength`, dropTime = `busJumpDelay`, hasViewPoint =
/// `viewPointValid`, promptProgress = `promptHold`, killFeed = `feed`, over = `matchOver`, spectateTarget =
/// `spectateIndex`, sinceEliminated = `spectateTime`, the match's hurtTimer = `hurtFlash`, hitMarkerTimer =
/// `hitMarkerTime`, arenaSpot = `platformSpot`, storm = the `storm...` members.

#include "ecs/Entity.h"
#include "game/data/Catalog.h"
#include "game/data/GameRandom.h"
#include "game/poses/ClipMixer.h"
#include "game/poses/Locomotion.h"
#include "gameplay/Interactables.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

class Scene;
struct SkeletalMeshComponent;
struct InstancedMeshComponent;
struct ParticleSystemComponent;
struct Particle;
struct RayHit;
class GameWorld;
class Physics;
class ModelAsset;
struct InstancedMeshComponent;

namespace Net {
class Writer;
class Reader;
}

namespace Breakables {
struct Result;
}

namespace tavrok {


/// Network roles of a match (`MatchSetup::role`).
enum MatchRole : int { RoleOffline = 0, RoleServer = 1, RoleClient = 2 };

/// Fighter states (`Fighter::state`); 1 and 2 together are "in the air".
enum FighterState : int { StateBus = 0, StateSkydive = 1, StateGlide = 2, StateOnFoot = 3, StateEliminated = 4 };

/// The null scene entity.
inline constexpr entt::entity kNoEntity = entt::entity{0xFFFFFFFFu};

/// The pet companion's motion; radians and m/s.
struct PetState {
    entt::entity actor = kNoEntity;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float speed = 0.0f;
    float bobTime = 0.0f;
    float clipTime = 0.0f;
    float previousClipTime = 0.0f;
    float blend = 0.0f;
    std::int32_t clip = -1;
    std::int32_t previousClip = -1;
    std::uint8_t placed = 0;
    std::uint8_t moving = 0;
};

/// One fighter entry given by the server's start message.
struct FighterEntry {
    std::string name;
    std::string hero;
    std::string pickaxe;
    std::string glider;
    std::uint8_t human = 0; ///< a person plays it
    std::uint8_t autoplay = 0; ///< the person asked the bot brain to play for them
    int peer = 0; ///< the transport's peer id on the server
};

/// The start parameters of a match; copied into the match at start.
struct MatchSetup {
    int role = RoleOffline;
    std::vector<FighterEntry> entries; ///< empty: one local player and `bots` bots
    int localEntry = 0;
    int bots = 39; ///< fighters = bots + 1, at most 100
    std::string hero = "hero_vanguard";
    std::string name = "Kelmor";
    std::string pickaxe = "pick_vanguard";
    std::string glider = "glider_classic";
    WrapLook wrap;
    std::string pet;
    float petScale = 0.3f;
    std::uint8_t petFlies = 0;
    std::uint8_t fixedSeed = 0; ///< automated run: the local fighter is driven by the bot brain
    std::uint32_t seed = 0; ///< 0: drawn from the system's random device
    float startHour = -1.0f; ///< negative: drawn
    std::string mode = "bt"; ///< "bt", "nobuild", "arena", "builder"; anything else behaves as "bt"
    std::uint8_t respawn = 0; ///< practice match: eliminated fighters return, no storm, never ends
};

/// One fighter's input for one tick. The order, kinds and defaults are the wire form; held flags are `sprint`,
/// `crouch`, `crouchHeld`, `fire`, `aim` and `interactHeld`; every other flag is a one-shot press.
struct FighterInput {
    float moveX = 0.0f; ///< right -1..1; in a car the steering
    float moveForward = 0.0f; ///< forward -1..1; in a car the throttle
    float yaw = 0.0f; ///< degrees
    float pitch = 0.0f; ///< degrees
    std::uint8_t jump = 0; ///< press; the handbrake in a car
    std::uint8_t sprint = 0; ///< held; nitro in a car
    std::uint8_t crouch = 0; ///< held (bot brain)
    std::uint8_t crouchPressed = 0;
    std::uint8_t crouchHeld = 0;
    std::uint8_t sprintPressed = 0;
    std::uint8_t fire = 0; ///< held
    std::uint8_t firePressed = 0;
    std::uint8_t aim = 0; ///< held
    std::uint8_t reload = 0;
    std::uint8_t interact = 0; ///< press; leave the vehicle in a car
    std::uint8_t interactHeld = 0;
    std::uint8_t pressFlag12 = 0;
    std::uint8_t deployGlider = 0;
    int selectSlot = -2; ///< -2 no change, -1 pickaxe, 0..4 a slot
    int slotScroll = 0; ///< 0 no change
    int emoteChoice = -1; ///< -1 none
    std::uint8_t horn = 0;
    std::uint8_t siren = 0;
    int buildPiece = -1; ///< -1 none, 0 wall, 1 floor, 2 ramp, 3 roof
    std::uint8_t keyF5 = 0; ///< build mode on or off
    std::uint8_t buildRightClick = 0; ///< next build material
    std::uint8_t buildKeyR = 0; ///< next stairs turn
    std::uint8_t keyG = 0; ///< edit a piece or confirm the edit
    std::uint8_t editRightClick = 0; ///< reset the edit
    std::uint8_t keyH = 0; ///< repair

    /// The wire form: the 22 flags as a 32-bit field (bit n the n-th flag in declaration order), the two
    /// movement bytes (100 + 100 x value), yaw and pitch, the four numbers as zigzag varints, then the view
    /// position and direction as three floats each.
    static void write(Net::Writer& writer, const FighterInput& input, const glm::vec3& viewPosition,
                      const glm::vec3& viewDirection);
    /// Reads the wire form into `input` (starting from the defaults); false when the data ended or an angle or
    /// view component is not finite.
    static bool read(Net::Reader& reader, FighterInput& input, glm::vec3& viewPosition, glm::vec3& viewDirection);
};

/// One inventory slot: kind 0 empty, 1 weapon, 2 consumable.
struct ItemSlot {
    std::uint8_t kind = 0;
    std::string id;
    std::int32_t rarity = 0;
    std::int32_t magazine = 0; ///< shots in a weapon's magazine
    std::int32_t count = 0; ///< stack of a consumable
};

/// One storm phase: seconds of wait, seconds of shrink, radius before scaling (m), health lost per tick outside.
struct StormPhase {
    float wait = 0.0f;
    float shrink = 0.0f;
    float radius = 0.0f;
    float damage = 0.0f;
};

/// One HUD feed line (eliminations and storm notices); newest first in `Match::feed`.
struct FeedEntry {
    std::string text;
    float age = 0.0f; ///< seconds
    std::uint8_t mine = 0; ///< about the local fighter
};

/// A floating damage figure or banner the HUD draws and ages.
struct DamageText {
    glm::vec3 position{0.0f};
    std::string text;
    glm::vec4 colour{1.0f};
    float age = 0.0f;
    float scale = 1.0f;
};

/// A running vault or mantle (fighters' traversal).
struct Traversal {
    bool active = false;
    bool vault = false; ///< true vault, false mantle
    float elapsed = 0.0f;
    float duration = 0.0f;
    float exitSpeed = 0.0f;
    glm::vec3 p0{0.0f}, p1{0.0f}, p2{0.0f}, p3{0.0f};
    glm::vec3 exitDirection{0.0f};
};

/// One place on the build grid (cells 5.12 m, levels 3.84 m); kind -1 = no slot.
struct BuildSlot {
    std::int32_t kind = -1; ///< 0 wall, 1 floor, 2 stairs, 3 roof
    std::int32_t rotation = 0;
    std::int32_t cellX = 0;
    std::int32_t level = 0;
    std::int32_t cellZ = 0;
    float base = 0.0f; ///< grid base height in force when the slot was made
};

/// A grid point a piece touches, in cell and level units; ordered by x, level, z.
struct BuildNode {
    std::int32_t x = 0;
    std::int32_t level = 0;
    std::int32_t z = 0;
    bool operator<(const BuildNode& o) const
    {
        if (x != o.x)
            return x < o.x;
        if (level != o.level)
            return level < o.level;
        return z < o.z;
    }
    bool operator==(const BuildNode& o) const { return x == o.x && level == o.level && z == o.z; }
};

/// One build piece; its id is its index in `Match::pieces` (broken pieces stay with `alive` 0). The first six
/// members are its slot.
struct BuildPiece {
    std::int32_t kind = 0;
    std::int32_t rotation = 0;
    std::int32_t cellX = 0;
    std::int32_t level = 0;
    std::int32_t cellZ = 0;
    float base = 0.0f;
    std::int32_t material = 0; ///< 0 wood, 1 brick, 2 metal
    float health = 0.0f;
    float maxHealth = 0.0f;
    float buildRemaining = 0.0f; ///< health still to gain while it builds up
    float hitFlash = 0.0f; ///< seconds
    std::uint8_t grounded = 0;
    std::uint8_t alive = 1;
    std::int32_t owner = -1;
    std::uint32_t editMask = 0;
    std::vector<std::int32_t> bodies; ///< physics bodies of its collision
    std::vector<BuildNode> nodes;
};

/// A grenade, rocket or launcher grenade in flight (also the thrown grenades of `Match::grenades`).
struct Projectile {
    std::int32_t owner = -1;
    const WeaponDef* weapon = nullptr; ///< rockets and launcher grenades
    const ItemDef* item = nullptr; ///< thrown grenades
    std::int32_t rarity = 0;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float age = 0.0f;
    float fuse = 0.0f;
    float gravity = 0.0f; ///< m/s² downward
    entt::entity entity = kNoEntity;
    std::uint8_t spent = 0;
    std::int32_t id = 0; ///< from `Match::nextProjectileId`
};

/// The bot brain's state, inside each fighter. Angles in degrees.
struct BotBrain {
    int botMode = 0; ///< 0 idle, 1 loot, 2 roam, 3 fight, 4 flee the storm, 5 heal
    glm::vec3 botGoal{0.0f};
    float botThinkTimer = 0.0f;
    float botStuckTime = 0.0f;
    float botStrafe = 1.0f;
    float botStrafeTimer = 0.0f;
    float botReaction = 0.0f;
    float botAimErrorYaw = 0.0f;
    float botAimErrorPitch = 0.0f;
    float botSkill = 0.5f;
    float botJumpTimer = 0.0f;
    float botJumpPoint = 0.5f;
    float botMaterialTimer = 0.0f;
    float botBuildCooldown = 0.0f;
    float botLootPause = 0.0f;
    int botSkipChest = -1;
    float botProgressTime = 0.0f;
    float botBestDistance = 1e9f;
    glm::vec3 botLastGoal{0.0f};
    int botTargetFighter = -1;
    int botChest = -1;
    glm::vec3 botLastPosition{0.0f};
    float botYaw = 0.0f;
    float botPitch = 0.0f;
    int botChestSince = 0; ///< chest being approached, for the give-up clock
    float botChestTime = 0.0f; ///< seconds spent approaching `botChest`
    float botAloneTime = 0.0f; ///< seconds without a target (used where no storm ever comes)
};

/// One player or bot. A fighter is reset (every member back to its default) when the list is rebuilt or cleared.
struct Fighter {
    int id = 0; ///< index in `Match::fighters`
    entt::entity modelEntity = kNoEntity;
    entt::entity heldEntity = kNoEntity;
    std::string pet;
    float petScale = 0.3f;
    std::uint8_t petFlies = 0;
    PetState petState;
    entt::entity gliderEntity = kNoEntity;
    std::string pickaxe = "pick_ironbeak";
    std::string glider = "glider_classic";
    WrapLook wrap;
    int character = -1; ///< physics character id
    std::string name;
    std::string hero;
    std::uint8_t local = 0;
    std::uint8_t human = 0;
    int peer = 0;
    int entry = -1; ///< index of its entry in the setup's entries, -1 none
    glm::vec3 viewPosition{0.0f}; ///< aim origin (camera or network)
    glm::vec3 viewDirection{0.0f, 0.0f, 1.0f};
    std::uint8_t viewValid = 0;
    Interactables::HoldProgress hold;
    std::uint8_t shotCount = 0;
    std::uint8_t swingCount = 0;
    int state = StateBus;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float bodyYaw = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    std::uint8_t onGround = 0;
    std::uint8_t crouching = 0;
    std::uint8_t sprinting = 0;
    std::uint8_t aiming = 0;
    float stamina = 100.0f;
    float staminaDelay = 0.0f;
    float health = 100.0f;
    float shield = 0.0f;
    ItemSlot slots[5];
    int selectedSlot = -1;
    /// The weapon in the fighter's hands: null when the selected slot lies outside 0..4 (the pickaxe is -1) or
    /// does not hold a weapon (kind 1); else the catalogue's weapon of the slot's id.
    const WeaponDef* heldWeapon(const Catalog& catalog) const;
    std::map<std::string, int> ammo;
    int wood = 0;
    int brick = 0;
    int metal = 0;
    std::uint8_t building = 0;
    int buildKind = 0;
    int buildMaterial = 0;
    BuildSlot buildSlot;
    std::string buildReason;
    int car = -1;
    int seat = 0; ///< 0 driver, 1 passenger
    float carTimer = 0.0f;
    std::uint8_t editing = 0;
    float fireCooldown = 0.0f;
    float reloadTime = 0.0f; ///< seconds left of the running reload
    float reloadDuration = 0.0f;
    float bloom = 0.0f;
    float kick = 0.0f;
    int burstLeft = 0;
    float burstTimer = 0.0f;
    float useTime = 0.0f; ///< seconds a consumable has been in use (0 none)
    float useDuration = 0.0f;
    float swingCooldown = 0.0f;
    float swingAge = 0.0f;
    float lastSwingAt = 0.0f;
    std::uint8_t swingSide = 0;
    std::uint8_t swingCombo = 0;
    float gliderHeight = 0.0f;
    float gliderGrip = 0.0f;
    float gliderGripDepth = 0.15f;
    float muzzleFlash = 0.0f; ///< 0.22 after each shot (the firing pose)
    float hurtTimer = 0.0f; ///< 0.25 after damage
    float equipTimer = 0.0f; ///< 0.35 after a slot switch
    std::uint8_t fireWasHeld = 0;
    int eliminations = 0;
    int placement = 0; ///< 1 = winner, 0 not placed
    int killer = -1; ///< last attacker; after an elimination the eliminator
    float eliminatedTime = 0.0f;
    float airTime = 0.0f;
    float stormTickTimer = 0.0f;
    float landTime = 0.0f; ///< 0.45 after landing from the sky
    float respawnTimer = -1.0f;
    float damageDealt = 0.0f;
    int chestsOpened = 0;
    int ammoBoxesOpened = 0;
    int materialsHarvested = 0;
    int healed = 0;
    int emoteCount = 0;
    float jumpBuffer = 0.0f;
    float coyoteTime = 0.0f;
    std::uint8_t jumped = 0;
    std::uint8_t exhausted = 0;
    std::uint8_t sliding = 0;
    std::uint8_t slideQueued = 0;
    glm::vec3 slideDir{0.0f};
    float slideSpeed = 0.0f;
    float slideTime = 0.0f;
    float slideAirTime = 0.0f;
    float meshOffsetY = 0.0f;
    std::uint8_t gliderByHand = 0;
    Traversal traversal;
    float traversalCooldown = 0.0f;
    std::uint8_t airTraversalUsed = 0;
    int zipline = -1;
    std::string leaveLog;
    float zipDistance = 0.0f;
    float zipDirection = 1.0f;
    float fallTop = -1e9f;
    float leaveY = 0.0f;
    float fallImmunity = 0.0f;
    float lastFallHeight = 0.0f;
    float stuckTimer = 0.0f;
    float groundBelow = -1e9f;
    int groundBelowAge = 0;
    int emote = -1;
    float stepPhase = 0.0f;
    glm::vec2 moveInput{0.0f}; ///< (right, forward), length at most 1
    float lodTimer = 0.0f;
    float swingHitTimer = 0.0f; ///< seconds until the running swing's hit; 0 none
    glm::vec3 swingOrigin{0.0f}; ///< eye point at the start of the swing
    glm::vec3 swingDir{0.0f, 0.0f, 1.0f}; ///< unit aim direction at the start of the swing
    // building and editing
    int stairsTurn = 0; ///< extra quarter turns 0..3 of stairs
    float buildCooldown = 0.0f; ///< seconds until the fighter may build again
    float buildRepeat = 0.0f; ///< repeat timer of a held fire button in build mode
    BuildSlot lastSlot; ///< the slot of the previous search
    std::uint8_t editResumeBuild = 0; ///< build mode comes back when the edit ends
    std::uint8_t editDragging = 0; ///< fire was held during the last edit frame
    int editPiece = -1; ///< piece being edited
    std::uint32_t editSelection = 0; ///< wall tiles, floor quarters or stairs variant being built
    int editPaint = -1; ///< 1 removes, 0 restores (stairs: 1 while a path is drawn), -1 idle
    std::vector<int> editPath; ///< stairs: the tiles of the dragged path, at most five
    BotBrain botBrain;
    // animation: written by the fighter animation and the held items only
    float armState[3] = {0.0f, 0.0f, 0.0f}; ///< tool support share, weapon stance yaw (rad), support distance (m)
    float toolPose = 0.0f; ///< 0..1 pickaxe arm pose
    std::uint8_t handPosed = 0; ///< the close-up arm poses ran this frame
    float weaponPose = 0.0f; ///< 0..1 weapon-holding arm pose
    float hangPose = 0.0f; ///< 0..1 hanging from a glider bar or zipline handle
    ClipMixer baseMixer; ///< whole-body clip layer
    ClipMixer upperMixer; ///< upper-body clip layer
    float upperWeight = 0.0f;
    float aimBend = 0.0f; ///< degrees of look pitch bent into the spine
    int deathClip = -1;
    float cyclePhase = 0.0f; ///< 0..1 phase of the phase-locked cycles
    LocomotionState locomotion;
    float skydivePose = 0.0f;
    float divePose = 0.0f;
    float slidePose = 0.0f;
    float airPose = 0.0f;
    float bank = 0.0f; ///< radians of roll while steering in the sky
    float crouchPose = 0.0f;
    float stillPose = 0.0f;
};

/// A placed prop instance that floats over what lies under it (the float survey).
struct FloatingInstance {
    std::string name; ///< the entity's name
    std::int32_t instance = 0;
    float drop = 0.0f; ///< metres it floats, plus 0.03
    std::uint8_t remove = 0; ///< take it away rather than put it down
};

/// A short-lived point light of the effects (muzzle flashes, explosions).
struct TempLight {
    entt::entity entity = kNoEntity;
    float seconds = 0.0f;
};

/// A piece waiting to fall, at a time of the build clock.
struct CollapseEntry {
    float time = 0.0f;
    std::int32_t piece = -1;
};

/// Where a build aim ray ends: what it hit (a piece index, or -1) or where the region around the fighter cuts it.
struct BuildAim {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f}; ///< zero when nothing was hit
    std::uint8_t hit = 0;
    std::int32_t piece = -1;
};

/// The first cell edge crossed by a horizontal segment: axis 0 an x line, 1 a z line, at `line` x 5.12 m.
struct GridCrossing {
    bool found = false;
    float t = 0.0f;
    int axis = 0;
    int line = 0;
};

/// What the slot of a kind depends on besides the aim: the stairs under the fighter, the aim direction.
struct SlotContext {
    BuildSlot underStairs; ///< kind -1 when the fighter stands on no stairs
    int kind = -1;
    glm::vec3 aimDir{0.0f, 0.0f, 1.0f};
    const Fighter* fighter = nullptr;
};

/// An item lying on the ground: an ammo box when `ammoClass` is set, a pile when `material` is set, else an item.
/// The first five members are an `ItemSlot`'s value.
struct FloorItem {
    std::uint8_t kind = 0;
    std::string itemId;
    std::int32_t rarity = 0;
    std::int32_t magazine = 0;
    std::int32_t count = 0;
    std::string ammoClass;
    std::int32_t ammoAmount = 0;
    std::string material;
    std::int32_t materialAmount = 0;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    entt::entity modelEntity = kNoEntity;
    float age = 0.0f;
    float spin = 0.0f; ///< degrees
    bool resting = false;
    glm::vec3 arcFrom{0.0f};
    glm::vec3 arcTo{0.0f};
    float arcTime = -1.0f; ///< -1 when not on a throw arc
    std::int32_t uid = 0;
    bool announced = false;
};

/// A chest (kind 0) or ammo box (kind 1) of the island.
struct Chest {
    std::int32_t kind = 0;
    glm::vec3 position{0.0f};
    float yaw = 0.0f; ///< degrees
    entt::entity meshEntity = kNoEntity;
    std::int32_t instance = 0;
    bool opened = false;
    glm::vec3 scale{1.0f};
    entt::entity glowLight = kNoEntity;
    float openTime = -1.0f;
};

/// A door of the island: an instance of an instanced mesh with a static leaf body.
struct Door {
    entt::entity meshEntity = kNoEntity;
    std::int32_t instance = 0;
    glm::vec3 position{0.0f}; ///< closed position
    glm::vec3 scale{1.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; ///< closed rotation
    bool open = false;
    std::int32_t body = -1;
};

/// A zipline cable's two world end points.
struct Zipline {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
};

/// A car kind's handling and meshes.
struct CarKind {
    float topSpeed;
    float acceleration;
    float reverseSpeed;
    float turnRate;
    float fullHealth;
    int hasNitro;
    const char* bodyMesh;
    const char* leftWheelMesh;
    const char* rightWheelMesh;
};

/// The two kinds: 0 sports car, 1 police car.
extern const CarKind carKinds[2];

/// One car of the island. Radians; the frame: forward (sin yaw, 0, cos yaw), side (-cos yaw, 0, sin yaw).
struct Car {
    std::int32_t kind = 0;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float speed = 0.0f;
    float steer = 0.0f;
    float verticalSpeed = 0.0f;
    float health = 0.0f;
    float nitro = 100.0f;
    bool boosting = false;
    bool nitroLocked = false;
    bool wrecked = false;
    bool grounded = true;
    float wreckTime = 0.0f;
    float fireTimer = 0.0f;
    float wheelSpin = 0.0f;
    float hornCooldown = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    bool sirenOn = false;
    entt::entity sirenLights[2] = {kNoEntity, kNoEntity};
    float submergedTime = 0.0f;
    std::int32_t driver = -1;
    std::int32_t passenger = -1;
    glm::vec3 halfExtents{0.0f};
    std::vector<glm::vec3> wheelOffsets;
    std::vector<bool> frontWheels;
    entt::entity bodyPart = kNoEntity;
    std::vector<entt::entity> wheelParts;
    std::int32_t body = -1;
    std::map<int, float> bumpCooldowns;
    int engineVoice = 0;
    int skidVoice = 0;
    bool sunk = false; ///< sank: no longer updated or drawn
};

/// A car's forward (sin yaw, 0, cos yaw) and side (-cos yaw, 0, sin yaw) directions, and the world point of the
/// car point (a, b, c) = position + a side + (0, b, 0) + c forward.
glm::vec3 carForward(const Car& car);
glm::vec3 carSide(const Car& car);
glm::vec3 carPoint(const Car& car, const glm::vec3& local);

/// One fighter's pose in a received snapshot (client).
struct FighterSnap {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    float bodyYaw = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
};

/// A received snapshot kept for interpolation (client).
struct SnapshotFrame {
    float time = 0.0f;
    std::vector<FighterSnap> fighters;
};

/// The match event types (one byte at the head of each event record).
enum class MatchEvent : std::uint8_t {
    ItemAppeared = 1,
    ItemGone = 2,
    PiecePlaced = 3,
    PieceHealth = 4,
    PieceDestroyed = 5,
    PieceEdited = 6,
    ChestOpened = 7,
    DoorToggled = 8,
    PropHit = 9,
    PropBlast = 10,
    Explosion = 11,
    FighterDamaged = 12,
    Elimination = 13,
};

/// Integer draws of the match's generator (floats: `random01`, `randomRange` of the game's utilities).
/// Uniform integer in 0..n-1 by Lemire's multiply-and-reject (one or more draws); n 0 gives 0 without drawing.
std::uint32_t drawIndex(std::mt19937& rng, std::uint32_t n);
/// One draw shifted right by 30: 0..3.
int drawTopTwo(std::mt19937& rng);

/// A consumable of a loot table with its count.
struct LootConsumable {
    const char* id;
    int count;
};
/// The chest consumable table (a uniform integer 0..6 picks the row).
extern const LootConsumable kChestConsumables[7];
/// The ammo classes in cycle order: light, medium, heavy, shells, rockets.
extern const char* const kAmmoClasses[5];
/// Materials a chest throws, picked by the top two bits of one draw: wood, wood, stone, metal.
extern const char* const kChestMaterials[4];

/// One match. See the file's opening comment.
class Match {
public:
    Match(Scene* scene, GameWorld* world, Catalog* catalog);
    ~Match();
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    // ---- record (members in order) -----------------------------------------------------------------------------
    float stormScale = 1.0f;
    std::uint8_t autoInputActive = 0;
    FighterInput autoInput;
    std::uint8_t inputFrozen = 0;
    int carDemoMode = 0;
    int carDemoCar = -1;
    std::vector<std::shared_ptr<ModelAsset>> daylightMeshes;
    Scene* scene = nullptr;
    GameWorld* world = nullptr;
    Catalog* catalog = nullptr;
    MatchSetup setup;
    std::mt19937 rng{5489u};
    std::vector<Fighter> fighters;
    std::vector<Chest> chests;
    std::vector<Zipline> ziplines;
    std::vector<Door> doors;
    std::vector<FloorItem> floorItems;
    std::vector<Projectile> grenades;
    std::vector<entt::entity> matchEntities;
    std::vector<BuildPiece> pieces;
    // build grid state
    std::map<std::uint64_t, int> gridCells; ///< slot key -> piece index
    std::map<BuildNode, int> gridNodes; ///< node -> number of standing pieces touching it
    std::vector<int> gridPending; ///< pieces whose support must be checked
    std::uint8_t gridChanged = 0;
    float gridTimer = 0.0f;
    float gridBaseHeight = 0.0f; ///< height of build level 0
    std::map<std::string, int> occupiedSlots; ///< compact key of every standing piece -> piece id
    std::map<BuildNode, std::vector<int>> nodePieces; ///< standing pieces touching each grid node
    std::vector<CollapseEntry> collapseQueue; ///< sorted by time, then piece id
    float buildClock = 0.0f; ///< seconds of building time, advanced by the support update
    std::uint8_t piecesDirty = 0; ///< the pieces' render instances must be rebuilt
    entt::entity pieceMeshEntities[4][3] = {{kNoEntity, kNoEntity, kNoEntity}, {kNoEntity, kNoEntity, kNoEntity},
                                            {kNoEntity, kNoEntity, kNoEntity}, {kNoEntity, kNoEntity, kNoEntity}};
    entt::entity tileMeshEntities[2][3] = {{kNoEntity, kNoEntity, kNoEntity}, {kNoEntity, kNoEntity, kNoEntity}};
    std::vector<Car> cars;
    std::vector<entt::entity> hiddenCarInstances;
    std::map<int, FighterInput> lastInputs;
    std::map<int, FighterInput> remoteInputs;
    std::vector<std::vector<std::uint8_t>> eventLog;
    std::vector<std::uint32_t> goneItemIds;
    int nextItemId = 1;
    int localIndex = 0;
    std::deque<SnapshotFrame> snapshots;
    std::uint32_t lastSnapshotTick = 0;
    float playbackTime = -1.0f;
    // sky state saved before the day cycle changes it
    std::uint8_t skySaved = 0;
    std::uint8_t skyUseTimeOfDay = 0;
    int skyTimeStyle = 0;
    float skyTimeOfDay = 15.0f;
    float skyDayLength = 0.0f;
    float skyElevation = 64.0f;
    float skyAzimuth = 0.0f;
    float clockHour = 12.0f;
    float secondsPerHour = 26.0f;
    float nightFactor = 0.0f;
    std::vector<Projectile> projectiles;
    entt::entity fxEntity = kNoEntity;
    entt::entity stormWallEntity = kNoEntity;
    entt::entity stormRainEntity = kNoEntity;
    float flashTimer = 0.0f;
    float flashInterval = 3.0f;
    std::vector<StormPhase> stormPhases;
    int stormPhase = -1;
    float stormPhaseTime = 0.0f;
    std::uint8_t stormShrinking = 0;
    glm::vec2 stormCentre{0.0f}; ///< (x, z)
    glm::vec2 stormTargetCentre{0.0f};
    glm::vec2 stormFromCentre{0.0f};
    float stormRadius = 2000.0f;
    float stormTargetRadius = 2000.0f;
    float stormFromRadius = 2000.0f;
    glm::vec3 busStart{0.0f};
    glm::vec3 busEnd{0.0f};
    float busTime = 0.0f;
    float busRouteLength = 1.0f;
    float busSpeed = 52.0f;
    float busAltitude = 480.0f;
    float busJumpDelay = 4.0f;
    std::uint8_t busDone = 0;
    entt::entity busEntity = kNoEntity;
    entt::entity balloonEntity = kNoEntity;
    std::deque<FeedEntry> feed; ///< newest first; an entry lives 7 s, at most 6 remain
    std::vector<DamageText> damageTexts;
    float matchTime = 0.0f;
    std::uint8_t matchOver = 0;
    float hitMarkerTime = 0.0f;
    int hitMarkerKind = 0; ///< 1 body, 2 head, 3 elimination
    float hurtFlash = 0.0f;
    std::string prompt; ///< "text|colour index", rebuilt every tick
    float promptHold = 0.0f;
    float islandRadius = 900.0f;
    glm::vec2 islandCentre{0.0f}; ///< (x, z)
    glm::vec3 platformSpot{0.0f};
    int platformBody = 0;
    float spectateTime = 0.0f;
    int spectateIndex = -1;
    int stormInsideSound = 0;
    int busEngineSound = 0;
    int skydiveSound = 0;
    int chestHumSound = 0;
    std::shared_ptr<ModelAsset> animLibrary;
    entt::entity landscapeEntity = kNoEntity;
    glm::vec3 viewPoint{0.0f};
    std::uint8_t viewPointValid = 0;
    int nextProjectileId = 0;
    std::vector<TempLight> tempLights; ///< muzzle and explosion lights with their seconds left
    int liveLightCount = 0; ///< temporary lights alive after the last effects update
    float cameraShake = 0.0f; ///< raised by explosions near this machine's fighter; the camera reads it
    std::uint8_t buildDemoActive = 0; ///< the automated build demo runs (`buildDemoStep`)
    float effectsClock = -1.0f; ///< `buildClock` of the last effects update (one update per frame)
    std::string winnerName; ///< set when the match is decided ("nobody" when none is left)
    std::string lastLogLine; ///< the last line the match logged on "LogGame" (tests and the run's hash)
    std::uint64_t logHash = 1469598103934665603ull; ///< FNV-1a of every line the match logged

    // ---- queries and small services ---------------------------------------------------------------------------
    Physics* physics() const;
    float groundHeight(float x, float z) const;
    bool lineOfSight(const glm::vec3& from, const glm::vec3& to) const;
    int aliveCount() const;
    void playSound(const std::string& name, const glm::vec3& position, float volume, float range);
    int nearestDoor(const glm::vec3& position, float reach) const;
    int nearestChest(const glm::vec3& position, float reach, bool closedOnly) const;
    int nearestReachableChest(const glm::vec3& position, float reach) const;
    int nearestFloorItem(const glm::vec3& position, float reach) const;
    glm::vec3 randomLandPoint(const glm::vec2& centre, float radius);
    glm::vec3 landingPoint(const glm::vec3& from, const glm::vec3& to) const;
    void throwLastFloorItem(const glm::vec3& from, const glm::vec3& to);
    void setRemoteInput(int fighterIndex, const FighterInput& input, const glm::vec3& viewPosition,
                        const glm::vec3& viewDirection);
    void giveWeapon(Fighter& fighter, const std::string& weaponName, int rarity);
    void giveItem(Fighter& fighter, const std::string& itemName, int count);
    void resetBotBrain(Fighter& fighter);
    bool isArenaOrBuilder() const;
    bool isClient() const { return setup.role == RoleClient; }
    bool isServer() const { return setup.role == RoleServer; }
    /// Volume of the storm loop for a fighter at its place: 0 before the eye, 0.55 on the edge, 0.35 far out.
    float stormLoopVolume(const Fighter& fighter) const;
    /// Makes the process-wide emote list equal to the catalogue's names when they differ.
    static void setEmoteClipNames(const std::vector<std::string>& names);
    /// Logs one line on "LogGame" (display level) and folds it into `logHash`.
    void logGame(const std::string& line);
    /// Visits every instance of the scene's instanced meshes whose model name holds `pattern`, with its world
    /// position; actors from last to first in storage order, instances in order.
    void visitMeshInstances(const char* pattern,
                            const std::function<void(entt::entity, InstancedMeshComponent&, int, const glm::vec3&)>&
                                visit);
    /// A "Pickup" or "Ammo" actor showing a model at its rest pose, drawn with the matrix the match writes.
    entt::entity makeItemActor(const char* name, const std::string& modelPath);
    /// Folds a line into `logHash` without printing it (eliminations).
    void foldLogHash(const std::string& line);
    /// Adds a feed line at the front.
    void addFeed(const std::string& text, bool mine);

    // ---- start and teardown -----------------------------------------------------------------------------------
    void start(const MatchSetup& setup);
    void clear();
    void placeOnFoot(Fighter& fighter, const glm::vec3& position);
    entt::entity spawnBusProp(const std::string& fileName);

    // ---- tick -------------------------------------------------------------------------------------------------
    void tick(const FighterInput& localInput, float dt);
    void tickBus(float dt);
    void checkMatchOver();

    // ---- storm ------------------------------------------------------------------------------------------------
    void tickStorm(float dt);
    std::string stormTestSetup(int step);
    float stormDamagePerTick() const;
    float stormTimeLeft() const;

    // ---- loot, floor items, chests ----------------------------------------------------------------------------
    ItemSlot rollLoot(bool isChest);
    void spawnItem(const ItemSlot& slot, const glm::vec3& position, const glm::vec3& velocity);
    void spawnAmmo(const std::string& ammoClass, int amount, const glm::vec3& position);
    void spawnMaterials(const std::string& material, int amount, const glm::vec3& position);
    bool takeFloorItem(Fighter& fighter, int index);
    void tickLoot(float dt);
    void spawnFloorLoot();
    void removeFloorItem(int index);
    void buildChests();
    void tickChests(float dt);
    void openChest(int index, int fighter);
    /// Loudness of the chests' hum with the nearest closed chest `distance` metres away: 0.9 (1 - d / 26)^1.5
    /// under 26 m, else 0.
    static float chestHumVolume(float distance);

    // ---- kit and platform -------------------------------------------------------------------------------------
    void giveStartingKit(Fighter& fighter);
    void buildArenaPlatform();

    // ---- damage and eliminations ------------------------------------------------------------------------------
    void damageFighter(int victim, float amount, int attacker, bool head, const glm::vec3& hitPoint,
                       const std::string& weapon);
    void eliminate(int victim, int attacker, const std::string& weapon);

    // ---- bots -------------------------------------------------------------------------------------------------
    FighterInput botInput(Fighter& fighter, float dt);
    /// True when the slot holds a consumable whose effect raises the fighter's health or shield.
    bool itemHelps(const Fighter& fighter, const ItemSlot& slot) const;

    // ---- doors and ziplines -----------------------------------------------------------------------------------
    void buildDoors();
    void toggleDoor(int index, const glm::vec3& actorPosition);
    void clearDoors();
    void buildZiplines();

    // ---- looks, day and night, pets ---------------------------------------------------------------------------
    void setupFighters();
    void loadFighterModel(Fighter& fighter);
    void startDayNight();
    float updateDaylight();
    void restoreSky();

    // ---- cars -------------------------------------------------------------------------------------------------
    void setupCars();
    entt::entity spawnCarPart(const std::string& meshName);
    void poseCar(Car& car);
    void clearCars();
    int nearestCar(const Fighter& fighter, float reach) const;
    void enterCar(Fighter& fighter, int carIndex);
    void exitCar(Fighter& fighter);
    void damageCar(int carIndex, float amount, const glm::vec3& point);
    void wreckCar(int carIndex, bool explode);
    void driveCar(int carIndex, const FighterInput* input, float dt);
    void tickCars(float dt);

    // ---- fighters, combat and building (the fighters' code) ---------------------------------------------------
    void updateFighter(Fighter& fighter, const FighterInput& input, float dt);
    void moveFighter(Fighter& fighter, const FighterInput& input, float dt);
    void interact(Fighter& fighter, const FighterInput& input, float dt);
    void animateFighter(Fighter& fighter, float dt);
    void updateHeldItem(Fighter& fighter);
    void placeHeldItems(Fighter& fighter);
    void openGlider(Fighter& fighter);
    void tickGrenades(float dt);
    void tickBuildSupport(float dt);
    void tickProjectiles(float dt);
    void tickEffects(float dt);
    void initGridBase();
    void setUpBuildGrid();
    float waterLevelAt(float x, float z) const;
    /// Stands this machine's fighter on the ground (or the first surface under `top` below 599 m) at (x, z);
    /// returns its body's skeletal mesh, shown, or null when it has none.
    SkeletalMeshComponent* placeFighter(float x, float z, float top);
    /// Lifts this machine's fighter by `height` metres; it falls from there with fall damage.
    void liftViewer(float height);
    float heightAboveGround(Fighter& fighter, bool fresh);
    void botBuildCover(Fighter& fighter, const glm::vec3& directionToAttacker);
    /// A bot builds cover toward the fighter it reacts to (the vector from the bot to that fighter).
    void botBuild(Fighter& fighter, const glm::vec3& toTarget);
    BuildSlot findBuildSlot(Fighter& fighter, int kind, const glm::vec3& eye, const glm::vec3& direction,
                            std::string& reason);
    int placePiece(const BuildSlot& slot, int material, int owner, bool instant);
    void damagePiece(int index, float amount, const glm::vec3& point);
    void destroyPiece(int index, bool withDebris);
    void breakPiece(int index, bool effects);
    void editPiece(int index, std::uint32_t pattern);
    void setEditMask(int index, std::uint32_t mask);
    void explode(const glm::vec3& point, float radius, float damage, int instigator, const std::string& cause);
    /// Damages an island prop; the prop's material text ("wood", "stone", "metal"), empty when nothing that
    /// yields material was hit.
    std::string damageProp(entt::entity entity, const glm::vec3& hitPoint, const glm::vec3& normal, float amount,
                           int attacker, bool showNumber);
    void blastProps(const glm::vec3& point, float radius);
    float distanceFromViewer(const glm::vec3& point, const glm::vec3& normal, bool light);
    void spawnTracer(const glm::vec3& from, const glm::vec3& to);
    glm::vec3 muzzlePoint(const Fighter& fighter);
    /// The nearest zipline within 3.3 m of the point and the distance along it, -1 when none.
    int nearestZipline(const glm::vec3& point, float& along) const;
    void spawnHitSparks(const glm::vec3& point, const glm::vec3& normal, bool onFighter);
    std::string buildDemoStep(int step);
    // fighter frame step and movement on foot
    void fallEliminated(Fighter& fighter, float dt);
    void jumpFromBus(Fighter& fighter, const FighterInput& input);
    void placeBodyTransform(Fighter& fighter);
    void setFighterVisible(entt::entity entity, bool visible);
    /// The on-foot velocity step; true when it started a vault or mantle (the frame step then ends).
    bool moveOnFoot(Fighter& fighter, const FighterInput& input, const glm::vec3& move, float dt);
    void pressCrouch(Fighter& fighter, const FighterInput& input);
    void startSlide(Fighter& fighter, float speed);
    void turnBody(Fighter& fighter, float targetYaw, float dt);
    void fall(Fighter& fighter, const glm::vec3& velocityBefore, bool deepWater, float dt);
    void skyAfterMove(Fighter& fighter, const glm::vec3& before, const glm::vec3& controllerPosition, float dt);
    void skydiveStep(Fighter& fighter, const FighterInput& input, const glm::vec3& move, float dt);
    void glideStep(Fighter& fighter, const FighterInput& input, float dt);
    void land(Fighter& fighter);
    // vaults, mantles and ziplines
    bool tryTraversal(Fighter& fighter, const glm::vec3& move, bool airMode, bool sprintMode);
    void stepTraversal(Fighter& fighter, float dt);
    void rideZipline(Fighter& fighter, int index, float along);
    void stepZipline(Fighter& fighter, const FighterInput& input, float dt);
    void leaveZipline(Fighter& fighter, bool arrived);
    // hands: equipment, consumables, surroundings
    void useHands(Fighter& fighter, const FighterInput& input, float dt);
    void surroundings(Fighter& fighter, const FighterInput& input, float dt);
    void consumeOne(Fighter& fighter);
    void updateEdit(Fighter& fighter, const FighterInput& input);
    void updateBuild(Fighter& fighter, const FighterInput& input, float dt);
    // combat
    void startSwing(Fighter& fighter);
    void harvestHit(Fighter& fighter);
    void fireWeapon(Fighter& fighter);
    void throwGrenade(Fighter& fighter, const ItemDef& item);
    void spawnMuzzleFlash(const glm::vec3& point);
    void spawnSurfaceImpact(const glm::vec3& point, const glm::vec3& normal);
    void explodeProps(const glm::vec3& point, float radius, int attacker);
    std::string testHitInFront(Fighter& fighter, float fraction);
    std::string buildTestReport(Fighter& fighter, int kind, bool build);
    /// Server: a person's network aim becomes the eye and look direction when it is not finite, zero or
    /// over 5 m from the eye. Elsewhere, and for bots, the aim is the fighter's own.
    void aimOf(const Fighter& fighter, glm::vec3& origin, glm::vec3& direction) const;
    /// Distance from this machine's fighter to the point; infinitely far when there is none.
    float viewerDistance(const glm::vec3& point) const;
    std::string hitObject(const RayHit& hit, const glm::vec3& point, const glm::vec3& normal, float amount,
                          int attacker, bool showNumber);
    // projectiles and effects
    entt::entity spawnProjectileModel(const std::string& name, const std::string& file);
    void placeProjectileModel(const Projectile& projectile);
    ParticleSystemComponent* effectsSystem();
    void emitParticle(int emitter, const Particle& particle);
    void addTempLight(const char* name, const glm::vec3& position, const glm::vec3& colour, float intensity,
                      float radius, float seconds);
    // building: grid, slots, placing, support, edits
    float landHeight(float x, float z) const;
    float computeGridBase() const;
    float gridBase() const { return gridBaseHeight; }
    BuildAim buildAimPoint(const glm::vec3& feet, const glm::vec3& aimOrigin, const glm::vec3& aimDir);
    BuildSlot slotFromAim(const SlotContext& context, const BuildAim& aim, const glm::vec3& feet,
                          const glm::vec3& facing);
    std::string checkPlacement(const BuildSlot& slot, int owner);
    void buildPieceBodies(int piece);
    bool buildFromInventory(Fighter& fighter, const BuildSlot& slot, int preferredMaterial);
    bool isGrounded(const BuildSlot& slot, const std::vector<BuildNode>& nodes);
    bool touchesPiece(const BuildSlot& slot) const;
    bool isSupported(const BuildSlot& slot);
    std::vector<int> pieceNeighbours(int piece) const;
    void rebuildPieceInstances();
    int editTarget(const Fighter& fighter, const glm::vec3& aimOrigin, const glm::vec3& aimDir);
    int editTileAt(int piece, const glm::vec3& rayOrigin, const glm::vec3& rayDir);
    int repairCost(const Fighter& fighter, int piece) const;
    void finishEdit(Fighter& fighter, bool confirm);
    /// Logs the island's floating prop groups on "LogAutomation".
    void floatSurvey();

    // ---- match network (events, snapshots, client frame) ------------------------------------------------------
    void encodePiecePlaced(int pieceIndex);
    void encodePieceHealth(int pieceIndex);
    void encodePieceDestroyed(int pieceIndex, bool debris);
    void encodePieceEdited(int pieceIndex);
    void encodeChestOpened(int chestIndex);
    void encodeDoorToggled(int doorIndex, const glm::vec3& togglerPosition);
    void encodePropHit(entt::entity entity, const glm::vec3& hitPoint, float amount, const glm::vec3& source);
    void encodePropBlast(const glm::vec3& centre, float radius);
    void encodeExplosion(const glm::vec3& centre, float radius);
    void encodeFighterDamaged(int victim, int attacker, float amount, bool headHit, bool shieldHit);
    /// The same with the point where the hit landed (the form above sends the victim's chest, 1.2 m up).
    void encodeFighterDamaged(int victim, int attacker, float amount, bool headHit, bool shieldHit,
                              const glm::vec3& point);
    void encodeElimination(int victim, int killer, const std::string& text);
    std::vector<std::vector<std::uint8_t>> takeEvents();
    int itemCode(const std::string& id) const;
    std::string itemFromCode(int code) const;
    std::string statusLine() const;
    void applyEvent(const std::uint8_t* bytes, std::size_t length);
    void encodeSnapshot(Net::Writer& writer, int receiver, std::uint32_t tick) const;
    bool applySnapshot(const std::uint8_t* bytes, std::size_t length);
    void clientTick(float dt, const FighterInput& localInput);
    void interactionPrompt(Fighter& fighter, const FighterInput& input, float dt);

private:
    void makeStormEntities();
    void measureIsland();
    void chooseBusRoute();
    void startLoops();
    void tickFeed(float dt);
    FighterInput inputFor(Fighter& fighter, const FighterInput& localInput, float dt, bool& demoDrive);
    void keepArenaAndPractice(float dt);
    void tickStormLooks(float dt);
    void tickSoundLoops();
    void dropLoot(Fighter& fighter);
    void destroyEntity(entt::entity entity);
    void botDecide(Fighter& fighter);
    void botGiveUp(Fighter& fighter, float minimum, float maximum);
    void botFight(Fighter& fighter, FighterInput& input, glm::vec2& move, bool& stopMoving, float dt);
    void botAvoidObstacles(Fighter& fighter, FighterInput& input, glm::vec2& move, bool fighting);
};

/// The material of an island prop by its model path: "metal", "wood" or "stone".
const char* propMaterial(const InstancedMeshComponent& mesh);
/// Writes `breakable`, `breakMaterial` and `pieceSize` of every instanced mesh of the island.
void scanIslandProps(Scene& scene);
/// The 9-bit tile mask the HUD marks for a stairs variant.
std::uint32_t stairsVariantTiles(std::uint32_t variant);
/// The stairs variant a dragged tile path picks, or `current` when it picks none.
std::uint32_t stairsVariantOfPath(const std::vector<int>& path, std::uint32_t current);
GridCrossing firstGridLineCrossing(const glm::vec2& from, const glm::vec2& to);
/// The feature and nature instances that float 0.25 to 45 m over what lies under them, in the order found.
std::vector<FloatingInstance> surveyFloatingInstances(Match& match);

/// One step of the app's automated chest check; `yaw` may be null.
std::string chestCheck(Match& match, int step, float* yaw);
/// One stage of the app's car demo; returns its log line.
std::string carDemoStep(Match& match, int stage);
/// The 50 bot names in order.
extern const char* const botNames[50];

/// Moves and animates a pet companion; `groundHeight` (x, z, reference height) may be empty.
void animatePet(PetState& state, Scene& scene, const PetLook& look, const glm::vec3& ownerPosition,
                const glm::vec3& ownerForward, bool show, float dt,
                const std::function<float(float, float, float)>& groundHeight);
/// The hour TAVROK_HOUR names: a decimal number clamped to 0..24; anything else (also "nan") reads 0.
float hourFromText(const char* text);
/// Bot name of fighter `index` (1 and up): the list's entry, followed by index / 50 from fighter 51 on.
std::string botName(int index);
/// Sets the glow (`albedoEmissive`) of every material of a fighter model.
void setModelGlow(ModelAsset& model, float glow);
/// Hides the pet's actor and clears `placed`.
void hidePet(PetState& state, Scene& scene);
/// Appends one mesh of boxes (minimum and maximum corners, model space) with a new material of that colour and
/// roughness to the model's first mesh, growing its bounds and triangle count.
void appendBoxMesh(ModelAsset& model, const glm::vec4& colour, float roughness,
                   const std::vector<std::pair<glm::vec3, glm::vec3>>& boxes);
/// The tint a piece is drawn with: cool while it builds up, darker with damage, brighter just after a hit.
glm::vec4 pieceTint(const BuildPiece& piece);
/// The world points of a slot's (or piece's) outline: eight for walls, floors and stairs, five for roofs.
std::vector<glm::vec3> pieceOutline(const BuildSlot& slot);

} // namespace tavrok
