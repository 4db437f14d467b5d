// Fighter movement on foot.
//
// One frame of one fighter's movement is `moveFighter`: the input becomes a world move vector, then exactly one
// of four things moves the fighter - a zipline ride, a running vault or mantle, the sky steps (skydiving and
// gliding) or the on-foot velocity step - and the character controller carries the body by the velocity. After
// the move the frame settles what the move found: ground contact, the step-up smoothing of the model, landing
// sounds, fall damage, footsteps and the body's turn toward the look yaw.
//
// The on-foot velocity step works on the horizontal and vertical parts apart. Horizontally the velocity moves
// toward a target by a bounded acceleration (sliding follows its own speed at once); vertically it is gravity,
// jumps, swimming and the vault and mantle tries. Timers count down to 0 in their owner's step; fall tracking
// keeps the highest point since contact was lost in `fallTop` (-1e9 while in contact).

#include "game/match/Match.h"

#include "core/Log.h"
#include "game/match/fighters/FighterMath.h"
#include "physics/Physics.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrok {

namespace {

constexpr float kGravity = 20.0f;

float horizontalSpeed(const glm::vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

} // namespace

void Match::moveFighter(Fighter& f, const FighterInput& input, float dt) {
    Physics* phys = physics();
    // 1. The world move vector.
    glm::vec2 m(input.moveX, input.moveForward);
    const float ml = glm::length(m);
    if (ml > 1.0f)
        m /= ml;
    f.moveInput.x = m.x;
    f.moveInput.y = m.y;
    const float yawRad = glm::radians(input.yaw);
    const glm::vec3 w(m.y * std::sin(yawRad) - m.x * std::cos(yawRad), 0.0f,
                      m.y * std::cos(yawRad) + m.x * std::sin(yawRad));
    // 2. The jump buffer.
    if (input.jump)
        f.jumpBuffer = 0.15f;
    // 3. The glider key.
    if (input.deployGlider) {
        if (f.state == 1) {
            f.gliderByHand = true;
            openGlider(f);
        } else if (f.state == 2 && f.human) {
            if (f.gliderByHand && heightAboveGround(f, true) > 110.0f) {
                f.state = 1;
                setFighterVisible(f.gliderEntity, false);
            }
        }
    }
    // 4. A zipline ride replaces everything else.
    if (f.zipline >= 0) {
        stepZipline(f, input, dt);
        if (f.state != 4 && f.emote < 0)
            turnBody(f, input.yaw, dt);
        return;
    }
    // 5. A running vault or mantle.
    f.traversalCooldown = std::max(0.0f, f.traversalCooldown - dt);
    if (f.traversal.active) {
        stepTraversal(f, dt);
        if (f.state != 4 && f.emote < 0)
            turnBody(f, input.yaw, dt);
        return;
    }
    // 6. The velocity step of the state.
    const glm::vec3 before = f.position;
    const bool wasGrounded = f.onGround;
    if (f.state == 1)
        skydiveStep(f, input, w, dt);
    else if (f.state == 2)
        glideStep(f, input, dt);
    else if (f.state == 3) {
        if (moveOnFoot(f, input, w, dt))
            return;
    }
    const glm::vec3 velocityBefore = f.velocity;
    // 7. The character controller.
    if (phys && f.character >= 0) {
        const bool stick = f.state == 3 && f.onGround && f.velocity.y <= 0.0f;
        const glm::vec3 result = phys->moveCharacterWithVelocity(f.character, f.velocity, dt, stick);
        if (f.state == 3)
            f.velocity = glm::vec3(result.x, f.velocity.y, result.z);
        f.onGround = phys->characterOnGround(f.character);
    } else {
        f.onGround = false;
    }
    const glm::vec3 controllerPosition = phys && f.character >= 0 ? phys->characterPosition(f.character)
                                                                  : f.position + f.velocity * dt;
    if (f.state == 3) {
        // 8. Settling on foot.
        if (f.onGround && f.velocity.y < 0.0f)
            f.velocity.y = 0.0f;
        const float stepUp = phys && f.character >= 0 ? phys->characterStepUp(f.character) : 0.0f;
        if (stepUp > 0.0f)
            f.meshOffsetY = std::clamp(f.meshOffsetY - stepUp, -0.6f, 0.0f);
        if (f.onGround && !wasGrounded) {
            const float s = horizontalSpeed(f.velocity);
            if (f.slideQueued) {
                f.slideQueued = false;
                if (!f.sliding && s > 2.75f) {
                    f.crouching = false;
                    startSlide(f, std::max(6.1f, s));
                }
            }
            if (f.airTime > 0.6f)
                playSound(f.airTime > 1.2f ? "land_hard" : "land_soft", f.position, 0.6f, 25.0f);
        }
        f.position = controllerPosition;
        const float water = waterLevelAt(f.position.x, f.position.z);
        const bool deep = f.position.y < water - 0.15f && water - 1.0f > groundHeight(f.position.x, f.position.z);
        fall(f, velocityBefore, deep, dt);
        f.airTime = f.onGround ? 0.0f : f.airTime + dt;
    } else if (f.state == 1 || f.state == 2) {
        // 9. The sky fighter after the move.
        skyAfterMove(f, before, controllerPosition, dt);
    }
    // 10. The model's step offset recovers.
    if (f.meshOffsetY < 0.0f)
        f.meshOffsetY = std::min(0.0f, f.meshOffsetY * std::exp(-16.0f * dt) + 0.4f * dt);
    // 11. Footsteps.
    if (f.state == 3 && f.onGround && !f.sliding) {
        const float s = horizontalSpeed(f.velocity);
        const float phaseBefore = std::floor(f.stepPhase);
        f.stepPhase += s * dt / 1.6f;
        if (s > 1.0f && std::floor(f.stepPhase) != phaseBefore) {
            const bool beach = f.position.y < 1.5f;
            const char* name = beach ? (f.sprinting ? "step_sand_h" : "step_sand_s")
                                     : (f.sprinting ? "step_grass_h" : "step_grass_s");
            playSound(name, f.position, f.crouching ? 0.25f : 0.55f, f.local ? 18.0f : 30.0f);
        }
    }
    // 12. The body turns toward the look.
    const bool eliminated = f.state == 4;
    if (!eliminated && f.emote < 0)
        turnBody(f, input.yaw, dt);
    // 13. The deep sea.
    if (!eliminated && f.position.y < -60.0f)
        eliminate(f.id, -1, "the deep sea");
}

void Match::skyAfterMove(Fighter& f, const glm::vec3& before, const glm::vec3& controllerPosition, float dt) {
    Physics* phys = physics();
    f.position = controllerPosition;
    f.fallTop = kNotFalling;
    f.leaveY = f.position.y;
    if (f.state == 1 && f.velocity.y < 0.0f && heightAboveGround(f, false) < 100.0f) {
        f.gliderByHand = false;
        openGlider(f);
    }
    RayHit hit;
    const bool rayHit = phys && phys->rayCast(f.position + glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f),
                                              3.0f, hit);
    const bool touching = phys && f.character >= 0 && phys->characterSupported(f.character);
    const float normalY = phys && f.character >= 0 ? phys->characterGroundNormal(f.character).y : 1.0f;
    const bool landNow = (touching && f.onGround && rayHit) || (touching && !f.onGround && rayHit && normalY > 0.35f) ||
                         f.position.y < waterLevelAt(f.position.x, f.position.z) + 0.2f;
    if (landNow) {
        land(f);
        return;
    }
    const float speed = glm::length(f.position - before) / std::max(dt, 0.0001f);
    const float limit = touching && rayHit ? 1.2f : 0.25f;
    if (speed < limit) {
        f.stuckTimer += dt;
        if (f.stuckTimer > 0.3f)
            land(f);
    } else {
        f.stuckTimer = 0.0f;
    }
}

