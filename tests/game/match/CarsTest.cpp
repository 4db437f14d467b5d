// The island's cars on a small island: set-up from the level's car parts, seats and exits, the handling numbers
// (acceleration, nitro, walls, kerbs, running fighters over) and burning out.

#include "MatchIsland.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

using matchtest::Island;
using tavrok::Car;
using tavrok::FighterInput;

/// A sports car "KTCar_Sports_01" at (x, 5, z) turned by `angle` radians about y, with two left and two right
/// wheels; front wheels at local +x.
void addSportsCar(Island& island, const std::string& key, float x, float z, float angle)
{
    const glm::quat q = glm::angleAxis(angle, glm::vec3(0, 1, 0));
    const glm::vec3 at{x, 5.0f, z};
    const auto place = [&](const std::string& part, std::vector<glm::vec3> local) {
        std::vector<glm::vec3> world;
        for (const glm::vec3& l : local)
            world.push_back(at + q * l);
        const entt::entity actor = island.addInstances(key + "_SM_KT_V_Hyper_" + part, "car.glb", world);
        for (MeshInstance& instance : island.scene.registry.get<InstancedMeshComponent>(actor).instances)
            instance.rotation = q;
    };
    place("Body", {{0, 0, 0}});
    place("WheelL", {{1.4f, 0.33f, -0.8f}, {-1.4f, 0.33f, -0.8f}});
    place("WheelR", {{1.4f, 0.33f, 0.8f}, {-1.4f, 0.33f, 0.8f}});
}

TEST(Cars, SetupFromTheIslandsPartsAndClear)
{
    Island island;
    addSportsCar(island, "KTCar_Sports_01", 0.0f, 0.0f, 0.5f);
    addSportsCar(island, "KTCar_Police_01", 20.0f, 0.0f, 0.0f);
    island.start(1);
    tavrok::Match& m = *island.match;
    ASSERT_EQ(m.cars.size(), 2u);
    EXPECT_EQ(m.cars[0].kind, 1); // "KTCar_Police_01" < "KTCar_Sports_01"
    const Car& sports = m.cars[1];
    EXPECT_EQ(sports.kind, 0);
    EXPECT_NEAR(sports.yaw, -0.5f, 1e-5f);
    ASSERT_EQ(sports.wheelOffsets.size(), 4u);
    EXPECT_EQ(std::count(sports.frontWheels.begin(), sports.frontWheels.end(), true), 2);
    EXPECT_FLOAT_EQ(sports.health, 720.0f);
    const entt::entity body = island.scene.findByName("KTCar_Sports_01_SM_KT_V_Hyper_Body");
    EXPECT_EQ(island.scene.registry.get<InstancedMeshComponent>(body).instances[0].scale, glm::vec3(0.0f));
    m.clearCars();
    EXPECT_EQ(island.scene.registry.get<InstancedMeshComponent>(body).instances[0].scale, glm::vec3(1.0f));
}

struct Driving : ::testing::Test {
    Island island;
    tavrok::Match* m = nullptr;
    void SetUp() override
    {
        addSportsCar(island, "KTCar_Sports_01", 0.0f, -100.0f, 0.0f);
        island.start(1);
        m = island.match.get();
        ASSERT_EQ(m->cars.size(), 1u);
    }
    Car& car() { return m->cars[0]; }
    void drive(const FighterInput& input, float seconds)
    {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f)
            m->driveCar(0, &input, 0.01f);
    }
};

TEST_F(Driving, AccelerationNitroAndTopSpeeds)
{
    car().yaw = 0.0f;
    FighterInput throttle;
    throttle.moveForward = 1.0f;
    drive(throttle, 1.0f);
    EXPECT_NEAR(car().speed, 12.5f, 0.05f);
    drive(throttle, 2.0f);
    EXPECT_NEAR(car().speed, 26.0f, 1e-3f);
    car().position = {0.0f, 5.0f, -100.0f};
    FighterInput nitro = throttle;
    nitro.sprint = 1;
    float emptyAt = -1.0f;
    for (int i = 0; i < 400 && emptyAt < 0.0f; ++i) {
        const float before = car().speed;
        m->driveCar(0, &nitro, 0.01f);
        if (i == 0)
            EXPECT_NEAR(car().speed - before, 0.225f, 1e-3f);
        if (car().nitro <= 1.0f)
            emptyAt = 0.01f * static_cast<float>(i + 1);
        car().position = {0.0f, 5.0f, -100.0f};
    }
    EXPECT_NEAR(emptyAt, 2.9f, 0.05f);
}

