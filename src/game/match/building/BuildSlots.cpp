// Finding the build slot a fighter aims at.
//
// The aim ray is cut to a region around the fighter (a vertical cylinder of 6.912 m, from 3.072 m under the feet
// to 3.456 m over the eye, at most 60 m), so that aiming at the sky still picks the cells next to the fighter.
// Where the ray (or its end) lands decides the cell and, with the fighter's own level, the level of each kind;
// walls take the first cell edge the aim crosses. Small disturbances of the aim keep the previous slot while it
// is still within reach of them, so the ghost does not flicker between neighbours. The reason a slot cannot be
// built is the first of: no slot, occupied, over the limits, outside the island, buried, not supported.

#include "game/match/building/BuildGrid.h"

#include "game/match/combat/BodyTag.h"
#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kEyeHeight = 1.62f;
constexpr float kPush = 0.05f;
constexpr float kLevelBias = 0.35f;

int cellOf(float v) { return int(std::floor(v / kCellSize)); }
int roundHalfAway(float v) { return int(v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f)); }
bool sameSlot(const BuildSlot& a, const BuildSlot& b) {
    return a.kind == b.kind && a.rotation == b.rotation && a.cellX == b.cellX && a.level == b.level &&
           a.cellZ == b.cellZ;
}
glm::ivec2 forwardStep(int rotation) {
    const glm::vec3 f = quarterTurnForward(rotation);
    return {roundHalfAway(f.x), roundHalfAway(f.z)};
}

} // namespace

GridCrossing firstGridLineCrossing(const glm::vec2& from, const glm::vec2& to) {
    GridCrossing best;
    for (int axis = 0; axis < 2; ++axis) {
        const float a = from[axis], b = to[axis];
        const float move = b - a;
        if (std::fabs(move) < 1e-6f)
            continue;
        const int line = move > 0.0f ? cellOf(a) + 1 : cellOf(a);
        const float t = (float(line) * kCellSize - a) / move;
        if (t < 0.0f || t > 1.0f)
            continue;
        if (!best.found || t < best.t) {
            best.found = true;
            best.t = t;
            best.axis = axis;
            best.line = line;
        }
    }
    return best;
}