bool Match::moveOnFoot(Fighter& f, const FighterInput& input, const glm::vec3& w, float dt) {
    Physics* phys = physics();
    const float wl = glm::length(w);
    const glm::vec3 u = wl > 0.0f ? w / wl : glm::vec3(0.0f);
    // 1. Swimming.
    const float water = waterLevelAt(f.position.x, f.position.z);
    const bool swimming = f.position.y < water - 0.15f && water - 1.0f > groundHeight(f.position.x, f.position.z);
    // 2. Crouching.
    if (input.crouchPressed)
        pressCrouch(f, input);
    else if (!f.human && !f.sliding)
        f.crouching = input.crouch;
    if (input.sprintPressed)
        f.crouching = false;
    if (swimming)
        f.sliding = false;
    // 3. Sprint and stamina.
    const bool usingItem = f.useTime > 0.0f;
    const bool sprintAsked = input.sprint && input.moveForward > 0.3f && !f.aiming && !f.crouching && !f.sliding &&
                             !usingItem && f.stamina > 0.0f;
    if (f.exhausted || !sprintAsked) {
        f.staminaDelay -= dt;
        if (f.staminaDelay <= 0.0f)
            f.stamina = std::min(100.0f, f.stamina + 25.0f * dt);
        if (f.stamina >= 15.0f)
            f.exhausted = false;
        f.sprinting = false;
    } else if (f.onGround || swimming) {
        if (horizontalSpeed(f.velocity) > 2.0f) {
            f.stamina -= 14.3f * dt;
            f.staminaDelay = 1.0f;
            if (f.stamina <= 0.0f) {
                f.stamina = 0.0f;
                f.exhausted = true;
            }
        }
        f.sprinting = true;
    } else {
        f.sprinting = true;
    }
    // 4. Speed.
    float speed = 5.5f;
    if (f.sprinting)
        speed = f.building ? 5.5f : 6.95f;
    else if (usingItem)
        speed = 2.2f;
    else if (f.onGround && f.crouching)
        speed = 2.4f;
    else if (f.aiming)
        speed = 3.5f;
    if (swimming)
        speed = f.sprinting ? 5.8f : 4.2f;
    // 5 and 6. Horizontal target and acceleration; the slide.
    glm::vec3 target = w * speed;
    float accel = 55.0f;
    if (swimming) {
        accel = 8.0f;
    } else if (f.sliding) {
        glm::vec3 n(0.0f);
        f.slideTime += dt;
        if (f.onGround) {
            f.slideAirTime = 0.0f;
            n = phys && f.character >= 0 ? phys->characterGroundNormal(f.character) : glm::vec3(0.0f, 1.0f, 0.0f);
        } else {
            f.slideAirTime += dt;
        }
        float v = f.slideSpeed + (24.0f * (n.x * f.slideDir.x + n.z * f.slideDir.z) - 6.0f) * dt;
        if (v < 0.0f) {
            f.slideSpeed = 0.0f;
            v = 0.0f;
        } else if (v > 16.0f) {
            f.slideSpeed = 16.0f;
            v = 16.0f;
        } else {
            f.slideSpeed = v;
        }
        if (wl > 0.1f) {
            const float k = std::clamp(1.4f * dt, 0.0f, 1.0f);
            f.slideDir = unitOr(f.slideDir * (1.0f - k) + u * k, f.slideDir);
        }
        target = f.slideDir * v;
        if (v < 3.0f || f.slideAirTime > 0.45f || f.slideTime > 4.0f) {
            f.sliding = false;
            f.crouching = input.crouchHeld;
        }
        accel = 200.0f;
    } else if (!f.onGround) {
        accel = 12.0f;
        const float along = glm::dot(glm::vec3(f.velocity.x, 0.0f, f.velocity.z), u);
        if (wl > 0.1f && along > wl * speed)
            target = u * std::min(along, 1.4f * speed);
    }
    f.velocity.x = stepToward(f.velocity.x, target.x, accel * dt);
    f.velocity.z = stepToward(f.velocity.z, target.z, accel * dt);
    // 7. Vertical.
    bool jumpNow = false;
    if (swimming) {
        f.velocity.y = (water - f.position.y) * 4.0f;
    } else if (f.onGround) {
        if (f.velocity.y < 0.0f)
            f.velocity.y = 0.0f;
        f.jumped = false;
        f.coyoteTime = 0.12f;
        f.airTraversalUsed = false;
        if (!usingItem) {
            const bool botTurn =
                f.human || (static_cast<long long>(std::floor(30.0 * double(matchTime))) + f.id) % 3 == 0;
            if (f.sprinting && f.traversalCooldown <= 0.0f && input.moveForward > 0.5f && botTurn &&
                tryTraversal(f, w, false, true)) {
                f.jumpBuffer = 0.0f;
                return true;
            }
            if (f.jumpBuffer > 0.0f) {
                if (f.traversalCooldown <= 0.0f && tryTraversal(f, w, false, false)) {
                    f.jumpBuffer = 0.0f;
                    return true;
                }
                jumpNow = true;
            }
        }
    } else {
        f.velocity.y -= kGravity * dt;
        f.coyoteTime = std::max(0.0f, f.coyoteTime - dt);
        const bool touching = phys && f.character >= 0 && phys->characterSupported(f.character);
        auto airMantle = [&]() {
            if (f.velocity.y > -9.0f && touching && tryTraversal(f, w, true, false)) {
                f.airTraversalUsed = true;
                f.jumpBuffer = 0.0f;
                return true;
            }
            return false;
        };
        if (f.coyoteTime > 0.0f && !f.jumped && f.velocity.y <= 1.0f && !usingItem) {
            if (!f.airTraversalUsed && f.traversalCooldown <= 0.0f && wl > 0.3f && airMantle())
                return true;
            if (f.jumpBuffer > 0.0f)
                jumpNow = true;
        } else if (!f.airTraversalUsed && !usingItem && f.traversalCooldown <= 0.0f && wl > 0.3f && f.velocity.y < 4.0f) {
            if (airMantle())
                return true;
        }
    }
    // 8. The jump.
    if (jumpNow) {
        const bool sprintJump = f.sprinting && f.onGround;
        f.velocity.y = sprintJump ? 10.584f : 9.8f;
        if (!f.crouching) {
            const float boost = sprintJump ? 1.4f : 1.32f;
            f.velocity.x *= boost;
            f.velocity.z *= boost;
        }
        f.jumped = true;
        f.jumpBuffer = 0.0f;
        f.coyoteTime = 0.0f;
        f.crouching = false;
        f.sliding = false;
        f.emote = -1;
        f.onGround = false;
        playSound("jump", f.position, 0.5f, 25.0f);
    }
    // 9. The buffer runs out.
    f.jumpBuffer = std::max(0.0f, f.jumpBuffer - dt);
    return false;
}

