// The snapshot: the continuous state of a network match for one receiver, written by the server on two of every
// three ticks and sent unreliably (a lost one is superseded by the next). It carries the match clock, the hour,
// the bus, the storm, every fighter's movement, pose, health and visible equipment, and the receiver's own
// inventory. Values are quantised: positions in 1/64 m, velocities in 1/16 m/s clamped to +-200 m/s, yaw as a
// 16-bit fraction of a turn, pitch in tenths of a degree, health and shield as rounded bytes.
//
// On the client the header and the fighters' discrete state apply at once (with the sounds and effects that
// follow from counters and state changes); the movement part is kept as a frame for interpolation, at most 30
// frames. A snapshot that is not newer than the last applied one changes nothing; one of another fighter count
// (a match built from another start) or cut short is dropped where that is found, and stores no frame. A value
// that must be finite and is not makes the snapshot count as cut short.

#include "game/match/Match.h"

#include "game/data/Catalog.h"
#include "game/match/online/OnlineSupport.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioVoices.h"
#include "core/netcodec/NetCodec.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrok {

using online::countOf;
using online::modelShown;
using online::movementByte;
using online::showModel;

namespace {

constexpr std::uint8_t kSnapshotMessage = 13; // the snapshot's message type in the game protocol
constexpr std::size_t kMaxFrames = 30;
constexpr float kMaxSpeed = 200.0f; // m/s
constexpr float kFarShot = 90.0f; // metres past which others' shots play their distant sound
constexpr std::array<const char*, 5> kSnapshotAmmoClasses = {"light", "medium", "heavy", "shells", "rockets"};

enum FighterBits : std::uint16_t {
    BitGround = 1 << 0,
    BitCrouch = 1 << 1,
    BitSprint = 1 << 2,
    BitAim = 1 << 3,
    BitBuild = 1 << 4,
    BitSlide = 1 << 5,
    BitZipline = 1 << 6,
    BitReload = 1 << 7,
    BitUse = 1 << 8,
    BitShown = 1 << 9,
    BitEdit = 1 << 10,
};

std::int64_t roundedVelocity(float value) {
    const float clamped = std::isfinite(value) ? std::clamp(value, -kMaxSpeed, kMaxSpeed) : 0.0f;
    return std::lround(clamped * 16.0f);
}

std::uint16_t angleWord(float degrees) {
    if (!std::isfinite(degrees))
        return 0;
    const float turn = std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f);
    return static_cast<std::uint16_t>(std::lround(turn / 360.0f * 65535.0f) & 0xffff);
}

float angleOf(std::uint16_t word) {
    return static_cast<float>(word) / 65535.0f * 360.0f;
}

std::uint8_t roundedByte(float value) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

std::uint16_t fighterBits(const Fighter& fighter, const Scene* scene) {
    std::uint16_t bits = 0;
    bits |= fighter.onGround ? BitGround : 0;
    bits |= fighter.crouching ? BitCrouch : 0;
    bits |= fighter.sprinting ? BitSprint : 0;
    bits |= fighter.aiming ? BitAim : 0;
    bits |= fighter.building ? BitBuild : 0;
    bits |= fighter.sliding ? BitSlide : 0;
    bits |= fighter.zipline >= 0 ? BitZipline : 0;
    bits |= fighter.reloadTime > 0.0f ? BitReload : 0;
    bits |= fighter.useTime > 0.0f ? BitUse : 0;
    bits |= modelShown(scene, fighter.modelEntity) ? BitShown : 0;
    bits |= fighter.editing ? BitEdit : 0;
    return bits;
}

/// One fighter block as received.
struct FighterBlock {
    std::uint8_t state = 0;
    std::uint16_t bits = 0;
    std::uint8_t health = 0, shield = 0, heldItem = 255, heldRarity = 0, emote = 0;
    std::uint8_t shots = 0, swings = 0, kills = 0, seat = 0, moveRight = 100, moveForward = 100, buildKind = 0;
    int car = -1;
};


/// The weapon the fighter holds, or null.
const WeaponDef* heldWeaponOf(const Match& match, const Fighter& fighter) {
    if (!match.catalog || fighter.selectedSlot < 0 || fighter.selectedSlot > 4)
        return nullptr;
    const ItemSlot& slot = fighter.slots[fighter.selectedSlot];
    return slot.kind == 1 ? match.catalog->findWeapon(slot.id) : nullptr;
}