TEST_F(Driving, WallsAndKerbs)
{
    BodyDesc wallDesc;
    // The wall's face 2.5 m ahead of the car's centre: the first step's sweep meets it.
    m->world->physics->addBox({10.0f, 3.0f, 0.5f}, {0.0f, 8.0f, -97.0f}, glm::quat(1, 0, 0, 0), wallDesc);
    m->world->physics->step(0.0f);
    car().yaw = 0.0f;
    car().speed = 15.0f;
    const float health = car().health;
    for (int i = 0; i < 200 && car().speed > 0.0f; ++i)
        m->driveCar(0, nullptr, 0.005f);
    EXPECT_NEAR(health - car().health, 60.0f, 0.5f);
    EXPECT_LT(car().speed, 0.0f);
    EXPECT_NEAR(car().speed, -0.25f * 14.9775f, 0.01f);

    for (const float kerb : {0.5f, 0.7f}) {
        Island flat;
        addSportsCar(flat, "KTCar_Sports_01", 0.0f, -100.0f, 0.0f);
        flat.world.physics->addBox({10.0f, kerb / 2.0f, 5.0f}, {0.0f, 5.0f + kerb / 2.0f, -90.0f},
                                   glm::quat(1, 0, 0, 0), BodyDesc{});
        flat.start(1);
        Car& c = flat.match->cars[0];
        c.yaw = 0.0f;
        FighterInput slow;
        slow.moveForward = 0.2f;
        for (int i = 0; i < 300; ++i)
            flat.match->driveCar(0, &slow, 0.01f);
        if (kerb < 0.62f)
            EXPECT_GT(c.position.z, -94.0f) << kerb;
        else
            EXPECT_LT(c.position.z, -96.5f) << kerb;
    }
}

TEST_F(Driving, RunningOverAFighterOnceAndExits)
{
    tavrok::Fighter& driver = island.fighter(0);
    tavrok::Fighter& walker = island.fighter(1);
    driver.state = walker.state = tavrok::StateOnFoot;
    m->enterCar(driver, 0);
    ASSERT_EQ(car().driver, 0);
    car().yaw = 0.0f;
    car().speed = 10.0f;
    walker.position = car().position + glm::vec3(0.0f, 0.0f, 2.5f);
    walker.health = 100.0f;
    walker.shield = 0.0f;
    m->driveCar(0, nullptr, 0.001f);
    EXPECT_NEAR(100.0f - walker.health, 3.2f * 9.9955f, 0.05f);
    const float after = walker.health;
    walker.position = car().position + glm::vec3(0.0f, 0.0f, 2.5f);
    m->driveCar(0, nullptr, 0.001f);
    EXPECT_FLOAT_EQ(walker.health, after);

    // A blocked side puts the driver on the roof.
    BodyDesc block;
    const glm::vec3 side = tavrok::carSide(car());
    m->world->physics->addBox({0.3f, 2.0f, 3.0f}, car().position - side * 1.6f + glm::vec3(0, 1, 0),
                              glm::quat(1, 0, 0, 0), block);
    m->world->physics->step(0.0f);
    m->exitCar(driver);
    EXPECT_EQ(driver.car, -1);
    EXPECT_NEAR(driver.position.y, car().position.y + 2.0f * car().halfExtents.y + 1.0f, 1e-4f);
}

TEST_F(Driving, ABurningCarBurnsOutAfterNineTicks)
{
    // The demo's stage 2 leaves a sports car at 720 - 503.99998; nine burn ticks of 0.035 x 720 end it.
    // (From exactly 252, single precision leaves 2e-5 after ten ticks, so it takes an eleventh.)
    car().health = 720.0f - 503.99998f;
    float t = 0.0f;
    while (!car().wrecked && t < 10.0f) {
        m->tickCars(0.0625f);
        t += 0.0625f;
    }
    EXPECT_TRUE(car().wrecked);
    EXPECT_FLOAT_EQ(t, 4.5f);
}

TEST_F(Driving, TheDemosStages)
{
    tavrok::Match& match = *m;
    Island empty;
    empty.start(1);
    EXPECT_EQ(tavrok::carDemoStep(*empty.match, 0), "car demo: no cars");
    EXPECT_EQ(tavrok::carDemoStep(*empty.match, 1), "car demo: no car");

    island.fighter(0).state = tavrok::StateOnFoot;
    island.fighter(0).position = {0, 5, -90};
    EXPECT_EQ(tavrok::carDemoStep(match, 0).rfind("car demo: in Sports Car #0 at (0 5 -100)", 0), 0u);
    EXPECT_EQ(island.fighter(0).car, 0);
    EXPECT_EQ(match.carDemoMode, 1);
    EXPECT_EQ(tavrok::carDemoStep(match, 1).rfind("car demo: driving 0.0 m/s", 0), 0u);
    EXPECT_EQ(match.carDemoMode, 2);
    const float before = car().health;
    EXPECT_EQ(tavrok::carDemoStep(match, 2).find("getting out and setting it on fire") != std::string::npos, true);
    EXPECT_FLOAT_EQ(before - car().health, 503.99998f);
    EXPECT_EQ(island.fighter(0).car, -1);
    EXPECT_EQ(match.inputFrozen, 1);
    EXPECT_EQ(tavrok::carDemoStep(match, 3).rfind("car demo: boom (dead 1)", 0), 0u);
}

} // namespace