void Match::pressCrouch(Fighter& f, const FighterInput& input) {
    if (f.state != 3 || f.sliding)
        return;
    const float s = horizontalSpeed(f.velocity);
    if (f.onGround && s > 4.73f && !f.crouching && !f.aiming && input.moveForward > 0.3f) {
        startSlide(f, std::max(6.1f, s));
        return;
    }
    if (!f.onGround && s > 3.3f && !f.aiming) {
        f.slideQueued = true;
        return;
    }
    f.crouching = !f.crouching;
    playSound("crouch", f.position, 0.4f, 12.0f);
}

void Match::startSlide(Fighter& f, float speed) {
    f.sliding = true;
    f.crouching = false;
    const glm::vec3 flat(f.velocity.x, 0.0f, f.velocity.z);
    const float s = glm::length(flat);
    const float yawRad = glm::radians(f.bodyYaw);
    f.slideDir = s < 0.001f ? glm::vec3(std::sin(yawRad), 0.0f, std::cos(yawRad)) : flat / s;
    f.slideTime = 0.0f;
    f.slideAirTime = 0.0f;
    f.emote = -1;
    f.slideSpeed = speed + 1.8f;
    playSound("slide_start", f.position, 0.7f, 30.0f);
}

void Match::turnBody(Fighter& f, float targetYaw, float dt) {
    if (f.sliding)
        targetYaw = glm::degrees(std::atan2(f.slideDir.x, f.slideDir.z));
    const float k = std::clamp(14.0f * dt, 0.0f, 1.0f);
    f.bodyYaw += (std::fmod(targetYaw - f.bodyYaw + 540.0f, 360.0f) - 180.0f) * k;
}

