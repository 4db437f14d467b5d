#pragma once
/// The gameplay replication messages: one record per message kind, client to server (`GameplayRequestKind`) and
/// server to client (`GameplayUpdateKind`). Each record describes its fields once, in wire order, in `fields`, and
/// both writing and reading derive from it (`writeGameplay`, `readGameplay`), so sender and receiver cannot drift
/// apart. A message is the session type 33, the kind byte and the fields, without length or trailer.
///
/// Reading never trusts a count: lists are cut to their stated limits and stop at the end of the message, and a
/// non-finite float sets the reader's error flag (except the raw floats of a shot, which its validation checks).
/// Plain values; any thread.

#include "core/netcodec/NetCodec.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace GameNet {

enum class GameplayRequestKind : std::uint8_t {
    ActivateAbility = 1, CancelAbility, ReleaseAbility, Shot, ItemAction, Interact, Build, EditPiece, Seat,
    LeaveCarrier, BodyReport
};

enum class GameplayUpdateKind : std::uint8_t {
    AbilityAnswer = 1, AbilityState, InventoryState, HeldItem, Damage, Death, Revive, ShotResult, FireEffects,
    SpawnActor, DestroyActor, PickupState, LootOpened, PieceState, PieceDestroyed, ZoneState, VehicleSeats,
    CarrierRiders, BodyAuthority, JointBroken, RequestRefused
};

enum class SpawnKind : std::uint8_t { Pickup = 1, Piece = 2, Bot = 3 };

/// The session message type of every gameplay message.
constexpr std::uint8_t gameplayMessageType = 33;

/// Clears the writer and appends 33 and the kind.
void beginGameplayMessage(Net::Writer& writer, std::uint8_t kind);
void writeVec3(Net::Writer& writer, const glm::vec3& v);
/// Three floats; a non-finite one sets the reader's error flag.
glm::vec3 readVec3(Net::Reader& reader);

// ---- the two directions of field walking --------------------------------------------------------------------------

/// Writes fields.
struct FieldWriter {
    Net::Writer& w;
    static constexpr bool reading = false;
    void u8(std::uint8_t& v) { w.u8(v); }
    void u16(std::uint16_t& v) { w.u16(v); }
    void u32(std::uint32_t& v) { w.u32(v); }
    void f32(float& v) { w.f32(v); }
    void rawF32(float& v) { w.f32(v); }
    void varint(std::uint64_t& v) { w.varint(v); }
    void signedVarint(std::int64_t& v) { w.signedVarint(v); }
    void string(std::string& v) { w.string(v); }
    void vec3(glm::vec3& v) { writeVec3(w, v); }
    void rawVec3(glm::vec3& v) { writeVec3(w, v); }
    void rotation(glm::quat& v) { w.rotation(v); }
    /// A varint count, then each entry.
    template <class T, class Each> void list(std::vector<T>& items, std::size_t, Each each) {
        w.varint(items.size());
        for (T& item : items) {
            each(item);
        }
    }
};

/// Reads fields; every read leaves a defined value, errors are sticky.
struct FieldReader {
    Net::Reader& r;
    static constexpr bool reading = true;
    void u8(std::uint8_t& v) { v = r.u8(); }
    void u16(std::uint16_t& v) { v = r.u16(); }
    void u32(std::uint32_t& v) { v = r.u32(); }
    void f32(float& v) { v = r.finiteF32(); }
    void rawF32(float& v) { v = r.f32(); }
    void varint(std::uint64_t& v) { v = r.varint(); }
    void signedVarint(std::int64_t& v) { v = r.signedVarint(); }
    void string(std::string& v) { v = r.string(); }
    void vec3(glm::vec3& v) { v = readVec3(r); }
    void rawVec3(glm::vec3& v) {
        v.x = r.f32();
        v.y = r.f32();
        v.z = r.f32();
    }
    void rotation(glm::quat& v) { v = r.rotation(); }
    /// At most `limit` entries are read (a larger count is cut); reading stops at the first error.
    template <class T, class Each> void list(std::vector<T>& items, std::size_t limit, Each each) {
        const std::uint64_t count = std::min<std::uint64_t>(r.varint(), limit);
        items.clear();
        for (std::uint64_t i = 0; i < count && !r.error; ++i) {
            items.emplace_back();
            each(items.back());
        }
    }
};

/// A list of uids (at most 64 kept).
template <class IO> void uidList(IO& io, std::vector<std::uint64_t>& uids) {
    io.list(uids, 64, [&](std::uint64_t& uid) { io.varint(uid); });
}

