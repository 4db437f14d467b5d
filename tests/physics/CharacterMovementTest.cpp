// Character movement: stances and their capsules, mantling, swimming, sliding,
// ladders, and the same moves stepping alike in two worlds.

#include "PhysicsScene.h"

#include "core/netcodec/NetCodec.h"
#include "physics/CharacterMovement.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <cmath>
#include <cstring>

using namespace PhysicsScene;
namespace CM = CharacterMovement;

namespace {

/// A character with movement on a world, stepped with inputs.
struct Walker {
    explicit Walker(Physics& world, glm::vec3 feet = glm::vec3(0, 0.02f, 0)) : world(world) {
        character.controllerId = world.addCharacter(feet, character.capsuleHeight, character.capsuleRadius, 1, 0xFF);
        position = feet;
    }
    bool step(float moveX, float moveZ, std::uint8_t flags = 0, float yaw = 0.0f) {
        CM::MoveInput input;
        input.moveX = moveX;
        input.moveZ = moveZ;
        input.flags = flags;
        input.yaw = yaw;
        return CM::simulate(world, character, position, &movement, input, kStep);
    }
    CM::Mode mode() const { return CM::Mode(movement.state.mode); }
    void settle() {
        for (int i = 0; i < 10; ++i) {
            step(0, 0);
        }
    }

    Physics& world;
    CharacterComponent character;
    CharacterMovementComponent movement;
    glm::vec3 position{0.0f};
};

/// Where a controller's capsule top is: it rises into a ceiling and stops padding short.
float capsuleTop(Physics& world, int index) {
    const float x = 500.0f + 10.0f * float(index);
    world.addBox(glm::vec3(0.5f), glm::vec3(x, 10.5f, 500), kIdentity, staticDesc()); // bottom at y = 10
    world.setCharacterState(index, glm::vec3(x, 8.0f, 500), glm::vec3(0));
    world.setCharacterGravityScale(index, 0.0f);
    for (int i = 0; i < 30; ++i) {
        world.moveCharacterWithVelocity(index, glm::vec3(0, 12, 0), kStep, false);
    }
    return 10.0f - 0.02f - world.characterPosition(index).y;
}

} // namespace

TEST(CharacterMovement, StanceCapsules) {
    Physics world;
    addGround(world);
    Walker w(world);
    w.character.capsuleRadius = 0.4f;
    w.character.controllerId = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, 0.4f, 1, 0xFF);
    w.movement.crouchedHeight = 0.5f;
    w.movement.proneHeight = 0.6f;
    w.settle();
    const int stand = w.character.controllerId;
    ASSERT_TRUE(CM::setCrouched(world, w.character, w.movement, true, false));
    const int crouch = w.character.controllerId;
    EXPECT_NE(crouch, stand);
    EXPECT_EQ(world.characterPosition(stand), glm::vec3(0, -7000.0f - 3.0f * float(stand), 0)) << "parked";
    ASSERT_TRUE(CM::setProne(world, w.character, w.movement, true, false));
    const int prone = w.character.controllerId;
    EXPECT_TRUE(w.movement.state.prone && w.movement.state.crouched);
    EXPECT_EQ(CM::packStance(&w.movement), 0x44);
    EXPECT_NEAR(capsuleTop(world, crouch), 0.9f, 0.01f); // 2r + 0.1
    // The prone controller asks for 2r + 0.05 = 0.85 m; a capsule is never shorter than 2r + 0.1.
    EXPECT_NEAR(capsuleTop(world, prone), 0.9f, 0.01f);
    EXPECT_NEAR(capsuleTop(world, stand), 1.8f, 0.01f);
}

TEST(CharacterMovement, CrouchedUnderALowCeiling) {
    Physics world;
    addGround(world);
    world.addBox(glm::vec3(2, 0.1f, 2), glm::vec3(0, 1.5f, 0), kIdentity, staticDesc()); // ceiling at 1.4
    Walker w(world);
    w.settle();
    w.step(0, 0, CM::CrouchHeld);
    ASSERT_TRUE(w.movement.state.crouched);
    // Releasing crouch or jumping cannot stand up; a crouched jump does not happen.
    EXPECT_FALSE(w.step(0, 0, CM::JumpPressed));
    EXPECT_TRUE(w.movement.state.crouched);
    EXPECT_NEAR(CM::currentHeight(w.character, &w.movement), 1.2f, 1e-6f);
    // Prone, then a jump: leaves prone into crouch without jumping.
    w.step(0, 0, CM::ProneHeld);
    w.step(0, 0, CM::ProneHeld);
    ASSERT_TRUE(w.movement.state.prone);
    EXPECT_FALSE(w.step(0, 0, CM::ProneHeld | CM::JumpPressed));
}