/// A shot seen through the shot counter: its sound (the distant one for others past 90 m), the flash and a tracer
/// along the sent look.
void playShot(Match& match, Fighter& fighter, const FighterSnap& snap, const Fighter* local) {
    const WeaponDef* weapon = heldWeaponOf(match, fighter);
    if (!weapon)
        return;
    const glm::vec3 muzzle = match.muzzlePoint(fighter);
    const float position[3] = {muzzle.x, muzzle.y, muzzle.z};
    const bool mine = local == &fighter;
    const glm::vec3 offset = local ? muzzle - local->position : glm::vec3(0.0f);
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    if (distance < kFarShot || mine)
        Audio::playSoundAtRange(weapon->shotSound, position, mine ? 0.85f : 1.0f, 1.0f, 6.0f, 120.0f);
    else
        Audio::playSoundAtRange(weapon->shotSound + "_far", position, 1.0f, 1.0f, 60.0f, 420.0f);
    match.spawnMuzzleFlash(muzzle);
    const float yaw = snap.yaw * 3.14159265f / 180.0f;
    const float pitch = snap.pitch * 3.14159265f / 180.0f;
    const glm::vec3 direction(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    match.spawnTracer(muzzle, muzzle + direction * 120.0f);
}

} // namespace

void Match::encodeSnapshot(Net::Writer& writer, int receiver, std::uint32_t tick) const {
    writer.u8(kSnapshotMessage);
    writer.u32(tick);
    writer.f32(matchTime);
    writer.f32(clockHour);
    writer.f32(busTime);
    writer.u8(busDone);
    writer.u8(static_cast<std::uint8_t>(stormPhase + 1));
    writer.u8(stormShrinking);
    writer.f32(stormPhaseTime);
    writer.f32(stormRadius);
    writer.f32(stormCentre.x);
    writer.f32(stormCentre.y);
    writer.f32(stormTargetRadius);
    writer.f32(stormTargetCentre.x);
    writer.f32(stormTargetCentre.y);
    writer.u8(matchOver);
    writer.varint(fighters.size());
    for (const Fighter& fighter : fighters) {
        writer.u8(static_cast<std::uint8_t>(fighter.state));
        writer.u16(fighterBits(fighter, scene));
        writer.position(fighter.position);
        writer.signedVarint(roundedVelocity(fighter.velocity.x));
        writer.signedVarint(roundedVelocity(fighter.velocity.y));
        writer.signedVarint(roundedVelocity(fighter.velocity.z));
        writer.u16(angleWord(fighter.bodyYaw));
        writer.u16(angleWord(fighter.yaw));
        writer.signedVarint(std::isfinite(fighter.pitch) ? std::lround(fighter.pitch * 10.0f) : 0);
        writer.u8(roundedByte(fighter.health));
        writer.u8(roundedByte(fighter.shield));
        const bool holds = fighter.selectedSlot >= 0 && fighter.selectedSlot < 5 &&
                           fighter.slots[fighter.selectedSlot].kind != 0;
        writer.u8(holds ? static_cast<std::uint8_t>(itemCode(fighter.slots[fighter.selectedSlot].id)) : 255);
        writer.u8(holds ? static_cast<std::uint8_t>(std::clamp(fighter.slots[fighter.selectedSlot].rarity, 0, 5)) : 0);
        writer.u8(static_cast<std::uint8_t>(fighter.emote + 1));
        writer.u8(fighter.shotCount);
        writer.u8(fighter.swingCount);
        writer.u8(static_cast<std::uint8_t>(std::clamp(fighter.eliminations, 0, 255)));
        writer.signedVarint(fighter.car);
        writer.u8(static_cast<std::uint8_t>(fighter.seat));
        writer.u8(movementByte(fighter.moveInput.x));
        writer.u8(movementByte(fighter.moveInput.y));
        writer.u8(static_cast<std::uint8_t>(fighter.buildKind));
    }
    const bool hasOwn = receiver >= 0 && receiver < static_cast<int>(fighters.size());
    writer.u8(hasOwn ? 1 : 0);
    if (!hasOwn)
        return;
    const Fighter& own = fighters[static_cast<std::size_t>(receiver)];
    writer.signedVarint(own.selectedSlot);
    for (const ItemSlot& slot : own.slots) {
        writer.u8(slot.kind);
        writer.u8(slot.kind != 0 ? static_cast<std::uint8_t>(itemCode(slot.id)) : 255);
        writer.u8(static_cast<std::uint8_t>(slot.rarity));
        writer.varint(countOf(slot.magazine));
        writer.varint(countOf(slot.count));
    }
    for (const char* ammoClass : kSnapshotAmmoClasses) {
        const auto found = own.ammo.find(ammoClass);
        writer.varint(found == own.ammo.end() ? 0 : countOf(found->second));
    }
    writer.varint(countOf(own.wood));
    writer.varint(countOf(own.brick));
    writer.varint(countOf(own.metal));
    writer.u8(static_cast<std::uint8_t>(own.buildMaterial));
    writer.u8(static_cast<std::uint8_t>(std::clamp(own.placement, 0, 255)));
    writer.f32(own.useTime);
    writer.f32(own.useDuration);
    writer.f32(own.reloadTime);
    writer.f32(own.reloadDuration);
}

