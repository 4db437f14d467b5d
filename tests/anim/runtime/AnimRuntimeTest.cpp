// Animated actors in a scene: the components' level-file form and copies, the per-frame update (automatic
// parameters, footsteps, fallbacks, rebuilds), event delivery, instanceFor, socket attachments, the ragdoll preview
// on its own physics world, and the nine Lua actor methods on a running script system.

#include "../AnimTestModels.h"
#include "../BvhReader.h"
#include "TestSupport.h"

#include "anim/AnimInstance.h"
#include "anim/Animator.h"
#include "anim/PhysicsAssets.h"
#include "anim/Ragdoll.h"
#include "anim/RigAssets.h"
#include "anim/lua/AnimLua.h"
#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "anim/runtime/RagdollPreview.h"
#include "anim/runtime/Sockets.h"
#include "assets/Assets.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"

#include <gtest/gtest.h>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

namespace {

using json = nlohmann::json;

/// A scene whose actors show the three-bone model; graphs are written to a content folder.
class AnimatedScene : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::releaseCaches();
        Scene::hooks().bindAnimator = bindAnimator;
        Assets::setContentRoot(dir_.path().string());
        Anim::clearGraphCache();
        Scene::cacheModel("Bones", AnimTest::threeBones());
    }
    void TearDown() override {
        Scene::hooks().bindAnimator = nullptr;
        Scene::releaseCaches();
        Anim::clearGraphCache();
    }

    /// A graph of one looping clip whose notifies are given, saved as a file; its path.
    std::string clipGraph(const std::string& name, const std::string& clip, std::vector<Anim::Notify> notifies) {
        Anim::Graph graph;
        Anim::Graph::Node node;
        node.id = 1;
        node.kind = Anim::Graph::Clip;
        node.clip = clip;
        node.notifies = std::move(notifies);
        graph.nodes = {node};
        graph.output = 1;
        const std::string path = dir_.file(name + ".kanim");
        std::string error;
        EXPECT_TRUE(graph.save(path, &error)) << error;
        return path;
    }

    entt::entity actor(const std::string& name, const std::string& graph = "") {
        const entt::entity e = scene_.createEntity(name);
        scene_.registry.emplace<SkeletalMeshComponent>(e).model = "Bones";
        if (!graph.empty())
            scene_.registry.emplace<AnimGraphComponent>(e).graph = graph;
        return e;
    }

    TestSupport::TempDir dir_;
    Scene scene_;
};

