// Character movement: modes and stances on top of the character controllers.
//
// One step reads the character's settings and its live movement state (kept in
// the movement component's embedded snapshot), decides the mode and moves the
// active controller once. The order inside a step is fixed: timers, mantling,
// ladder, water, stances, then the mode's own move (slide, glide, or walking
// and falling, which also starts mantles and ladder climbs). Every path ends by
// reading the controller's position back.
//
// Stances are capsules: a character owns up to three controllers (standing,
// crouched, prone) of the same radius and layers; exactly one is active, the
// others are parked far below every level. Switching carries position and
// velocity over and refreshes the contacts, so the ground queries answer for
// the new capsule at once.
//
// The step depends only on the state, the input, dt and the world: no clocks,
// no randomness, no allocation (except a stance controller made on first
// need), so a server replaying a client's moves reaches the client's result.

#include "physics/CharacterMovement.h"

#include "physics/Physics.h"
#include "scene/PhysicsComponents.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace CharacterMovement {

namespace {

constexpr float kGravity = 9.81f;

MoveOverride& moveOverride() {
    static MoveOverride installed;
    return installed;
}

float horizontalLength(const glm::vec3& v) {
    return std::sqrt(v.x * v.x + v.z * v.z);
}

glm::vec3 forwardOf(float yawDegrees) {
    const float a = glm::radians(yawDegrees);
    return glm::vec3(std::sin(a), 0.0f, std::cos(a));
}

/// The character's capsule radius as the controllers use it.
float radiusOf(const CharacterComponent& character) {
    return std::isfinite(character.capsuleRadius) ? std::max(character.capsuleRadius, 0.01f) : 0.3f;
}

/// The acceleration rule: how fast the horizontal velocity u turns into the wanted w.
float rateFor(const CharacterComponent& character, const glm::vec3& u, const glm::vec3& w, bool grounded) {
    const float lu = horizontalLength(u);
    const float lw = horizontalLength(w);
    float rate = 0.0f;
    if (lw > 0.98f * lu) {
        rate = lw > 0.01f ? character.acceleration : character.braking;
    } else {
        rate = character.braking;
    }
    if (!(lw <= 0.01f) && lu > 0.5f && lw > 0.5f) {
        const float dot = (u.x * w.x + u.z * w.z) / (lu * lw);
        if (dot < 0) {
            rate = 1.3f * character.braking;
        }
    }
    if (!grounded) {
        rate *= std::clamp(character.airControl, 0.0f, 1.0f);
    }
    return rate;
}

/// Velocity bookkeeping after a physics move commanded with horizontal velocity c.
void keepVelocity(const Physics& physics, CharacterComponent& character, const glm::vec3& c) {
    const glm::vec3 v = physics.characterVelocity(character.controllerId);
    if (horizontalLength(v) > 0.9f * horizontalLength(c)) {
        character.velocity = glm::vec3(c.x, 0.0f, c.z);
    } else {
        character.velocity = glm::vec3(v.x, 0.0f, v.z);
    }
}

void finish(const Physics& physics, const CharacterComponent& character, glm::vec3& position) {
    position = physics.characterPosition(character.controllerId);
}

float crouchHeightOf(const CharacterComponent& character, const CharacterMovementComponent& movement) {
    const float r = radiusOf(character);
    return std::min(character.capsuleHeight, std::max(2 * r + 0.1f, movement.crouchedHeight));
}

float proneHeightOf(const CharacterComponent& character, const CharacterMovementComponent& movement) {
    const float r = radiusOf(character);
    return std::max(2 * r + 0.05f, movement.proneHeight);
}

/// Makes the target controller active, parking the old one.
void switchTo(Physics& physics, CharacterComponent& character, int target) {
    const int old = character.controllerId;
    if (target == old) {
        return;
    }
    const glm::vec3 pos = physics.characterPosition(old);
    const glm::vec3 velocity = physics.characterVelocity(old);
    physics.teleportCharacter(old, glm::vec3(0.0f, -7000.0f - 3.0f * float(old), 0.0f));
    character.controllerId = target;
    physics.setCharacterState(target, pos, velocity);
}

int makeController(Physics& physics, const CharacterComponent& character, const glm::vec3& at, float height) {
    return physics.addCharacter(at, height, radiusOf(character), character.collisionLayer, character.collisionMask);
}

/// A mantle ledge in front of pos along d (horizontal, unit length).
bool tryMantle(const Physics& physics, const CharacterComponent& character, const CharacterMovementComponent& m,
               const glm::vec3& pos, const glm::vec3& d, glm::vec3& from, glm::vec3& to) {
    const float r = radiusOf(character);
    const float reach = m.mantleReach + r;
    // Probes at 0.3, 0.65, 1.0 ... counted with an integer, at most 64 of them.
    float nearest = 1e9f;
    for (int i = 0; i < 64; ++i) {
        const float h = 0.3f + 0.35f * float(i);
        if (!(h <= m.mantleMaxHeight + 0.01f)) {
            break;
        }
        RayHit hit;
        if (physics.rayCast(glm::vec3(pos.x, pos.y + h, pos.z), d, reach, hit) && std::fabs(hit.normal.y) < 0.5f) {
            nearest = std::min(nearest, hit.distance);
        }
    }
    if (!(nearest <= reach)) {
        return false;
    }
    const float k = nearest + 0.3f;
    const glm::vec3 top = pos + k * d + glm::vec3(0.0f, m.mantleMaxHeight + 0.3f, 0.0f);
    RayHit hit;
    if (!physics.rayCast(top, glm::vec3(0, -1, 0), m.mantleMaxHeight + 0.3f - m.mantleMinHeight + 0.05f, hit) ||
        hit.normal.y < 0.7f || hit.distance < 0.02f) {
        return false;
    }
    const float ledge = hit.point.y - pos.y;
    if (!(ledge >= m.mantleMinHeight && ledge <= m.mantleMaxHeight)) {
        return false;
    }
    const glm::vec3 over = pos + (nearest + r + 0.12f) * d;
    const glm::vec3 end(over.x, hit.point.y + 0.03f, over.z);
    if (!roomToStand(physics, end, character.capsuleHeight, r) ||
        !roomToStand(physics, glm::vec3(pos.x, hit.point.y + 0.03f, pos.z), character.capsuleHeight, r)) {
        return false;
    }
    from = pos;
    to = end;
    return true;
}

struct Step {
    Physics& physics;
    CharacterComponent& character;
    CharacterMovementComponent& m;
    Snapshot& s;
    const MoveInput& input;
    float dt;
    glm::vec3 move{0.0f}; ///< m, clamped to length 1
    float moveLength = 0.0f;
    glm::vec3 forward{0.0f};
    glm::vec3 pos{0.0f};
    const Environment* environment = nullptr;

