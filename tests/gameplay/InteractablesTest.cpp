// Interaction points (the hold timer, the nearest point, the world's prompts), openable boxes (the swing, mirrored
// lids, refusals, resets) and trigger volumes (enters and exits, the point measure, scaled spheres, fast movers,
// exact tags, candidate order).

#include "GameplayTestSupport.h"
#include "TestSupport.h"

#include "core/input/InputMap.h"
#include "gameplay/GameFramework.h"
#include "gameplay/Interactables.h"
#include "gameplay/Triggers.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"

#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace GameplayTest;
using Interactables::HoldProgress;

// --- the hold timer and the search ------------------------------------------------------------------------------------------

TEST(HoldProgressTest, HoldsFireOnceAndPressesAreNeededForInstantPoints) {
    struct Frame {
        std::uint64_t target;
        bool pressed, held;
        float progress;
        bool fired;
    };
    struct Case {
        const char* name;
        float hold;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {"half a second in quarter-second frames", 0.5f,
         {{7, true, true, 0.5f, false}, {7, false, true, 1.0f, true}, {7, false, true, 1.0f, false}}},
        {"released early starts again", 0.5f,
         {{7, true, true, 0.5f, false}, {7, false, false, 0.0f, false}, {7, true, true, 0.5f, false}}},
        {"a new target while held starts again", 0.5f,
         {{7, true, true, 0.5f, false}, {8, false, true, 0.5f, false}, {8, false, true, 1.0f, true}}},
        {"no hold: the press fires once", 0.0f,
         {{7, true, true, 0.0f, true}, {7, false, true, 0.0f, false}, {7, false, true, 0.0f, false}}},
        {"no hold: walking up with the action down", 0.0f,
         {{7, false, true, 0.0f, false}, {7, false, true, 0.0f, false}, {7, true, true, 0.0f, true}}},
        {"no target", 0.5f, {{HoldProgress::kNone, true, true, 0.0f, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoldProgress hold;
        int index = 0;
        for (const Frame& frame : c.frames) {
            SCOPED_TRACE(index++);
            EXPECT_EQ(hold.update(frame.target, frame.pressed, frame.held, c.hold, 0.25f), frame.fired);
            EXPECT_FLOAT_EQ(hold.progress(), frame.progress);
        }
    }
}

entt::entity point(Scene& scene, const glm::vec3& position, float reach, const std::string& prompt = "Use",
                   float hold = 0.0f, bool once = false) {
    const entt::entity entity = actor(scene, prompt, position);
    auto& interactable = scene.registry.emplace<InteractableComponent>(entity);
    interactable.reach = reach;
    interactable.prompt = prompt;
    interactable.holdSeconds = hold;
    interactable.once = once;
    return entity;
}

TEST(InteractablesTest, TheNearestEnabledPointInReachWinsAndOncePointsFireOnce) {
    Scene scene;
    const entt::entity near = point(scene, {1.0f, 0.0f, 0.0f}, 2.5f, "Near");
    const entt::entity far = point(scene, {0.0f, 0.0f, 2.0f}, 2.5f, "Far");
    HoldProgress hold;
    Interactables::Focus focus = Interactables::tick(scene, hold, glm::vec3(0.0f), false, false, 0.1f);
    EXPECT_EQ(focus.entity, near);
    EXPECT_EQ(focus.prompt, "Near");
    scene.registry.get<InteractableComponent>(near).enabled = false;
    EXPECT_EQ(Interactables::tick(scene, hold, glm::vec3(0.0f), false, false, 0.1f).entity, far);
    // Exactly at its reach counts; a hair beyond does not.
    scene.registry.get<InteractableComponent>(far).reach = 2.0f;
    EXPECT_EQ(Interactables::tick(scene, hold, glm::vec3(0.0f), false, false, 0.1f).entity, far);
    scene.registry.get<InteractableComponent>(far).reach = std::nextafter(2.0f, 0.0f);
    EXPECT_EQ(Interactables::tick(scene, hold, glm::vec3(0.0f), false, false, 0.1f).entity, entt::entity{entt::null});

    const entt::entity door = point(scene, {0.0f, 0.0f, 0.5f}, 2.5f, "Door", 0.0f, true);
    focus = Interactables::tick(scene, hold, glm::vec3(0.0f), true, true, 0.1f);
    EXPECT_EQ(focus.entity, door);
    EXPECT_TRUE(focus.fired);
    EXPECT_FALSE(scene.registry.get<InteractableComponent>(door).enabled);
    focus = Interactables::tick(scene, hold, glm::vec3(0.0f), true, true, 0.1f);
    EXPECT_EQ(focus.entity, entt::entity{entt::null});
    EXPECT_FALSE(focus.fired);
}

class InteractionStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        useAnimators();
        InputMap::stopSimulating();
    }

    /// The texts of the frame's HUD items.
    std::vector<std::string> prompts() const {
        std::vector<std::string> out;
        for (const ScriptSystem::HudItem& item : world_.scripts.hudItems) {
            if (item.kind == 0) {
                out.push_back(item.text);
            }
        }
        return out;
    }

    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
};

TEST_F(InteractionStepTest, ThePromptNamesTheControlAndTheStepFiresTheInteraction) {
    character(scene_, "Player", {0.0f, 0.0f, 0.0f});
    const entt::entity chest = point(scene_, {0.0f, 0.9f, 1.0f}, 2.5f, "Open", 0.5f);
    world_.begin(scene_);
    ASSERT_NE(world_.player, entt::entity{entt::null});
    const std::string key = "E"; // the default control of "interact"
    GameInput input = GameInput::neutral();
    world_.tick(scene_, input, 0.0f);
    EXPECT_TRUE(prompts().empty()); // a frame of no time shows nothing
    world_.tick(scene_, input, 0.05f);
    EXPECT_EQ(world_.focus.entity, chest);
    EXPECT_EQ(prompts(), std::vector<std::string>{"[Hold " + key + "]  Open"});

    input.interact = true;
    input.interactHeld = true;
    world_.tick(scene_, input, 0.05f);
    input.interact = false;
    int frames = 1;
    while (!world_.focus.fired && frames < 30) {
        world_.tick(scene_, input, 0.05f);
        ++frames;
    }
    EXPECT_TRUE(world_.focus.fired);
    EXPECT_EQ(frames, 10); // 0.5 s of 0.05 s frames, the first counting

    world_.runtime->seatVehicle[world_.player] = chest;
    world_.tick(scene_, GameInput::neutral(), 0.05f);
    EXPECT_EQ(prompts(), std::vector<std::string>{"[" + key + "]  Get Out"});
    EXPECT_EQ(world_.focus.entity, entt::entity{entt::null});
    world_.runtime->seatVehicle.clear();
    world_.runtime->riderCarrier[world_.player] = chest;
    world_.tick(scene_, GameInput::neutral(), 0.05f);
    EXPECT_EQ(prompts(), std::vector<std::string>{"[Space]  Jump"});
    world_.runtime->riderCarrier.clear();
}

// --- openable boxes -------------------------------------------------------------------------------------------------------------

/// A model of two separate boxes: a body from 0 to 0.5 and a lid from 0.6 to 1 on the y axis.
void publishCrate(const std::string& name) {
    auto model = std::make_shared<ModelAsset>();
    model->name = name;
    model->path = name;
    const std::shared_ptr<Mesh> cube = Mesh::cube();
    auto mesh = std::make_shared<Mesh>();
    for (const auto& [bottom, height] : {std::pair<float, float>{0.0f, 0.5f}, {0.6f, 0.4f}}) {
        const auto offset = static_cast<std::uint32_t>(mesh->vertices.size());
        for (MeshVertex vertex : cube->vertices) {
            vertex.position = (vertex.position + glm::vec3(0.0f, 0.5f, 0.0f)) * glm::vec3(1.0f, height, 1.0f) +
                              glm::vec3(0.0f, bottom, 0.0f);
            mesh->vertices.push_back(vertex);
        }
        for (const std::uint32_t index : cube->indices) {
            mesh->indices.push_back(index + offset);
        }
    }
    MeshLod lod;
    lod.indexCount = static_cast<std::uint32_t>(mesh->indices.size());
    mesh->lods = {lod};
    ModelNode node;
    node.name = "Crate";
    node.mesh = 0;
    model->nodes.push_back(node);
    model->roots = {0};
    ImportedMesh imported;
    imported.parts.push_back(ModelMeshPart{mesh, 0});
    model->meshes.push_back(std::move(imported));
    model->boundsMin = glm::vec3(-0.5f, 0.0f, -0.5f);
    model->boundsMax = glm::vec3(0.5f, 1.0f, 0.5f);
    Scene::cacheModel(name, model);
}

entt::entity crates(Scene& scene, int count, const glm::vec3& scale = glm::vec3(1.0f)) {
    const entt::entity entity = actor(scene, "Crates", {0.0f, 0.0f, 0.0f});
    auto& mesh = scene.registry.emplace<InstancedMeshComponent>(entity);
    mesh.model = "TestCrate";
    for (int i = 0; i < count; ++i) {
        MeshInstance instance;
        instance.position = glm::vec3(2.0f * static_cast<float>(i), 0.0f, 0.0f);
        instance.scale = scale;
        mesh.instances.push_back(instance);
    }
    auto& openable = scene.registry.emplace<OpenableComponent>(entity);
    openable.seconds = 0.5f;
    openable.angle = -90.0f;
    return entity;
}

/// The lid's turn in degrees about the x axis.
float lidAngle(const Scene& scene, entt::entity lid) {
    const glm::quat rotation = scene.registry.get<InstancedMeshComponent>(lid).instances[0].rotation;
    return glm::degrees(2.0f * std::atan2(rotation.x, rotation.w));
}

std::size_t countNamed(Scene& scene, const std::string& name) {
    std::size_t count = 0;
    for (auto [entity, named] : scene.registry.view<NameComponent>().each()) {
        (void)entity;
        count += named.name == name;
    }
    return count;
}

TEST(OpenablesTest, ALidSwingsOpenOvershootingLittleAndEndsOnItsAngle) {
    publishCrate("TestCrate");
    Scene scene;
    const entt::entity box = crates(scene, 3);
    Interactables::OpenableList list;
    EXPECT_FALSE(Interactables::setOpen(list, scene, box, 3, true));
    EXPECT_FALSE(Interactables::setOpen(list, scene, box, 1, false));
    EXPECT_EQ(countNamed(scene, "OpenedLid"), 0u);
    ASSERT_TRUE(Interactables::setOpen(list, scene, box, 1, true));
    ASSERT_TRUE(Interactables::setOpen(list, scene, box, 1, true));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(countNamed(scene, "OpenedLid"), 1u);
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(box).instances[1].scale, glm::vec3(0.0f));
    EXPECT_TRUE(Interactables::isOpen(list, box, 1));
    const entt::entity lid = list[0].lid;
    float widest = 0.0f;
    int frames = 0;
    while (list[0].progress < 1.0f && frames < 10) {
        Interactables::tickOpenables(list, scene, 0.125f);
        widest = std::max(widest, std::fabs(lidAngle(scene, lid)));
        ++frames;
    }
    EXPECT_EQ(frames, 4);
    EXPECT_GT(widest, 90.0f);
    EXPECT_LE(widest, 99.0f + 1e-3f);
    EXPECT_NEAR(lidAngle(scene, lid), -90.0f, 1e-3f);

    ASSERT_TRUE(Interactables::setOpen(list, scene, box, 1, false));
    for (int frame = 0; frame < 4; ++frame) {
        Interactables::tickOpenables(list, scene, 0.125f);
    }
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(scene.registry.valid(lid));
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(box).instances[1].scale, glm::vec3(1.0f));
    EXPECT_FALSE(Interactables::isOpen(list, box, 1));
}

