// Vaults, mantles and ziplines: the movements that carry a fighter along a path of their own instead of the
// on-foot velocity step.
//
// A vault or mantle is found by rays (a wall in front, its top, the head room, the far side) and capsule tests
// (a standing fighter fits at the landing and over the top), then run as a cubic Bezier curve from the fighter's
// feet to the landing point. A zipline ride hangs the fighter 2.15 m under a straight cable and moves it along
// at 15 m/s until an end or until the fighter lets go.

#include "game/match/Match.h"

#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr glm::vec3 kDown(0.0f, -1.0f, 0.0f);
constexpr glm::vec3 kUp(0.0f, 1.0f, 0.0f);

/// The standing fighter's capsule with its bottom 0.05 m above the point.
bool fighterFits(const Physics& phys, const glm::vec3& point) {
    return phys.capsuleFree(point + glm::vec3(0.0f, 0.05f, 0.0f), 1.86f, 0.36f);
}

glm::vec3 atHeight(const glm::vec3& p, float y) { return {p.x, y, p.z}; }

} // namespace

bool Match::tryTraversal(Fighter& f, const glm::vec3& w, bool airMode, bool sprintMode) {
    Physics* phys = physics();
    if (!phys)
        return false;
    const glm::vec3 p = f.position;
    const float s = std::sqrt(f.velocity.x * f.velocity.x + f.velocity.z * f.velocity.z);
    // 1. Direction.
    glm::vec3 d = glm::length(w) > 0.3f ? w : f.velocity;
    d.y = 0.0f;
    if (glm::length(d) < 0.2f)
        return false;
    d = glm::normalize(d);
    // 2. The wall probe.
    static constexpr float kHeights[] = {0.3f, 0.65f, 1.0f, 1.4f, 1.8f, 2.15f};
    const float reach = sprintMode ? 0.9f : 1.3f;
    RayHit wall;
    bool found = false;
    for (float h : kHeights) {
        if (phys->rayCast(p + glm::vec3(0.0f, h, 0.0f), d, reach, wall)) {
            found = true;
            break;
        }
        if (sprintMode && h == 1.4f)
            return false;
    }
    if (!found || std::fabs(wall.normal.y) > 0.55f)
        return false;
    const glm::vec3 into = unitOr(glm::vec3(-wall.normal.x, 0.0f, -wall.normal.z), d);
    const float facing = glm::dot(d, into);
    if (facing < 0.4f)
        return false;
    if (facing > 0.7f)
        d = into;
    const glm::vec3 q = wall.point;
    // 3. The top.
    RayHit top;
    if (!phys->rayCast(atHeight(q + 0.04f * d, p.y + 2.9f), kDown, 2.75f, top) || top.normal.y < 0.6f)
        return false;
    const float ledge = top.point.y;
    const float climb = ledge - p.y;
    if (airMode ? (climb < 0.25f || climb > 2.4f) : (climb < 0.45f || climb > 2.3f))
        return false;
    // 4. Head room.
    if (climb > 1.0f) {
        RayHit head;
        const float from = p.y + 0.9f;
        if (phys->rayCast(atHeight(p - 0.1f * d, from), kUp, (ledge + 0.35f) - from, head))
            return false;
    }
    // 5. The far side.
    float depth = 9.0f;
    float floorY = ledge;
    for (int k = 1; k <= 7; ++k) {
        const float j = 0.16f + 0.24f * float(k);
        RayHit below;
        const float fl = phys->rayCast(atHeight(q + j * d, ledge + 0.5f), kDown, 8.5f, below) ? below.point.y
                                                                                             : ledge - 8.0f;
        if (fl < ledge - 0.45f) {
            depth = j - 0.14f;
            floorY = fl;
            break;
        }
        if (fl > ledge + 0.45f) {
            depth = 9.0f;
            floorY = ledge;
            break;
        }
    }
    Traversal t;
    t.active = true;
    t.exitDirection = d;
    bool chosen = false;
    // 6. A vault.
    if (depth <= 1.05f && climb <= 1.4f) {
        const glm::vec3 landing = atHeight(q + (0.6f + depth) * d, 0.02f + std::max(ledge - 1.2f, floorY));
        const glm::vec3 over = atHeight(q + 0.5f * depth * d, ledge + 0.12f);
        if (fighterFits(*phys, landing) && fighterFits(*phys, over)) {
            const float v = std::max(s, 5.5f);
            const float flat = glm::length(glm::vec3(landing.x - p.x, 0.0f, landing.z - p.z));
            t.vault = true;
            t.duration = std::clamp(flat / v * 1.25f + 0.08f * climb, 0.34f, 0.55f);
            t.exitSpeed = v;
            const float c = (ledge + 0.3f - (p.y + landing.y) / 8.0f) / 0.75f;
            t.p0 = p;
            t.p1 = atHeight(q - 0.15f * d, c);
            t.p2 = atHeight(q + (depth + 0.1f) * d, c);
            t.p3 = landing;
            chosen = true;
        }
    }
    // 7 and 8. A mantle.
    if (!chosen) {
        if (sprintMode)
            return false;
        const glm::vec3 stand = atHeight(q + 0.5f * d, ledge + 0.03f);
        if (!fighterFits(*phys, stand))
            return false;
        if (!fighterFits(*phys, atHeight(q + 0.2f * d, ledge + 0.06f)) &&
            !fighterFits(*phys, stand + glm::vec3(0.0f, 0.25f, 0.0f)))
            return false;
        t.vault = false;
        t.duration = std::clamp(0.36f + 0.13f * climb, 0.42f, 0.7f);
        t.exitSpeed = 2.5f;
        t.p0 = p;
        t.p1 = atHeight(q - 0.42f * d, ledge - 0.6f);
        t.p2 = atHeight(t.p1 + 0.3f * d, ledge + 0.45f);
        t.p3 = stand;
    }
    // 9. Start.
    t.elapsed = 0.0f;
    f.traversal = t;
    f.velocity = glm::vec3(0.0f);
    f.crouching = false;
    f.traversalCooldown = t.duration + 0.15f;
    f.sliding = false;
    f.emote = -1;
    f.jumped = true;
    f.coyoteTime = 0.0f;
    f.onGround = false;
    f.fallTop = kNotFalling;
    playSound("jump", f.position, 0.6f, 25.0f);
    return true;
}