    bool moving() const { return moveLength > 0.2f; }
    bool pressed(std::uint8_t bit) const { return (input.flags & bit) != 0; }
    int index() const { return character.controllerId; }
};

void mantleStep(Step& st) {
    Snapshot& s = st.s;
    const float t = s.modeTime + st.dt / std::max(0.05f, st.m.mantleSeconds);
    glm::vec3 target = s.to;
    if (t < 1.0f) {
        s.modeTime = t;
        if (t < 0.65f) {
            const float k = 1.0f - t / 0.65f;
            target = glm::vec3(s.from.x, s.from.y + (s.to.y - s.from.y) * (1.0f - k * k), s.from.z);
        } else {
            const float q = (t - 0.65f) / 0.35f;
            target = glm::vec3(s.from.x + (s.to.x - s.from.x) * q, s.to.y, s.from.z + (s.to.z - s.from.z) * q);
        }
    } else {
        s.modeTime = 1.0f;
    }
    st.physics.setCharacterState(st.index(), target, glm::vec3(0.0f));
    st.character.velocity = glm::vec3(0.0f);
    st.character.onGround = false;
    if (s.modeTime >= 1.0f) {
        s.mode = std::uint8_t(Mode::Walking);
        s.modeTime = 0.0f;
        st.character.onGround = true;
    }
}

void ladderStep(Step& st) {
    Snapshot& s = st.s;
    const glm::vec3 bottom = s.from;
    const glm::vec3 top = s.to;
    const float rise = std::max(0.0f, top.y - bottom.y);
    const float run = horizontalLength(top - bottom);
    const float length = std::max(0.1f, rise + run);
    const glm::vec3 d = flatDirection(top.x - bottom.x, top.z - bottom.z, st.forward);
    const float climb = st.moving() ? st.move.x * d.x + st.move.z * d.z : 0.0f;
    if (st.pressed(JumpPressed)) {
        st.physics.setCharacterState(st.index(), st.pos - 0.15f * d, glm::vec3(-2.5f * d.x, 3.0f, -2.5f * d.z));
        st.character.velocity = glm::vec3(-2.5f * d.x, 0.0f, -2.5f * d.z);
        s.mode = std::uint8_t(Mode::Falling);
        st.character.onGround = false;
        return;
    }
    const float speed = st.m.ladderSpeed;
    s.modeTime = std::clamp(s.modeTime + st.dt * speed * climb / length, 0.0f, 1.0f);
    st.physics.setCharacterState(st.index(), ladderPoint(bottom, top, s.modeTime),
                                 glm::vec3(0.0f, speed * climb, 0.0f));
    st.character.velocity = glm::vec3(0.0f);
    st.character.yaw = std::atan2(d.x, d.z) * 57.29578f;
    st.character.onGround = false;
    const bool offTop = s.modeTime >= 1.0f && climb > 0;
    const bool offBottom = s.modeTime <= 0.0f && climb < 0;
    if (offTop || offBottom) {
        st.physics.setCharacterState(st.index(), offTop ? top + 0.25f * d : bottom, glm::vec3(0.0f));
        s.mode = std::uint8_t(Mode::Walking);
        s.modeTime = 0.0f;
        st.character.onGround = true;
    }
}

void swimStep(Step& st, float depth) {
    Snapshot& s = st.s;
    const CharacterMovementComponent& m = st.m;
    if (st.pressed(JumpPressed) && m.canMantle) {
        const glm::vec3 d = flatDirection(st.move.x, st.move.z, st.forward);
        if (tryMantle(st.physics, st.character, m, st.pos, d, s.from, s.to)) {
            s.mode = std::uint8_t(Mode::Mantling);
            s.modeTime = 0.0f;
            return;
        }
    }
    const float speed = st.pressed(Sprint) ? m.swimSprintSpeed : m.swimSpeed;
    const glm::vec3 h = moveTowards(st.character.velocity.x, st.character.velocity.z, st.move * speed,
                                    0.6f * st.character.acceleration * st.dt);
    float vertical = 0.0f;
    if (st.pressed(JumpPressed) || st.pressed(JumpHeld)) {
        vertical = depth > 0.75f * m.swimDepth ? m.swimVerticalSpeed : 0.0f;
    } else if (st.pressed(CrouchHeld)) {
        vertical = -m.swimVerticalSpeed;
    } else {
        vertical = std::clamp((depth - m.swimDepth) * 2.5f, -1.2f, 1.2f);
    }
    st.physics.moveCharacterWithVelocity(st.index(), glm::vec3(h.x, vertical, h.z), st.dt, false);
    keepVelocity(st.physics, st.character, h);
    st.character.onGround = false;
}

/// Prone and crouch decisions; may start a slide.
void stances(Step& st) {
    Snapshot& s = st.s;
    CharacterMovementComponent& m = st.m;
    const bool G = st.character.onGround;
    const bool walking = s.mode == std::uint8_t(Mode::Walking);
    if (!s.prone) {
        if (st.pressed(ProneHeld) && walking && G && m.canProne) {
            setProne(st.physics, st.character, m, true, true);
        }
    } else if (!(st.pressed(ProneHeld) && walking && m.canProne)) {
        setProne(st.physics, st.character, m, false, !walking);
    }
    const bool slidingOrGliding = s.mode == std::uint8_t(Mode::Sliding) || s.mode == std::uint8_t(Mode::Gliding);
    if ((st.pressed(CrouchHeld) || s.prone) && !slidingOrGliding) {
        if (!m.canCrouch && s.crouched) {
            setCrouched(st.physics, st.character, m, false, false);
        } else if (m.canCrouch && !s.crouched) {
            setCrouched(st.physics, st.character, m, true, true);
            const float speed = horizontalLength(st.character.velocity);
            if (m.canSlide && G && speed >= m.slideMinSpeed && s.slideCooldownLeft <= 0) {
                s.modeTime = 0.0f;
                s.mode = std::uint8_t(Mode::Sliding);
                const float sprint = st.character.sprintSpeed;
                st.character.velocity = flatDirection(st.character.velocity.x, st.character.velocity.z, st.forward) *
                                        std::min(speed * m.slideBoost, 1.5f * sprint);
            }
        }
    }
    if (!st.pressed(CrouchHeld) && !s.prone && !slidingOrGliding && s.crouched) {
        setCrouched(st.physics, st.character, m, false, false);
    }
}

/// The slide step; false when the slide ended and the walking step follows.
bool slideStep(Step& st) {
    Snapshot& s = st.s;
    CharacterMovementComponent& m = st.m;
    s.modeTime += st.dt;
    glm::vec3 d = flatDirection(st.character.velocity.x, st.character.velocity.z, st.forward);
    const glm::vec3 n = st.physics.characterGroundNormal(st.index());
    float speed =
        horizontalLength(st.character.velocity) + st.dt * (kGravity * (n.x * d.x + n.z * d.z) - m.slideFriction);
    if (st.moving()) {
        const glm::vec3 side(d.z, 0.0f, -d.x);
        const float a = (st.move.x * side.x + st.move.z * side.z) * 1.2f * st.dt;
        d = glm::normalize(d + a * side);
    }
    if (st.pressed(JumpPressed) || !st.pressed(CrouchHeld) || speed < 1.05f * m.crouchSpeed ||
        s.modeTime >= m.slideSeconds) {
        s.modeTime = 0.0f;
        s.slideCooldownLeft = m.slideCooldown;
        s.mode = std::uint8_t(st.character.onGround ? Mode::Walking : Mode::Falling);
        st.character.velocity = d * std::max(speed, 0.0f);
        if (!st.pressed(CrouchHeld)) {
            setCrouched(st.physics, st.character, m, false, false);
        }
        return false;
    }
    st.physics.moveCharacter(st.index(), d * std::max(speed, 0.0f), false, st.character.jumpSpeed, st.dt);
    const glm::vec3 v = st.physics.characterVelocity(st.index());
    st.character.velocity = horizontalLength(v) < 0.5f * speed ? glm::vec3(v.x, 0.0f, v.z) : d * speed;
    st.character.onGround = st.physics.characterOnGround(st.index());
    return true;
}

/// The glide step; false when the character landed and the walking step follows.
bool glideStep(Step& st) {
    Snapshot& s = st.s;
    if (st.character.onGround && st.physics.characterOnGround(st.index())) {
        s.mode = std::uint8_t(Mode::Walking);
        return false;
    }
    const glm::vec3 v = st.physics.characterVelocity(st.index());
    const float vertical = std::max(v.y - kGravity * st.dt, -st.m.glideFallSpeed);
    const glm::vec3 h = moveTowards(st.character.velocity.x, st.character.velocity.z, st.move * st.m.glideSpeed,
                                    0.5f * st.character.acceleration * st.dt);
    st.physics.moveCharacterWithVelocity(st.index(), glm::vec3(h.x, vertical, h.z), st.dt, false);
    keepVelocity(st.physics, st.character, h);
    st.character.onGround = st.physics.characterOnGround(st.index());
    if (st.character.onGround) {
        s.mode = std::uint8_t(Mode::Walking);
    }
    return true;
}

/// Gets on a ladder near pos when pushing along it.
bool tryLadder(Step& st) {
    Snapshot& s = st.s;
    for (const LadderSpan& ladder : st.environment->ladders) {
        glm::vec3 d = flatDirection(ladder.top.x - ladder.bottom.x, ladder.top.z - ladder.bottom.z, glm::vec3(0.0f));
        if (d == glm::vec3(0.0f)) {
            d = flatDirection(ladder.top.x - st.pos.x, ladder.top.z - st.pos.z, glm::vec3(0.0f));
        }
        if (d == glm::vec3(0.0f)) {
            continue;
        }
        const float along = (st.move.x * d.x + st.move.z * d.z) / st.moveLength;
        const float reach = st.m.ladderReach;
        float t = -1.0f;
        if (horizontalLength(st.pos - ladder.bottom) < reach && std::fabs(st.pos.y - ladder.bottom.y) < 0.6f &&
            along > 0.5f) {
            t = 0.0f;
        } else if (horizontalLength(st.pos - ladder.top) < reach && std::fabs(st.pos.y - ladder.top.y) < 0.6f &&
                   along < -0.5f) {
            t = 1.0f;
        }
        if (t < 0.0f) {
            continue;
        }
        s.mode = std::uint8_t(Mode::Ladder);
        s.modeTime = t;
        s.from = ladder.bottom;
        s.to = ladder.top;
        st.physics.setCharacterState(st.index(), ladderPoint(ladder.bottom, ladder.top, t), glm::vec3(0.0f));
        st.character.velocity = glm::vec3(0.0f);
        return true;
    }
    return false;
}

bool walkStep(Step& st) {
    Snapshot& s = st.s;
    CharacterMovementComponent& m = st.m;
    CharacterComponent& ch = st.character;
    if (st.pressed(JumpPressed) && m.canMantle && !s.crouched && st.moving()) {
        const glm::vec3 d = glm::normalize(glm::vec3(st.move.x, 0.0f, st.move.z));
        if (tryMantle(st.physics, ch, m, st.pos, d, s.from, s.to)) {
            s.mode = std::uint8_t(Mode::Mantling);
            s.modeTime = 0.0f;
            ch.velocity = glm::vec3(0.0f);
            return false;
        }
    }
    if (m.canClimbLadders && !s.crouched && st.environment && st.moveLength >= 0.3f && tryLadder(st)) {
        return false;
    }
    float speed = ch.runSpeed;
    if (s.prone) {
        speed = m.proneSpeed;
    } else if (s.crouched) {
        speed = m.crouchSpeed;
    } else if (st.pressed(Sprint)) {
        speed = ch.sprintSpeed;
    } else if (st.pressed(Walk)) {
        speed = ch.walkSpeed;
    }
    const glm::vec3 w = st.move * speed;
    const bool grounded = ch.onGround;
    glm::vec3 v = moveTowards(ch.velocity.x, ch.velocity.z, w, rateFor(ch, ch.velocity, w, grounded) * st.dt);
    bool jumped = false;
    if (grounded && st.pressed(JumpPressed)) {
        if (s.prone) {
            setProne(st.physics, ch, m, false, false);
        } else if (s.crouched) {
            jumped = setCrouched(st.physics, ch, m, false, false);
        } else {
            jumped = true;
        }
    }
    glm::vec3 displacement(0.0f);
    float yawChange = 0.0f;
    const MoveOverride& override = moveOverride();
    if (override && st.dt > 0 && override(ch, st.dt, displacement, yawChange)) {
        v = glm::vec3(displacement.x / st.dt, 0.0f, displacement.z / st.dt);
        ch.yaw += yawChange;
        jumped = false;
    }
    st.physics.moveCharacter(st.index(), v, jumped, ch.jumpSpeed, st.dt);
    keepVelocity(st.physics, ch, v);
    ch.onGround = st.physics.characterOnGround(st.index()) && !jumped;
    s.mode = std::uint8_t(ch.onGround ? Mode::Walking : Mode::Falling);
    return jumped;
}

} // namespace

