// Fighters, combat and building on a small island made by each test: a flat ground box at y = 0 in a physics world
// of its own, fighters with character controllers placed by hand, and the match's fighter, combat and building
// steps called directly (no match start, no bots): what the steps compute is checked against the rules' numbers.

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "game/match/building/BuildGrid.h"
#include "game/match/combat/BodyTag.h"
#include "game/match/combat/HitShapes.h"
#include "game/match/fighters/FighterMath.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace fighter_test {

using tavrok::BuildSlot;
using tavrok::Fighter;
using tavrok::FighterInput;
using tavrok::Match;

constexpr float kDt = 1.0f / 60.0f;

/// A match over a flat ground box (top at y = 0, 400 m wide) with `count` fighters standing at x = 3 i.
struct Island {
    Scene scene;
    GameWorld world;
    tavrok::Catalog catalog;
    std::unique_ptr<Match> match;

    explicit Island(int count, int role = tavrok::RoleOffline) {
        catalog.load("/nonexistent-game-folder/assets"); // the built-in weapons and items
        world.physics = std::make_unique<Physics>();
        BodyDesc ground;
        world.physics->addBox({200.0f, 1.0f, 200.0f}, {0.0f, -1.0f, 0.0f}, glm::quat(1, 0, 0, 0), ground);
        match = std::make_unique<Match>(&scene, &world, &catalog);
        match->setup.role = role;
        match->setup.mode = "arena";
        match->localIndex = -1;
        for (int i = 0; i < count; ++i) {
            Fighter f;
            f.id = i;
            f.state = tavrok::StateOnFoot;
            f.position = glm::vec3(3.0f * float(i), 0.0f, 0.0f);
            f.character = world.physics->addCharacter(f.position, 1.86f, 0.36f, 0, 255);
            f.onGround = 1;
            match->fighters.push_back(f);
        }
        world.physics->step(0.0f);
    }
    Fighter& fighter(int i) { return match->fighters[std::size_t(i)]; }
    void step(int i, const FighterInput& input, int frames = 1) {
        for (int n = 0; n < frames; ++n) {
            match->updateFighter(fighter(i), input, kDt);
            world.physics->step(kDt);
        }
    }
    float horizontalSpeed(int i) {
        const glm::vec3 v = fighter(i).velocity;
        return std::sqrt(v.x * v.x + v.z * v.z);
    }
};

FighterInput forward(float amount = 1.0f) {
    FighterInput in;
    in.moveForward = amount;
    return in;
}

// ---- number rules ----------------------------------------------------------------------------------------------

