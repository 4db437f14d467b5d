// 100 characters walking up and down a stair course: the engine's walking
// update (`Physics::moveCharacter`) against Bullet's own kinematic character
// controller on the same course, one frame of all characters per iteration.

#include "physics/Physics.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <vector>

namespace {

constexpr int kCharacters = 100;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kStairs = 8;
constexpr float kRise = 0.25f;

/// The course: a floor, then stairs rising along +x from x = 2, each 0.8 m deep, running 40 m wide along z.
struct Box {
    glm::vec3 half;
    glm::vec3 centre;
};

std::vector<Box> course() {
    std::vector<Box> boxes;
    boxes.push_back({glm::vec3(30, 1, 30), glm::vec3(0, -1, 0)});
    for (int i = 0; i < kStairs; ++i) {
        const float top = kRise * float(i + 1);
        const float from = 2.0f + 0.8f * float(i);
        boxes.push_back({glm::vec3((20.0f - from) / 2, top / 2, 20), glm::vec3((20.0f + from) / 2, top / 2, 0)});
    }
    return boxes;
}

glm::vec3 startOf(int i) {
    return glm::vec3(-2.0f - float(i % 4), 0.05f, -19.0f + 0.38f * float(i));
}

/// Walks toward +x until x 12, then back, per character.
float direction(float x, float& dir) {
    if (x > 12.0f) {
        dir = -1.0f;
    } else if (x < -3.0f) {
        dir = 1.0f;
    }
    return dir * 3.4f;
}

void engineCharacters(benchmark::State& state) {
    Physics world;
    const glm::quat identity(1, 0, 0, 0);
    for (const Box& box : course()) {
        world.addBox(box.half, box.centre, identity, BodyDesc{});
    }
    std::vector<int> ids;
    std::vector<float> dirs(kCharacters, 1.0f);
    for (int i = 0; i < kCharacters; ++i) {
        ids.push_back(world.addCharacter(startOf(i), 1.8f, 0.3f, 1, 0xFF));
    }
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) {
            const float vx = direction(world.characterPosition(ids[std::size_t(i)]).x, dirs[std::size_t(i)]);
            world.moveCharacter(ids[std::size_t(i)], glm::vec3(vx, 0, 0), false, 0.0f, kStep);
        }
    }
    float highest = 0.0f;
    for (int id : ids) {
        highest = std::max(highest, world.characterPosition(id).y);
    }
    state.counters["highest"] = highest;
}

void bulletCharacters(benchmark::State& state) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    for (const Box& box : course()) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(box.half.x, box.half.y, box.half.z)));
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shapes.back().get());
        object->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(box.centre.x, box.centre.y, box.centre.z)));
        world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        statics.push_back(std::move(object));
    }
    btCapsuleShape capsule(0.3f, 1.2f);
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
    std::vector<float> dirs(kCharacters, 1.0f);
    for (int i = 0; i < kCharacters; ++i) {
        const glm::vec3 start = startOf(i);
        auto ghost = std::make_unique<btPairCachingGhostObject>();
        ghost->setCollisionShape(&capsule);
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(start.x, start.y + 0.9f, start.z)));
        auto controller = std::make_unique<btKinematicCharacterController>(ghost.get(), &capsule, 0.35f);
        controller->setMaxSlope(btRadians(48.0f));
        world.addCollisionObject(ghost.get(), btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                     btBroadphaseProxy::CharacterFilter);
        ghosts.push_back(std::move(ghost));
        controllers.push_back(std::move(controller));
    }
    world.updateAabbs();
    world.computeOverlappingPairs();
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) {
            btKinematicCharacterController& c = *controllers[std::size_t(i)];
            const float x = ghosts[std::size_t(i)]->getWorldTransform().getOrigin().x();
            const float vx = direction(x, dirs[std::size_t(i)]);
            c.setWalkDirection(btVector3(vx * kStep, 0, 0));
            c.updateAction(&world, kStep);
        }
        // The ghosts' pair caches follow the broad phase, as a world step would update them.
        world.updateAabbs();
        world.computeOverlappingPairs();
    }
    float highest = 0.0f;
    for (const auto& ghost : ghosts) {
        highest = std::max(highest, ghost->getWorldTransform().getOrigin().y() - 0.9f);
    }
    state.counters["highest"] = highest;
    for (const auto& ghost : ghosts) {
        world.removeCollisionObject(ghost.get());
    }
    for (const auto& object : statics) {
        world.removeCollisionObject(object.get());
    }
}

} // namespace

BENCHMARK(engineCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(bulletCharacters)->Unit(benchmark::kMicrosecond);