const char* modeName(std::uint8_t mode) {
    static const char* const names[7] = {"walking", "falling", "sliding", "mantling", "swimming", "ladder", "gliding"};
    return mode <= 6 ? names[mode] : "walking";
}

void setMoveOverride(MoveOverride override) {
    moveOverride() = std::move(override);
}

glm::vec3 moveTowards(float cx, float cz, const glm::vec3& target, float maxDelta) {
    const glm::vec3 start(cx, 0.0f, cz);
    const glm::vec3 delta = target - start;
    const float distance = glm::length(delta);
    if (distance <= maxDelta || distance < 1e-6f) {
        return target;
    }
    return start + delta / distance * maxDelta;
}

glm::vec3 flatDirection(float x, float z, const glm::vec3& fallback) {
    const float length = std::sqrt(x * x + z * z);
    return length > 1e-4f ? glm::vec3(x / length, 0.0f, z / length) : fallback;
}

bool roomToStand(const Physics& physics, const glm::vec3& feet, float height, float radius) {
    return physics.capsuleFree(feet + glm::vec3(0.0f, 0.08f, 0.0f), std::max(2 * radius + 0.05f, height - 0.08f),
                               std::max(0.05f, radius - 0.03f));
}

glm::vec3 ladderPoint(const glm::vec3& bottom, const glm::vec3& top, float t) {
    const float rise = std::max(0.0f, top.y - bottom.y);
    const float run = horizontalLength(top - bottom);
    const float s = t < 0.0f ? 0.0f : (rise + run) * std::min(t, 1.0f);
    if (s <= rise) {
        return glm::vec3(bottom.x, bottom.y + s, bottom.z);
    }
    if (run < 1e-4f) {
        return glm::vec3(bottom.x, bottom.y + rise, bottom.z);
    }
    const float k = (s - rise) / run;
    return glm::vec3(bottom.x + (top.x - bottom.x) * k, top.y, bottom.z + (top.z - bottom.z) * k);
}