TEST(FighterRules, FallDamageByHeight) {
    struct Case {
        float height, damage;
    } cases[] = {{12.67f, 0.0f}, {15.36f, 19.0f}, {23.04f, 99.0f}, {26.88f, 149.0f}, {0.0f, 0.0f}, {3.5f * 3.84f, 11.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(tavrok::fallDamage(c.height), c.damage, 0.01f) << c.height;
}

TEST(FighterRules, RaySphereAndCapsule) {
    const glm::vec3 x(1, 0, 0);
    EXPECT_FLOAT_EQ(tavrok::raySphere({0, 0, 0}, x, {5, 0, 0}, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(tavrok::raySphere({5, 0, 0}, x, {5, 0, 0}, 1.0f), 0.0f); // inside
    EXPECT_FLOAT_EQ(tavrok::raySphere({0, 0, 0}, x, {5, 2, 0}, 1.0f), -1.0f);
    EXPECT_FLOAT_EQ(tavrok::raySphere({0, 0, 0}, -x, {5, 0, 0}, 1.0f), -1.0f); // behind
    EXPECT_NEAR(tavrok::rayCapsule({0, 1, 0}, x, {5, 0, 0}, {5, 2, 0}, 0.5f), 4.5f, 1e-4f);
    EXPECT_FLOAT_EQ(tavrok::rayCapsule({5, 1, 0}, x, {5, 0, 0}, {5, 2, 0}, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ(tavrok::rayCapsule({0, 3, 0}, x, {5, 0, 0}, {5, 2, 0}, 0.5f), -1.0f);
    // Over the top cap: the sphere at the segment's end answers.
    EXPECT_NEAR(tavrok::rayCapsule({0, 2.3f, 0}, x, {5, 0, 0}, {5, 2, 0}, 0.5f), 5.0f - 0.4f, 1e-4f);
}

TEST(FighterRules, SpreadStaysInItsCone) {
    std::mt19937 rng(7);
    const glm::vec3 aim = glm::normalize(glm::vec3(0.3f, 0.2f, 1.0f));
    float widest = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 d = tavrok::spreadDirection(aim, 5.0f, rng);
        EXPECT_NEAR(glm::length(d), 1.0f, 1e-4f);
        widest = std::max(widest, glm::degrees(std::acos(std::min(1.0f, glm::dot(d, aim)))));
    }
    EXPECT_LE(widest, 5.01f);
    EXPECT_GT(widest, 4.5f);
}

TEST(FighterRules, BodyTagsStayClearOfTheReportBits) {
    const std::uint64_t piece = tavrok::bodyTag(tavrok::BodyKind::Piece, 77);
    const std::uint64_t car = tavrok::bodyTag(tavrok::BodyKind::Car, 3);
    EXPECT_EQ(piece & (kReportImpacts | kReportTouches), 0u);
    EXPECT_EQ(car & (kReportImpacts | kReportTouches), 0u);
    EXPECT_EQ(tavrok::bodyKindOf(piece), tavrok::BodyKind::Piece);
    EXPECT_EQ(tavrok::bodyKindOf(car), tavrok::BodyKind::Car);
    EXPECT_EQ(tavrok::bodyKindOf(12345), tavrok::BodyKind::Entity);
    EXPECT_EQ(tavrok::bodyIndexOf(piece), 77u);
}

TEST(BuildGrid, SlotGeometry) {
    const BuildSlot wall1{0, 1, 2, 0, 3, 0.5f};
    const BuildSlot wall0{0, 0, 2, 0, 3, 0.5f};
    auto near = [](const glm::vec3& a, const glm::vec3& b) { return glm::length(a - b) < 1e-5f; };
    EXPECT_TRUE(near(tavrok::pieceOrigin(wall1).position, {10.24f, 0.5f, 17.92f}));
    EXPECT_FLOAT_EQ(tavrok::pieceOrigin(wall1).yaw, tavrok::kQuarterTurn);
    EXPECT_TRUE(near(tavrok::pieceOrigin(wall0).position, {12.8f, 0.5f, 15.36f}));
    EXPECT_FLOAT_EQ(tavrok::pieceOrigin(wall0).yaw, 0.0f);
    EXPECT_EQ(tavrok::quarterTurnOf(0, -1), 0);
    EXPECT_EQ(tavrok::quarterTurnOf(1, 0), 3);
    EXPECT_EQ(tavrok::quarterTurnOf(0, 0), 0);
    EXPECT_EQ(tavrok::pieceKey(wall1), "W1|2|0|3");
    EXPECT_EQ(tavrok::pieceKey(BuildSlot{2, 3, 1, 2, 3, 0}), tavrok::pieceKey(BuildSlot{3, 0, 1, 2, 3, 0}));
    // Stairs of rotation 0 climb toward -z: the two low-z corners are one level up.
    const auto nodes = tavrok::pieceNodes(BuildSlot{2, 0, 0, 0, 0, 0});
    EXPECT_EQ(nodes[0].level, 1);
    EXPECT_EQ(nodes[1].level, 1);
    EXPECT_EQ(nodes[2].level, 0);
    EXPECT_EQ(nodes[3].level, 0);
}

TEST(BuildGrid, GridBaseFromText) {
    struct Case {
        const char* text;
        float base;
    } cases[] = {{"-1", 2.84f}, {"7.68", 0.0f}, {"1.5", 1.5f}, {"nan", 0.0f}, {"inf", 0.0f}, {"abc", 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(tavrok::gridBaseFromText(c.text), c.base, 1e-4f) << c.text;
}

TEST(BuildGrid, StairsPathsPickVariants) {
    struct Case {
        std::vector<int> path;
        std::uint32_t variant;
    } cases[] = {{{6, 3, 0, 1, 2}, 5}, {{8, 5, 2, 1}, 6}, {{3, 5}, 4}, {{5, 3}, 3}, {{7, 1}, 0}, {{1, 7}, 9},
                 {{0, 3, 6}, 1},       {{2, 5}, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(tavrok::stairsVariantOfPath(c.path, 9), c.variant);
    EXPECT_EQ(tavrok::stairsVariantTiles(5), 79u);
    EXPECT_EQ(tavrok::stairsVariantTiles(42), 130u);
}

// ---- movement -----------------------------------------------------------------------------------------------------

TEST(FighterMovement, SpeedsOnFoot) {
    struct Case {
        const char* name;
        FighterInput input;
        bool crouch, aim, build;
        float speed;
    };
    FighterInput sprint = forward();
    sprint.sprint = 1;
    const Case cases[] = {{"walk", forward(), false, false, false, 5.5f},
                          {"sprint", sprint, false, false, false, 6.95f},
                          {"sprint building", sprint, false, false, true, 5.5f},
                          {"crouched", forward(), true, false, false, 2.4f}};
    for (const Case& c : cases) {
        Island island(1);
        island.fighter(0).human = 1;
        island.fighter(0).crouching = c.crouch;
        island.fighter(0).building = c.build;
        island.step(0, c.input, 40);
        EXPECT_NEAR(island.horizontalSpeed(0), c.speed, 0.05f) << c.name;
    }
}

TEST(FighterMovement, StaminaDrainsOnlyWhileMovingAndRefillsLater) {
    Island island(1);
    FighterInput sprint = forward();
    sprint.sprint = 1;
    island.step(0, sprint, 60);
    const float afterSecond = island.fighter(0).stamina;
    EXPECT_LT(afterSecond, 100.0f - 14.3f * 0.8f);
    EXPECT_GT(afterSecond, 100.0f - 14.3f * 1.01f);
    // Stopped: the delay of one second holds stamina, then it refills by 25 per second.
    island.step(0, FighterInput{}, 30);
    EXPECT_FLOAT_EQ(island.fighter(0).stamina, afterSecond);
    island.step(0, FighterInput{}, 60);
    EXPECT_GT(island.fighter(0).stamina, afterSecond + 25.0f * 0.45f);
}

TEST(FighterMovement, JumpSpeedsAndTheBuffer) {
    Island island(2);
    FighterInput jump;
    jump.jump = 1;
    island.step(0, jump);
    EXPECT_FALSE(island.fighter(0).onGround);
    EXPECT_GT(island.fighter(0).position.y, 0.1f);
    // The first frame's velocity (9.8 less one frame of gravity after the move).
    EXPECT_NEAR(island.fighter(0).velocity.y, 9.8f, 0.4f);
    FighterInput sprintJump = forward();
    sprintJump.sprint = 1;
    island.step(1, sprintJump, 30);
    sprintJump.jump = 1;
    island.step(1, sprintJump);
    EXPECT_NEAR(island.fighter(1).velocity.y, 10.584f, 0.4f);
}

TEST(FighterMovement, FallFromALiftDealsItsDamage) {
    struct Case {
        float height, damage;
    } cases[] = {{12.0f, 0.0f}, {15.36f, 19.0f}, {23.04f, 99.0f}};
    for (const Case& c : cases) {
        Island island(1);
        island.match->localIndex = 0;
        island.fighter(0).local = 1;
        island.fighter(0).health = 100.0f;
        island.fighter(0).shield = 50.0f;
        island.match->liftViewer(c.height);
        island.step(0, FighterInput{}, 240);
        EXPECT_NEAR(100.0f - island.fighter(0).health, c.damage, 1.5f) << c.height;
        EXPECT_FLOAT_EQ(island.fighter(0).shield, 50.0f);
    }
}

TEST(FighterMovement, DeepSeaEliminates) {
    Island island(1);
    island.fighter(0).position = glm::vec3(300.0f, -70.0f, 0.0f);
    island.world.physics->teleportCharacter(island.fighter(0).character, island.fighter(0).position);
    island.step(0, FighterInput{});
    EXPECT_EQ(island.fighter(0).state, tavrok::StateEliminated);
}

TEST(FighterMovement, BodyTurnKeepsItsSignAndIsNotWrapped) {
    Island island(1);
    Fighter& f = island.fighter(0);
    f.bodyYaw = 350.0f;
    island.match->turnBody(f, 10.0f, 1.0f); // k = 1: turns the short way, to 370
    EXPECT_FLOAT_EQ(f.bodyYaw, 370.0f);
    f.bodyYaw = -170.0f;
    island.match->turnBody(f, 170.0f, 1.0f);
    EXPECT_FLOAT_EQ(f.bodyYaw, -190.0f);
}

// ---- traversal and ziplines -----------------------------------------------------------------------------------------

TEST(FighterTraversal, WallsByHeight) {
    struct Case {
        float height;
        bool sprint, jump, vaults, climbs;
    } cases[] = {{1.0f, true, false, true, true}, {1.6f, true, false, false, false}, {1.6f, false, true, false, true}};
    for (const Case& c : cases) {
        Island island(1);
        BodyDesc wall;
        island.world.physics->addBox({3.0f, c.height / 2.0f, 0.15f}, {0.0f, c.height / 2.0f, 1.2f},
                                     glm::quat(1, 0, 0, 0), wall);
        island.world.physics->step(0.0f);
        FighterInput in = forward();
        in.sprint = c.sprint;
        bool vaulted = false, started = false;
        for (int i = 0; i < 90; ++i) {
            in.jump = c.jump && i == 10;
            island.step(0, in);
            started = started || island.fighter(0).traversal.active;
            vaulted = vaulted || (island.fighter(0).traversal.active && island.fighter(0).traversal.vault);
        }
        EXPECT_EQ(started, c.climbs) << c.height;
        EXPECT_EQ(vaulted, c.vaults) << c.height;
    }
}

TEST(FighterZipline, RidesToTheEndAt15MetresASecond) {
    Island island(1);
    island.match->ziplines.push_back({{0.0f, 10.0f, 0.0f}, {0.0f, 10.0f, 40.0f}});
    float along = 0.0f;
    EXPECT_EQ(island.match->nearestZipline({0.0f, 8.0f, 2.0f}, along), 0);
    EXPECT_FLOAT_EQ(along, 2.0f);
    island.match->rideZipline(island.fighter(0), 0, along);
    EXPECT_FLOAT_EQ(island.fighter(0).zipDistance, 2.0f);
    EXPECT_FLOAT_EQ(island.fighter(0).zipDirection, 1.0f);
    FighterInput fire;
    fire.fire = fire.firePressed = 1;
    island.step(0, fire, 60);
    EXPECT_NEAR(island.fighter(0).zipDistance, 17.0f, 0.05f);
    EXPECT_NEAR(island.fighter(0).position.y, 10.0f - 2.15f, 1e-3f);
    EXPECT_EQ(island.fighter(0).swingCount, 0);
    island.step(0, FighterInput{}, 120);
    EXPECT_EQ(island.fighter(0).zipline, -1);
    EXPECT_GT(island.fighter(0).fallImmunity, 2.0f);
}

// ---- hands, combat ------------------------------------------------------------------------------------------------

TEST(FighterHands, BandagesAtSeventyEndAtSeventyFive) {
    Island island(1); // the catalogue's bandages: 15 health up to 75 after 3.5 s
    Fighter& f = island.fighter(0);
    f.health = 70.0f;
    f.slots[0] = tavrok::ItemSlot{2, "bandages", 0, 0, 2};
    FighterInput select;
    select.selectSlot = 0;
    island.step(0, select);
    island.step(0, FighterInput{}, 20); // the equip pause
    FighterInput use;
    use.firePressed = 1;
    island.step(0, use);
    island.step(0, FighterInput{}, int(3.6f * 60.0f));
    EXPECT_FLOAT_EQ(f.health, 75.0f);
    EXPECT_EQ(f.healed, 5);
    EXPECT_EQ(f.slots[0].count, 1);
}

TEST(FighterHands, BurstFromOnePress) {
    Island island(1);
    tavrok::WeaponDef burst;
    burst.id = "burst";
    burst.name = "Burst Rifle";
    burst.magazine = {30, 30, 30, 30, 30, 30};
    burst.burstCount = 3;
    burst.fireRate = 2.0f;
    island.catalog.weapons.push_back(burst);
    Fighter& f = island.fighter(0);
    f.slots[0] = tavrok::ItemSlot{1, "burst", 0, 30, 0};
    f.selectedSlot = 0;
    FighterInput press;
    press.firePressed = press.fire = 1;
    island.step(0, press);
    EXPECT_EQ(f.shotCount, 1);
    island.step(0, FighterInput{}, 5); // 0.083 s: not yet
    EXPECT_EQ(f.shotCount, 1);
    island.step(0, FighterInput{}, 1);
    EXPECT_EQ(f.shotCount, 2);
    island.step(0, FighterInput{}, 6);
    EXPECT_EQ(f.shotCount, 3);
    island.step(0, FighterInput{}, 20);
    EXPECT_EQ(f.shotCount, 3);
    EXPECT_EQ(f.slots[0].magazine, 27);
}

TEST(FighterCombat, SwingHitsTheFirstFighterInArrayOrder) {
    Island island(3);
    // Fighters 1 and 2 both in front of fighter 0, fighter 2 nearer.
    island.fighter(1).position = {0.0f, 0.0f, 2.2f};
    island.fighter(2).position = {0.0f, 0.0f, 1.2f};
    Fighter& f = island.fighter(0);
    f.health = f.shield = 0.0f;
    island.fighter(1).health = island.fighter(2).health = 100.0f;
    island.match->startSwing(f);
    island.match->harvestHit(f);
    EXPECT_FLOAT_EQ(island.fighter(1).health, 80.0f);
    EXPECT_FLOAT_EQ(island.fighter(2).health, 100.0f);
}

TEST(FighterCombat, FalloffAndSummedPellets) {
    Island island(2);
    tavrok::WeaponDef gun;
    gun.id = "gun";
    gun.name = "Gun";
    gun.damage = {40, 40, 40, 40, 40, 40};
    gun.damageCap = {0, 0, 0, 0, 0, 0};
    gun.magazine = {10, 10, 10, 10, 10, 10};
    gun.range = 100.0f;
    gun.falloffStart = 30.0f;
    gun.falloffEnd = 0.0f;
    gun.falloffMinimum = 0.5f;
    gun.hipSpread = gun.aimSpread = 0.0f;
    gun.bloomPerShot = 0.0f;
    gun.headshotMultiplier = 2.0f;
    island.catalog.weapons.push_back(gun);
    Fighter& shooter = island.fighter(0);
    shooter.human = 1; // no bot spread
    shooter.slots[0] = tavrok::ItemSlot{1, "gun", 0, 10, 0};
    shooter.selectedSlot = 0;
    Fighter& target = island.fighter(1);
    target.position = {0.0f, 0.0f, 67.5f + 0.36f};
    shooter.pitch = glm::degrees(std::atan2(-(1.55f - 1.0f), 67.5f)); // the body at chest height
    island.match->fireWeapon(shooter);
    EXPECT_NEAR(100.0f - target.health, 40.0f * 0.75f, 0.5f);
}

TEST(FighterCombat, ServerDistrustsAFarAim) {
    Island island(1, tavrok::RoleServer);
    Fighter& f = island.fighter(0);
    f.human = 1;
    f.viewValid = 1;
    f.viewDirection = {0.0f, 0.0f, 1.0f};
    struct Case {
        glm::vec3 origin, direction;
        bool trusted;
    } cases[] = {{{0.0f, 1.5f, 0.5f}, {1.0f, 0.0f, 0.0f}, true},
                 {{0.0f, 1.5f, 9.0f}, {1.0f, 0.0f, 0.0f}, false},
                 {{0.0f, 1.5f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
                 {{0.0f, 1.5f, 0.0f}, {std::nanf(""), 0.0f, 1.0f}, false}};
    for (const Case& c : cases) {
        f.viewPosition = c.origin;
        f.viewDirection = c.direction;
        glm::vec3 origin, direction;
        island.match->aimOf(f, origin, direction);
        EXPECT_EQ(origin == c.origin, c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(origin, glm::vec3(0.0f, 1.55f, 0.0f));
            EXPECT_NEAR(direction.z, 1.0f, 1e-6f);
        }
    }
    EXPECT_TRUE(std::isinf(island.match->viewerDistance({0.0f, 0.0f, 0.0f})));
}

TEST(FighterCombat, ExplosionsByDistanceAndCover) {
    Island island(4);
    for (Fighter& f : island.match->fighters)
        f.health = 100.0f;
    // Fighter 0 at the centre's chest point, 1 with its chest at R, 2 just beyond, 3 behind a wall.
    const glm::vec3 centre(0.0f, 0.9f, 0.0f);
    island.fighter(0).position = {0.0f, 0.0f, 0.0f};
    island.fighter(1).position = {4.0f, 0.0f, 0.0f};
    island.fighter(2).position = {-4.1f, 0.0f, 0.0f};
    island.fighter(3).position = {0.0f, 0.0f, 3.0f};
    BodyDesc wall;
    island.world.physics->addBox({2.0f, 2.0f, 0.1f}, {0.0f, 2.0f, 1.5f}, glm::quat(1, 0, 0, 0), wall);
    island.world.physics->step(0.0f);
    island.match->explode(centre, 4.0f, 60.0f, -1, "a test");
    EXPECT_NEAR(100.0f - island.fighter(0).health, 60.0f, 1e-3f);
    EXPECT_NEAR(100.0f - island.fighter(1).health, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(island.fighter(2).health, 100.0f);
    EXPECT_FLOAT_EQ(island.fighter(3).health, 100.0f);
}

TEST(FighterCombat, GrenadeBouncesAndExplodesOnItsFuse) {
    Island island(1);
    Match& m = *island.match;
    tavrok::Projectile p;
    p.item = island.catalog.findItem("grenade"); // fuse 1.8 s
    ASSERT_NE(p.item, nullptr);
    p.position = {50.0f, 2.0f, 0.0f};
    p.fuse = 1.8f;
    p.gravity = 20.0f;
    m.projectiles.push_back(p);
    float firstBounce = 0.0f;
    int frames = 0;
    while (!m.projectiles.empty() && frames < 200) {
        const float before = m.projectiles.front().velocity.y;
        m.tickProjectiles(kDt);
        ++frames;
        if (!m.projectiles.empty() && firstBounce == 0.0f && before < 0.0f && m.projectiles.front().velocity.y > 0.0f)
            firstBounce = m.projectiles.front().velocity.y / -before;
    }
    EXPECT_NEAR(frames, 108, 1); // 1.8 s
    EXPECT_NEAR(firstBounce, 0.45f, 0.05f);
}

// ---- building -----------------------------------------------------------------------------------------------------

TEST(Building, PlacePieceRefusesUnknownKinds) {
    for (int role : {tavrok::RoleOffline, tavrok::RoleClient}) {
        Island island(1, role);
        for (int kind : {-1, 4, 1000})
            EXPECT_EQ(island.match->placePiece(BuildSlot{kind, 0, 0, 0, 0, 0.0f}, 0, 0, false), -1);
        EXPECT_EQ(island.match->placePiece(BuildSlot{0, 0, 0, 0, 0, 0.0f}, 1, 0, false), 0);
    }
}

TEST(Building, GroundedByHeightOverTheLand) {
    struct Case {
        float base;
        bool rock, grounded;
    } cases[] = {{1.3f, false, true}, {1.5f, false, false}, {1.5f, true, true}};
    for (const Case& c : cases) {
        Island island(1, tavrok::RoleClient); // no placement check: the unsupported wall still stands
        if (c.rock) {
            BodyDesc rock;
            island.world.physics->addBox({3.0f, 0.6f, 0.5f}, {2.56f, 0.6f, 0.0f}, glm::quat(1, 0, 0, 0), rock);
            island.world.physics->step(0.0f);
        }
        const int id = island.match->placePiece(BuildSlot{0, 0, 0, 0, 0, c.base}, 0, 0, false);
        ASSERT_GE(id, 0);
        EXPECT_EQ(bool(island.match->pieces[std::size_t(id)].grounded), c.grounded) << c.base;
    }
}

TEST(Building, BrickWallGrowsToFullHealth) {
    for (float hit : {0.0f, 50.0f}) {
        Island island(1);
        Match& m = *island.match;
        const int id = m.placePiece(BuildSlot{0, 0, 0, 0, 0, 0.0f}, 1, 0, false);
        ASSERT_EQ(id, 0);
        EXPECT_FLOAT_EQ(m.pieces[0].health, 99.0f);
        for (int i = 0; i < 600; ++i) {
            if (i == 100 && hit > 0.0f)
                m.damagePiece(0, hit, {2.56f, 1.0f, 0.0f});
            m.tickBuildSupport(0.02f);
        }
        EXPECT_NEAR(m.pieces[0].health, 300.0f - hit, 0.01f);
        EXPECT_FLOAT_EQ(m.pieces[0].buildRemaining, 0.0f);
    }
}

TEST(Building, UnsupportedGroupsFallLowestFirst) {
    Island island(1);
    Match& m = *island.match;
    // A ground wall carrying a floor on its top edge, three walls standing on the floor.
    ASSERT_EQ(m.placePiece(BuildSlot{0, 0, 0, 0, 0, 0.0f}, 0, 0, true), 0);
    ASSERT_EQ(m.placePiece(BuildSlot{1, 0, 0, 1, 0, 0.0f}, 0, 0, true), 1);
    ASSERT_EQ(m.placePiece(BuildSlot{0, 1, 0, 1, 0, 0.0f}, 0, 0, true), 2);
    ASSERT_EQ(m.placePiece(BuildSlot{0, 1, 1, 1, 0, 0.0f}, 0, 0, true), 3);
    ASSERT_EQ(m.placePiece(BuildSlot{0, 0, 0, 1, 1, 0.0f}, 0, 0, true), 4);
    EXPECT_FALSE(m.pieces[1].grounded);
    m.breakPiece(0, true);
    ASSERT_EQ(m.collapseQueue.size(), 4u);
    EXPECT_EQ(m.collapseQueue[0].piece, 1);
    EXPECT_NEAR(m.collapseQueue[0].time, 0.035f, 1e-6f);
    EXPECT_NEAR(m.collapseQueue[3].time, 0.14f, 1e-6f);
    for (int i = 0; i < 20; ++i)
        m.tickBuildSupport(0.02f);
    for (const tavrok::BuildPiece& p : m.pieces)
        EXPECT_FALSE(p.alive);
    EXPECT_TRUE(m.occupiedSlots.empty());
    EXPECT_TRUE(m.nodePieces.empty());
}

TEST(Building, TwoHundredPiecesFallWithinThreeSecondsSixAFrame) {
    Island island(1);
    Match& m = *island.match;
    ASSERT_EQ(m.placePiece(BuildSlot{1, 0, 0, 0, 0, 0.0f}, 0, 0, true), 0);
    // A tower of floors and walls above the grounded floor: walls on the x lines of cells 0 and 1, floors between.
    int placed = 1;
    for (int level = 0; placed < 201; ++level) {
        for (int x = 0; x < 2 && placed < 201; ++x)
            if (m.placePiece(BuildSlot{0, 1, x, level, 0, 0.0f}, 0, 0, true) >= 0)
                ++placed;
        if (placed < 201 && m.placePiece(BuildSlot{1, 0, 0, level + 1, 0, 0.0f}, 0, 0, true) >= 0)
            ++placed;
    }
    // Only the level-0 pieces are grounded: once the last of them breaks, the rest falls.
    m.breakPiece(0, false);
    m.breakPiece(1, false);
    EXPECT_TRUE(m.collapseQueue.empty());
    m.breakPiece(2, false);
    const std::size_t queued = m.collapseQueue.size();
    EXPECT_EQ(queued, 198u);
    // A long frame takes at most six.
    m.tickBuildSupport(0.5f);
    EXPECT_EQ(queued - m.collapseQueue.size(), 6u);
    int frames = 1;
    std::size_t left = m.collapseQueue.size();
    while (!m.collapseQueue.empty() && frames < 400) {
        m.tickBuildSupport(kDt);
        ++frames;
        EXPECT_LE(left - m.collapseQueue.size(), 6u);
        left = m.collapseQueue.size();
    }
    EXPECT_LE(0.5f + float(frames - 1) * kDt, 3.0f + 2.0f * kDt);
    for (const tavrok::BuildPiece& p : m.pieces)
        EXPECT_FALSE(p.alive);
}

TEST(Building, RepairCostsATenthPerMaterial) {
    Island island(1);
    Match& m = *island.match;
    ASSERT_EQ(m.placePiece(BuildSlot{0, 0, 0, 0, 0, 0.0f}, 1, 0, true), 0);
    m.pieces[0].health = 120.0f;
    EXPECT_EQ(m.repairCost(island.fighter(0), 0), 6);
    m.pieces[0].health = 145.0f; // 5.17 tenths missing: rounded up
    EXPECT_EQ(m.repairCost(island.fighter(0), 0), 6);
    m.pieces[0].health = 299.6f;
    EXPECT_EQ(m.repairCost(island.fighter(0), 0), -1);
    m.pieces[0].health = 120.0f;
    m.pieces[0].buildRemaining = 10.0f;
    EXPECT_EQ(m.repairCost(island.fighter(0), 0), -1);
}

TEST(Building, WallEditsKeepAtLeastOneTile) {
    Island island(1);
    Match& m = *island.match;
    ASSERT_EQ(m.placePiece(BuildSlot{0, 0, 0, 0, 0, 0.0f}, 0, 0, true), 0);
    m.setEditMask(0, 511);
    EXPECT_EQ(m.pieces[0].editMask, 0u);
    m.setEditMask(0, (1u << 1) | (1u << 4)); // a door
    EXPECT_EQ(m.pieces[0].editMask, 18u);
    EXPECT_EQ(m.pieces[0].bodies.size(), 5u);
    m.setEditMask(0, (1u << 3) | (1u << 5));
    EXPECT_EQ(m.pieces[0].bodies.size(), 3u);
}

TEST(Building, LimitsAndOccupiedPlaces) {
    Island island(1);
    Match& m = *island.match;
    ASSERT_EQ(m.placePiece(BuildSlot{1, 0, 0, 0, 0, 0.0f}, 0, 0, true), 0);
    EXPECT_EQ(m.checkPlacement(BuildSlot{1, 0, 0, 0, 0, 0.0f}, 0), "occupied");
    EXPECT_EQ(m.checkPlacement(BuildSlot{1, 0, 200, 0, 0, 0.0f}, 0), "outside");
    EXPECT_EQ(m.checkPlacement(BuildSlot{1, 0, 5, 3, 5, 0.0f}, 0), "support");
}

TEST(Building, MaterialFallsBackAndTheCooldownHolds) {
    Island island(1);
    Match& m = *island.match;
    Fighter& f = island.fighter(0);
    f.wood = 9;
    f.brick = 0;
    f.metal = 30;
    f.building = 1;
    f.buildMaterial = 0;
    EXPECT_TRUE(m.buildFromInventory(f, BuildSlot{0, 0, 0, 0, 0, 0.0f}, 0));
    EXPECT_EQ(f.metal, 20);
    EXPECT_EQ(f.buildMaterial, 2);
    EXPECT_EQ(m.pieces[0].material, 2);
    EXPECT_FALSE(m.buildFromInventory(f, BuildSlot{0, 0, 1, 0, 0, 0.0f}, 0)); // the 0.05 s cooldown
    f.buildCooldown = 0.0f;
    f.brick = 30; // the next material after the preferred one comes first
    EXPECT_TRUE(m.buildFromInventory(f, BuildSlot{0, 0, 1, 0, 0, 0.0f}, 0));
    EXPECT_EQ(f.brick, 20);
    f.buildCooldown = 0.0f;
    f.metal = 9;
    f.brick = 9;
    EXPECT_FALSE(m.buildFromInventory(f, BuildSlot{0, 0, 2, 0, 0, 0.0f}, 0));
    EXPECT_EQ(f.buildReason, "mats");
}

TEST(Building, SlotsSnapNextToTheFighter) {
    struct Case {
        const char* name;
        int kind;
        glm::vec3 direction;
        BuildSlot slot;
    } cases[] = {
        {"wall at the sky", 0, {0.0f, 0.0f, 1.0f}, {0, 0, 0, 0, 1, 0.0f}},
        {"floor at the sky", 1, {0.0f, 0.0f, 1.0f}, {1, 0, 0, 0, 1, 0.0f}},
        {"wall at the own cell's ground", 0, {0.0f, -1.0f, 0.1f}, {0, 0, 0, 0, 1, 0.0f}},
        {"wall to the side", 0, {1.0f, 0.0f, 0.0f}, {0, 1, 1, 0, 0, 0.0f}},
    };
    for (const Case& c : cases) {
        Island island(1);
        Fighter& f = island.fighter(0);
        f.position = {2.56f, 0.0f, 2.56f};
        f.yaw = glm::degrees(std::atan2(c.direction.x, c.direction.z));
        std::string reason = "?";
        const BuildSlot s = island.match->findBuildSlot(f, c.kind, f.position + glm::vec3(0.0f, 1.55f, 0.0f),
                                                        c.direction, reason);
        EXPECT_EQ(tavrok::pieceKey(s), tavrok::pieceKey(c.slot)) << c.name;
        EXPECT_EQ(s.kind, c.slot.kind) << c.name;
        EXPECT_EQ(reason, "") << c.name;
    }
}

TEST(Building, AutomatedDemoBuildsEditsAndCollapses) {
    Island island(1);
    Match& m = *island.match;
    EXPECT_EQ(m.buildDemoStep(0), "build demo: 6 of 6 pieces placed (6 alive), mats 480/470/490");
    EXPECT_EQ(m.buildDemoStep(1).rfind("edit test: walls 4 5 floor 0 stairs 1, ", 0), 0u);
    EXPECT_EQ(m.buildDemoStep(2), "collapse test: 6 pieces -> 3 after breaking the stairs");
    EXPECT_EQ(m.buildDemoStep(3), "build demo over");
    EXPECT_EQ(m.buildDemoActive, 0);
}

TEST(FighterEffects, LightsAndFloatingTextsRunOut) {
    Island island(1);
    Match& m = *island.match;
    m.localIndex = 0;
    for (int i = 0; i < 7; ++i)
        m.spawnMuzzleFlash({1.0f, 1.0f, 1.0f});
    EXPECT_EQ(m.tempLights.size(), 6u); // at most six live lights
    m.explode({0.0f, 50.0f, 0.0f}, 4.0f, 0.0f, -1, "a test");
    EXPECT_EQ(m.tempLights.size(), 7u); // flashes are not limited
    m.damageTexts.push_back(tavrok::DamageText{});
    m.tickBuildSupport(0.1f); // the support update runs the effects once per frame
    m.tickEffects(0.1f);
    EXPECT_EQ(m.tempLights.size(), 1u);
    EXPECT_EQ(m.liveLightCount, 1);
    m.tickBuildSupport(0.1f);
    EXPECT_TRUE(m.tempLights.empty());
    for (int i = 0; i < 8; ++i)
        m.tickBuildSupport(0.1f);
    EXPECT_EQ(m.damageTexts.size(), 1u); // 1.0 s
    m.tickBuildSupport(0.11f);
    EXPECT_TRUE(m.damageTexts.empty());
    EXPECT_TRUE(std::isinf(Island(1, tavrok::RoleServer).match->viewerDistance({0.0f, 0.0f, 0.0f})));
}

} // namespace fighter_test
