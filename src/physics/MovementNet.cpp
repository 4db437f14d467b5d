// The movement environment of a world and the network form of movement.
//
// Environments live in one process-wide ordered map keyed by the world's
// address. The game world stores one when play begins and clears it when play
// stops, before the world goes; a world that is never given one has no water
// and no ladders.
//
// On the network a move input is five bytes and a snapshot 30 to 58 bytes.
// Both ends quantize the input before stepping, so the server replays exactly
// what the client predicted with. A received snapshot is checked as it is
// read: a short message or a number that is not finite marks the reader as
// failed, and the caller drops the message instead of putting it into a
// character.

#include "physics/CharacterMovement.h"

#include "scene/gameplay/MovementComponents.h"
#include "core/netcodec/NetCodec.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace CharacterMovement {

namespace {

std::map<const Physics*, Environment>& environments() {
    static std::map<const Physics*, Environment> map;
    return map;
}

/// The yaw wrapped into 0..360 (fmod keeps the dividend's sign).
float wrapYaw(float yaw) {
    if (!std::isfinite(yaw)) {
        return 0.0f;
    }
    return std::fmod(std::fmod(yaw, 360.0f) + 360.0f, 360.0f);
}

std::uint16_t yawUnits(float yaw) {
    return std::uint16_t(std::lround(double(wrapYaw(yaw)) / 360.0 * 65535.0));
}

std::int8_t axisUnits(float value) {
    const float v = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    return std::int8_t(std::lround(v * 127.0f));
}

} // namespace

// ---- Environment ---------------------------------------------------------------------

Environment buildEnvironment(Scene& scene) {
    Environment environment;
    entt::registry& registry = scene.registry;
    for (entt::entity entity : registry.view<TransformComponent, WaterComponent>()) {
        const TransformComponent& transform = registry.get<TransformComponent>(entity);
        const WaterComponent& water = registry.get<WaterComponent>(entity);
        const float e = water.infinite ? 200000.0f : 0.5f * water.size;
        WaterArea area;
        area.centreX = transform.position.x;
        area.surface = transform.position.y;
        area.centreZ = transform.position.z;
        area.halfX = std::fabs(transform.scale.x) * e;
        area.halfZ = std::fabs(transform.scale.z) * e;
        area.yaw = transform.rotation.y;
        area.round = water.round ? 1 : 0;
        environment.water.push_back(area);
    }
    for (entt::entity entity : registry.view<TransformComponent, NavLinkComponent>()) {
        const NavLinkComponent& link = registry.get<NavLinkComponent>(entity);
        if (link.kind != NavLinkComponent::Ladder) {
            continue;
        }
        const TransformComponent& transform = registry.get<TransformComponent>(entity);
        TransformComponent turn;
        turn.rotation = transform.rotation;
        const glm::vec3 offset = glm::vec3(turn.matrix() * glm::vec4(link.end, 0.0f));
        const glm::vec3 start = transform.position;
        const glm::vec3 end = start + offset;
        LadderSpan ladder;
        ladder.bottom = end.y < start.y ? end : start;
        ladder.top = end.y < start.y ? start : end;
        environment.ladders.push_back(ladder);
    }
    return environment;
}

void setEnvironment(const Physics& physics, const Environment& environment) {
    environments()[&physics] = environment;
}

const Environment* environmentFor(const Physics& physics) {
    const auto& map = environments();
    const auto found = map.find(&physics);
    return found == map.end() ? nullptr : &found->second;
}

void clearEnvironment(const Physics& physics) {
    environments().erase(&physics);
}

float waterHeightAt(const Environment& environment, float x, float z) {
    float highest = -1e9f;
    for (const WaterArea& area : environment.water) {
        const float a = glm::radians(area.yaw);
        const float s = std::sin(a);
        const float c = std::cos(a);
        const float dx = x - area.centreX;
        const float dz = z - area.centreZ;
        const float lx = dx * c - dz * s;
        const float lz = dx * s + dz * c;
        bool inside = false;
        if (area.round) {
            inside = area.halfX > 0 && area.halfZ > 0 &&
                     lx * lx / (area.halfX * area.halfX) + lz * lz / (area.halfZ * area.halfZ) <= 1.0f;
        } else {
            inside = std::fabs(lx) <= area.halfX && std::fabs(lz) <= area.halfZ;
        }
        if (inside) {
            highest = std::max(highest, area.surface);
        }
    }
    return highest;
}

// ---- State capture -------------------------------------------------------------------