float currentHeight(const CharacterComponent& character, const CharacterMovementComponent* movement) {
    if (movement && movement->state.prone) {
        return std::min(character.capsuleHeight, movement->proneHeight);
    }
    if (movement && (movement->state.crouched || movement->state.mode == std::uint8_t(Mode::Sliding))) {
        return std::min(character.capsuleHeight, movement->crouchedHeight);
    }
    return character.capsuleHeight;
}

bool setCrouched(Physics& physics, CharacterComponent& character, CharacterMovementComponent& movement, bool crouch,
                 bool force) {
    Snapshot& s = movement.state;
    const float r = radiusOf(character);
    if (!crouch && s.prone) {
        if (character.controllerId < 0) {
            s.crouched = 1;
            s.prone = 0;
            return false;
        }
        if (!force &&
            !roomToStand(physics, physics.characterPosition(character.controllerId), character.capsuleHeight, r)) {
            return false;
        }
        s.crouched = 1;
        s.prone = 0;
    } else if (bool(s.crouched) == crouch) {
        return true;
    }
    if (character.controllerId < 0) {
        return false;
    }
    const glm::vec3 pos = physics.characterPosition(character.controllerId);
    if (!crouch && !force && !roomToStand(physics, pos, character.capsuleHeight, r)) {
        return false;
    }
    if (movement.standIndex < 0) {
        movement.standIndex = character.controllerId;
    }
    int target = movement.standIndex;
    if (crouch) {
        if (movement.crouchIndex < 0) {
            movement.crouchIndex = makeController(physics, character, pos, crouchHeightOf(character, movement));
        }
        target = movement.crouchIndex;
    }
    if (target >= 0) {
        switchTo(physics, character, target);
    }
    s.crouched = crouch;
    return true;
}