void Match::fall(Fighter& f, const glm::vec3& velocityBefore, bool deepWater, float dt) {
    Physics* phys = physics();
    bool contact = false;
    glm::vec3 normal(0.0f, 1.0f, 0.0f);
    if (f.onGround) {
        contact = true;
        normal = phys && f.character >= 0 ? phys->characterGroundNormal(f.character) : normal;
    } else if (phys && f.character >= 0 && phys->characterSupported(f.character) &&
               phys->characterGroundNormal(f.character).y > 0.2f) {
        contact = true;
        normal = phys->characterGroundNormal(f.character);
    } else if (deepWater) {
        contact = true;
    }
    f.fallImmunity = std::max(0.0f, f.fallImmunity - dt);
    if (!contact) {
        if (f.fallTop == kNotFalling) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "left the ground at (%.0f %.1f %.0f) terrain %.1f, vel y %.1f, building %d, trav %d, "
                          "slide %d, vehicle %d",
                          double(f.position.x), double(f.position.y), double(f.position.z),
                          double(groundHeight(f.position.x, f.position.z)), double(f.velocity.y), int(f.building),
                          int(f.traversal.active), int(f.sliding), int(f.car));
            f.leaveLog = text;
        }
        f.fallTop = std::max(f.position.y, f.fallTop == kNotFalling ? f.leaveY : f.fallTop);
        return;
    }
    if (f.fallTop != kNotFalling && f.state != 4 && !deepWater) {
        const glm::vec3 n = unitOr(normal, glm::vec3(0.0f, 1.0f, 0.0f));
        const float vn = glm::dot(velocityBefore, n);
        const float b = vn > 0.0f ? 0.3f : vn * vn / 40.0f + 0.3f;
        const float c = 10.0f * (f.airTime + dt) * (f.airTime + dt) + 2.0f;
        const float h = std::min({f.fallTop - f.position.y, b, c});
        f.lastFallHeight = h < 0.0f ? 0.0f : h;
        const float damage = h < 0.0f ? 0.0f : fallDamage(h);
        if (damage > 0.0f && f.fallImmunity <= 0.0f) {
            damageFighter(f.id, damage, -1, false, f.position, "fall");
            const bool dead = f.state == 4;
            if (f.local || dead) {
                Log::print(0, "LogGame", "fall: %s %.1f m at (%.0f %.0f) (top %.1f, now %.1f, air %.1f s, vel %.1f), "
                                      "%.0f damage%s%s%s%s",
                           f.name.c_str(), double(h), double(f.position.x), double(f.position.z), double(f.fallTop),
                           double(f.position.y), double(f.airTime), double(velocityBefore.y), double(damage),
                           dead ? " - dead" : "", dead ? "  (" : "", dead ? f.leaveLog.c_str() : "", dead ? ")" : "");
            }
        }
    }
    f.fallTop = kNotFalling;
    f.leaveY = f.position.y;
}

} // namespace tavrok