TEST(CharacterMovement, MantleOntoALedge) {
    for (float seconds : {0.45f, 0.0f}) {
        Physics world;
        addGround(world);
        world.addBox(glm::vec3(2, 0.6f, 2), glm::vec3(0, 0.6f, 2.8f), kIdentity, staticDesc()); // face z = 0.8, top 1.2
        Walker w(world);
        w.movement.mantleSeconds = seconds;
        w.settle();
        w.step(0, 1, CM::JumpPressed);
        ASSERT_EQ(w.mode(), CM::Mode::Mantling) << seconds;
        const float startY = w.movement.state.from.y;
        int steps = 0;
        bool sawMidway = false;
        while (w.mode() == CM::Mode::Mantling && steps < 200) {
            w.step(0, 1);
            ++steps;
            if (!sawMidway && w.movement.state.modeTime >= 0.65f && w.mode() == CM::Mode::Mantling) {
                EXPECT_NEAR(w.position.y, 1.23f, 0.02f);
                EXPECT_NEAR(w.position.z, w.movement.state.from.z, 0.1f) << "still above the start";
                sawMidway = true;
            }
        }
        const float lasting = std::max(0.05f, seconds);
        EXPECT_NEAR(steps, lasting / kStep, 1.01f) << seconds;
        EXPECT_EQ(w.mode(), CM::Mode::Walking);
        EXPECT_NEAR(w.position.y, 1.23f, 0.02f);
        EXPECT_GT(w.position.z, 0.8f);
        EXPECT_GT(w.position.y, startY);
        if (seconds > 0.1f) {
            EXPECT_TRUE(sawMidway);
        }
    }
}

TEST(CharacterMovement, SwimmingByDepth) {
    Physics world;
    addGround(world);
    Walker w(world);
    w.settle();
    const float y = w.position.y;
    auto setSurface = [&](float surface) {
        CM::Environment environment;
        CM::WaterArea area;
        area.surface = surface;
        area.halfX = area.halfZ = 20.0f;
        environment.water.push_back(area);
        CM::setEnvironment(world, environment);
    };
    setSurface(y + 1.15f - 0.01f);
    w.step(0, 0);
    EXPECT_EQ(w.mode(), CM::Mode::Walking) << "not deeper than swimDepth";
    setSurface(y + 1.3f);
    w.step(0, 0);
    EXPECT_EQ(w.mode(), CM::Mode::Swimming);
    for (int i = 0; i < 60; ++i) {
        w.step(0, 0, CM::JumpHeld);
    }
    EXPECT_LT(w.position.y, y + 1.3f - 0.75f * 1.15f + 0.05f) << "cannot rise out of the water";
    setSurface(w.position.y + 0.85f); // shallower than swimDepth, deeper than 0.7 of it
    w.step(0, 0);
    EXPECT_EQ(w.mode(), CM::Mode::Swimming);
    setSurface(w.position.y + 0.7f);
    w.step(0, 0);
    EXPECT_NE(w.mode(), CM::Mode::Swimming);
    // A roof between the feet and the surface keeps the character out of the water.
    world.addBox(glm::vec3(1, 0.05f, 1), glm::vec3(0, y + 1.0f, 0), kIdentity, staticDesc());
    setSurface(y + 1.6f);
    w.settle();
    EXPECT_NE(w.mode(), CM::Mode::Swimming);
    CM::clearEnvironment(world);
    EXPECT_EQ(CM::environmentFor(world), nullptr);
}

TEST(CharacterMovement, SlideDeceleratesAndSpeedsUpDownhill) {
    auto slide = [](float degrees) {
        Physics world;
        const float a = glm::radians(degrees);
        // Ground falling along +z at the angle.
        world.addBox(glm::vec3(10, 1, 60), glm::vec3(0, -1, 0), glm::angleAxis(a, glm::vec3(1, 0, 0)), staticDesc());
        Walker w(world, glm::vec3(0, 0.1f, 0));
        w.settle();
        for (int i = 0; i < 60; ++i) {
            w.step(0, 1, CM::Sprint);
        }
        w.step(0, 1, CM::Sprint | CM::CrouchHeld);
        EXPECT_EQ(w.mode(), CM::Mode::Sliding);
        const float v0 = glm::length(w.character.velocity);
        for (int i = 0; i < 30; ++i) {
            w.step(0, 0, CM::CrouchHeld);
        }
        EXPECT_EQ(w.mode(), CM::Mode::Sliding);
        return (v0 - glm::length(w.character.velocity)) / (30 * kStep);
    };
    EXPECT_NEAR(slide(0.0f), 3.2f, 3.2f * 0.02f);
    EXPECT_LT(slide(10.0f), 3.2f - 1.0f);
}