TEST(OpenablesTest, MirroredLidsTurnAboutTheNegatedAxisAndResetsLeaveNothing) {
    MeshInstance base;
    base.scale = {-1.0f, 1.0f, 1.0f};
    const MeshInstance mirrored = Interactables::hingeTransform(base, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 30.0f);
    base.scale = glm::vec3(1.0f);
    const MeshInstance plain = Interactables::hingeTransform(base, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 30.0f);
    EXPECT_NEAR(plain.rotation.x, std::sin(glm::radians(15.0f)), 1e-6f);
    EXPECT_NEAR(mirrored.rotation.x, plain.rotation.x, 1e-6f); // (-1, 0, 0) normalised, then negated
    base.scale = {1.0f, -1.0f, 1.0f};
    const MeshInstance flipped = Interactables::hingeTransform(base, glm::vec3(0.0f), {1.0f, 0.0f, 0.0f}, 30.0f);
    EXPECT_NEAR(flipped.rotation.x, -plain.rotation.x, 1e-6f);

    publishCrate("TestCrate");
    Scene scene;
    const entt::entity box = crates(scene, 3);
    Interactables::OpenableList list;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Interactables::setOpen(list, scene, box, i, true));
    }
    Interactables::tickOpenables(list, scene, 0.6f); // instance 0 open
    Interactables::tickOpenables(list, scene, 0.0f);
    ASSERT_TRUE(Interactables::setOpen(list, scene, box, 2, false)); // instance 1 opening, 2 closing
    Interactables::resetOpenables(list, scene);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(countNamed(scene, "OpenedBox") + countNamed(scene, "OpenedLid"), 0u);
    for (const MeshInstance& instance : scene.registry.get<InstancedMeshComponent>(box).instances) {
        EXPECT_EQ(instance.scale, glm::vec3(1.0f));
    }
}