TEST_F(AnimatedScene, LevelKeysReadWriteAndCopy) {
    const entt::entity a = actor("A");
    auto& graph = scene_.registry.emplace<AnimGraphComponent>(a);
    graph.graph = "G.kanim";
    json object = json::object();
    Anim::writeAnimationComponents(scene_, a, object);
    EXPECT_EQ(object["animGraph"], json::parse(R"({"enabled": true, "graph": "G.kanim"})"));

    graph.skeleton = "S";
    graph.ikRig = "I";
    graph.physicsAsset = "P";
    graph.rootMotion = "ignore";
    graph.enabled = false;
    graph.instance = std::make_shared<Anim::Instance>();
    scene_.registry.emplace<SocketAttachComponent>(a, SocketAttachComponent{42, "Hand", {1, 2, 3}, {0, 90, 0}});
    object = json::object();
    Anim::writeAnimationComponents(scene_, a, object);
    const entt::entity b = actor("B");
    Anim::readAnimationComponents(scene_, b, object);
    const auto& read = scene_.registry.get<AnimGraphComponent>(b);
    EXPECT_EQ(read.graph, "G.kanim");
    EXPECT_EQ(read.skeleton, "S");
    EXPECT_EQ(read.ikRig, "I");
    EXPECT_EQ(read.physicsAsset, "P");
    EXPECT_EQ(read.rootMotion, "ignore");
    EXPECT_FALSE(read.enabled);
    const auto& link = scene_.registry.get<SocketAttachComponent>(b);
    EXPECT_EQ(link.parent, 42u);
    EXPECT_EQ(link.socket, "Hand");
    EXPECT_EQ(link.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(link.rotation, glm::vec3(0, 90, 0));

    // Only "graph": the rest takes its defaults and the running instance goes.
    Anim::readAnimationComponents(scene_, a, json::parse(R"({"animGraph": {"graph": "H"}})"));
    EXPECT_TRUE(scene_.registry.get<AnimGraphComponent>(a).enabled);
    EXPECT_EQ(scene_.registry.get<AnimGraphComponent>(a).skeleton, "");
    EXPECT_EQ(scene_.registry.get<AnimGraphComponent>(a).instance, nullptr);
    Anim::readAnimationComponents(scene_, a, json::parse(R"({"animGraph": 5})"));
    EXPECT_EQ(scene_.registry.get<AnimGraphComponent>(a).graph, "H");
    Anim::readAnimationComponents(scene_, a, json::parse(R"({"socketAttach": {"socket": "S", "rotation": [1, 2]}})"));
    EXPECT_EQ(scene_.registry.get<SocketAttachComponent>(a).rotation, glm::vec3(0.0f));
    EXPECT_EQ(scene_.registry.get<SocketAttachComponent>(a).parent, 0u);
    EXPECT_THROW(Anim::readAnimationComponents(scene_, a, json::parse(R"({"animGraph": {"graph": 3}})")),
                 json::type_error);

    // A copy makes its own instance.
    auto& source = scene_.registry.get<AnimGraphComponent>(b);
    source.instance = std::make_shared<Anim::Instance>();
    source.hasRootMotion = true;
    const entt::entity c = actor("C");
    Anim::copyAnimationComponents(scene_, b, c);
    EXPECT_EQ(scene_.registry.get<AnimGraphComponent>(c).instance, nullptr);
    EXPECT_FALSE(scene_.registry.get<AnimGraphComponent>(c).hasRootMotion);
    EXPECT_NE(source.instance, nullptr);
    EXPECT_EQ(scene_.registry.get<SocketAttachComponent>(c).socket, "Hand");
}

TEST_F(AnimatedScene, TickSetsParametersAndFootstepsAndFallsBack) {
    const std::string steps = clipGraph("Steps", "Walk", {{"FootL", 0.1f, 0.0f}, {"FootR", 0.2f, 0.0f}});
    const entt::entity a = actor("A", steps);
    for (const auto& [speed, moving, gain] :
         {std::tuple{0.15f, 0.0f, 0.75f}, {0.16f, 1.0f, 0.75f}, {3.1f, 1.0f, 1.2f}, {4.0f, 1.0f, 1.2f}, {2.2f, 1.0f, 0.975f}}) {
        Anim::ActorMotion motion;
        motion.speed = speed;
        int fallbacks = 0;
        EXPECT_TRUE(Anim::tickActor(scene_, a, 1.0f, &motion, [&] { ++fallbacks; })); // a whole cycle of Walk
        EXPECT_EQ(fallbacks, 0);
        Anim::Instance* instance = Anim::instanceFor(scene_, a, false);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->floatParameter("moving", -1.0f), moving) << speed;
        const auto& component = scene_.registry.get<AnimGraphComponent>(a);
        EXPECT_EQ(component.footstepFoot, 1) << speed; // FootR comes after FootL in the cycle
        EXPECT_NEAR(component.footstepVolume, gain, 1e-5f) << speed;
        Anim::dispatchEvents(scene_, {});
    }
    // Both footsteps inside one update: the later one wins.
    auto& component = scene_.registry.get<AnimGraphComponent>(a);
    component.skeleton = "rebuild"; // a changed skeleton makes a new instance, playing from 0
    Anim::tickActor(scene_, a, 0.25f, nullptr, {});
    EXPECT_EQ(component.footstepFoot, 1);
    EXPECT_FLOAT_EQ(component.footstepVolume, 0.75f);
    Anim::Instance* before = Anim::instanceFor(scene_, a, false);
    component.rootMotion = "everything"; // only the mode: no rebuild
    EXPECT_EQ(Anim::instanceFor(scene_, a, false), before);
    EXPECT_TRUE(before->rootMotionOverride);

    // A disabled graph: the fallback animates, and only a montage overrides its pose.
    component.enabled = false;
    int fallbacks = 0;
    EXPECT_FALSE(Anim::tickActor(scene_, a, 0.1f, nullptr, [&] { ++fallbacks; }));
    EXPECT_EQ(fallbacks, 1);
    Anim::Instance* graphless = Anim::instanceFor(scene_, a, false);
    ASSERT_NE(graphless, nullptr);
    EXPECT_EQ(graphless->graph, nullptr);
    graphless->playAnimation("Slide", 0.0f, 0.1f, 1.0f, true, "DefaultSlot");
    EXPECT_FALSE(Anim::tickActor(scene_, a, 0.5f, nullptr, [&] { ++fallbacks; }));
    EXPECT_EQ(fallbacks, 2);
    EXPECT_NEAR(scene_.registry.get<SkeletalMeshComponent>(a).animator->pose.translations[0].x, 0.5f, 1e-4f);
}

