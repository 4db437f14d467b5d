#pragma once
/// Character movement: one step turns a player's or a bot's `MoveInput` into motion of the character's physics
/// controller, through the movement modes (walking, falling, sliding, mantling, swimming, ladder, gliding) and the
/// stances (standing, crouched, prone; each stance its own capsule controller). Also the movement environment of a
/// world (water areas and ladders), and the network form of the input and of the movement state.
///
/// The character's controller and settings come from its `CharacterComponent` (`controllerId` is the active
/// controller, `velocity` the horizontal velocity the movement keeps, `yaw` the facing, `onGround` grounded) and
/// its optional `CharacterMovementComponent`. A step's result depends only on the state, the input, dt and the
/// physics world, so server and client step alike.
///
/// Threads: everything here runs on the thread that steps the physics world. The environment map and the move
/// override are process-wide; they change only when play begins or stops, never during a step.

#include "scene/gameplay/MovementComponents.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <vector>

class Physics;
class Scene;
struct CharacterComponent;

namespace Net {
class Writer;
class Reader;
} // namespace Net

namespace CharacterMovement {

/// "walking", "falling", ...; "walking" for any value above 6.
const char* modeName(std::uint8_t mode);

/// A water area: a rectangle (or the ellipse inside it) turned by yaw about its centre.
struct WaterArea {
    float centreX = 0.0f;
    float surface = 0.0f; ///< world height of the water surface
    float centreZ = 0.0f;
    float halfX = 0.0f; ///< half size along the area's local x
    float halfZ = 0.0f;
    float yaw = 0.0f; ///< degrees
    std::uint8_t round = 0;
};

struct LadderSpan {
    glm::vec3 bottom{0.0f};
    glm::vec3 top{0.0f};
};

/// The water and ladders of one played level.
struct Environment {
    std::vector<WaterArea> water;
    std::vector<LadderSpan> ladders;
};

/// Water areas from every actor with a transform and water, ladders from every ladder-kind navigation link.
Environment buildEnvironment(Scene& scene);
/// Stores a copy for the world, replacing an earlier one.
void setEnvironment(const Physics& physics, const Environment& environment);
/// The stored environment of the world, or null. Valid until the next set or clear for that world.
const Environment* environmentFor(const Physics& physics);
void clearEnvironment(const Physics& physics);
/// The highest water surface over (x, z); -1e9 when no area holds the point.
float waterHeightAt(const Environment& environment, float x, float z);

/// A walking step's replacement move: (character, dt, displacement out, yaw change out) -> use it.
using MoveOverride = std::function<bool(const CharacterComponent&, float, glm::vec3&, float&)>;
/// Installs the override (an empty function removes it).
void setMoveOverride(MoveOverride override);

// ---- Steps -------------------------------------------------------------------------

/// One movement step; true when the character jumped. Writes the controller position to `position`. A null
/// movement component runs `simulateBasic`.
bool simulate(Physics& physics, CharacterComponent& character, glm::vec3& position,
              CharacterMovementComponent* movement, const MoveInput& input, float dt);
/// Walking, falling and jumping only.
bool simulateBasic(Physics& physics, CharacterComponent& character, glm::vec3& position, const MoveInput& input,
                   float dt);
/// One walking step with a given horizontal velocity (x and z), no jump.
void moveWithVelocity(Physics& physics, CharacterComponent& character, glm::vec3& position, const glm::vec3& velocity,
                      float dt);

/// Crouches or stands up; false without a controller or, unforced, without room to stand.
bool setCrouched(Physics& physics, CharacterComponent& character, CharacterMovementComponent& movement, bool crouch,
                 bool force);
/// Goes prone, or leaves prone into crouch.
bool setProne(Physics& physics, CharacterComponent& character, CharacterMovementComponent& movement, bool prone,
              bool force);
/// Stands the character up (forced) and starts gliding; the stand-up's result.
bool startGliding(Physics& physics, CharacterComponent& character, CharacterMovementComponent& movement);
/// The body height of the stance: capsule, prone or crouch height.
float currentHeight(const CharacterComponent& character, const CharacterMovementComponent* movement);

// ---- Helpers the steps share -------------------------------------------------------

glm::vec3 moveTowards(float cx, float cz, const glm::vec3& target, float maxDelta);
glm::vec3 flatDirection(float x, float z, const glm::vec3& fallback);
bool roomToStand(const Physics& physics, const glm::vec3& feet, float height, float radius);
glm::vec3 ladderPoint(const glm::vec3& bottom, const glm::vec3& top, float t);

// ---- Network form ------------------------------------------------------------------

Snapshot captureState(const Physics& physics, const CharacterComponent& character,
                      const CharacterMovementComponent* movement);
void applySnapshot(Physics& physics, CharacterComponent& character, glm::vec3& position,
                   CharacterMovementComponent* movement, const Snapshot& snapshot);
Snapshot captureCharacter(const Physics& physics, const CharacterComponent& character);
void applyCharacter(Physics& physics, CharacterComponent& character, glm::vec3& position, const Snapshot& snapshot);
/// Crouched in bit 2, mode in bits 3-5, prone in bit 6; 0 for none.
std::uint8_t packStance(const CharacterMovementComponent* movement);

/// Both ends quantize before stepping, so both step with the same input.
void quantizeInput(MoveInput& input);
void writeInput(Net::Writer& writer, const MoveInput& input);
MoveInput readInput(Net::Reader& reader);
void writeSnapshot(Net::Writer& writer, const Snapshot& snapshot);
/// A short message or a non-finite number sets the reader's error flag.
Snapshot readSnapshot(Net::Reader& reader);

} // namespace CharacterMovement