bool setProne(Physics& physics, CharacterComponent& character, CharacterMovementComponent& movement, bool prone,
              bool force) {
    Snapshot& s = movement.state;
    if (bool(s.prone) == prone) {
        return true;
    }
    if (character.controllerId < 0) {
        return false;
    }
    const glm::vec3 pos = physics.characterPosition(character.controllerId);
    if (!prone && !force &&
        !roomToStand(physics, pos, std::min(character.capsuleHeight, movement.crouchedHeight), radiusOf(character))) {
        return false;
    }
    if (movement.standIndex < 0) {
        movement.standIndex = character.controllerId;
    }
    int& slot = prone ? movement.proneIndex : movement.crouchIndex;
    if (slot < 0) {
        slot = makeController(physics, character, pos,
                              prone ? proneHeightOf(character, movement) : crouchHeightOf(character, movement));
    }
    if (slot >= 0) {
        switchTo(physics, character, slot);
    }
    s.prone = prone;
    s.crouched = 1;
    return true;
}

bool startGliding(Physics& physics, CharacterComponent& character, CharacterMovementComponent& movement) {
    const bool stood = setCrouched(physics, character, movement, false, true);
    movement.state.mode = std::uint8_t(Mode::Gliding);
    movement.state.modeTime = 0.0f;
    character.onGround = false;
    return stood;
}