TEST_F(AnimatedScene, EventsSkipActorsAHandlerDestroyed) {
    const std::string graph = clipGraph("Start", "Idle", {{"Go", 0.0f, 0.0f}});
    std::vector<entt::entity> actors;
    for (const char* name : {"A", "B", "C"}) {
        actors.push_back(actor(name, graph));
        Anim::tickActor(scene_, actors.back(), 0.1f, nullptr, {});
    }
    std::vector<entt::entity> heard;
    Anim::dispatchEvents(scene_, [&](entt::entity e, const Anim::Event& event) {
        heard.push_back(e);
        EXPECT_EQ(event.name, "Go");
        for (const entt::entity other : actors)
            if (other != e)
                scene_.destroyEntity(other);
    });
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], actors.back()); // storages iterate from the last element
    Anim::dispatchEvents(scene_, [&](entt::entity, const Anim::Event&) { ADD_FAILURE() << "drained"; });
}

TEST_F(AnimatedScene, InstanceForCreatesOnlyWhenAsked) {
    const entt::entity a = actor("A");
    const entt::entity bare = scene_.createEntity("Bare");
    EXPECT_EQ(Anim::instanceFor(scene_, a, false), nullptr);
    EXPECT_FALSE(scene_.registry.all_of<AnimGraphComponent>(a));
    Anim::Instance* made = Anim::instanceFor(scene_, a, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->graph, nullptr);
    EXPECT_TRUE(scene_.registry.get<AnimGraphComponent>(a).enabled);
    EXPECT_EQ(Anim::instanceFor(scene_, bare, true), nullptr);
    EXPECT_FALSE(scene_.registry.all_of<AnimGraphComponent>(bare));
    EXPECT_FALSE(Anim::hasActiveGraph(scene_, a));
    scene_.registry.get<AnimGraphComponent>(a).graph = clipGraph("Idle", "Idle", {});
    EXPECT_TRUE(Anim::hasActiveGraph(scene_, a));
}

TEST_F(AnimatedScene, SocketsFollowTheParentWithoutItsScale) {
    const entt::entity parent = actor("Parent");
    auto& transform = scene_.registry.get<TransformComponent>(parent);
    transform.position = glm::vec3(10, 0, 0);
    transform.rotation = glm::vec3(0, 90, 0);
    transform.scale = glm::vec3(2.0f);
    const entt::entity child = scene_.createEntity("Child");
    const entt::entity prop = scene_.createEntity("Prop"); // no skeletal mesh
    EXPECT_FALSE(Anim::attachToSocket(scene_, child, child, "Tip", {}, {}));
    EXPECT_FALSE(Anim::attachToSocket(scene_, child, prop, "Tip", {}, {}));
    EXPECT_FALSE(Anim::attachToSocket(scene_, child, parent, "Nowhere", {}, {}));
    EXPECT_FALSE(scene_.registry.all_of<SocketAttachComponent>(child));
    ASSERT_TRUE(Anim::attachToSocket(scene_, child, parent, "Tip", glm::vec3(0, 0, 1), glm::vec3(0, 45, 0)));
    Anim::updateSocketAttachments(scene_, true);
    const auto& placed = scene_.registry.get<TransformComponent>(child);
    // Tip sits 2 m above the root in model space, 4 m in the world (scaled 2); the offset is turned, not scaled.
    EXPECT_NEAR(placed.position.x, 11.0f, 1e-4f);
    EXPECT_NEAR(placed.position.y, 4.0f, 1e-4f);
    EXPECT_NEAR(placed.position.z, 0.0f, 1e-4f);
    TransformComponent expected;
    expected.rotation = glm::vec3(0, 135, 0); // the same turn, whatever Euler angles express it
    const glm::mat4 got = placed.matrix(), want = expected.matrix();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(glm::distance(glm::vec3(got[c]), glm::vec3(want[c])), 0.0f, 1e-5f) << c;
    EXPECT_EQ(placed.scale, glm::vec3(1.0f));

    transform = TransformComponent{};
    for (const glm::vec3& offset : {glm::vec3(0, 45, 0), glm::vec3(90, 0, 0)}) {
        scene_.registry.get<SocketAttachComponent>(child).rotation = offset;
        Anim::updateSocketAttachments(scene_, false);
        const glm::vec3 r = scene_.registry.get<TransformComponent>(child).rotation;
        EXPECT_NEAR(glm::distance(r, offset), 0.0f, 1e-3f) << r.x << " " << r.y << " " << r.z;
    }
    // The parent gone, the child stays where it was and keeps its link.
    const glm::vec3 last = scene_.registry.get<TransformComponent>(child).position;
    scene_.destroyEntity(parent);
    Anim::updateSocketAttachments(scene_, false);
    EXPECT_EQ(scene_.registry.get<TransformComponent>(child).position, last);
    EXPECT_TRUE(scene_.registry.all_of<SocketAttachComponent>(child));
    Anim::detachFromSocket(scene_, child);
    EXPECT_FALSE(scene_.registry.all_of<SocketAttachComponent>(child));
}

