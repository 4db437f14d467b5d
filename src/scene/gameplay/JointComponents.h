#pragma once
/// The gameplay components with physical behaviour: a joint between an actor and another actor
/// (`ConstraintComponent`, entity key "constraint"), a wheeled vehicle (`VehicleComponent`, "vehicle") and a
/// carrier that moves riders and lets them out (`CarrierComponent`, "carrier").
///
/// Plain values in the scene's registry: stored settings first, then the run-time state that the vehicle and
/// joint systems keep and no file holds (handles of the physics world, seats, riders). Used by the thread that
/// owns the scene. Metres, kilograms, degrees and seconds.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

/// The kind of a joint, one byte; its names in level files are "fixed", "hinge", "ball", "slider", "spring".
enum class ConstraintType : std::uint8_t { Fixed = 0, Hinge = 1, Ball = 2, Slider = 3, Spring = 4 };

struct ConstraintComponent {
    ConstraintType type = ConstraintType::Hinge;
    std::uint64_t other = 0; ///< uid of the actor at the other end
    glm::vec3 pivot{0.0f}; ///< joint point on this actor
    glm::vec3 otherPivot{0.0f}; ///< joint point on the other actor
    glm::vec3 axis{0.0f, 1.0f, 0.0f}; ///< axis of a hinge or slider
    float min = 0.0f; ///< lower limit of the free motion
    float max = 0.0f; ///< upper limit of the free motion
    float springFrequency = 2.0f;
    float springDamping = 0.3f;
    float restLength = -1.0f; ///< of a spring
    float breakForce = 0.0f;

    // Run-time state.
    std::int32_t joint = -1; ///< the physics joint; -1 while none is built
    bool broken = false;
};

struct VehicleComponent {
    glm::vec3 halfExtents{0.9f, 0.45f, 2.1f}; ///< half size of the body box
    float mass = 1300.0f;
    float wheelRadius = 0.36f;
    float wheelWidth = 0.24f;
    glm::vec3 wheelInset{0.8f, -0.2f, 1.35f}; ///< placement of the wheels relative to the body
    float suspensionMin = 0.05f;
    float suspensionMax = 0.35f;
    float suspensionFrequency = 1.6f;
    float suspensionDamping = 0.5f;
    float maxSteerAngle = 30.0f; ///< degrees
    float engineTorque = 600.0f;
    float maxRpm = 6500.0f;
    float brakeTorque = 2000.0f;
    float handBrakeTorque = 4000.0f;
    bool fourWheelDrive = false;
    glm::vec3 seat{0.0f, 0.6f, 0.0f}; ///< the driver's seat
    glm::vec3 exit{-1.9f, 0.0f, 0.0f}; ///< where the driver gets out
    float cameraDistance = 7.0f;
    std::vector<glm::vec3> passengerSeats;
    float maxSpeed = 70.0f;

    // Run-time state.
    std::int32_t body = -1; ///< the physics body; -1 while none is built
    std::int32_t physicsVehicle = -1; ///< the physics vehicle; -1 while none is built
    std::vector<entt::entity> occupants; ///< one per seat, the driver's first (null: a free seat)
    std::vector<entt::entity> wheels; ///< the wheel model actors
    float throttle = 0.0f; ///< -1..1
    float steering = 0.0f; ///< -1..1
    float brake = 0.0f; ///< 0..1
    float handBrake = 0.0f; ///< 0..1
    float speed = 0.0f; ///< metres per second along its forward axis
};

struct CarrierComponent {
    glm::vec3 exitOffset{0.0f, -4.0f, 0.0f}; ///< where a rider is put on leaving, relative to the carrier
    bool hideRiders = true;
    bool glideOnExit = true;
    bool canLeave = true; ///< riders may leave on their own
    float exitSpeed = 0.0f;

    // Run-time state.
    std::vector<entt::entity> riders;
};
