#include "AnimIsland.h"

#include "game/match/building/BuildGrid.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

using namespace animtest;
using tavrok::BuildPiece;

namespace {

BuildPiece wall(int material, float health, float maxHealth, float building) {
    BuildPiece p;
    p.kind = 0;
    p.material = material;
    p.health = health;
    p.maxHealth = maxHealth;
    p.buildRemaining = building;
    return p;
}

/// The eighteen drawing entities of the pieces.
void makePieceMeshes(Island& island) {
    for (int kind = 0; kind < 4; ++kind)
        for (int material = 0; material < 3; ++material) {
            const entt::entity e = island.scene.createEntity("Piece");
            island.scene.registry.emplace<InstancedMeshComponent>(e);
            island.match->pieceMeshEntities[kind][material] = e;
        }
    for (int list = 0; list < 2; ++list)
        for (int material = 0; material < 3; ++material) {
            const entt::entity e = island.scene.createEntity("Tiles");
            island.scene.registry.emplace<InstancedMeshComponent>(e);
            island.match->tileMeshEntities[list][material] = e;
        }
}

InstancedMeshComponent& meshOf(Island& island, entt::entity e) {
    return island.scene.registry.get<InstancedMeshComponent>(e);
}

} // namespace

TEST(PieceDrawing, TintWarmsInFourStepsAndDarkensWithDamage) {
    const float placed = tavrok::placementHealth(0, 0), full = tavrok::fullHealth(0, 0);
    const float spread = full - placed;
    ASSERT_GT(spread, 1.0f);
    const glm::vec3 cool(0.846f, 0.945f, 1.165f);
    // Building up: health + remaining stays full; the tint warms at each quarter.
    const struct {
        float remaining;
        float share; ///< of the cool shift still showing
    } steps[] = {{spread, 1.0f}, {0.76f * spread, 1.0f}, {0.74f * spread, 0.75f}, {0.3f * spread, 0.5f},
                 {0.01f * spread, 0.25f}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
    for (const auto& s : steps) {
        const glm::vec4 t = tavrok::pieceTint(wall(0, full - s.remaining, full, s.remaining));
        const glm::vec3 expected = glm::vec3(1.0f) + (cool - glm::vec3(1.0f)) * s.share;
        EXPECT_NEAR(glm::length(glm::vec3(t) - expected), 0.0f, 1e-5f) << s.remaining;
        EXPECT_EQ(t.a, 1.0f);
    }
    // More build time left than a placement has: the coolest tint (no damage below zero).
    EXPECT_NEAR(glm::length(glm::vec3(tavrok::pieceTint(wall(0, full, full, 2.0f * spread))) - cool), 0.0f, 1e-5f);
    const struct {
        float health, factor;
    } damage[] = {{0.5f, 0.75f}, {0.25f, 0.625f}, {1.0f, 1.0f}};
    for (const auto& d : damage) {
        const glm::vec4 t = tavrok::pieceTint(wall(0, d.health * full, full, 0.0f));
        EXPECT_NEAR(t.r, d.factor, 1e-5f) << d.health;
    }
    BuildPiece hit = wall(0, full, full, 0.0f);
    hit.hitFlash = 0.1f;
    EXPECT_NEAR(tavrok::pieceTint(hit).g, 1.55f, 1e-5f);
}

TEST(PieceDrawing, RebuildsTouchOnlyChangedListsAndSplitEdits) {
    Island island;
    makePieceMeshes(island);
    const float full = tavrok::fullHealth(0, 1);
    BuildPiece a = wall(1, full, full, 0.0f);
    a.cellX = 2;
    BuildPiece tiles = wall(1, full, full, 0.0f);
    tiles.cellX = 4;
    tiles.editMask = 0x1FFu & ~(1u << 4); // only the middle tile kept
    BuildPiece stairs = wall(2, full, full, 0.0f);
    stairs.kind = 2;
    stairs.rotation = 1;
    stairs.editMask = 3;
    island.match->pieces = {a, tiles, stairs};
    island.match->rebuildPieceInstances();

    const InstancedMeshComponent& walls = meshOf(island, island.match->pieceMeshEntities[0][1]);
    ASSERT_EQ(walls.instances.size(), 1u);
    EXPECT_EQ(walls.revision, 1);
    const InstancedMeshComponent& tileList = meshOf(island, island.match->tileMeshEntities[0][1]);
    ASSERT_EQ(tileList.instances.size(), 1u);
    const tavrok::PieceOrigin origin = tavrok::pieceOrigin(tavrok::slotOf(tiles));
    EXPECT_NEAR(glm::length(tileList.instances[0].position - (origin.position + glm::vec3(0.0f, 1.92f, 0.0f))),
                0.0f, 1e-4f);
    EXPECT_EQ(meshOf(island, island.match->pieceMeshEntities[1][0]).revision, 0); // empty and unchanged

    // Stairs variant 3: one flight, turned a quarter further than the whole stairs.
    const InstancedMeshComponent& flights = meshOf(island, island.match->pieceMeshEntities[2][2]);
    ASSERT_EQ(flights.instances.size(), 1u);
    const tavrok::PieceOrigin stairsOrigin = tavrok::pieceOrigin(tavrok::slotOf(stairs));
    const glm::quat whole = glm::angleAxis(stairsOrigin.yaw + 1.5707964f, glm::vec3(0, 1, 0));
    const glm::quat turned = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0)) * whole;
    EXPECT_NEAR(std::fabs(glm::dot(flights.instances[0].rotation, turned)), 1.0f, 1e-5f);

    // Nothing changed: no list is replaced. A hit flash changes only its own list.
    island.match->rebuildPieceInstances();
    EXPECT_EQ(walls.revision, 1);
    EXPECT_EQ(tileList.revision, 1);
    EXPECT_EQ(flights.revision, 1);
    island.match->pieces[0].hitFlash = 0.15f;
    island.match->rebuildPieceInstances();
    EXPECT_EQ(walls.revision, 2);
    EXPECT_EQ(tileList.revision, 1);
    island.match->pieces[0].alive = 0;
    island.match->rebuildPieceInstances();
    EXPECT_TRUE(walls.instances.empty());
    EXPECT_EQ(walls.revision, 3);
}

TEST(PieceDrawing, OutlinesHaveEightPointsOrFiveForRoofs) {
    tavrok::BuildSlot slot;
    slot.cellX = 1;
    slot.level = 2;
    slot.rotation = 1;
    const glm::vec3 first[4] = {{-2.56f, 0.0f, -0.12f}, {-2.56f, -0.12f, -2.56f}, {-2.56f, 0.0f, 2.56f},
                                {-2.56f, 0.0f, -2.56f}};
    const glm::vec3 last[4] = {{2.56f, 3.84f, 0.12f}, {2.56f, 0.12f, 2.56f}, {2.56f, 3.59f, -2.56f},
                               {0.0f, 1.92f, 0.0f}};
    for (int kind = 0; kind < 4; ++kind) {
        slot.kind = kind;
        const std::vector<glm::vec3> points = tavrok::pieceOutline(slot);
        ASSERT_EQ(points.size(), kind == 3 ? 5u : 8u);
        const glm::mat4 matrix = tavrok::pieceMatrix(slot);
        EXPECT_NEAR(glm::length(points.front() - glm::vec3(matrix * glm::vec4(first[kind], 1.0f))), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(points.back() - glm::vec3(matrix * glm::vec4(last[kind], 1.0f))), 0.0f, 1e-4f);
    }
}
