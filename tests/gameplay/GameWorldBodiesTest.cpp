// The level's physics bodies: shapes of built-in meshes (measured by rays), what gets no body, rigid bodies, model
// bodies, instance cells and trunks, hidden instances, and a second process playing a scripted level to the same
// state.

#include "ChildProcess.h"
#include "GameplayTestSupport.h"
#include "TestSupport.h"

#include "physics/Physics.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/JointComponents.h"
#include "script/ScriptSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace GameplayTest;

class GameWorldBodiesTest : public ::testing::Test {
protected:
    void SetUp() override { useAnimators(); }
    /// Where a ray from `origin` along `direction` first hits, or a point far away.
    glm::vec3 hit(const glm::vec3& origin, const glm::vec3& direction) {
        RayHit result;
        if (!world_.physics->rayCast(origin, glm::normalize(direction), 100.0f, result)) {
            return glm::vec3(1e9f);
        }
        return result.point;
    }

    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
};

TEST_F(GameWorldBodiesTest, BuiltInShapesGetTheirBodies) {
    const entt::entity plane = shape(scene_, "Plane", {0.0f, 2.0f, 0.0f}, {10.0f, 1.0f, 10.0f});
    shape(scene_, "Sphere", {30.0f, 5.0f, 0.0f}, {1.0f, 3.0f, 2.0f});
    shape(scene_, "Cylinder", {60.0f, 5.0f, 0.0f}, {2.0f, 4.0f, 1.0f});
    shape(scene_, "Rock", {90.0f, 5.0f, 0.0f});
    const entt::entity off = shape(scene_, "Cube", {120.0f, 5.0f, 0.0f});
    scene_.registry.get<StaticMeshComponent>(off).collision = false;
    const entt::entity hidden = shape(scene_, "Cube", {150.0f, 5.0f, 0.0f});
    scene_.registry.get<StaticMeshComponent>(hidden).visible = false;
    const entt::entity car = shape(scene_, "Cube", {180.0f, 5.0f, 0.0f});
    scene_.registry.emplace<VehicleComponent>(car);
    world_.begin(scene_);
    EXPECT_EQ(world_.physics->bodyCount(), 4);
    EXPECT_NE(world_.bodyOf(plane), -1);
    // The plane: a 10 x 0.1 x 10 box whose top face is at the actor's height.
    EXPECT_NEAR(hit({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}).y, 2.0f, 1e-3f);
    EXPECT_NEAR(hit({0.0f, -10.0f, 0.0f}, {0.0f, 1.0f, 0.0f}).y, 1.9f, 1e-3f);
    EXPECT_NEAR(hit({-20.0f, 1.95f, 0.0f}, {1.0f, 0.0f, 0.0f}).x, -5.0f, 1e-3f);
    // The sphere scaled (1, 3, 2): radius 1.5.
    EXPECT_NEAR(hit({20.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}).x, 28.5f, 1e-2f);
    // The cylinder: half height 2, radius 1.
    EXPECT_NEAR(hit({60.0f, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}).y, 7.0f, 1e-2f);
    EXPECT_NEAR(hit({50.0f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}).x, 59.0f, 2e-2f);
    // Collision off, invisible, a vehicle's part: nothing to hit.
    for (const float x : {120.0f, 150.0f, 180.0f}) {
        EXPECT_EQ(hit({x, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}), glm::vec3(1e9f)) << x;
    }
}

TEST_F(GameWorldBodiesTest, RigidBodiesAndRefreshedBodies) {
    const entt::entity falling = shape(scene_, "Cube", {0.0f, 5.0f, 0.0f});
    scene_.registry.emplace<RigidBodyComponent>(falling);
    const entt::entity still = shape(scene_, "Cube", {10.0f, 5.0f, 0.0f});
    scene_.registry.emplace<RigidBodyComponent>(still).simulatePhysics = false;
    world_.begin(scene_);
    const std::int32_t fallingBody = world_.bodyOf(falling);
    EXPECT_EQ(scene_.registry.get<RigidBodyComponent>(falling).bodyId, fallingBody);
    EXPECT_TRUE(world_.physics->isDynamic(fallingBody));
    world_.refreshBody(scene_, falling);
    EXPECT_EQ(world_.bodyOf(falling), fallingBody); // a simulated body keeps its body
    scene_.registry.get<TransformComponent>(still).scale = glm::vec3(4.0f);
    world_.refreshBody(scene_, still);
    EXPECT_NEAR(hit({10.0f, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}).y, 7.0f, 1e-3f); // remade with the new scale
    EXPECT_EQ(scene_.registry.get<RigidBodyComponent>(still).bodyId, world_.bodyOf(still));
    // The simulated cube falls and its transform follows the body.
    for (int frame = 0; frame < 10; ++frame) {
        world_.tick(scene_, GameInput::neutral(), 1.0f / 60.0f);
    }
    EXPECT_LT(scene_.registry.get<TransformComponent>(falling).position.y, 5.0f);
}