void Match::stepTraversal(Fighter& f, float dt) {
    Traversal& t = f.traversal;
    t.elapsed += dt;
    float k = 1.0f;
    if (t.duration > 0.0f && t.elapsed <= t.duration + 0.25f)
        k = std::clamp(t.elapsed / t.duration, 0.0f, 1.0f);
    const float s = t.vault ? k : k * k * (3.0f - 2.0f * k);
    const float r = 1.0f - s;
    const glm::vec3 next = r * r * r * t.p0 + 3.0f * s * r * r * t.p1 + 3.0f * s * s * r * t.p2 + s * s * s * t.p3;
    f.velocity = (next - f.position) / std::max(dt, 0.0001f);
    f.position = next;
    if (Physics* phys = physics(); phys && f.character >= 0)
        phys->teleportCharacter(f.character, next);
    f.onGround = false;
    f.airTime = 0.0f;
    if (k >= 1.0f) {
        t.active = false;
        f.velocity = t.exitDirection * t.exitSpeed;
        f.velocity.y = -1.0f;
        f.fallTop = kNotFalling;
        f.leaveY = next.y;
    }
}

int Match::nearestZipline(const glm::vec3& point, float& along) const {
    float best = 3.3f;
    int found = -1;
    for (std::size_t i = 0; i < ziplines.size(); ++i) {
        const glm::vec3 a = ziplines[i].from;
        const glm::vec3 b = ziplines[i].to;
        const glm::vec3 ab = b - a;
        const float r = std::clamp(glm::dot(point - a, ab) / std::max(glm::dot(ab, ab), 0.01f), 0.0f, 1.0f);
        const float dist = glm::length(a + r * ab - point);
        if (dist < best) {
            best = dist;
            found = int(i);
            along = r * glm::length(ab);
        }
    }
    return found;
}