template <class IO> void stringList(IO& io, std::vector<std::string>& texts, std::size_t limit) {
    io.list(texts, limit, [&](std::string& text) { io.string(text); });
}

// ---- client to server ---------------------------------------------------------------------------------------------

struct ActivateAbilityRequest {
    static constexpr auto kind = GameplayRequestKind::ActivateAbility;
    std::uint16_t key = 0; ///< prediction key
    std::uint64_t actor = 0;
    std::string ability;
    std::uint64_t target = 0; ///< 0 none
    std::uint64_t moveSequence = 0; ///< the client's latest move when it activated
    template <class IO> void fields(IO& io) { io.u16(key); io.varint(actor); io.string(ability); io.varint(target); io.varint(moveSequence); }
    bool operator==(const ActivateAbilityRequest&) const = default;
};

struct CancelAbilityRequest {
    static constexpr auto kind = GameplayRequestKind::CancelAbility;
    std::uint64_t actor = 0;
    std::string ability;
    template <class IO> void fields(IO& io) { io.varint(actor); io.string(ability); }
    bool operator==(const CancelAbilityRequest&) const = default;
};

struct ReleaseAbilityRequest {
    static constexpr auto kind = GameplayRequestKind::ReleaseAbility;
    std::uint64_t actor = 0;
    std::string ability;
    float heldSeconds = 0.0f;
    template <class IO> void fields(IO& io) { io.varint(actor); io.string(ability); io.f32(heldSeconds); }
    bool operator==(const ReleaseAbilityRequest&) const = default;
};

/// Floats travel raw: the shot's validation checks them itself.
struct ShotRequest {
    static constexpr auto kind = GameplayRequestKind::Shot;
    std::uint64_t shotId = 0;
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f};
    std::uint8_t triggerHeld = 0;
    std::uint32_t viewTimeMs = 0; ///< 0 when the client has no view time yet
    std::uint32_t seed = 0;
    float spread = 0.0f; ///< degrees
    template <class IO> void fields(IO& io) { io.varint(shotId); io.rawVec3(origin); io.rawVec3(direction); io.u8(triggerHeld); io.u32(viewTimeMs); io.u32(seed); io.rawF32(spread); }
    bool operator==(const ShotRequest&) const = default;
};

struct ItemActionRequest {
    static constexpr auto kind = GameplayRequestKind::ItemAction;
    std::uint8_t action = 0; ///< 1 select, 2 drop, 3 use, 4 reload, 5 aim on, 6 aim off
    std::int64_t slot = -1;
    std::int64_t count = -1; ///< -1 not given
    template <class IO> void fields(IO& io) { io.u8(action); io.signedVarint(slot); io.signedVarint(count); }
    bool operator==(const ItemActionRequest&) const = default;
};

struct InteractRequest {
    static constexpr auto kind = GameplayRequestKind::Interact;
    std::uint64_t target = 0;
    template <class IO> void fields(IO& io) { io.varint(target); }
    bool operator==(const InteractRequest&) const = default;
};

struct BuildRequest {
    static constexpr auto kind = GameplayRequestKind::Build;
    std::string piece;
    std::uint8_t material = 0;
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    template <class IO> void fields(IO& io) { io.string(piece); io.u8(material); io.vec3(position); io.f32(yaw); }
    bool operator==(const BuildRequest&) const = default;
};

struct EditPieceRequest {
    static constexpr auto kind = GameplayRequestKind::EditPiece;
    std::uint64_t piece = 0;
    std::uint32_t editMask = 0;
    template <class IO> void fields(IO& io) { io.varint(piece); io.u32(editMask); }
    bool operator==(const EditPieceRequest&) const = default;
};

struct SeatRequest {
    static constexpr auto kind = GameplayRequestKind::Seat;
    std::uint64_t vehicle = 0; ///< 0 leaves the vehicle
    std::int64_t seat = -1; ///< -1 any
    template <class IO> void fields(IO& io) { io.varint(vehicle); io.signedVarint(seat); }
    bool operator==(const SeatRequest&) const = default;
};

struct LeaveCarrierRequest {
    static constexpr auto kind = GameplayRequestKind::LeaveCarrier;
    template <class IO> void fields(IO&) {}
    bool operator==(const LeaveCarrierRequest&) const = default;
};

struct BodyReport {
    static constexpr auto kind = GameplayRequestKind::BodyReport;
    std::uint64_t body = 0;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};
    template <class IO> void fields(IO& io) { io.varint(body); io.vec3(position); io.rotation(rotation); io.vec3(velocity); }
    bool operator==(const BodyReport&) const = default;
};

