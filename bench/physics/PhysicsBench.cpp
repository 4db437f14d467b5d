// 2000 boxes poured into a triangle-mesh bowl, 600 steps of 1/60 s: our world
// against a bare Bullet world of the same bodies (Bullet's defaults, the same
// sizes, masses, friction and damping), one run each.

#include "physics/Physics.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

constexpr int kBoxes = 2000;
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kHalf = 0.25f;

struct Bowl {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
};

/// A 30 m paraboloid bowl, 1 m grid.
Bowl makeBowl() {
    Bowl bowl;
    const int n = 31;
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const float px = float(x - 15);
            const float pz = float(z - 15);
            bowl.vertices.emplace_back(px, 0.04f * (px * px + pz * pz), pz);
        }
    }
    for (int z = 0; z + 1 < n; ++z) {
        for (int x = 0; x + 1 < n; ++x) {
            const std::uint32_t a = std::uint32_t(z * n + x);
            const std::uint32_t b = a + 1;
            const std::uint32_t c = a + std::uint32_t(n);
            const std::uint32_t d = c + 1;
            bowl.indices.insert(bowl.indices.end(), {a, c, b, b, c, d});
        }
    }
    return bowl;
}

glm::vec3 boxPosition(int i) {
    const int layer = i / 100;
    const int row = (i / 10) % 10;
    const int column = i % 10;
    return glm::vec3(float(column) * 0.7f - 3.15f, 3.0f + float(layer) * 0.7f, float(row) * 0.7f - 3.15f);
}

void ours(benchmark::State& state) {
    const Bowl bowl = makeBowl();
    for (auto _ : state) {
        Physics world;
        BodyDesc ground;
        ground.friction = 0.5f;
        world.addTriangleMesh(bowl.vertices, bowl.indices, glm::vec3(0.0f), ground);
        BodyDesc box;
        box.dynamic = true;
        box.friction = 0.5f;
        for (int i = 0; i < kBoxes; ++i) {
            world.addBox(glm::vec3(kHalf), boxPosition(i), glm::quat(1, 0, 0, 0), box);
        }
        for (int i = 0; i < kSteps; ++i) {
            world.step(kStep);
        }
        benchmark::DoNotOptimize(world.stateHash());
    }
}

void bareBullet(benchmark::State& state) {
    const Bowl bowl = makeBowl();
    std::vector<float> vertices;
    for (const glm::vec3& v : bowl.vertices) {
        vertices.insert(vertices.end(), {v.x, v.y, v.z});
    }
    std::vector<int> indices(bowl.indices.begin(), bowl.indices.end());
    for (auto _ : state) {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        btTriangleIndexVertexArray mesh(int(indices.size() / 3), indices.data(), 3 * sizeof(int),
                                        int(bowl.vertices.size()), vertices.data(), 3 * sizeof(float));
        btBvhTriangleMeshShape bowlShape(&mesh, true);
        btRigidBody bowlBody(0, nullptr, &bowlShape);
        bowlBody.setFriction(0.5f);
        world.addRigidBody(&bowlBody);
        btBoxShape boxShape(btVector3(kHalf, kHalf, kHalf));
        boxShape.setMargin(0.05f);
        const float mass = 8 * kHalf * kHalf * kHalf * 1000.0f;
        btVector3 inertia;
        boxShape.calculateLocalInertia(mass, inertia);
        std::vector<std::unique_ptr<btRigidBody>> boxes;
        for (int i = 0; i < kBoxes; ++i) {
            const glm::vec3 p = boxPosition(i);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = 0.5f;
            info.m_linearDamping = 0.05f;
            info.m_angularDamping = 0.05f;
            boxes.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(boxes.back().get());
        }
        for (int i = 0; i < kSteps; ++i) {
            world.stepSimulation(kStep, 0, kStep);
        }
        benchmark::DoNotOptimize(boxes[0]->getWorldTransform().getOrigin().x());
        for (auto& body : boxes) {
            world.removeRigidBody(body.get());
        }
        world.removeRigidBody(&bowlBody);
    }
}

} // namespace

BENCHMARK(ours)->Name("Physics/BoxesIntoBowl/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(bareBullet)->Name("Physics/BoxesIntoBowl/bareBullet")->Iterations(1)->Unit(benchmark::kMillisecond);