TEST_F(GameWorldBodiesTest, ModelsAndInstancesGetBodies) {
    publishBox("test:long", glm::vec3(10.0f, 1.0f, 1.0f));
    publishBox("test:small", glm::vec3(2.0f, 1.0f, 1.0f), 5);
    publishBox("test:crate", glm::vec3(1.0f));
    publishBox("test:tall", glm::vec3(1.0f, 12.0f, 1.0f));
    publishBox("test:short", glm::vec3(1.0f, 4.0f, 1.0f));
    const entt::entity longModel = actor(scene_, "Long", {0.0f, 0.0f, 50.0f});
    scene_.registry.emplace<SkeletalMeshComponent>(longModel).model = "test:long";
    const entt::entity small = actor(scene_, "Small", {0.0f, 0.0f, 60.0f});
    scene_.registry.emplace<SkeletalMeshComponent>(small).model = "test:small";
    const entt::entity crates = actor(scene_, "Crates", {0.0f, 0.0f, 0.0f});
    auto& instanced = scene_.registry.emplace<InstancedMeshComponent>(crates);
    instanced.model = "test:crate";
    instanced.collision = 1;
    for (const float x : {1.0f, 3.0f, 70.0f, 140.0f, 0.0f}) {
        MeshInstance instance;
        instance.position = {x, 0.0f, 1.0f};
        instanced.instances.push_back(instance);
    }
    instanced.instances[4].position = {std::nanf(""), 0.0f, 1.0f};
    for (const auto& [name, model] : {std::pair{"Tall", "test:tall"}, std::pair{"Short", "test:short"}}) {
        const entt::entity trees = actor(scene_, name, {0.0f, 0.0f, 0.0f});
        auto& trunks = scene_.registry.emplace<InstancedMeshComponent>(trees);
        trunks.model = model;
        trunks.collision = 2;
        trunks.instances.resize(1);
        trunks.instances[0].position = {0.0f, 0.0f, std::string(name) == "Tall" ? 200.0f : 220.0f};
    }
    world_.begin(scene_);
    EXPECT_NE(world_.bodyOf(longModel), -1);
    EXPECT_NE(world_.bodyOf(small), -1);
    EXPECT_NEAR(hit({0.0f, 10.0f, 50.0f}, {0.0f, -1.0f, 0.0f}).y, 1.0f, 1e-3f);

    // Three occupied cells (a position that is not a number counts as cell 0): three bodies; hiding one instance
    // rebuilds only its cell.
    const GameWorld::InstanceBodies& record = world_.instanceBodies.at(crates);
    EXPECT_EQ(record.cellBodies.size(), 3u);
    EXPECT_EQ(GameWorld::cellOf({1e30f, 0.0f, 0.0f}).first, 2147483647);
    EXPECT_EQ(GameWorld::cellOf({std::nanf(""), 0.0f, -1.0f}), std::make_pair(0, -1));
    const auto firstCell = record.cellBodies.at({0, 0});
    const auto farCell = record.cellBodies.at({2, 0});
    EXPECT_NEAR(hit({1.0f, 10.0f, 1.0f}, {0.0f, -1.0f, 0.0f}).y, 1.0f, 1e-3f);
    world_.removeInstanceBody(scene_, crates, 0);
    EXPECT_EQ(hit({1.0f, 10.0f, 1.0f}, {0.0f, -1.0f, 0.0f}), glm::vec3(1e9f));
    EXPECT_NEAR(hit({3.0f, 10.0f, 1.0f}, {0.0f, -1.0f, 0.0f}).y, 1.0f, 1e-3f);
    EXPECT_EQ(record.cellBodies.at({2, 0}), farCell);
    EXPECT_NE(record.cellBodies.at({0, 0}), -1);
    (void)firstCell;
    world_.restoreInstanceBody(scene_, crates, 0);
    EXPECT_NEAR(hit({1.0f, 10.0f, 1.0f}, {0.0f, -1.0f, 0.0f}).y, 1.0f, 1e-3f);
    EXPECT_TRUE(record.hiddenInstances.empty());

    // Trunks: 3 m for a 12 m model, half the height of a 4 m one.
    for (auto [entity, trunks] : scene_.registry.view<InstancedMeshComponent>().each()) {
        if (trunks.collision != 2) {
            continue;
        }
        const auto& trees = world_.instanceBodies.at(entity);
        EXPECT_FLOAT_EQ(trees.trunkHeight, trunks.model == "test:tall" ? 3.0f : 2.0f) << trunks.model;
        EXPECT_FLOAT_EQ(trees.trunkRadius, 0.12f);
        EXPECT_EQ(trees.trunkBodies.size(), 1u);
    }
}

