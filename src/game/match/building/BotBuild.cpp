// Bots build too: a box of four walls and a roof when hurt (for the skilled ones), else a wall toward the threat and,
// when the threat stands higher, stairs toward it. The automated runs check building through `buildTestReport`.

#include "game/match/building/BuildGrid.h"

#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>

namespace tavrok {

void Match::botBuild(Fighter& bot, const glm::vec3& toTarget) {
    int material = bot.brick >= 10 && random01(rng) < 0.4f ? 1 : 0;
    if (bot.metal >= 10 && random01(rng) < 0.25f)
        material = 2;
    const int* stocks[3] = {&bot.wood, &bot.brick, &bot.metal};
    if (*stocks[material] < 10)
        return;
    const int cx = int(std::floor(bot.position.x / kCellSize));
    const int cz = int(std::floor(bot.position.z / kCellSize));
    const int level = int(std::floor((bot.position.y - gridBaseHeight + 0.35f) / kLevelHeight));
    auto build = [&](int kind, int rotation, int x, int l, int z) {
        bot.buildCooldown = 0.0f;
        buildFromInventory(bot, BuildSlot{kind, rotation, x, l, z, gridBaseHeight}, material);
    };
    if (bot.health + bot.shield < 60.0f && bot.botBrain.botSkill > 0.6f && *stocks[material] >= 50) {
        build(0, 0, cx, level, cz);
        build(0, 0, cx, level, cz + 1);
        build(0, 1, cx, level, cz);
        build(0, 1, cx + 1, level, cz);
        build(3, 0, cx, level + 1, cz);
        return;
    }
    const glm::vec2 flat(toTarget.x, toTarget.z);
    if (glm::length(flat) < 0.0001f)
        return;
    if (std::fabs(flat.x) >= std::fabs(flat.y))
        build(0, 1, flat.x > 0.0f ? cx + 1 : cx, level, cz);
    else
        build(0, 0, cx, level, flat.y > 0.0f ? cz + 1 : cz);
    if (toTarget.y > 3.0f && bot.botBrain.botSkill > 0.45f) {
        const int r = quarterTurnOf(toTarget.x, toTarget.z);
        const glm::vec3 at = bot.position + kLevelHeight * quarterTurnForward(r);
        build(2, r, int(std::floor(at.x / kCellSize)), level, int(std::floor(at.z / kCellSize)));
    }
}

std::string Match::buildTestReport(Fighter& f, int kind, bool build) {
    f.buildKind = kind;
    f.building = 1;
    f.wood = f.brick = f.metal = 500;
    if (!build)
        return {};
    char text[512];
    if (f.buildSlot.kind < 0) {
        std::snprintf(text, sizeof text, "kind %d: no slot (%s)", kind, f.buildReason.c_str());
        return text;
    }
    const glm::vec3 centre = pieceCentre(f.buildSlot);
    float ground = -999.0f;
    RayHit hit;
    if (Physics* phys = physics();
        phys && phys->rayCastLayers({centre.x, f.position.y + 3.0f, centre.z}, {0.0f, -1.0f, 0.0f}, 40.0f, hit, 1))
        ground = hit.point.y;
    std::string status;
    const std::string notice = f.buildReason;
    if (!notice.empty()) {
        status = "NOT placed: " + notice;
    } else {
        f.buildCooldown = 0.0f;
        status = buildFromInventory(f, f.buildSlot, f.buildMaterial) ? "placed" : "NOT placed: " + notice;
    }
    const float origin = pieceOrigin(f.buildSlot).position.y;
    const int feetLevel = int(std::floor((f.position.y - f.buildSlot.base + 0.35f) / kLevelHeight));
    std::snprintf(text, sizeof text, "kind %d slot %s: feet %.2f (level %d), piece foot at %.2f, ground under it %.2f -> %+.2f m %s; %s",
                  kind, pieceKey(f.buildSlot).c_str(), double(f.position.y), feetLevel, double(origin), double(ground),
                  double(origin - ground), ground < origin ? "over the ground" : "in the ground", status.c_str());
    return text;
}

// The match core's and the network's names for the operations above.

void Match::botBuildCover(Fighter& fighter, const glm::vec3& directionToAttacker) {
    botBuild(fighter, directionToAttacker);
}

void Match::destroyPiece(int index, bool withDebris) { breakPiece(index, withDebris); }

void Match::editPiece(int index, std::uint32_t pattern) { setEditMask(index, pattern); }

void Match::blastProps(const glm::vec3& point, float radius) {
    // A client replays a props explosion: the breakable-props service of the play breaks what it holds.
    (void)point;
    (void)radius;
}

float Match::distanceFromViewer(const glm::vec3& point, const glm::vec3& normal, bool onFighter) {
    spawnHitSparks(point, normal, onFighter);
    return viewerDistance(point);
}

void Match::tickGrenades(float dt) {
    // Thrown grenades fly with the rockets in `projectiles` (`tickProjectiles`); `grenades` stays empty.
    (void)dt;
}

} // namespace tavrok