// --- trigger volumes ---------------------------------------------------------------------------------------------------------------

entt::entity trigger(Scene& scene, const glm::vec3& position, int shape, const glm::vec3& size,
                     const std::string& tag = "") {
    const entt::entity entity = actor(scene, "Trigger", position);
    auto& component = scene.registry.emplace<TriggerComponent>(entity);
    component.shape = shape;
    component.size = size;
    component.tag = tag;
    return entity;
}

std::string describe(const std::vector<Triggers::Event>& events, Scene& scene) {
    std::string out;
    for (const Triggers::Event& event : events) {
        out += (event.entered ? "+" : "-") + scene.registry.get<NameComponent>(event.other).name + " ";
    }
    return out;
}

TEST(TriggersTest, WalkingThroughGivesOneEnterAndOneExit) {
    for (const int measure : {1, 0}) {
        SCOPED_TRACE(measure);
        Scene scene;
        const entt::entity box = trigger(scene, {0.0f, 0.0f, 0.0f}, 0, {4.0f, 3.0f, 4.0f});
        scene.registry.get<TriggerComponent>(box).measure = measure;
        const entt::entity walker = character(scene, "Walker", {-5.0f, 0.0f, 0.0f});
        std::string log;
        float firstInside = 0.0f;
        for (float x = -5.0f; x <= 5.0f; x += 0.1f) {
            scene.registry.get<TransformComponent>(walker).position.x = x;
            const std::string step = describe(Triggers::tick(scene), scene);
            if (step == "+Walker " && firstInside == 0.0f) {
                firstInside = x;
            }
            log += step;
        }
        EXPECT_EQ(log, "+Walker -Walker ");
        // The capsule (radius 0.3) touches the box 0.3 m before its reference point reaches it.
        EXPECT_NEAR(firstInside, measure == 0 ? -2.0f : -2.3f, 0.11f);
    }
}

