// Match events on a client: each record the server's match wrote is redone on the client's copy through the
// same match operations the server used (with the client role they skip the server-only steps: no loot is
// drawn, no damage is dealt by explosions, no event is written), plus the client-only feedback: hit markers,
// damage figures, the hurt flash, the feed line, the elimination banner and their sounds.
//
// A record is read whole before anything is applied. A short record, one with an unknown type, one naming an
// index outside the client's lists, and one holding a non-finite number (positions, amounts that become damage
// figures) is dropped whole without a message; only a build piece out of order is logged, because the builds of
// client and server then differ.

#include "game/match/Match.h"

#include "game/data/GameRandom.h"
#include "game/match/online/OnlineSupport.h"

#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "core/netcodec/NetCodec.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <cmath>

namespace tavrok {

namespace {

constexpr float kPickupHearing = 3.0f; // metres: the local fighter hears a pickup vanish this close

bool indexInRange(std::uint64_t index, std::size_t size) {
    return index < size;
}

int readFighterIndex(Net::Reader& reader) {
    const std::int64_t value = reader.signedVarint();
    return value < -1 || value > INT32_MAX ? -1 : static_cast<int>(value);
}

void applyFighterDamaged(Match& match, int victim, int attacker, float amount, std::uint8_t flags, const glm::vec3& point) {
    match.fighters[static_cast<std::size_t>(victim)].hurtTimer = 0.25f;
    const bool headHit = (flags & 1) != 0;
    const bool shieldHit = (flags & 2) != 0;
    if (attacker == match.localIndex) {
        DamageText figure;
        figure.position = glm::vec3(point.x + randomRange(match.rng, -0.3f, 0.3f), point.y + 0.3f, point.z);
        figure.text = std::to_string(static_cast<long long>(std::llround(amount)));
        figure.age = 0.0f;
        figure.scale = headHit ? 1.3f : 1.0f;
        figure.colour = headHit     ? glm::vec4(1.0f, 0.85f, 0.2f, 1.0f)
                        : shieldHit ? glm::vec4(0.45f, 0.75f, 1.0f, 1.0f)
                                    : glm::vec4(1.0f);
        match.damageTexts.push_back(std::move(figure));
        match.hitMarkerKind = headHit ? 2 : 1;
        match.hitMarkerTime = 0.25f;
        Audio::playSound(headHit ? "hitmarker_head" : shieldHit ? "hitmarker_shield" : "hitmarker", 0.7f, 1.0f);
    }
    if (victim == match.localIndex) {
        match.hurtFlash = 0.5f;
        Audio::playSound("hurt_self", 0.6f, 1.0f);
    }
    match.distanceFromViewer(point, glm::vec3(0.0f, 1.0f, 0.0f), true);
}

void applyElimination(Match& match, int victim, int killer, std::string text) {
    Fighter& fighter = match.fighters[static_cast<std::size_t>(victim)];
    if (killer == match.localIndex && victim != match.localIndex) {
        DamageText banner;
        banner.position = fighter.position + glm::vec3(0.0f, 2.2f, 0.0f);
        banner.text = "ELIMINATED " + fighter.name;
        banner.colour = glm::vec4(1.0f, 0.85f, 0.3f, 1.0f);
        banner.scale = 1.4f;
        match.damageTexts.push_back(std::move(banner));
        match.hitMarkerTime = 0.4f;
        match.hitMarkerKind = 3;
        Audio::playSound("hitmarker_kill", 0.9f, 1.0f);
        Audio::playSound("elim", 0.7f, 1.0f);
    }
    FeedEntry entry;
    entry.text = std::move(text);
    entry.mine = victim == match.localIndex || killer == match.localIndex ? 1 : 0;
    match.feed.push_front(std::move(entry));
    match.playSound("knocked", fighter.position, 0.8f, 40.0f);
    if (victim == match.localIndex)
        Audio::playSound("defeat_sting", 0.8f, 1.0f);
    for (entt::entity model : {fighter.heldEntity, fighter.gliderEntity})
        online::showModel(match.scene, model, false);
}

} // namespace

void Match::applyEvent(const std::uint8_t* bytes, std::size_t length) {
    Net::Reader reader(bytes, length);
    const std::uint8_t type = reader.u8();
    if (reader.error)
        return;
    switch (static_cast<MatchEvent>(type)) {
    case MatchEvent::ItemAppeared: {
        const std::uint64_t uid = reader.varint();
        const std::uint8_t content = reader.u8();
        std::string name;
        std::int64_t amount = 0;
        ItemSlot slot;
        if (content == 1 || content == 2) {
            name = reader.string();
            amount = online::readCount(reader);
        } else if (content == 0) {
            slot.kind = reader.u8();
            slot.id = itemFromCode(reader.u8());
            slot.rarity = reader.u8();
            slot.magazine = online::readCount(reader);
            slot.count = online::readCount(reader);
        } else {
            return;
        }
        const glm::vec3 position = reader.finiteVec3();
        const glm::vec3 velocity = reader.finiteVec3();
        const bool onArc = reader.u8() != 0;
        glm::vec3 arcFrom(0.0f), arcTo(0.0f);
        if (onArc) {
            arcFrom = reader.finiteVec3();
            arcTo = reader.finiteVec3();
        }
        if (reader.error || uid > INT32_MAX || slot.kind > 2)
            return;
        for (FloorItem& item : floorItems) {
            if (item.uid != static_cast<std::int32_t>(uid))
                continue;
            item.count = content == 0 ? slot.count : 0;
            item.ammoAmount = content == 0 ? 0 : static_cast<std::int32_t>(amount);
            item.materialAmount = item.ammoAmount;
            return;
        }
        const std::size_t before = floorItems.size();
        if (content == 1)
            spawnAmmo(name, static_cast<int>(amount), position);
        else if (content == 2)
            spawnMaterials(name, static_cast<int>(amount), position);
        else
            spawnItem(slot, position, velocity);
        if (floorItems.size() <= before)
            return;
        FloorItem& item = floorItems.back();
        item.uid = static_cast<std::int32_t>(uid);
        item.velocity = velocity;
        item.resting = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z) < 0.01f;
        if (onArc) {
            item.resting = true;
            item.velocity = glm::vec3(0.0f);
            item.arcTime = 0.0f;
            item.arcFrom = arcFrom;
            item.arcTo = arcTo;
            item.position = arcFrom;
        }
        return;
    }
    case MatchEvent::ItemGone: {
        const std::uint64_t uid = reader.varint();
        if (reader.error)
            return;
        for (std::size_t i = 0; i < floorItems.size(); ++i) {
            if (static_cast<std::uint64_t>(static_cast<std::uint32_t>(floorItems[i].uid)) != uid)
                continue;
            if (indexInRange(static_cast<std::uint64_t>(localIndex), fighters.size())) {
                const glm::vec3 d = fighters[static_cast<std::size_t>(localIndex)].position - floorItems[i].position;
                if (d.x * d.x + d.y * d.y + d.z * d.z <= kPickupHearing * kPickupHearing)
                    Audio::playSound("pickup", 0.5f, 1.0f);
            }
            removeFloorItem(static_cast<int>(i));
            return;
        }
        return;
    }
    case MatchEvent::PiecePlaced: {
        const std::uint64_t index = reader.varint();
        BuildSlot slot;
        slot.kind = reader.u8();
        slot.rotation = static_cast<std::int32_t>(reader.signedVarint());
        slot.cellX = static_cast<std::int32_t>(reader.signedVarint());
        slot.level = static_cast<std::int32_t>(reader.signedVarint());
        slot.cellZ = static_cast<std::int32_t>(reader.signedVarint());
        slot.base = reader.finiteF32();
        const int material = reader.u8();
        const int owner = readFighterIndex(reader);
        if (reader.error || slot.kind > 3 || material > 2)
            return;
        const std::size_t here = pieces.size();
        if (index != here) {
            Log::print(1, "LogNet", "Piece %d came while %zu are here: the builds differ from the server's",
                       static_cast<int>(std::min<std::uint64_t>(index, INT32_MAX)), here);
            if (index < here)
                return;
        }
        placePiece(slot, material, owner, false);
        return;
    }
    case MatchEvent::PieceHealth: {
        const std::uint64_t index = reader.varint();
        const float health = reader.finiteF32();
        if (reader.error || !indexInRange(index, pieces.size()))
            return;
        BuildPiece& piece = pieces[static_cast<std::size_t>(index)];
        if (!piece.alive)
            return;
        piece.health = health;
        piece.hitFlash = 0.15f;
        piece.buildRemaining = std::max(0.0f, std::min(piece.buildRemaining, piece.maxHealth - piece.health));
        gridChanged = 1;
        return;
    }
    case MatchEvent::PieceDestroyed: {
        const std::uint64_t index = reader.varint();
        const bool debris = reader.u8() != 0;
        if (reader.error || !indexInRange(index, pieces.size()))
            return;
        destroyPiece(static_cast<int>(index), debris);
        return;
    }
    case MatchEvent::PieceEdited: {
        const std::uint64_t index = reader.varint();
        const std::uint64_t pattern = reader.varint();
        if (reader.error || !indexInRange(index, pieces.size()) || pattern > UINT32_MAX)
            return;
        editPiece(static_cast<int>(index), static_cast<std::uint32_t>(pattern));
        return;
    }
    case MatchEvent::ChestOpened: {
        const std::uint64_t index = reader.varint();
        if (reader.error || !indexInRange(index, chests.size()))
            return;
        openChest(static_cast<int>(index), -1);
        return;
    }
    case MatchEvent::DoorToggled: {
        const std::uint64_t index = reader.varint();
        const bool open = reader.u8() != 0;
        const glm::vec3 toggler = reader.finiteVec3();
        if (reader.error || !indexInRange(index, doors.size()))
            return;
        if (doors[static_cast<std::size_t>(index)].open != open)
            toggleDoor(static_cast<int>(index), toggler);
        return;
    }
    case MatchEvent::PropHit: {
        const entt::entity entity = static_cast<entt::entity>(reader.u32());
        const glm::vec3 hitPoint = reader.finiteVec3();
        const float amount = reader.finiteF32();
        const glm::vec3 source = reader.finiteVec3();
        if (reader.error || !scene || !scene->registry.valid(entity))
            return;
        glm::vec3 direction = hitPoint - source;
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        direction = length > 1e-4f ? direction / length : glm::vec3(0.0f, 0.0f, 1.0f);
        damageProp(entity, hitPoint, direction, amount, -1, false);
        return;
    }
    case MatchEvent::PropBlast: {
        const glm::vec3 centre = reader.finiteVec3();
        const float radius = reader.finiteF32();
        if (reader.error)
            return;
        blastProps(centre, radius);
        return;
    }
    case MatchEvent::Explosion: {
        const glm::vec3 centre = reader.finiteVec3();
        const float radius = reader.finiteF32();
        if (reader.error)
            return;
        explode(centre, radius, 0.0f, -1, std::string());
        return;
    }
    case MatchEvent::FighterDamaged: {
        const std::uint64_t victim = reader.varint();
        const int attacker = readFighterIndex(reader);
        const float amount = reader.finiteF32();
        const std::uint8_t flags = reader.u8();
        const glm::vec3 point = reader.finiteVec3();
        if (reader.error || !indexInRange(victim, fighters.size()) || std::fabs(amount) > 1e6f)
            return;
        applyFighterDamaged(*this, static_cast<int>(victim), attacker, amount, flags, point);
        return;
    }
    case MatchEvent::Elimination: {
        const std::uint64_t victim = reader.varint();
        const int killer = readFighterIndex(reader);
        std::string text = reader.string();
        if (reader.error || !indexInRange(victim, fighters.size()))
            return;
        applyElimination(*this, static_cast<int>(victim), killer, std::move(text));
        return;
    }
    default:
        return;
    }
}

} // namespace tavrok
