// Match events on the server: what happens once and changes the world for good (floor items, build pieces,
// chests, doors, props, explosions, hits, eliminations) is written as a short byte record into `eventLog` by the
// operation that did it, and handed over once per tick by `takeEvents`, which adds the floor items that appeared
// or changed and the ones that went. The server sends each record behind the Events message type; a client
// applies it to its copy (ApplyEvents.cpp).
//
// Records name things by their index in the match's lists (pieces, chests, doors, fighters), which agree on
// server and clients because both build the island, the catalogue and the match from the same files and start
// message; floor items by their match-wide uid, which is never reused. Weapons and items travel as one-byte
// catalogue codes.

#include "game/match/Match.h"

#include "game/data/Catalog.h"
#include "game/match/online/OnlineSupport.h"

#include "core/netcodec/NetCodec.h"
#include "scene/Scene.h"

#include <cstdio>

namespace tavrok {

namespace {

Net::Writer startEventRecord(MatchEvent type) {
    Net::Writer writer;
    writer.u8(static_cast<std::uint8_t>(type));
    return writer;
}

} // namespace

void Match::encodePiecePlaced(int pieceIndex) {
    if (pieceIndex < 0 || pieceIndex >= static_cast<int>(pieces.size()))
        return;
    const BuildPiece& piece = pieces[static_cast<std::size_t>(pieceIndex)];
    Net::Writer writer = startEventRecord(MatchEvent::PiecePlaced);
    writer.varint(online::countOf(pieceIndex));
    writer.u8(static_cast<std::uint8_t>(piece.kind));
    writer.signedVarint(piece.rotation);
    writer.signedVarint(piece.cellX);
    writer.signedVarint(piece.level);
    writer.signedVarint(piece.cellZ);
    writer.f32(piece.base);
    writer.u8(static_cast<std::uint8_t>(piece.material));
    writer.signedVarint(piece.owner);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodePieceHealth(int pieceIndex) {
    if (pieceIndex < 0 || pieceIndex >= static_cast<int>(pieces.size()))
        return;
    Net::Writer writer = startEventRecord(MatchEvent::PieceHealth);
    writer.varint(online::countOf(pieceIndex));
    writer.f32(pieces[static_cast<std::size_t>(pieceIndex)].health);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodePieceDestroyed(int pieceIndex, bool debris) {
    Net::Writer writer = startEventRecord(MatchEvent::PieceDestroyed);
    writer.varint(online::countOf(pieceIndex));
    writer.u8(debris ? 1 : 0);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodePieceEdited(int pieceIndex) {
    if (pieceIndex < 0 || pieceIndex >= static_cast<int>(pieces.size()))
        return;
    Net::Writer writer = startEventRecord(MatchEvent::PieceEdited);
    writer.varint(online::countOf(pieceIndex));
    writer.varint(pieces[static_cast<std::size_t>(pieceIndex)].editMask);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodeChestOpened(int chestIndex) {
    Net::Writer writer = startEventRecord(MatchEvent::ChestOpened);
    writer.varint(online::countOf(chestIndex));
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodeDoorToggled(int doorIndex, const glm::vec3& togglerPosition) {
    if (doorIndex < 0 || doorIndex >= static_cast<int>(doors.size()))
        return;
    Net::Writer writer = startEventRecord(MatchEvent::DoorToggled);
    writer.varint(online::countOf(doorIndex));
    writer.u8(doors[static_cast<std::size_t>(doorIndex)].open ? 1 : 0);
    writer.vec3(togglerPosition);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodePropHit(entt::entity entity, const glm::vec3& hitPoint, float amount, const glm::vec3& source) {
    Net::Writer writer = startEventRecord(MatchEvent::PropHit);
    writer.u32(static_cast<std::uint32_t>(entity));
    writer.vec3(hitPoint);
    writer.f32(amount);
    writer.vec3(source);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodePropBlast(const glm::vec3& centre, float radius) {
    Net::Writer writer = startEventRecord(MatchEvent::PropBlast);
    writer.vec3(centre);
    writer.f32(radius);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodeExplosion(const glm::vec3& centre, float radius) {
    Net::Writer writer = startEventRecord(MatchEvent::Explosion);
    writer.vec3(centre);
    writer.f32(radius);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodeFighterDamaged(int victim, int attacker, float amount, bool headHit, bool shieldHit) {
    const glm::vec3 chest = victim >= 0 && victim < static_cast<int>(fighters.size())
                                ? fighters[static_cast<std::size_t>(victim)].position + glm::vec3(0.0f, 1.2f, 0.0f)
                                : glm::vec3(0.0f);
    encodeFighterDamaged(victim, attacker, amount, headHit, shieldHit, chest);
}

void Match::encodeFighterDamaged(int victim, int attacker, float amount, bool headHit, bool shieldHit,
                                 const glm::vec3& point) {
    Net::Writer writer = startEventRecord(MatchEvent::FighterDamaged);
    writer.varint(online::countOf(victim));
    writer.signedVarint(attacker);
    writer.f32(amount);
    writer.u8(static_cast<std::uint8_t>((headHit ? 1 : 0) | (shieldHit ? 2 : 0)));
    writer.vec3(point);
    eventLog.push_back(std::move(writer.bytes));
}

void Match::encodeElimination(int victim, int killer, const std::string& text) {
    Net::Writer writer = startEventRecord(MatchEvent::Elimination);
    writer.varint(online::countOf(victim));
    writer.signedVarint(killer);
    writer.string(text);
    eventLog.push_back(std::move(writer.bytes));
}

std::vector<std::vector<std::uint8_t>> Match::takeEvents() {
    for (FloorItem& item : floorItems) {
        if (item.announced)
            continue;
        item.announced = true;
        Net::Writer writer = startEventRecord(MatchEvent::ItemAppeared);
        writer.varint(online::countOf(item.uid));
        if (!item.ammoClass.empty()) {
            writer.u8(1);
            writer.string(item.ammoClass);
            writer.varint(online::countOf(item.ammoAmount));
        } else if (!item.material.empty()) {
            writer.u8(2);
            writer.string(item.material);
            writer.varint(online::countOf(item.materialAmount));
        } else {
            writer.u8(0);
            writer.u8(item.kind);
            writer.u8(static_cast<std::uint8_t>(itemCode(item.itemId)));
            writer.u8(static_cast<std::uint8_t>(item.rarity));
            writer.varint(online::countOf(item.magazine));
            writer.varint(online::countOf(item.count));
        }
        writer.vec3(item.position);
        writer.vec3(item.velocity);
        const bool onArc = item.arcTime >= 0.0f;
        writer.u8(onArc ? 1 : 0);
        if (onArc) {
            writer.vec3(item.arcFrom);
            writer.vec3(item.arcTo);
        }
        eventLog.push_back(std::move(writer.bytes));
    }
    for (std::uint32_t uid : goneItemIds) {
        Net::Writer writer = startEventRecord(MatchEvent::ItemGone);
        writer.varint(uid);
        eventLog.push_back(std::move(writer.bytes));
    }
    goneItemIds.clear();
    std::vector<std::vector<std::uint8_t>> taken = std::move(eventLog);
    eventLog.clear();
    return taken;
}

int Match::itemCode(const std::string& id) const {
    if (id.empty() || !catalog)
        return 255;
    for (std::size_t i = 0; i < catalog->weapons.size() && i < 128; ++i)
        if (catalog->weapons[i].id == id)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < catalog->items.size() && i < 127; ++i)
        if (catalog->items[i].id == id)
            return 128 + static_cast<int>(i);
    return 255;
}

std::string Match::itemFromCode(int code) const {
    if (code < 0 || !catalog)
        return {};
    if (code < 128)
        return code < static_cast<int>(catalog->weapons.size()) ? catalog->weapons[static_cast<std::size_t>(code)].id
                                                                 : std::string();
    const int item = code - 128;
    return item < static_cast<int>(catalog->items.size()) && code != 255
               ? catalog->items[static_cast<std::size_t>(item)].id
               : std::string();
}

std::string Match::statusLine() const {
    int standing = 0;
    for (const BuildPiece& piece : pieces)
        standing += piece.alive ? 1 : 0;
    int opened = 0;
    for (const Chest& chest : chests)
        opened += chest.opened ? 1 : 0;
    int open = 0;
    for (const Door& door : doors)
        open += door.open ? 1 : 0;
    char line[256];
    std::snprintf(line, sizeof line, "pieces %d (of %zu), pickups %zu, opened %d, doors open %d, alive %d, storm r %.0f",
                  standing, pieces.size(), floorItems.size(), opened, open, aliveCount(),
                  static_cast<double>(stormRadius));
    std::string text(line);
    if (text.size() > 199)
        text.resize(199);
    return text;
}

} // namespace tavrok
