// Whole "arena" matches of bots on a small island, headless: one winner, the same seed repeating the same
// eliminations and the same pieces; and the server's piece events applied to a client's copy of the match giving
// the client the server's pieces.

#include "../MatchIsland.h"

#include "game/match/building/BuildGrid.h"

#include <gtest/gtest.h>

#include <cstring>

namespace arena_test {

using matchtest::Island;
using tavrok::BuildPiece;
using tavrok::BuildSlot;
using tavrok::FighterInput;

constexpr float kDt = 1.0f / 30.0f;

std::uint64_t fold(std::uint64_t hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

/// FNV-1a of every piece's place, material, health and edit state.
std::uint64_t pieceHash(const std::vector<BuildPiece>& pieces) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const BuildPiece& p : pieces) {
        const std::int32_t fields[] = {p.kind, p.rotation, p.cellX, p.level, p.cellZ, p.material, int(p.alive),
                                       int(p.editMask)};
        hash = fold(hash, fields, sizeof fields);
        hash = fold(hash, &p.health, sizeof p.health);
    }
    return hash;
}

struct ArenaResult {
    std::vector<int> eliminationOrder;
    std::uint64_t pieces = 0;
    int winners = 0;
    bool over = false;
};

ArenaResult playArena(std::uint32_t seed) {
    Island island(150.0f);
    island.start(9, seed, "arena");
    island.match->setup.fixedSeed = 1; // the local fighter plays as a bot
    ArenaResult result;
    std::vector<bool> out(island.match->fighters.size(), false);
    for (int frame = 0; frame < 30 * 60 * 10 && island.match->matchOver == 0; ++frame) {
        island.match->tick(FighterInput{}, kDt);
        island.world.physics->step(kDt);
        for (const tavrok::Fighter& f : island.match->fighters) {
            if (f.state == tavrok::StateEliminated && !out[std::size_t(f.id)]) {
                out[std::size_t(f.id)] = true;
                result.eliminationOrder.push_back(f.id);
            }
        }
    }
    result.over = island.match->matchOver != 0;
    for (const tavrok::Fighter& f : island.match->fighters)
        result.winners += f.placement == 1 ? 1 : 0;
    result.pieces = pieceHash(island.match->pieces);
    return result;
}

TEST(Arena, TenBotsFightBuildAndRepeatBySeed) {
    const ArenaResult first = playArena(77);
    // Ten minutes of arena: the bots fight and build; at most one is ever placed first.
    EXPECT_GE(first.eliminationOrder.size(), 8u);
    EXPECT_LE(first.winners, 1);
    EXPECT_EQ(first.winners == 1, first.over);
    const ArenaResult second = playArena(77);
    EXPECT_EQ(second.eliminationOrder, first.eliminationOrder);
    EXPECT_EQ(second.pieces, first.pieces);
}

TEST(Arena, ServerPieceEventsGiveTheClientTheSamePieces) {
    Island server(150.0f);
    server.match->setup.role = tavrok::RoleServer;
    server.match->setup.mode = "builder";
    server.world.physics->step(0.0f);
    server.match->setUpBuildGrid();
    tavrok::Match& s = *server.match;
    const float base = s.gridBase();
    // On the land (top at y = 5): a ground wall carrying a floor, walls on the floor, stairs and a roof.
    const int level = int(std::floor((5.0f - base + 0.35f) / tavrok::kLevelHeight));
    const BuildSlot slots[] = {{0, 0, 0, level, 0, base}, {1, 0, 0, level + 1, 0, base}, {0, 1, 0, level + 1, 0, base},
                               {0, 1, 1, level + 1, 0, base}, {2, 1, 3, level, 3, base}, {3, 0, 0, level + 1, 0, base}};
    for (const BuildSlot& slot : slots)
        ASSERT_GE(s.placePiece(slot, slot.kind % 3, 0, false), 0) << tavrok::pieceKey(slot);
    s.damagePiece(4, 30.0f, tavrok::pieceCentre(slots[4]));
    s.setEditMask(2, (1u << 1) | (1u << 4));
    s.setEditMask(4, 5);
    for (int i = 0; i < 30; ++i)
        s.tickBuildSupport(kDt);
    s.damagePiece(0, 10000.0f, tavrok::pieceCentre(slots[0])); // the floor and what stands on it fall
    for (int i = 0; i < 60; ++i)
        s.tickBuildSupport(kDt);

    Island client(150.0f);
    client.match->setup.role = tavrok::RoleClient;
    client.world.physics->step(0.0f);
    client.match->setUpBuildGrid();
    for (const std::vector<std::uint8_t>& event : s.takeEvents())
        client.match->applyEvent(event.data(), event.size());
    ASSERT_EQ(client.match->pieces.size(), s.pieces.size());
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
        const BuildPiece& a = s.pieces[i];
        const BuildPiece& b = client.match->pieces[i];
        EXPECT_EQ(tavrok::pieceKey(tavrok::slotOf(a)), tavrok::pieceKey(tavrok::slotOf(b))) << i;
        EXPECT_EQ(a.alive, b.alive) << i;
        EXPECT_EQ(a.editMask, b.editMask) << i;
        EXPECT_EQ(a.material, b.material) << i;
        EXPECT_EQ(a.bodies.size(), b.bodies.size()) << i;
    }
    EXPECT_EQ(client.match->occupiedSlots, s.occupiedSlots);
}

} // namespace arena_test