namespace tavrok {

std::string Match::buildDemoStep(int step) {
    if (fighters.empty())
        return "build demo: no fighter";
    Fighter& f = fighters.front();
    char text[512];
    if (step == 0) {
        buildDemoActive = 1;
        f.wood = f.brick = f.metal = 500;
        const glm::vec3 eye = f.position + glm::vec3(0.0f, f.crouching ? 1.05f : 1.55f, 0.0f);
        const float yawRad = glm::radians(f.yaw);
        const glm::vec3 facing(std::sin(yawRad), 0.0f, std::cos(yawRad));
        const glm::vec3 target = f.position + facing * 8.192f - glm::vec3(0.0f, 0.2f, 0.0f);
        std::string reason;
        const BuildSlot s = findBuildSlot(f, 1, eye, target - eye, reason);
        f.lastSlot = BuildSlot{};
        const int r = quarterTurnOf(facing.x, facing.z);
        const bool alongX = std::fabs(facing.x) >= std::fabs(facing.z);
        BuildSlot next = s;
        if (alongX)
            next.cellX += facing.x > 0.0f ? 1 : -1;
        else
            next.cellZ += facing.z > 0.0f ? 1 : -1;
        next.level += 1;
        const struct {
            BuildSlot slot;
            int material;
        } plan[6] = {
            {{1, 0, s.cellX, s.level, s.cellZ, s.base}, 0},
            {{2, r, s.cellX, s.level, s.cellZ, s.base}, 2},
            {{1, 0, next.cellX, next.level, next.cellZ, s.base}, 0},
            {{3, 0, next.cellX, next.level, next.cellZ, s.base}, 1},
            {alongX ? BuildSlot{0, 0, s.cellX, s.level, s.cellZ, s.base} : BuildSlot{0, 1, s.cellX, s.level, s.cellZ, s.base}, 1},
            {alongX ? BuildSlot{0, 0, s.cellX, s.level, s.cellZ + 1, s.base}
                    : BuildSlot{0, 1, s.cellX + 1, s.level, s.cellZ, s.base},
             1},
        };
        int placed = 0;
        std::string failures;
        for (const auto& p : plan) {
            f.buildCooldown = 0.0f;
            const std::string why = s.kind < 0 ? "none" : checkPlacement(p.slot, f.id);
            if (s.kind >= 0 && buildFromInventory(f, p.slot, p.material))
                ++placed;
            else
                failures += " " + pieceKey(p.slot) + ":" + why;
        }
        f.building = 1;
        f.pitch = -10.0f;
        f.buildKind = 0;
        f.buildMaterial = 1;
        int alive = 0;
        for (const BuildPiece& p : pieces)
            alive += p.alive ? 1 : 0;
        std::snprintf(text, sizeof text, "build demo: %d of %zu pieces placed (%d alive), mats %d/%d/%d", placed,
                      std::size_t(6), alive, f.wood, f.brick, f.metal);
        return text + failures;
    }
    if (step == 1) {
        int walls[2] = {-1, -1}, floor = -1, stairs = -1;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const BuildPiece& p = pieces[i];
            if (!p.alive)
                continue;
            if (p.kind == 0 && walls[0] < 0)
                walls[0] = int(i);
            else if (p.kind == 0 && walls[1] < 0)
                walls[1] = int(i);
            else if (p.kind == 1 && floor < 0)
                floor = int(i);
            else if (p.kind == 2)
                stairs = int(i);
        }
        if (walls[0] >= 0)
            setEditMask(walls[0], 9);
        if (walls[1] >= 0)
            setEditMask(walls[1], 16);
        if (floor >= 0)
            setEditMask(floor, 2);
        if (stairs >= 0)
            setEditMask(stairs, 1);
        if (walls[1] >= 0) {
            f.editing = 1;
            f.editPiece = walls[1];
            f.editSelection = 20;
            f.building = 0;
        }
        int cost = -1;
        if (walls[0] >= 0) {
            pieces[std::size_t(walls[0])].health *= 0.4f;
            piecesDirty = 1;
            cost = repairCost(f, walls[0]);
        }
        std::size_t bodies = 0;
        for (const BuildPiece& p : pieces)
            if (p.alive)
                bodies += p.bodies.size();
        std::snprintf(text, sizeof text,
                      "edit test: walls %d %d floor %d stairs %d, %zu collision bodies, repair cost of the damaged wall %d",
                      walls[0], walls[1], floor, stairs, bodies, cost);
        return text;
    }
    if (step == 2) {
        f.editing = 0;
        f.editPiece = -1;
        auto aliveCount = [&]() {
            int n = 0;
            for (const BuildPiece& p : pieces)
                n += p.alive ? 1 : 0;
            return n;
        };
        const int before = aliveCount();
        for (int i = int(pieces.size()) - 1; i >= 0; --i) {
            if (pieces[std::size_t(i)].alive && pieces[std::size_t(i)].kind == 2) {
                damagePiece(i, 10000.0f, pieceCentre(slotOf(pieces[std::size_t(i)])));
                break;
            }
        }
        for (int i = 0; i < 60; ++i)
            tickBuildSupport(0.05f);
        std::snprintf(text, sizeof text, "collapse test: %d pieces -> %d after breaking the stairs", before,
                      aliveCount());
        return text;
    }
    buildDemoActive = 0;
    f.building = 0;
    return "build demo over";
}

} // namespace tavrok