BuildAim Match::buildAimPoint(const glm::vec3& feet, const glm::vec3& aimOrigin, const glm::vec3& aimDir) {
    BuildAim aim;
    const glm::vec3 d = unitOr(aimDir, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::vec3 eye = feet + glm::vec3(0.0f, kEyeHeight, 0.0f);
    const glm::vec3 s = aimOrigin + d * std::max(0.0f, glm::dot(eye - aimOrigin, d));
    const float lower = feet.y - 3.072f, upper = eye.y + 3.456f;
    const bool rising = d.y > 0.00001f, falling = d.y < -0.00001f;
    const float u = rising ? (upper - s.y) / d.y : 0.0f;
    const float w = falling ? (lower - s.y) / d.y : 0.0f;
    float f = 60.0f;
    const float h2 = d.x * d.x + d.z * d.z;
    if (h2 > 1e-8f) {
        const float ox = s.x - feet.x, oz = s.z - feet.z;
        const float b = ox * d.x + oz * d.z;
        const float c = ox * ox + oz * oz - 47.775745f;
        const float disc = b * b - h2 * c;
        if (disc <= 0.0f) {
            f = 0.0f;
        } else {
            const float e = (-b + std::sqrt(disc)) / h2;
            if (e < 60.0f) {
                f = rising ? std::min(e, u) : falling ? std::min(e, w) : e;
            } else {
                const float v = rising ? u : falling ? w : -1.0f;
                f = v < 60.0f ? v : 60.0f;
            }
        }
    } else {
        f = rising ? u : falling ? w : 60.0f;
        if (!(f < 60.0f))
            f = 60.0f;
    }
    f = std::max(0.0f, f);
    Physics* phys = physics();
    RayHit hit;
    bool found = false;
    if (phys) {
        const float gap = glm::length(s - eye);
        if (gap > 0.001f)
            found = phys->rayCast(eye, (s - eye) / gap, gap, hit);
        if (!found && f > 0.01f)
            found = phys->rayCast(s, d, f, hit);
    }
    if (found) {
        aim.point = hit.point;
        aim.normal = hit.normal;
        aim.hit = 1;
        aim.piece = bodyKindOf(hit.userData) == BodyKind::Piece ? int(bodyIndexOf(hit.userData)) : -1;
    } else {
        aim.point = s + d * f;
    }
    return aim;
}

BuildSlot Match::slotFromAim(const SlotContext& c, const BuildAim& aim, const glm::vec3& feet,
                             const glm::vec3& facing) {
    BuildSlot none;
    const BuildSlot& under = c.underStairs;
    const int g = under.kind >= 0 ? under.level : int(std::floor((feet.y + kLevelBias) / kLevelHeight));
    const int fx = cellOf(feet.x), fz = cellOf(feet.z);
    const glm::vec3 pushed = aim.point + aim.normal * kPush;
    const int ax = std::clamp(cellOf(pushed.x), fx - 1, fx + 1);
    const int az = std::clamp(cellOf(pushed.z), fz - 1, fz + 1);
    const float y = aim.point.y + aim.normal.y * kPush;
    const bool flat = std::fabs(aim.normal.y) > 0.5f;
    const int byHeight = int(std::floor((y + kLevelBias) / kLevelHeight));
    const int byLine = roundHalfAway(y / kLevelHeight);
    const int chosenLevel = flat ? byLine : byHeight;
    BuildSlot slot;
    slot.kind = c.kind;
    slot.base = gridBaseHeight;
    if (c.kind == 1) {
        if (aim.piece >= 0 && aim.piece < int(pieces.size()) && pieces[std::size_t(aim.piece)].kind == 2 &&
            pieces[std::size_t(aim.piece)].alive && aim.normal.y > 0.3f) {
            const BuildPiece& st = pieces[std::size_t(aim.piece)];
            if (glm::dot(facing, quarterTurnForward(st.rotation)) > 0.5f) {
                const glm::ivec2 step = forwardStep(st.rotation);
                const int cx = st.cellX + step.x, cz = st.cellZ + step.y;
                if (std::abs(cx - fx) <= 2 && std::abs(cz - fz) <= 2) {
                    slot.cellX = cx;
                    slot.cellZ = cz;
                    slot.level = st.level + 1;
                    return slot;
                }
            }
        }
        if (under.kind >= 0 && c.aimDir.y > -0.9f && glm::dot(facing, quarterTurnForward(under.rotation)) > 0.6f) {
            const glm::ivec2 step = forwardStep(under.rotation);
            const int tx = under.cellX + step.x, tz = under.cellZ + step.y;
            if ((ax == tx && az == tz) || (ax == under.cellX && az == under.cellZ)) {
                slot.cellX = tx;
                slot.cellZ = tz;
                slot.level = under.level + 1;
                return slot;
            }
        }
        slot.level = std::clamp(chosenLevel, g - 1, g + 2);
        slot.cellX = ax;
        slot.cellZ = az;
        return slot;
    }
    if (c.kind == 3) {
        slot.cellX = ax;
        slot.cellZ = az;
        slot.level = std::clamp(chosenLevel, g, g + 2);
        return slot;
    }
    if (c.kind == 0) {
        GridCrossing cross = firstGridLineCrossing({feet.x, feet.z}, {pushed.x, pushed.z});
        float e = 0.0f;
        glm::vec2 along;
        if (cross.found) {
            e = y * cross.t + (feet.y + kEyeHeight) * (1.0f - cross.t);
            along = glm::vec2(feet.x, feet.z) + (glm::vec2(pushed.x, pushed.z) - glm::vec2(feet.x, feet.z)) * cross.t;
        } else {
            glm::vec2 ahead(facing.x, facing.z);
            const float l = glm::length(ahead);
            const glm::vec2 from(feet.x, feet.z);
            const glm::vec2 to = l > 0.0f ? from + ahead / l * 7.68f : from + glm::vec2(0.0f, -7.68f);
            cross = firstGridLineCrossing(from, to);
            if (!cross.found)
                return none;
            e = y;
            along = from + (to - from) * cross.t;
        }
        int h = int(std::floor((e + kLevelBias) / kLevelHeight));
        const int byRaise = int(std::floor((y + 1.0f) / kLevelHeight));
        int level = 0;
        if (h == g + 1 && e < float(h) * kLevelHeight + 0.3f) {
            if (flat) {
                if (!(y > float(h) * kLevelHeight - 0.4f))
                    h = g;
                level = std::min(g + 2, std::max({h, g - 1, byRaise}));
            } else {
                level = g;
            }
        } else {
            level = flat ? std::min(g + 2, std::max({h, g - 1, byRaise})) : std::min(g + 2, std::max(h, g - 1));
        }
        slot.level = level;
        if (cross.axis == 1) {
            if (cross.line < fz - 1 || cross.line > fz + 2)
                return none;
            slot.rotation = 0;
            slot.cellZ = cross.line;
            slot.cellX = std::clamp(cellOf(along.x), fx - 1, fx + 1);
        } else {
            if (cross.line < fx - 1 || cross.line > fx + 2)
                return none;
            slot.rotation = 1;
            slot.cellX = cross.line;
            slot.cellZ = std::clamp(cellOf(along.y), fz - 1, fz + 1);
        }
        return slot;
    }
    // Stairs.
    const int r = (quarterTurnOf(facing.x, facing.z) + (c.fighter ? c.fighter->stairsTurn : 0)) % 4;
    slot.rotation = r;
    int cx = ax, cz = az;
    const glm::vec2 toCentre((float(ax) + 0.5f) * kCellSize - feet.x, (float(az) + 0.5f) * kCellSize - feet.z);
    if (toCentre.x * facing.x + toCentre.y * facing.z < -1.792f) {
        cx = fx;
        cz = fz;
    }
    slot.cellX = cx;
    slot.cellZ = cz;
    slot.level = std::clamp(chosenLevel, g - 1, g + 2);
    if (under.kind >= 0 && under.rotation == r && glm::dot(facing, quarterTurnForward(r)) > 0.6f &&
        c.aimDir.y > -0.6f) {
        const glm::ivec2 step = forwardStep(r);
        const int tx = under.cellX + step.x, tz = under.cellZ + step.y;
        if ((cx == tx && cz == tz) || (cx == under.cellX && cz == under.cellZ)) {
            slot.cellX = tx;
            slot.cellZ = tz;
            slot.level = under.level + 1;
        }
    }
    return slot;
}

std::string Match::checkPlacement(const BuildSlot& slot, int owner) {
    if (slot.kind < 0)
        return "none";
    if (occupiedSlots.count(pieceKey(slot)))
        return "occupied";
    int live = 0, mine = 0;
    for (const BuildPiece& p : pieces) {
        if (!p.alive)
            continue;
        ++live;
        if (owner >= 0 && p.owner == owner)
            ++mine;
    }
    if (live >= 3000 || (owner >= 0 && mine >= 700))
        return "limit";
    const glm::vec3 o = pieceOrigin(slot).position;
    const bool arena = (setup.mode == "arena" || setup.mode == "builder") && !setup.respawn &&
                       std::fabs(o.x - platformSpot.x) <= 80.0f && std::fabs(o.z - platformSpot.z) <= 80.0f;
    if (!arena && (std::fabs(o.x) > 990.0f || std::fabs(o.z) > 990.0f))
        return "outside";
    const float cover = slot.kind == 1 || slot.kind == 3 ? 0.24f : 3.84f;
    if (landHeight(o.x, o.z) - 0.4f > o.y + cover)
        return "buried";
    if (!isSupported(slot))
        return "support";
    return {};
}

BuildSlot Match::findBuildSlot(Fighter& f, int kind, const glm::vec3& aimOrigin, const glm::vec3& aimDir,
                               std::string& reason) {
    reason.clear();
    SlotContext c;
    c.kind = kind;
    c.aimDir = unitOr(aimDir, glm::vec3(0.0f, 0.0f, 1.0f));
    c.fighter = &f;
    Physics* phys = physics();
    RayHit below;
    if (phys && phys->rayCast(f.position + glm::vec3(0.0f, 0.3f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), 0.9f, below) &&
        bodyKindOf(below.userData) == BodyKind::Piece) {
        const std::uint32_t id = bodyIndexOf(below.userData);
        if (id < pieces.size() && pieces[id].alive && pieces[id].kind == 2)
            c.underStairs = slotOf(pieces[id]);
    }
    const float yawRad = glm::radians(f.yaw);
    const glm::vec3 facing(std::sin(yawRad), 0.0f, std::cos(yawRad));
    // Feet and aim heights relative to the grid base.
    const glm::vec3 lift(0.0f, gridBaseHeight, 0.0f);
    const glm::vec3 feet = f.position - lift;
    BuildAim aim = buildAimPoint(f.position, aimOrigin, aimDir);
    aim.point -= lift;
    if (c.underStairs.kind >= 0)
        c.underStairs.level = c.underStairs.level; // already in grid levels
    BuildSlot slot = slotFromAim(c, aim, feet, facing);
    const BuildSlot previous = f.lastSlot;
    const bool hasPrevious = previous.kind == kind && previous.kind >= 0;
    if (hasPrevious && slot.kind < 0)
        return BuildSlot{};
    if (hasPrevious && !sameSlot(slot, previous)) {
        bool kept = false;
        static const glm::vec3 kOffsets[] = {{0, 0, 0},     {0.22f, 0, 0}, {-0.22f, 0, 0}, {0, 0, 0.22f},
                                             {0, 0, -0.22f}, {0, 0.22f, 0}, {0, -0.22f, 0}};
        for (float turn : {0.0f, 0.07f, -0.07f}) {
            const glm::vec3 turned(std::sin(yawRad + turn), 0.0f, std::cos(yawRad + turn));
            for (const glm::vec3& off : kOffsets) {
                if (turn == 0.0f && off == glm::vec3(0.0f))
                    continue;
                BuildAim moved = aim;
                moved.point += off;
                if (sameSlot(slotFromAim(c, moved, feet, turned), previous)) {
                    kept = true;
                    break;
                }
            }
            if (kept)
                break;
        }
        if (!kept) {
            const float sine = 0.0052499757f;
            const float cosine = std::sqrt(1.0f - sine * sine);
            glm::vec3 side = glm::cross(c.aimDir, glm::vec3(0.0f, 1.0f, 0.0f));
            side = glm::length(side) > 1e-6f ? glm::normalize(side) : glm::vec3(1.0f, 0.0f, 0.0f);
            const glm::quat turns[4] = {glm::quat(cosine, 0.0f, sine, 0.0f), glm::quat(cosine, 0.0f, -sine, 0.0f),
                                        glm::quat(cosine, side * sine), glm::quat(cosine, side * -sine)};
            for (const glm::quat& q : turns) {
                BuildAim moved = buildAimPoint(f.position, aimOrigin, q * c.aimDir);
                moved.point -= lift;
                if (sameSlot(slotFromAim(c, moved, feet, facing), previous)) {
                    kept = true;
                    break;
                }
            }
        }
        if (kept)
            slot = previous;
    }
    if (slot.kind < 0)
        return BuildSlot{};
    slot.base = gridBaseHeight;
    reason = checkPlacement(slot, f.id);
    // Moving a blocked slot.
    auto tryMoved = [&](BuildSlot candidate, float reach) {
        if (std::fabs(pieceOrigin(candidate).position.y - f.position.y) <= reach &&
            checkPlacement(candidate, f.id).empty()) {
            slot = candidate;
            reason.clear();
            return true;
        }
        return false;
    };
    if (reason == "occupied" && slot.kind == 2) {
        const glm::ivec2 step = forwardStep(slot.rotation);
        BuildSlot up = slot, down = slot;
        up.cellX += step.x;
        up.cellZ += step.y;
        up.level += 1;
        down.cellX -= step.x;
        down.cellZ -= step.y;
        down.level -= 1;
        if (!tryMoved(up, 8.448f))
            tryMoved(down, 8.448f);
    } else if (reason == "support") {
        BuildSlot up = slot, down = slot;
        up.level += 1;
        down.level -= 1;
        if (!tryMoved(up, 6.144f))
            tryMoved(down, 6.144f);
    }
    return slot;
}

} // namespace tavrok