TEST_F(AnimatedScene, LevelFilesAndActorCopiesCarryTheComponentsThroughTheHooks) {
    SceneHooks& hooks = Scene::hooks();
    const EntityJsonHook saved = hooks.animation;
    Anim::registerSceneHooks(hooks);
    const entt::entity hero = actor("Hero", "Content/Hero.kanim");
    scene_.registry.get<AnimGraphComponent>(hero).rootMotion = "everything";
    const entt::entity sword = scene_.createEntity("Sword");
    scene_.registry.emplace<SocketAttachComponent>(sword, SocketAttachComponent{77, "Hand", {1, 0, 0}, {0, 0, 0}});
    const std::string level = dir_.file("Anim.klevel");
    ASSERT_TRUE(scene_.saveLevel(level));
    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(level));
    const entt::entity hero2 = loaded.findByName("Hero"), sword2 = loaded.findByName("Sword");
    ASSERT_TRUE(loaded.registry.all_of<AnimGraphComponent>(hero2));
    EXPECT_EQ(loaded.registry.get<AnimGraphComponent>(hero2).graph, "Content/Hero.kanim");
    EXPECT_EQ(loaded.registry.get<AnimGraphComponent>(hero2).rootMotion, "everything");
    ASSERT_TRUE(loaded.registry.all_of<SocketAttachComponent>(sword2));
    EXPECT_EQ(loaded.registry.get<SocketAttachComponent>(sword2).parent, 77u);
    const entt::entity copy = loaded.copyActor(sword2);
    ASSERT_TRUE(loaded.registry.all_of<SocketAttachComponent>(copy));
    EXPECT_EQ(loaded.registry.get<SocketAttachComponent>(copy).socket, "Hand");
    hooks.animation = saved;
}

TEST_F(AnimatedScene, ASocketOnAVirtualBoneFollowsItsTarget) {
    Anim::SkeletonAsset skeleton;
    skeleton.virtualBones.push_back({"VB_Grip", "Root", "Tip"});
    Anim::SkeletonAsset::Socket grip;
    grip.name = "Grip";
    grip.bone = "VB_Grip";
    grip.position = glm::vec3(0.5f, 0.0f, 0.0f);
    skeleton.sockets.push_back(grip);
    const std::string path = dir_.file("Bones.skeleton");
    std::string error;
    ASSERT_TRUE(Anim::writeSkeletonFile(skeleton, path, &error)) << error;
    Anim::clearAnimationAssetCaches();
    const entt::entity parent = actor("Parent");
    scene_.registry.emplace<AnimGraphComponent>(parent).skeleton = path;
    const entt::entity child = scene_.createEntity("Child");
    ASSERT_TRUE(Anim::attachToSocket(scene_, child, parent, "Grip", {}, {}));
    Anim::updateSocketAttachments(scene_, false);
    const glm::vec3 placed = scene_.registry.get<TransformComponent>(child).position;
    EXPECT_NEAR(glm::distance(placed, glm::vec3(0.5f, 2.0f, 0.0f)), 0.0f, 1e-5f); // at Tip, not at Root
    Anim::clearAnimationAssetCaches();
}