TEST(CharacterMovement, SlideCooldown) {
    Physics world;
    addGround(world);
    Walker w(world);
    w.settle();
    for (int i = 0; i < 60; ++i) {
        w.step(0, 1, CM::Sprint);
    }
    w.step(0, 1, CM::Sprint | CM::CrouchHeld);
    ASSERT_EQ(w.mode(), CM::Mode::Sliding);
    w.step(0, 1, CM::Sprint); // crouch released: the slide ends
    EXPECT_EQ(w.mode(), CM::Mode::Walking);
    w.step(0, 1, CM::Sprint | CM::CrouchHeld);
    EXPECT_NE(w.mode(), CM::Mode::Sliding) << "cooldown";
}

TEST(CharacterMovement, LaddersBothWays) {
    Physics world;
    addGround(world);
    world.addBox(glm::vec3(2, 1.5f, 1), glm::vec3(0, 1.5f, 4), kIdentity, staticDesc()); // top at 3, face z = 3
    CM::Environment environment;
    environment.ladders.push_back({glm::vec3(0, 0, 2.6f), glm::vec3(0, 3.0f, 3.4f)});
    CM::setEnvironment(world, environment);
    Walker w(world, glm::vec3(0, 0.02f, 2.2f));
    w.settle();
    w.step(0, 1);
    ASSERT_EQ(w.mode(), CM::Mode::Ladder);
    int steps = 0;
    while (w.mode() == CM::Mode::Ladder && steps++ < 600) {
        w.step(0, 1);
    }
    EXPECT_EQ(w.mode(), CM::Mode::Walking);
    EXPECT_NEAR(w.position.y, 3.0f, 0.05f);
    EXPECT_NEAR(w.position.z, 3.65f, 0.05f);
    // Back down from the top, pushing away from the ladder's direction.
    world.setCharacterState(w.character.controllerId, glm::vec3(0, 3.02f, 3.6f), glm::vec3(0));
    w.step(0, -1);
    ASSERT_EQ(w.mode(), CM::Mode::Ladder);
    EXPECT_EQ(w.movement.state.modeTime, 1.0f);
    steps = 0;
    while (w.mode() == CM::Mode::Ladder && steps++ < 600) {
        w.step(0, -1);
    }
    EXPECT_EQ(w.mode(), CM::Mode::Walking);
    EXPECT_NEAR(w.position.y, 0.0f, 0.05f);
    EXPECT_NEAR(w.position.z, 2.6f, 0.05f);
    // Jumping off the middle: 0.15 m back, 3 m/s up.
    w.settle();
    w.step(0, 1);
    for (int i = 0; i < 40; ++i) {
        w.step(0, 1);
    }
    ASSERT_EQ(w.mode(), CM::Mode::Ladder);
    const glm::vec3 at = world.characterPosition(w.character.controllerId);
    w.step(0, 0, CM::JumpPressed);
    EXPECT_EQ(w.mode(), CM::Mode::Falling);
    EXPECT_NEAR(w.position.z, at.z - 0.15f, 1e-4f);
    EXPECT_EQ(world.characterVelocity(w.character.controllerId).y, 3.0f);
    CM::clearEnvironment(world);
}

TEST(CharacterMovement, JumpsFromTheGroundOnly) {
    Physics world;
    addGround(world);
    Walker w(world);
    w.settle();
    EXPECT_TRUE(w.step(0, 0, CM::JumpPressed));
    EXPECT_EQ(w.mode(), CM::Mode::Falling);
    EXPECT_FALSE(w.step(0, 0, CM::JumpPressed));
    // Without a movement component: the basic step.
    CharacterComponent plain;
    plain.controllerId = world.addCharacter(glm::vec3(5, 0.02f, 0), 1.8f, 0.3f, 1, 0xFF);
    glm::vec3 position(0.0f);
    CM::MoveInput input;
    for (int i = 0; i < 10; ++i) {
        CM::simulate(world, plain, position, nullptr, input, kStep);
    }
    input.flags = CM::JumpPressed;
    EXPECT_TRUE(CM::simulate(world, plain, position, nullptr, input, kStep));
    EXPECT_FALSE(plain.onGround);
}