// ---- server to client ---------------------------------------------------------------------------------------------

struct AbilityAnswer {
    static constexpr auto kind = GameplayUpdateKind::AbilityAnswer;
    std::uint16_t key = 0;
    std::uint8_t accepted = 0;
    std::string reason;
    template <class IO> void fields(IO& io) { io.u16(key); io.u8(accepted); io.string(reason); }
    bool operator==(const AbilityAnswer&) const = default;
};

struct AbilityStateUpdate {
    static constexpr auto kind = GameplayUpdateKind::AbilityState;
    struct Effect {
        std::string name;
        std::uint64_t handle = 0;
        std::uint8_t stacks = 0;
        float timeLeft = -1.0f; ///< -1 without end
        float level = 1.0f;
        bool operator==(const Effect&) const = default;
    };
    std::uint64_t actor = 0;
    std::uint16_t acknowledgedKey = 0;
    std::uint8_t flags = 0; ///< bit 0 dead
    std::uint8_t team = 0;
    std::vector<std::pair<std::string, float>> attributes; ///< name, base value
    std::vector<Effect> effects;
    std::vector<std::string> effectTags;
    std::vector<std::string> grantedTags;
    std::vector<std::pair<std::string, std::uint8_t>> running; ///< ability, step index
    std::vector<std::pair<std::string, float>> cooldowns; ///< ability, seconds left
    template <class IO> void fields(IO& io) {
        io.varint(actor); io.u16(acknowledgedKey); io.u8(flags); io.u8(team);
        io.list(attributes, 256, [&](auto& a) { io.string(a.first); io.f32(a.second); });
        io.list(effects, 256, [&](Effect& e) { io.string(e.name); io.varint(e.handle); io.u8(e.stacks); io.f32(e.timeLeft); io.f32(e.level); });
        stringList(io, effectTags, 512);
        stringList(io, grantedTags, 256);
        io.list(running, 64, [&](auto& a) { io.string(a.first); io.u8(a.second); });
        io.list(cooldowns, 256, [&](auto& c) { io.string(c.first); io.f32(c.second); });
    }
    bool operator==(const AbilityStateUpdate&) const = default;
};

struct InventoryStateUpdate {
    static constexpr auto kind = GameplayUpdateKind::InventoryState;
    struct Slot {
        std::string item;
        std::uint64_t count = 0;
        std::int64_t ammo = 0;
        bool operator==(const Slot&) const = default;
    };
    std::uint64_t actor = 0;
    std::uint64_t acknowledgedShot = 0;
    std::uint8_t selected = 0;
    std::vector<Slot> slots;
    std::vector<std::pair<std::string, std::uint64_t>> pools; ///< ammo or resource type, amount
    std::uint8_t reloading = 0;
    float reloadLeft = 0.0f;
    float useLeft = -1.0f; ///< -1 no use running
    template <class IO> void fields(IO& io) {
        io.varint(actor); io.varint(acknowledgedShot); io.u8(selected);
        io.list(slots, 256, [&](Slot& s) { io.string(s.item); io.varint(s.count); io.signedVarint(s.ammo); });
        io.list(pools, 256, [&](auto& p) { io.string(p.first); io.varint(p.second); });
        io.u8(reloading); io.f32(reloadLeft); io.f32(useLeft);
    }
    bool operator==(const InventoryStateUpdate&) const = default;
};

struct HeldItemUpdate {
    static constexpr auto kind = GameplayUpdateKind::HeldItem;
    std::uint64_t actor = 0;
    std::string item; ///< "" for an empty slot
    template <class IO> void fields(IO& io) { io.varint(actor); io.string(item); }
    bool operator==(const HeldItemUpdate&) const = default;
};

struct DamageNotice {
    static constexpr auto kind = GameplayUpdateKind::Damage;
    std::uint64_t victim = 0;
    std::uint64_t instigator = 0; ///< 0 none or not shared
    float amount = 0.0f;
    std::string type;
    float health = 0.0f; ///< the victim's value after the damage
    glm::vec3 hitPoint{0.0f};
    std::uint8_t flags = 0; ///< bit 0 headshot, bit 1 lethal
    template <class IO> void fields(IO& io) { io.varint(victim); io.varint(instigator); io.f32(amount); io.string(type); io.f32(health); io.vec3(hitPoint); io.u8(flags); }
    bool operator==(const DamageNotice&) const = default;
};