TEST(RagdollPreview, FixedStepsCapsFloorAndPoseRoundTrip) {
    auto model = AnimTest::humanoid();
    const Anim::PhysicsAsset asset = Anim::humanoidPhysicsAsset(*model);
    ASSERT_FALSE(asset.bodies.empty());
    Anim::RagdollPreview preview;
    Pose pose = model->restPose();
    EXPECT_EQ(preview.maxSpeed(), 0.0f);
    preview.readPose(*model, pose);
    EXPECT_EQ(pose.translations, model->restPose().translations);

    std::string error;
    Anim::PhysicsAsset empty;
    EXPECT_FALSE(preview.start(empty, *model, pose, glm::mat4(1.0f), glm::vec3(0.0f), 0.0f, &error));
    EXPECT_EQ(error, "the Physics Asset has no bodies");
    EXPECT_EQ(preview.world, nullptr);

    ASSERT_TRUE(preview.start(asset, *model, pose, glm::mat4(1.0f), glm::vec3(0.0f), 2.0f, &error)) << error;
    Pose back;
    preview.readPose(*model, back); // the wrong size turns into the rest pose, then the bodies
    for (size_t i = 0; i < back.translations.size(); ++i) {
        EXPECT_NEAR(glm::distance(back.translations[i], pose.translations[i]), 0.0f, 1e-4f) << i;
        EXPECT_NEAR(std::fabs(glm::dot(back.rotations[i], pose.rotations[i])), 1.0f, 1e-4f) << i;
    }
    for (const auto& [dt, steps] : {std::pair{0.1f, 6}, {1.0f, 15}, {0.05f, 2}}) {
        ASSERT_TRUE(preview.start(asset, *model, pose, glm::mat4(1.0f), glm::vec3(0.0f), 2.0f, &error));
        preview.step(dt);
        EXPECT_EQ(preview.stepsTaken, steps) << dt;
    }
    EXPECT_GT(preview.accumulator, 0.0f);
    EXPECT_LT(preview.accumulator, 1.0f / 60.0f);

    // Scale 2 on the model matrix: the parts' scale is (2, 2, 2).
    ASSERT_TRUE(preview.start(asset, *model, pose, glm::mat4(glm::mat3(2.0f)), glm::vec3(0.0f), -10.0f, &error));
    EXPECT_NEAR(preview.scale.x, 2.0f, 1e-5f);
    EXPECT_NEAR(preview.scale.z, 2.0f, 1e-5f);
    preview.reset();
    EXPECT_EQ(preview.world, nullptr);
    EXPECT_EQ(preview.ragdoll, -1);
}

TEST(RagdollPreview, AMotionCaptureSkeletonSettlesOnTheFloor) {
    const char* path = "/usr/share/assimp/models/BVH/01_01.bvh";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    auto model = AnimTest::readBvh(path, 1, 0.056444f);
    ASSERT_NE(model, nullptr);
    std::vector<glm::mat4> rest;
    model->globalMatrices(model->restPose(), rest);
    float lowest = 0.0f;
    for (const glm::mat4& m : rest)
        lowest = std::min(lowest, m[3][1]);
    const float floor = lowest - 0.1f; // the feet just above it
    const auto asset = Anim::physicsAssetFor(model, "");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->name, "Humanoid");
    Anim::RagdollPreview preview;
    std::string error;
    ASSERT_TRUE(preview.start(*asset, *model, model->restPose(), glm::mat4(1.0f), glm::vec3(0.0f), floor, &error))
        << error;
    float settledAt = -1.0f;
    for (int i = 0; i < 20 * 5 && settledAt < 0.0f; ++i) {
        preview.step(0.05f);
        if (preview.simulatedTime > 0.5f && preview.maxSpeed() < 0.05f)
            settledAt = preview.simulatedTime;
    }
    EXPECT_GT(settledAt, 0.0f) << "still moving at " << preview.maxSpeed();
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
    ASSERT_TRUE(preview.bodies(positions, rotations));
    for (const glm::vec3& p : positions) {
        EXPECT_GT(p.y, floor - 0.05f); // on the floor, not through it
        EXPECT_LT(p.y, floor + 0.6f); // lying down
    }
}

/// The nine Lua methods on a running script system.
class AnimLuaTest : public AnimatedScene {
protected:
    void SetUp() override {
        AnimatedScene::SetUp();
        scriptLibraries().animation = Anim::Lua::open;
        hero_ = actor("Hero");
        prop_ = scene_.createEntity("Prop");
        ASSERT_TRUE(scripts_.begin(&scene_));
        for (const auto& [name, e] : {std::pair{"hero", hero_}, {"prop", prop_}}) {
            EngineLua::pushActor(scripts_.state(), e);
            lua_setglobal(scripts_.state(), name);
        }
    }
    void TearDown() override {
        scripts_.end();
        scriptLibraries().animation = nullptr;
        AnimatedScene::TearDown();
    }
    void run(const std::string& chunk) {
        std::string error;
        EXPECT_TRUE(scripts_.runString(chunk, "test", error)) << chunk << "\n" << error;
    }
    std::string fail(const std::string& chunk) {
        std::string error;
        EXPECT_FALSE(scripts_.runString(chunk, "test", error)) << chunk;
        return error;
    }

