#pragma once
/// The movement records of characters: the input of one movement step, the complete movement state of a
/// character (its snapshot), and the two gameplay components the movement reads, `CharacterMovementComponent`
/// (movement modes and stances) and `NavLinkComponent` (a link between two places of the navigation, a ladder
/// among them).
///
/// Plain values with their defaults; the gameplay framework reads and writes their stored settings, the physics
/// library's character movement steps them. Used by the thread that owns the scene (the main thread). Units are
/// metres, seconds and degrees.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <type_traits>

namespace CharacterMovement {

/// The movement mode of a character, one byte on the network.
enum class Mode : std::uint8_t {
    Walking = 0,
    Falling = 1,
    Sliding = 2,
    Mantling = 3,
    Swimming = 4,
    Ladder = 5,
    Gliding = 6
};

/// Bits of `MoveInput::flags`.
enum InputFlag : std::uint8_t {
    JumpPressed = 1u << 0, ///< jump pressed in this step
    Sprint = 1u << 1,
    Walk = 1u << 2, ///< slow walk
    CrouchHeld = 1u << 3,
    JumpHeld = 1u << 4,
    ProneHeld = 1u << 5,
};

/// The input of one movement step.
struct MoveInput {
    float moveX = 0.0f; ///< wanted move along world x, -1..1
    float moveZ = 0.0f; ///< wanted move along world z, -1..1
    std::uint8_t flags = 0; ///< `InputFlag` bits 0-5; quantizing clears bits 6-7
    float yaw = 0.0f; ///< facing of the input, degrees; yaw 0 faces +z
};

/// The complete movement state of one character (also the record a play session keeps per predicted move).
struct Snapshot {
    glm::vec3 position{0.0f}; ///< controller position (feet)
    glm::vec3 velocity{0.0f}; ///< x, z: the character's horizontal velocity; y: the controller's
    std::uint8_t grounded = 0;
    std::uint8_t mode = 0; ///< `Mode`
    std::uint8_t crouched = 0;
    std::uint8_t prone = 0;
    float modeTime = 0.0f; ///< mantle progress 0..1, ladder position 0..1, seconds slid
    float slideCooldownLeft = 0.0f; ///< seconds until a slide may start again
    float launchTime = 0.0f; ///< seconds during which the character keeps out of water
    glm::vec3 from{0.0f}; ///< mantle start or ladder bottom
    glm::vec3 to{0.0f}; ///< mantle end or ladder top
};
static_assert(sizeof(Snapshot) == 64 && std::is_trivially_copyable_v<Snapshot>);

} // namespace CharacterMovement

/// Movement modes and stances of a character (entity key "characterMovement"). Settings first, then the run-time
/// state that no file holds.
struct CharacterMovementComponent {
    bool canCrouch = true;
    float crouchedHeight = 1.2f; ///< metres
    float crouchSpeed = 1.7f; ///< metres per second
    bool canProne = true;
    float proneHeight = 0.6f;
    float proneSpeed = 0.75f;
    bool canLean = false;
    float leanDistance = 0.45f;
    float leanAngle = 12.0f; ///< degrees
    bool canSlide = true;
    float slideMinSpeed = 4.2f;
    float slideBoost = 1.2f; ///< speed factor at slide start
    float slideFriction = 3.2f; ///< deceleration, metres per second squared
    float slideSeconds = 1.1f;
    float slideCooldown = 0.6f;
    bool canMantle = true;
    float mantleMinHeight = 0.45f;
    float mantleMaxHeight = 1.8f;
    float mantleReach = 0.6f; ///< beyond the capsule radius
    float mantleSeconds = 0.45f; ///< at least 0.05 is used
    bool canSwim = true;
    float swimDepth = 1.15f; ///< water depth at the feet that starts swimming
    float swimSpeed = 2.2f;
    float swimSprintSpeed = 3.4f;
    float swimVerticalSpeed = 1.8f;
    bool canClimbLadders = true;
    float ladderSpeed = 2.0f; ///< along the ladder path
    float ladderReach = 0.7f; ///< horizontal distance to a ladder end to get on
    float glideFallSpeed = 5.5f;
    float glideSpeed = 8.0f;
    std::string slideClip = "Slide";
    std::string swimClip = "Swim";
    std::string climbClip = "Climb";
    std::string glideClip = "Glide";

    // Run-time state. From mode on, `state` is the live movement state; its position, velocity and grounded
    // fields are written only when a snapshot is applied.
    CharacterMovement::Snapshot state = startState();
    bool wantsCrouch = false; ///< set by scripts; adds the crouch bit to the input
    bool wantsProne = false; ///< set by scripts; adds the prone bit to the input
    std::int32_t standIndex = -1; ///< the standing controller, remembered on first use
    std::int32_t crouchIndex = -1; ///< created on first need
    std::int32_t proneIndex = -1; ///< created on first need

    /// Applies a replicated stance byte: crouched from bit 2, prone from bit 6, the mode from bits 3-5 (7 reads as
    /// gliding).
    void unpackStance(std::uint8_t stance) {
        state.crouched = (stance >> 2) & 1u;
        state.prone = (stance >> 6) & 1u;
        const std::uint8_t mode = (stance >> 3) & 7u;
        state.mode = mode > 6 ? 6 : mode;
    }

private:
    static CharacterMovement::Snapshot startState() {
        CharacterMovement::Snapshot s;
        s.grounded = 1;
        return s;
    }
};

/// A link of the navigation between the actor's position and a point relative to it (entity key "navLink").
struct NavLinkComponent {
    enum : std::uint8_t { Walk = 0, Jump = 1, Ladder = 2, Door = 3 };
    glm::vec3 end{0.0f, 0.0f, 4.0f}; ///< the far end in the actor's own space (turned with its rotation)
    std::uint8_t kind = Jump;
    bool bothWays = true;
    float cost = 0.0f; ///< metres; 0 or less: the straight distance
};