struct DeathNotice {
    static constexpr auto kind = GameplayUpdateKind::Death;
    std::uint64_t victim = 0;
    std::uint64_t killer = 0;
    glm::vec3 direction{0.0f};
    template <class IO> void fields(IO& io) { io.varint(victim); io.varint(killer); io.vec3(direction); }
    bool operator==(const DeathNotice&) const = default;
};

/// The messages that only name one actor.
template <GameplayUpdateKind K> struct ActorNotice {
    static constexpr auto kind = K;
    std::uint64_t actor = 0;
    template <class IO> void fields(IO& io) { io.varint(actor); }
    bool operator==(const ActorNotice&) const = default;
};
using ReviveNotice = ActorNotice<GameplayUpdateKind::Revive>;
using DestroyActorNotice = ActorNotice<GameplayUpdateKind::DestroyActor>;
using PieceDestroyedNotice = ActorNotice<GameplayUpdateKind::PieceDestroyed>;
using JointBrokenNotice = ActorNotice<GameplayUpdateKind::JointBroken>;

struct ShotResult {
    static constexpr auto kind = GameplayUpdateKind::ShotResult;
    std::uint64_t shotId = 0;
    std::uint8_t accepted = 0;
    std::string reason;
    std::uint64_t hits = 0; ///< only when accepted
    float damage = 0.0f; ///< only when accepted
    std::uint8_t killed = 0; ///< only when accepted
    template <class IO> void fields(IO& io) {
        io.varint(shotId); io.u8(accepted); io.string(reason);
        if (accepted == 1) {
            io.varint(hits); io.f32(damage); io.u8(killed);
        }
    }
    bool operator==(const ShotResult&) const = default;
};

struct FireEffects {
    static constexpr auto kind = GameplayUpdateKind::FireEffects;
    std::uint64_t shooter = 0;
    std::string weapon;
    glm::vec3 muzzle{0.0f};
    glm::vec3 end{0.0f};
    std::uint8_t projectile = 0;
    glm::vec3 launchVelocity{0.0f}; ///< only when projectile is 1
    template <class IO> void fields(IO& io) {
        io.varint(shooter); io.string(weapon); io.vec3(muzzle); io.vec3(end); io.u8(projectile);
        if (projectile == 1) {
            io.vec3(launchVelocity);
        }
    }
    bool operator==(const FireEffects&) const = default;
};

struct SpawnActorUpdate {
    static constexpr auto kind = GameplayUpdateKind::SpawnActor;
    std::uint64_t uid = 0;
    std::uint8_t spawnKind = 0; ///< `SpawnKind`; another value makes the message bad
    // Pickup
    std::string item;
    std::uint64_t count = 0;
    std::int64_t ammo = 0;
    glm::vec3 position{0.0f};
    std::uint8_t requireUse = 0;
    float respawnSeconds = 0.0f;
    // Build piece
    std::string pieceType;
    std::uint8_t material = 0;
    std::int64_t cellX = 0, cellY = 0, cellZ = 0;
    std::uint8_t direction = 0;
    std::uint64_t buildArea = 0;
    glm::vec3 rotation{0.0f}; ///< degrees
    glm::vec3 scale{1.0f};
    float health = 0.0f, maxHealth = 0.0f, built = 0.0f;
    std::uint32_t editMask = 0;
    std::uint8_t team = 0;
    std::uint8_t grounded = 0;
    // Bot
    std::string name;
    float yaw = 0.0f;
    std::vector<std::pair<std::string, std::uint64_t>> items;
    template <class IO> void fields(IO& io) {
        io.varint(uid); io.u8(spawnKind);
        switch (SpawnKind(spawnKind)) {
        case SpawnKind::Pickup:
            io.string(item); io.varint(count); io.signedVarint(ammo); io.vec3(position); io.u8(requireUse); io.f32(respawnSeconds);
            break;
        case SpawnKind::Piece:
            io.string(pieceType); io.u8(material); io.signedVarint(cellX); io.signedVarint(cellY); io.signedVarint(cellZ);
            io.u8(direction); io.varint(buildArea); io.vec3(position); io.vec3(rotation); io.vec3(scale);
            io.f32(health); io.f32(maxHealth); io.f32(built); io.u32(editMask); io.u8(team); io.u8(grounded);
            break;
        case SpawnKind::Bot:
            io.string(name); io.vec3(position); io.f32(yaw); io.u8(team);
            io.list(items, 256, [&](auto& i) { io.string(i.first); io.varint(i.second); });
            break;
        default:
            if constexpr (IO::reading) {
                io.r.fail();
            }
        }
    }
    bool operator==(const SpawnActorUpdate&) const = default;
};

