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