Snapshot captureState(const Physics& physics, const CharacterComponent& character,
                      const CharacterMovementComponent* movement) {
    Snapshot s = movement ? movement->state : Snapshot{};
    s.position = physics.characterPosition(character.controllerId);
    s.velocity =
        glm::vec3(character.velocity.x, physics.characterVelocity(character.controllerId).y, character.velocity.z);
    s.grounded = character.onGround ? 1 : 0;
    return s;
}

void applySnapshot(Physics& physics, CharacterComponent& character, glm::vec3& position,
                   CharacterMovementComponent* movement, const Snapshot& s) {
    if (movement) {
        setCrouched(physics, character, *movement, s.crouched != 0, true);
        setProne(physics, character, *movement, s.prone != 0, true);
        movement->state = s;
    }
    physics.setCharacterState(character.controllerId, s.position, s.velocity);
    character.velocity = glm::vec3(s.velocity.x, 0.0f, s.velocity.z);
    character.onGround = s.grounded != 0;
    position = s.position;
}

Snapshot captureCharacter(const Physics& physics, const CharacterComponent& character) {
    return captureState(physics, character, nullptr);
}

void applyCharacter(Physics& physics, CharacterComponent& character, glm::vec3& position, const Snapshot& snapshot) {
    applySnapshot(physics, character, position, nullptr, snapshot);
}

std::uint8_t packStance(const CharacterMovementComponent* movement) {
    if (!movement) {
        return 0;
    }
    const Snapshot& s = movement->state;
    return std::uint8_t(((s.crouched ? 1u : 0u) << 2) | ((s.mode & 7u) << 3) | ((s.prone ? 1u : 0u) << 6));
}

// ---- Byte layouts --------------------------------------------------------------------

void quantizeInput(MoveInput& input) {
    float x = std::isfinite(input.moveX) ? input.moveX : 0.0f;
    float z = std::isfinite(input.moveZ) ? input.moveZ : 0.0f;
    const float length = std::sqrt(x * x + z * z);
    if (length > 1.0f) {
        x /= length;
        z /= length;
    }
    input.moveX = float(axisUnits(x)) / 127.0f;
    input.moveZ = float(axisUnits(z)) / 127.0f;
    input.flags &= 0x3F;
    input.yaw = float(yawUnits(input.yaw)) / 65535.0f * 360.0f;
}

void writeInput(Net::Writer& writer, const MoveInput& input) {
    writer.u8(std::uint8_t(axisUnits(input.moveX)));
    writer.u8(std::uint8_t(axisUnits(input.moveZ)));
    writer.u8(input.flags);
    writer.u16(yawUnits(input.yaw));
}

MoveInput readInput(Net::Reader& reader) {
    MoveInput input;
    input.moveX = float(std::int8_t(reader.u8())) / 127.0f;
    input.moveZ = float(std::int8_t(reader.u8())) / 127.0f;
    input.flags = reader.u8();
    input.yaw = float(reader.u16()) / 65535.0f * 360.0f;
    quantizeInput(input);
    return input;
}

void writeSnapshot(Net::Writer& writer, const Snapshot& s) {
    writer.vec3(s.position);
    writer.vec3(s.velocity);
    writer.u8(std::uint8_t((s.grounded ? 1u : 0u) | ((s.crouched ? 1u : 0u) << 1) | ((s.prone ? 1u : 0u) << 2)));
    writer.u8(s.mode);
    if (s.mode > 1) {
        writer.f32(s.modeTime);
    }
    const float cooldown = s.slideCooldownLeft;
    std::uint8_t hundredths = 0;
    if (cooldown > 2.55f) {
        hundredths = 255;
    } else if (cooldown >= 0.0f) {
        hundredths = std::uint8_t(int(cooldown * 100.0f + 0.5f));
    }
    writer.u8(hundredths);
    if (s.mode == std::uint8_t(Mode::Mantling) || s.mode == std::uint8_t(Mode::Ladder)) {
        writer.vec3(s.from);
        writer.vec3(s.to);
    }
}

Snapshot readSnapshot(Net::Reader& reader) {
    Snapshot s;
    s.position = reader.finiteVec3();
    s.velocity = reader.finiteVec3();
    const std::uint8_t stance = reader.u8();
    s.grounded = stance & 1u;
    s.crouched = (stance >> 1) & 1u;
    s.prone = (stance >> 2) & 1u;
    const std::uint8_t mode = reader.u8();
    s.mode = mode > 6 ? 6 : mode;
    if (s.mode > 1) {
        s.modeTime = reader.finiteF32();
    }
    s.slideCooldownLeft = float(reader.u8()) / 100.0f;
    if (s.mode == std::uint8_t(Mode::Mantling) || s.mode == std::uint8_t(Mode::Ladder)) {
        s.from = reader.finiteVec3();
        s.to = reader.finiteVec3();
    }
    return s;
}

} // namespace CharacterMovement