TEST_F(GameWorldBodiesTest, ASkinnedModelGetsNoBody) {
    publishBox("test:skinned", glm::vec3(1.0f));
    const auto model = Scene::loadModel("test:skinned");
    ASSERT_NE(model, nullptr);
    model->skins.emplace_back();
    const entt::entity skinned = actor(scene_, "Skinned", {0.0f, 0.0f, 0.0f});
    scene_.registry.emplace<SkeletalMeshComponent>(skinned).model = "test:skinned";
    world_.begin(scene_);
    EXPECT_EQ(world_.bodyOf(skinned), -1);
    EXPECT_EQ(world_.physics->bodyCount(), 0);
}

/// A scripted level: a player, falling boxes and a script that moves a platform and launches boxes by time.
std::uint64_t playScriptedLevel(const std::filesystem::path& folder, int frames) {
    TestSupport::writeFile(folder / "Scripts/mover.lua", R"(
local M = {properties = {speed = 1.5}}
function M:update(dt) ticks = (ticks or 0) + 1 end
return M
)");
    ScriptSystem::setContentRoot(folder.string());
    Scene scene;
    shape(scene, "Cube", {0.0f, -0.5f, 0.0f}, {40.0f, 1.0f, 40.0f});
    character(scene, "Hero", {0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 6; ++i) {
        const entt::entity box = shape(scene, i % 2 ? "Sphere" : "Cube", {0.3f * i, 2.0f + 1.1f * i, 0.2f * i});
        scene.registry.emplace<RigidBodyComponent>(box).mass = 1.0f + i;
    }
    const entt::entity mover = actor(scene, "Mover", {5.0f, 0.0f, 0.0f});
    scene.registry.emplace<ScriptComponent>(mover).file = "Scripts/mover.lua";
    GameWorld world;
    world.begin(scene);
    GameInput input = GameInput::neutral();
    for (int frame = 0; frame < frames; ++frame) {
        input.moveY = frame < 200 ? 1.0f : 0.0f;
        input.jump = frame % 90 == 10;
        world.tick(scene, input, 1.0f / 60.0f);
    }
    const std::uint64_t hash = world.stateHash();
    world.stop();
    ScriptSystem::setContentRoot(".");
    return hash;
}

TEST(GameWorldDeterminism, ASecondProcessPlaysToTheSameState) {
    TestSupport::TempDir folder;
    if (const char* out = std::getenv("KELMOR_GAMEWORLD_HASH_FILE")) {
        TestSupport::writeFile(out, std::to_string(playScriptedLevel(folder.path(), 600)));
        return;
    }
    const std::uint64_t here = playScriptedLevel(folder.path(), 600);
    const std::string file = folder.file("hash.txt");
    ::setenv("KELMOR_GAMEWORLD_HASH_FILE", file.c_str(), 1);
    const pid_t pid = ChildProcess::start("/proc/self/exe",
                                          {"--gtest_filter=GameWorldDeterminism.ASecondProcessPlaysToTheSameState"},
                                          folder.file("out.txt"), folder.file("err.txt"));
    ::unsetenv("KELMOR_GAMEWORLD_HASH_FILE");
    ASSERT_GT(pid, 0);
    const int status = ChildProcess::wait(pid, std::chrono::seconds(120));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TestSupport::readFile(folder.file("out.txt"));
    EXPECT_EQ(TestSupport::readFile(file), std::to_string(here));
    EXPECT_NE(playScriptedLevel(folder.path(), 599), here); // the hash sees the state
}

} // namespace