bool simulateBasic(Physics& physics, CharacterComponent& character, glm::vec3& position, const MoveInput& input,
                   float dt) {
    glm::vec3 m(input.moveX, 0.0f, input.moveZ);
    const float length = glm::length(m);
    if (length > 1.0f) {
        m /= length;
    }
    float speed = character.runSpeed;
    if (input.flags & Sprint) {
        speed = character.sprintSpeed;
    } else if (input.flags & Walk) {
        speed = character.walkSpeed;
    }
    const glm::vec3 w = m * speed;
    const bool grounded = character.onGround;
    const glm::vec3 v = moveTowards(character.velocity.x, character.velocity.z, w,
                                    rateFor(character, character.velocity, w, grounded) * dt);
    const bool jumped = (input.flags & JumpPressed) && grounded;
    physics.moveCharacter(character.controllerId, v, jumped, character.jumpSpeed, dt);
    keepVelocity(physics, character, v);
    character.onGround = physics.characterOnGround(character.controllerId) && !jumped;
    finish(physics, character, position);
    return jumped;
}

void moveWithVelocity(Physics& physics, CharacterComponent& character, glm::vec3& position, const glm::vec3& velocity,
                      float dt) {
    const glm::vec3 c(velocity.x, 0.0f, velocity.z);
    physics.moveCharacter(character.controllerId, c, false, character.jumpSpeed, dt);
    character.velocity = c;
    character.onGround = physics.characterOnGround(character.controllerId);
    finish(physics, character, position);
}