bool Match::applySnapshot(const std::uint8_t* bytes, std::size_t length) {
    Net::Reader reader(bytes, length);
    if (reader.u8() != kSnapshotMessage || reader.error)
        return false;
    const std::uint32_t tick = reader.u32();
    if (reader.error)
        return false;
    if (lastSnapshotTick != 0 && tick <= lastSnapshotTick)
        return true;
    lastSnapshotTick = tick;

    SnapshotFrame frame;
    frame.time = reader.finiteF32();
    const float hour = reader.finiteF32();
    const float bus = reader.finiteF32();
    const std::uint8_t sentBusDone = reader.u8();
    const int phase = static_cast<int>(reader.u8()) - 1;
    const std::uint8_t shrinking = reader.u8();
    const float phaseTime = reader.finiteF32();
    const float radius = reader.finiteF32();
    const glm::vec2 centre(reader.finiteF32(), reader.finiteF32());
    const float targetRadius = reader.finiteF32();
    const glm::vec2 targetCentre(reader.finiteF32(), reader.finiteF32());
    const std::uint8_t over = reader.u8();
    if (reader.error)
        return false;
    clockHour = hour;
    if (scene)
        scene->sun().timeOfDay = hour;
    busTime = bus;
    stormPhase = phase;
    stormShrinking = shrinking ? 1 : 0;
    stormPhaseTime = phaseTime;
    stormRadius = radius;
    stormCentre = centre;
    stormTargetRadius = targetRadius;
    stormTargetCentre = targetCentre;
    matchOver = over ? 1 : 0;

    const std::uint64_t count = reader.varint();
    if (reader.error || count != fighters.size())
        return false;
    frame.fighters.resize(fighters.size());
    const Fighter* local =
        localIndex >= 0 && localIndex < static_cast<int>(fighters.size()) ? &fighters[static_cast<std::size_t>(localIndex)] : nullptr;
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        FighterSnap& snap = frame.fighters[i];
        FighterBlock block;
        block.state = reader.u8();
        block.bits = reader.u16();
        snap.position = reader.position();
        snap.velocity.x = static_cast<float>(reader.signedVarint()) / 16.0f;
        snap.velocity.y = static_cast<float>(reader.signedVarint()) / 16.0f;
        snap.velocity.z = static_cast<float>(reader.signedVarint()) / 16.0f;
        snap.bodyYaw = angleOf(reader.u16());
        snap.yaw = angleOf(reader.u16());
        snap.pitch = static_cast<float>(std::clamp<std::int64_t>(reader.signedVarint(), -3600, 3600)) / 10.0f;
        block.health = reader.u8();
        block.shield = reader.u8();
        block.heldItem = reader.u8();
        block.heldRarity = reader.u8();
        block.emote = reader.u8();
        block.shots = reader.u8();
        block.swings = reader.u8();
        block.kills = reader.u8();
        block.car = static_cast<int>(std::clamp<std::int64_t>(reader.signedVarint(), -1, INT32_MAX));
        block.seat = reader.u8();
        block.moveRight = reader.u8();
        block.moveForward = reader.u8();
        block.buildKind = reader.u8();
        if (reader.error || block.state > StateEliminated)
            return false;
        Fighter& fighter = fighters[i];
        fighter.eliminations = block.kills;
        fighter.car = block.car;
        fighter.seat = block.seat;
        fighter.moveInput = glm::vec2((block.moveRight - 100.0f) / 100.0f, (block.moveForward - 100.0f) / 100.0f);
        fighter.buildKind = block.buildKind;
        const int state = block.state;
        if (state != fighter.state) {
            if (state == StateGlide)
                openGlider(fighter);
            else if (fighter.state == StateGlide)
                showModel(scene, fighter.gliderEntity, false);
            if (state == StateOnFoot && (fighter.state == StateSkydive || fighter.state == StateGlide)) {
                fighter.landTime = 0.45f;
                playSound("land_soft", snap.position, 1.0f, 30.0f);
            }
            if (state == StateEliminated) {
                fighter.eliminatedTime = 0.0f;
                fighter.health = 0.0f;
            }
            fighter.state = state;
        }
        fighter.onGround = (block.bits & BitGround) ? 1 : 0;
        fighter.crouching = (block.bits & BitCrouch) ? 1 : 0;
        fighter.sprinting = (block.bits & BitSprint) ? 1 : 0;
        fighter.aiming = (block.bits & BitAim) ? 1 : 0;
        fighter.building = (block.bits & BitBuild) ? 1 : 0;
        fighter.sliding = (block.bits & BitSlide) ? 1 : 0;
        fighter.editing = (block.bits & BitEdit) ? 1 : 0;
        if (state != StateEliminated)
            showModel(scene, fighter.modelEntity, (block.bits & BitShown) != 0);
        fighter.health = block.health;
        fighter.shield = block.shield;
        fighter.emote = static_cast<int>(block.emote) - 1;
        if (static_cast<int>(i) != localIndex) {
            if (block.heldItem == 255) {
                fighter.selectedSlot = -1;
            } else {
                ItemSlot& slot = fighter.slots[0];
                slot.kind = block.heldItem >= 128 ? 2 : 1;
                slot.id = itemFromCode(block.heldItem);
                slot.rarity = block.heldRarity;
                slot.magazine = 1;
                slot.count = 1;
                fighter.selectedSlot = 0;
            }
            fighter.reloadTime = (block.bits & BitReload) ? 0.5f : 0.0f;
            fighter.useTime = (block.bits & BitUse) ? 0.5f : 0.0f;
        }
        if (block.shots != fighter.shotCount) {
            fighter.shotCount = block.shots;
            fighter.muzzleFlash = 0.22f;
            playShot(*this, fighter, snap, local);
        }
        if (block.swings != fighter.swingCount) {
            fighter.swingCount = block.swings;
            const float now = matchTime;
            fighter.swingSide = now - fighter.lastSwingAt < 1.5f ? static_cast<std::uint8_t>(!fighter.swingSide) : 0;
            fighter.swingCombo = fighter.swingAge > 0.3f && fighter.swingAge < 0.62f ? 1 : 0;
            fighter.swingAge = 0.0f;
            fighter.lastSwingAt = now;
            playSound("swing", snap.position, 0.5f, 20.0f);
        }
    }
    const std::uint8_t hasOwn = reader.u8();
    if (hasOwn && local) {
        Fighter& own = fighters[static_cast<std::size_t>(localIndex)];
        own.selectedSlot = static_cast<int>(std::clamp<std::int64_t>(reader.signedVarint(), -1, 4));
        for (ItemSlot& slot : own.slots) {
            slot.kind = reader.u8();
            const std::uint8_t code = reader.u8();
            slot.id = slot.kind != 0 ? itemFromCode(code) : std::string();
            slot.rarity = reader.u8();
            slot.magazine = online::readCount(reader);
            slot.count = online::readCount(reader);
        }
        for (const char* ammoClass : kSnapshotAmmoClasses)
            own.ammo[ammoClass] = online::readCount(reader);
        own.wood = online::readCount(reader);
        own.brick = online::readCount(reader);
        own.metal = online::readCount(reader);
        own.buildMaterial = reader.u8();
        own.placement = reader.u8();
        own.useTime = reader.finiteF32();
        own.useDuration = reader.finiteF32();
        own.reloadTime = reader.finiteF32();
        own.reloadDuration = reader.finiteF32();
    }
    if (reader.error)
        return false;
    if (sentBusDone && !busDone) {
        busDone = 1;
        showModel(scene, busEntity, false);
        showModel(scene, balloonEntity, false);
        Audio::stop(busEngineSound);
        busEngineSound = 0;
    }
    snapshots.push_back(std::move(frame));
    while (snapshots.size() > kMaxFrames)
        snapshots.pop_front();
    return true;
}

namespace online {

bool modelShown(const Scene* scene, entt::entity entity) {
    if (!scene || entity == kNoEntity || !scene->registry.valid(entity))
        return false;
    if (const auto* skeletal = scene->registry.try_get<SkeletalMeshComponent>(entity))
        return skeletal->visible;
    if (const auto* mesh = scene->registry.try_get<StaticMeshComponent>(entity))
        return mesh->visible;
    return false;
}

void showModel(Scene* scene, entt::entity entity, bool visible) {
    if (!scene || entity == kNoEntity || !scene->registry.valid(entity))
        return;
    if (auto* skeletal = scene->registry.try_get<SkeletalMeshComponent>(entity))
        skeletal->visible = visible;
    if (auto* mesh = scene->registry.try_get<StaticMeshComponent>(entity))
        mesh->visible = visible;
}

} // namespace online

} // namespace tavrok