void Match::rideZipline(Fighter& f, int index, float along) {
    if (index < 0 || index >= int(ziplines.size()))
        return;
    const glm::vec3 a = ziplines[index].from;
    const glm::vec3 b = ziplines[index].to;
    const float l = glm::length(b - a);
    float direction = 1.0f;
    if (along < 6.0f) {
        along = std::max(along, 1.6f);
    } else if (along > l - 6.0f) {
        direction = -1.0f;
    } else {
        const float yawRad = glm::radians(f.yaw);
        direction = (b.x - a.x) * std::sin(yawRad) + (b.z - a.z) * std::cos(yawRad) >= 0.0f ? 1.0f : -1.0f;
    }
    f.zipline = index;
    f.sliding = false;
    f.crouching = false;
    f.emote = -1;
    f.zipDistance = std::min(l - 1.6f, along);
    f.zipDirection = direction;
    playSound("glider_open", f.position, 0.6f, 30.0f);
}

void Match::stepZipline(Fighter& f, const FighterInput& input, float dt) {
    f.moveInput.x = input.moveX;
    f.moveInput.y = input.moveForward;
    if (f.state != 3 || input.moveForward < -0.5f || f.zipline >= int(ziplines.size())) {
        leaveZipline(f, false);
        return;
    }
    const glm::vec3 a = ziplines[f.zipline].from;
    const glm::vec3 b = ziplines[f.zipline].to;
    const float l = glm::length(b - a);
    const float along = f.zipDistance + 15.0f * f.zipDirection * dt;
    f.zipDistance = along;
    const glm::vec3 u = (b - a) / std::max(l, 0.01f);
    Physics* phys = physics();
    if (along > 0.0f && along < l) {
        f.position = a + u * along - glm::vec3(0.0f, 2.15f, 0.0f);
        if (phys && f.character >= 0)
            phys->teleportCharacter(f.character, f.position);
        f.onGround = false;
        f.airTime = 0.0f;
        f.fallTop = kNotFalling;
        f.velocity = u * 15.0f * f.zipDirection;
        f.leaveY = f.position.y;
        return;
    }
    const float stop = along <= 0.0f ? std::min(l - 1.6f, 1.6f) : std::min(l - 1.6f, std::max(1.6f, along));
    f.zipDistance = stop;
    const glm::vec3 c = a + u * stop;
    RayHit hit;
    if (phys && phys->rayCast(c - glm::vec3(0.0f, 1.0f, 0.0f), kDown, 6.7f, hit))
        f.position = hit.point + glm::vec3(0.0f, 0.15f, 0.0f);
    else
        f.position = c - glm::vec3(0.0f, 2.15f, 0.0f);
    if (phys && f.character >= 0)
        phys->teleportCharacter(f.character, f.position);
    leaveZipline(f, true);
}

void Match::leaveZipline(Fighter& f, bool arrived) {
    if (f.zipline < 0)
        return;
    glm::vec3 u(0.0f);
    if (f.zipline < int(ziplines.size())) {
        const glm::vec3 ab = ziplines[f.zipline].to - ziplines[f.zipline].from;
        u = ab / std::max(glm::length(ab), 0.01f);
    }
    f.zipline = -1;
    f.fallTop = kNotFalling;
    f.leaveY = f.position.y;
    if (arrived) {
        f.fallImmunity = 3.0f;
        f.velocity = glm::vec3(0.0f);
    } else {
        f.fallImmunity = 5.0f;
        f.velocity = glm::vec3(u.x * f.zipDirection * 7.5f, 2.0f, u.z * f.zipDirection * 7.5f);
    }
}

} // namespace tavrok