bool simulate(Physics& physics, CharacterComponent& character, glm::vec3& position,
              CharacterMovementComponent* movement, const MoveInput& input, float dt) {
    if (!movement) {
        return simulateBasic(physics, character, position, input, dt);
    }
    CharacterMovementComponent& m = *movement;
    Snapshot& s = m.state;
    if (m.standIndex < 0) {
        m.standIndex = character.controllerId;
    }
    Step st{physics, character, m, s, input, dt};
    st.environment = environmentFor(physics);
    s.slideCooldownLeft = std::max(0.0f, s.slideCooldownLeft - dt);
    s.launchTime = std::max(0.0f, s.launchTime - dt);
    st.move = glm::vec3(input.moveX, 0.0f, input.moveZ);
    st.moveLength = glm::length(st.move);
    if (st.moveLength > 1.0f) {
        st.move /= st.moveLength;
        st.moveLength = 1.0f;
    }
    st.forward = forwardOf(input.yaw);
    st.pos = physics.characterPosition(character.controllerId);

    if (s.mode == std::uint8_t(Mode::Mantling)) {
        mantleStep(st);
        finish(physics, character, position);
        return false;
    }
    if (s.mode == std::uint8_t(Mode::Ladder)) {
        ladderStep(st);
        finish(physics, character, position);
        return false;
    }
    // Water.
    float depth = (st.environment ? waterHeightAt(*st.environment, st.pos.x, st.pos.z) : -1e9f) - st.pos.y;
    if (depth > m.swimDepth) {
        RayHit hit;
        if (physics.rayCast(st.pos + glm::vec3(0.0f, 0.05f, 0.0f), glm::vec3(0, 1, 0), depth - 0.05f, hit)) {
            depth = 0.0f; // a floor or roof between the feet and the surface
        }
    }
    const bool swimming = s.mode == std::uint8_t(Mode::Swimming);
    if (m.canSwim) {
        bool swim = swimming;
        if (depth > m.swimDepth && !swimming && !(s.launchTime > 0)) {
            setCrouched(physics, character, m, false, true);
            s.mode = std::uint8_t(Mode::Swimming);
            s.modeTime = 0.0f;
            swim = true;
        }
        if (swim) {
            if (depth < 0.7f * m.swimDepth || s.launchTime > 0) {
                s.mode = std::uint8_t(character.onGround ? Mode::Walking : Mode::Falling);
            } else {
                swimStep(st, depth);
                finish(physics, character, position);
                return false;
            }
        }
    } else if (swimming) {
        s.mode = std::uint8_t(character.onGround ? Mode::Walking : Mode::Falling);
    }

    stances(st);
    if (s.mode == std::uint8_t(Mode::Sliding) && slideStep(st)) {
        finish(physics, character, position);
        return false;
    }
    if (s.mode == std::uint8_t(Mode::Gliding) && glideStep(st)) {
        finish(physics, character, position);
        return false;
    }
    st.pos = physics.characterPosition(character.controllerId);
    const bool jumped = walkStep(st);
    finish(physics, character, position);
    return jumped;
}

} // namespace CharacterMovement