struct PickupStateUpdate {
    static constexpr auto kind = GameplayUpdateKind::PickupState;
    std::uint64_t uid = 0;
    std::uint8_t taken = 0;
    std::uint64_t count = 0;
    template <class IO> void fields(IO& io) { io.varint(uid); io.u8(taken); io.varint(count); }
    bool operator==(const PickupStateUpdate&) const = default;
};

struct LootOpenedUpdate {
    static constexpr auto kind = GameplayUpdateKind::LootOpened;
    std::uint64_t uid = 0;
    std::uint8_t opened = 0;
    template <class IO> void fields(IO& io) { io.varint(uid); io.u8(opened); }
    bool operator==(const LootOpenedUpdate&) const = default;
};

struct PieceStateUpdate {
    static constexpr auto kind = GameplayUpdateKind::PieceState;
    std::uint64_t uid = 0;
    float health = 0.0f, maxHealth = 0.0f, built = 0.0f;
    std::uint32_t editMask = 0;
    std::uint8_t team = 0;
    template <class IO> void fields(IO& io) { io.varint(uid); io.f32(health); io.f32(maxHealth); io.f32(built); io.u32(editMask); io.u8(team); }
    bool operator==(const PieceStateUpdate&) const = default;
};

struct ZoneStateUpdate {
    static constexpr auto kind = GameplayUpdateKind::ZoneState;
    std::uint64_t zone = 0;
    std::int64_t phase = 0;
    std::uint8_t state = 0; ///< 1 waiting, 2 shrinking, 3 done
    float secondsLeft = 0.0f;
    float startX = 0.0f, startZ = 0.0f, targetX = 0.0f, targetZ = 0.0f;
    float startRadius = 0.0f, targetRadius = 0.0f;
    float radius = 0.0f, centreX = 0.0f, centreZ = 0.0f; ///< only when the state is not 2
    template <class IO> void fields(IO& io) {
        io.varint(zone); io.signedVarint(phase); io.u8(state); io.f32(secondsLeft);
        io.f32(startX); io.f32(startZ); io.f32(targetX); io.f32(targetZ); io.f32(startRadius); io.f32(targetRadius);
        if (state != 2) {
            io.f32(radius); io.f32(centreX); io.f32(centreZ);
        }
    }
    bool operator==(const ZoneStateUpdate&) const = default;
};

template <GameplayUpdateKind K> struct UidListUpdate {
    static constexpr auto kind = K;
    std::uint64_t owner = 0; ///< the vehicle or the carrier
    std::vector<std::uint64_t> uids; ///< occupants by seat (0 empty) or riders
    template <class IO> void fields(IO& io) { io.varint(owner); uidList(io, uids); }
    bool operator==(const UidListUpdate&) const = default;
};
using VehicleSeatsUpdate = UidListUpdate<GameplayUpdateKind::VehicleSeats>;
using CarrierRidersUpdate = UidListUpdate<GameplayUpdateKind::CarrierRiders>;

struct BodyAuthorityUpdate {
    static constexpr auto kind = GameplayUpdateKind::BodyAuthority;
    std::uint64_t body = 0;
    std::uint32_t peer = 0; ///< 0 the server
    template <class IO> void fields(IO& io) { io.varint(body); io.u32(peer); }
    bool operator==(const BodyAuthorityUpdate&) const = default;
};

struct RequestRefused {
    static constexpr auto kind = GameplayUpdateKind::RequestRefused;
    std::string request;
    std::string reason;
    template <class IO> void fields(IO& io) { io.string(request); io.string(reason); }
    bool operator==(const RequestRefused&) const = default;
};

// ---- whole messages -----------------------------------------------------------------------------------------------

/// 33, the kind, the fields.
template <class Message> Net::Writer writeGameplay(const Message& message) {
    Net::Writer writer;
    beginGameplayMessage(writer, std::uint8_t(Message::kind));
    FieldWriter out{writer};
    const_cast<Message&>(message).fields(out); // the writer only reads the fields
    return writer;
}

/// The fields after the kind byte; false when the reader failed.
template <class Message> bool readGameplay(Net::Reader& reader, Message& message) {
    FieldReader in{reader};
    message.fields(in);
    return !reader.error;
}

/// Reads one request of `kind` into a throw-away record (message checks and the fuzz target); false for a bad
/// message or a kind outside 1..11.
bool readAnyRequest(std::uint8_t kind, Net::Reader& reader);
/// The same for updates, kinds 1..21.
bool readAnyUpdate(std::uint8_t kind, Net::Reader& reader);

} // namespace GameNet
