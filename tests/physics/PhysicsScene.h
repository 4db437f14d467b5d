#pragma once
// Small scenes for the physics tests: a world, a ground, descriptors.

#include "physics/Physics.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace PhysicsScene {

constexpr float kStep = 1.0f / 60.0f;
inline const glm::quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

/// The angle between two directions, degrees.
inline float angleBetween(const glm::vec3& a, const glm::vec3& b) {
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

inline BodyDesc dynamicDesc(float mass = 0.0f) {
    BodyDesc desc;
    desc.dynamic = true;
    desc.mass = mass;
    return desc;
}

inline BodyDesc staticDesc() {
    return BodyDesc{};
}

/// A static box whose top face is at y = 0.
inline std::int32_t addGround(Physics& world, float friction = 0.2f, float restitution = 0.0f) {
    BodyDesc desc;
    desc.friction = friction;
    desc.restitution = restitution;
    return world.addBox(glm::vec3(50.0f, 1.0f, 50.0f), glm::vec3(0.0f, -1.0f, 0.0f), kIdentity, desc);
}

inline glm::vec3 positionOf(const Physics& world, std::int32_t id) {
    glm::vec3 position(0.0f);
    glm::quat rotation = kIdentity;
    EXPECT_TRUE(world.bodyTransform(std::uint32_t(id), position, rotation));
    return position;
}

inline glm::quat rotationOf(const Physics& world, std::int32_t id) {
    glm::vec3 position(0.0f);
    glm::quat rotation = kIdentity;
    EXPECT_TRUE(world.bodyTransform(std::uint32_t(id), position, rotation));
    return rotation;
}

inline void run(Physics& world, int steps, float dt = kStep) {
    for (int i = 0; i < steps; ++i) {
        world.step(dt);
    }
}

} // namespace PhysicsScene