    ScriptSystem scripts_;
    entt::entity hero_{}, prop_{};
};

TEST_F(AnimLuaTest, RootMotionPhysicsAssetAndControls) {
    run(R"(
        assert(hero:set_root_motion("sideways") == false)
        assert(hero:set_root_motion("montages_only") == true)
        assert(prop:set_root_motion("none") == false)
        assert(hero:set_physics_asset("") == true)
        assert(hero:set_physics_asset("Missing.kphys") == false)
        local x, y, z, yaw = hero:root_motion()
        assert(x == 0 and y == 0 and z == 0 and yaw == 0)
        hero:anim_control_weight("Aim", 0.25)
        assert(hero:anim_control("Aim", 1, 2, 3) == true)
        assert(prop:anim_control("Aim", 1, 2, 3) == false)
        assert(hero:set_motion_tags("run") == true)
        local clip, time, cost, jumps = hero:motion_match()
        assert(clip == "" and time == 0 and cost == 0 and jumps == 0)
        hero:set_motion_input(1)
    )");
    const auto& component = scene_.registry.get<AnimGraphComponent>(hero_);
    EXPECT_EQ(component.rootMotion, "montages_only");
    EXPECT_EQ(component.physicsAsset, "Missing.kphys");
    EXPECT_EQ(component.desiredVelocity, glm::vec3(1, 0, 0));
    EXPECT_TRUE(component.scriptMotionInput);
    const Anim::ControlOverride& aim = component.instance->controlOverrides.at("Aim");
    EXPECT_EQ(aim.target, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(aim.weight, 0.25f); // the target keeps the earlier weight
    EXPECT_TRUE(aim.hasWeight && aim.hasTarget && aim.world);
    EXPECT_EQ(component.instance->motionTags, "run");
    EXPECT_TRUE(component.instance->rootMotionOverride);
    run(R"(
        hero:anim_control_clear()
        hero:set_motion_input()
        assert(hero:set_root_motion("") == true)
    )");
    EXPECT_TRUE(component.instance->controlOverrides.empty());
    EXPECT_FALSE(component.scriptMotionInput);
    EXPECT_EQ(component.desiredVelocity, glm::vec3(0.0f));
    EXPECT_FALSE(component.instance->rootMotionOverride);
    EXPECT_NE(fail("hero:anim_control('Aim', 0/0, 0, 0)").find("bad argument #3"), std::string::npos);
}

TEST_F(AnimLuaTest, DeadActorsAndAStoppedGame) {
    run("prop:anim_control_clear()"); // no instance: nothing made
    EXPECT_FALSE(scene_.registry.all_of<AnimGraphComponent>(prop_));
    scene_.destroyEntity(hero_);
    for (const char* method : {"set_physics_asset('')", "set_root_motion('')", "root_motion()", "anim_control('a',1,2,3)",
                               "anim_control_weight('a',1)", "anim_control_clear()", "motion_match()",
                               "set_motion_tags()", "set_motion_input()"}) {
        EXPECT_NE(fail(std::string("hero:") + method).find("this actor no longer exists"), std::string::npos) << method;
    }
}

TEST(AnimLua, MethodsNeedARunningGame) {
    lua_State* state = luaL_newstate();
    Anim::Lua::open(state); // no "Actor" table: nothing added, the stack as it was
    EXPECT_EQ(lua_gettop(state), 0);
    lua_newtable(state);
    lua_setglobal(state, "Actor");
    Anim::Lua::open(state);
    EXPECT_EQ(lua_gettop(state), 0);
    for (const char* method : {"set_physics_asset", "set_root_motion", "root_motion", "anim_control",
                               "anim_control_weight", "anim_control_clear", "motion_match", "set_motion_tags",
                               "set_motion_input"}) {
        const std::string chunk = std::string("return Actor.") + method + "({entity = 0}, '')";
        ASSERT_EQ(luaL_loadstring(state, chunk.c_str()), LUA_OK) << method;
        ASSERT_NE(lua_pcall(state, 0, 0, 0), LUA_OK) << method;
        EXPECT_NE(std::string(lua_tostring(state, -1)).find("the game is not running"), std::string::npos) << method;
        lua_pop(state, 1);
    }
    lua_close(state);
}

} // namespace
