#pragma once
/// The components that give an actor a physical presence in play: the settings of its physics body
/// (`RigidBodyComponent`), a walking character with its movement, capsule, clips, legs and camera view
/// (`CharacterComponent`), a player start (`PlayerStartComponent`) and the surface it is made of
/// (`PhysicalMaterialComponent`). Plain values in the scene's registry, used by the thread that owns the scene;
/// their entity-object keys are "rigidBody", "character", "playerStart" and "physicalMaterial". Members after the
/// stored settings are play state that the game world keeps and no file holds.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct RigidBodyComponent {
    bool simulatePhysics = true; ///< dynamic body; false: static
    float mass = 0.0f; ///< kilograms; 0 or less: derived from the shape
    float friction = 0.6f;
    float restitution = 0.15f;
    std::uint8_t collisionLayer = 0; ///< 0 to 7
    std::uint8_t collisionMask = 255; ///< bit n: collides with layer n
    bool continuous = true; ///< continuous collision detection
    std::int32_t bodyId = -1; ///< the physics body while playing; -1 for none
};

struct CharacterComponent {
    /// `view` values, stored as "ThirdPerson", "FirstPerson", "TopDown".
    enum : std::uint8_t { ViewThirdPerson = 0, ViewFirstPerson = 1, ViewTopDown = 2 };

    std::uint8_t collisionLayer = 0; ///< 0 to 7; play moves layer 0 to layer 1 (Player)
    std::uint8_t collisionMask = 255;
    float walkSpeed = 1.45f; ///< metres per second
    float runSpeed = 3.4f;
    float sprintSpeed = 5.2f;
    float acceleration = 9.0f; ///< metres per second squared
    float braking = 11.0f;
    float turnRate = 600.0f; ///< degrees per second
    float jumpSpeed = 4.8f;
    float gravityScale = 1.0f;
    float airControl = 1.0f;
    float fallDamageHeight = 0.0f; ///< metres; 0 or less: only the fatal height counts
    float fallDamagePerMetre = 10.0f;
    float fatalFallHeight = 0.0f; ///< metres; 0 or less: none
    float fallStartHeight = 0.0f; ///< play state: height at which the current fall began
    float ledgeDrop = 3.0f; ///< deepest drop walked off on the ground; 0 or less: no guard
    float capsuleHeight = 1.8f;
    float capsuleRadius = 0.3f;
    bool footIK = true;
    bool leanIntoTurns = true;
    std::string idleClip = "Idle";
    std::string idleAltClip = "IdleLook";
    std::string walkClip = "Walk";
    std::string runClip = "Run";
    std::string jumpClip = "JumpLoop";
    std::vector<std::string> emotes; ///< emote clip names, chosen by index
    std::array<std::string, 3> leftLeg{"LeftUpLeg", "LeftLeg", "LeftFoot"}; ///< thigh, shin, foot bones
    std::array<std::string, 3> rightLeg{"RightUpLeg", "RightLeg", "RightFoot"};
    std::uint8_t view = ViewThirdPerson;
    float fov = 0.0f; ///< degrees; 0 or less keeps the view's own
    float armLength = 3.6f;
    float eyeHeight = 1.62f;
    float topDownDistance = 14.0f;
    float topDownPitch = -58.0f;
    float topDownYaw = 0.0f;
    bool clickToMove = true;

    // Play state, set up by the game world when play begins.
    std::vector<glm::vec3> pathPoints; ///< the path of a requested move
    std::int32_t pathIndex = 0; ///< next path point; moving while below the number of points
    std::int32_t controllerId = -1; ///< the physics character controller; -1 for none
    glm::vec3 velocity{0.0f}; ///< metres per second
    float yaw = 0.0f; ///< heading, degrees
    bool onGround = true;
    std::int32_t emoteIndex = -1; ///< the emote being played; -1 for none
    bool networkDriven = false; ///< moved by another player's network state
    std::int32_t ragdollId = -1; ///< the physics ragdoll while the character lies as one
    float getUpTime = 0.0f; ///< below 0 while getting up, counted back to 0
    std::vector<std::uint32_t> ragdollParts; ///< filled while the character is a ragdoll
    bool pathRun = false; ///< the requested move runs
    bool wasGrounded = true; ///< `onGround` before the last movement step
    float yawRate = 0.0f; ///< degrees per second of the last turn
    float turnLean = 0.0f; ///< degrees the model leans into a turn
    float accelPitch = 0.0f; ///< degrees the model pitches with acceleration
    float sideLean = 0.0f; ///< -1..1: leaning out to the left or right
    float proneBlend = 0.0f; ///< 0 standing .. 1 lying prone
    float lastSpeed = 0.0f; ///< metres per second at the last animation step
    float airTime = 0.0f; ///< seconds off the ground
    std::int32_t expression = -1; ///< the facial expression shown; -1 for none
    bool expressionsActive = false;
    glm::vec3 ragdollScale{1.0f}; ///< the model scale the ragdoll was built for
};

struct TransformComponent;

/// The world matrix of a character's visible model: the transform's position and scale, turned to the character's
/// own `yaw` (not the transform's rotation), leaning into turns (`turnLean`), pitching with acceleration
/// (`accelPitch`), leaning to the side (`sideLean`, a tilt of up to 16 degrees about a pivot 0.95 m above the
/// feet) and tipping forward onto the ground when prone (`proneBlend`: up to 88 degrees about the feet, 0.85 m back
/// and 0.14 m up). The scale applies first, so the pivots do not grow with it. The renderers, the animation and the
/// ragdolls place a character's model and skeleton with it. Any thread; a pure function.
glm::mat4 characterModelMatrix(const TransformComponent& transform, const CharacterComponent& character);

struct PlayerStartComponent {
    std::int32_t player = 0; ///< the player the start serves
};

struct PhysicalMaterialComponent {
    std::string name; ///< the surface: "Concrete", "Grass", "Dirt", "Sand", "Snow", "Wood", "Metal", ...
};