TEST(TriggersTest, ScaledSpheresExactTagsFastMoversAndCandidateOrder) {
    Scene scene;
    // A sphere of radius 2 on an actor scaled (1, 3, 1) has the radius 6.
    const entt::entity sphere = trigger(scene, {0.0f, 0.0f, 0.0f}, 1, {2.0f, 0.0f, 0.0f});
    scene.registry.get<TransformComponent>(sphere).scale = {1.0f, 3.0f, 1.0f};
    TriggerComponent& sphereTrigger = scene.registry.get<TriggerComponent>(sphere);
    EXPECT_TRUE(Triggers::containsPoint(sphereTrigger, scene.registry.get<TransformComponent>(sphere).matrix(),
                                        {5.99f, 0.0f, 0.0f}));
    EXPECT_FALSE(Triggers::containsPoint(sphereTrigger, scene.registry.get<TransformComponent>(sphere).matrix(),
                                         {6.01f, 0.0f, 0.0f}));
    scene.registry.remove<TriggerComponent>(sphere);

    const entt::entity gate = trigger(scene, {100.0f, 0.0f, 0.0f}, 0, {4.0f, 3.0f, 4.0f}, "Team.Red");
    const entt::entity red = character(scene, "Red", {100.0f, 0.0f, 0.0f});
    scene.registry.emplace<TagsComponent>(red).tags = {"Team.Red"};
    const entt::entity lower = character(scene, "Lower", {100.0f, 0.0f, 0.0f});
    scene.registry.emplace<TagsComponent>(lower).tags = {"team.red"};
    const entt::entity child = character(scene, "Child", {100.0f, 0.0f, 0.0f});
    scene.registry.emplace<TagsComponent>(child).tags = {"Team.Red.Captain"};
    const entt::entity crate = actor(scene, "Crate", {100.0f, 0.0f, 0.0f});
    scene.registry.emplace<RigidBodyComponent>(crate).simulatePhysics = false;
    scene.registry.emplace<TagsComponent>(crate).tags = {"Team.Red"};
    EXPECT_EQ(describe(Triggers::tick(scene), scene), "+Red +Crate "); // characters first
    (void)gate;
    (void)lower;
    (void)child;

    // A simulated box moving 3 m in one step through a wall 0.5 m thick crosses it; 30 m is not swept.
    for (const float distance : {3.0f, 30.0f}) {
        SCOPED_TRACE(distance);
        Scene fast;
        trigger(fast, {0.0f, 0.0f, 0.0f}, 0, {0.5f, 3.0f, 3.0f});
        const entt::entity mover = shape(fast, "Cube", {-distance / 2.0f, 0.0f, 0.0f}, glm::vec3(0.2f));
        fast.registry.emplace<RigidBodyComponent>(mover).simulatePhysics = true;
        EXPECT_EQ(describe(Triggers::tick(fast), fast), "");
        fast.registry.get<TransformComponent>(mover).position.x = distance / 2.0f;
        EXPECT_EQ(describe(Triggers::tick(fast), fast), distance < 25.0f ? "+Cube -Cube " : "");
        EXPECT_EQ(describe(Triggers::tick(fast), fast), "");
    }
}

} // namespace