namespace {

/// A course with stairs, a wall and open floor, the same in every world.
void buildCourse(Physics& world) {
    addGround(world);
    for (int i = 0; i < 4; ++i) {
        const float top = 0.25f * float(i + 1);
        world.addBox(glm::vec3(0.5f, top / 2, 3), glm::vec3(3.5f + float(i), top / 2, 0), kIdentity, staticDesc());
    }
    world.addBox(glm::vec3(0.2f, 1, 3), glm::vec3(-4, 1, 0), kIdentity, staticDesc());
}

CM::MoveInput scriptedInput(int i) {
    CM::MoveInput input;
    const float t = float(i) * 0.05f;
    input.moveX = std::sin(t * 0.7f);
    input.moveZ = std::cos(t * 0.3f) * 0.6f;
    input.yaw = float(i) * 3.7f - 200.0f;
    input.flags = std::uint8_t((i % 97 == 5 ? CM::JumpPressed : 0) | (i % 150 > 120 ? CM::CrouchHeld : 0) |
                               (i % 200 < 60 ? CM::Sprint : 0) | (i % 300 > 280 ? CM::ProneHeld : 0));
    CM::quantizeInput(input);
    return input;
}

} // namespace

TEST(CharacterMovement, SameMovesStepAlikeAndCorrectionsReplay) {
    Physics server;
    Physics client;
    buildCourse(server);
    buildCourse(client);
    Walker a(server);
    Walker b(client);
    std::vector<CM::MoveInput> inputs;
    std::vector<CM::Snapshot> serverStates;
    for (int i = 0; i < 600; ++i) {
        inputs.push_back(scriptedInput(i));
        a.step(inputs.back().moveX, inputs.back().moveZ, inputs.back().flags, inputs.back().yaw);
        b.step(inputs.back().moveX, inputs.back().moveZ, inputs.back().flags, inputs.back().yaw);
        const CM::Snapshot sa = CM::captureState(server, a.character, &a.movement);
        const CM::Snapshot sb = CM::captureState(client, b.character, &b.movement);
        ASSERT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0) << "step " << i;
        serverStates.push_back(sa);
    }
    // The client drifts, the server corrects it at move 400 through the network form, the client replays.
    client.setCharacterState(b.character.controllerId, b.position + glm::vec3(0.7f, 0, 0.2f), glm::vec3(1, 0, 0));
    Net::Writer writer;
    CM::writeSnapshot(writer, serverStates[400]);
    Net::Reader reader(writer.bytes);
    const CM::Snapshot corrected = CM::readSnapshot(reader);
    ASSERT_FALSE(reader.error);
    CM::applySnapshot(client, b.character, b.position, &b.movement, corrected);
    // The server state of move 400 also holds its velocity for the walker's own bookkeeping.
    for (int i = 401; i < 600; ++i) {
        b.step(inputs[std::size_t(i)].moveX, inputs[std::size_t(i)].moveZ, inputs[std::size_t(i)].flags,
               inputs[std::size_t(i)].yaw);
    }
    const CM::Snapshot replayed = CM::captureState(client, b.character, &b.movement);
    EXPECT_EQ(replayed.position, serverStates[599].position);
    EXPECT_EQ(replayed.mode, serverStates[599].mode);
}

TEST(CharacterMovement, EnvironmentFromTheScene) {
    Scene scene;
    const entt::entity pool = scene.createEntity("Pool");
    TransformComponent& water = scene.registry.get<TransformComponent>(pool);
    water.position = glm::vec3(10, 2, 0);
    water.rotation = glm::vec3(0, 90, 0);
    water.scale = glm::vec3(2, 1, -0.5f);
    scene.registry.emplace<WaterComponent>(pool).size = 10.0f; // 20 x 5 m, turned a quarter
    const entt::entity ladder = scene.createEntity("Ladder");
    TransformComponent& at = scene.registry.get<TransformComponent>(ladder);
    at.position = glm::vec3(0, 3, 0);
    at.rotation = glm::vec3(0, 90, 0);
    NavLinkComponent& link = scene.registry.emplace<NavLinkComponent>(ladder);
    link.kind = NavLinkComponent::Ladder;
    link.end = glm::vec3(0, -3, 1);
    scene.registry.emplace<NavLinkComponent>(scene.createEntity("Jump")); // not a ladder

    const CM::Environment environment = CM::buildEnvironment(scene);
    ASSERT_EQ(environment.water.size(), 1u);
    EXPECT_EQ(environment.water[0].halfX, 10.0f);
    EXPECT_EQ(environment.water[0].halfZ, 2.5f);
    ASSERT_EQ(environment.ladders.size(), 1u);
    EXPECT_NEAR(glm::length(environment.ladders[0].bottom - glm::vec3(1, 0, 0)), 0.0f, 1e-5f) << "the lower end";
    EXPECT_EQ(environment.ladders[0].top, glm::vec3(0, 3, 0));
    // (x, z, surface): the area is 20 m long along world z after its quarter turn.
    const float cases[][3] = {{10, 9, 2}, {12, 0, 2}, {13, 0, -1e9f}, {10, 11, -1e9f}};
    for (const auto& k : cases) {
        EXPECT_EQ(CM::waterHeightAt(environment, k[0], k[1]), k[2]) << k[0] << " " << k[1];
    }
}
