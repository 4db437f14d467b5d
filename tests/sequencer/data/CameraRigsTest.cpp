#include "sequencer/CameraRigs.h"

#include "scene/CameraComponents.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using glm::vec3;
using nlohmann::json;

void expectNear(const vec3& actual, const vec3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct RigScene {
    Scene scene;
    entt::entity rig = scene.createEntity("Rig");
    entt::entity mounted = scene.createEntity("Camera");

    std::uint64_t uid(entt::entity entity) { return scene.registry.get<IdComponent>(entity).uid; }
    TransformComponent& transform(entt::entity entity) { return scene.registry.get<TransformComponent>(entity); }
    CameraRigRailComponent& rail(std::vector<vec3> points) {
        CameraRigRailComponent& rail = scene.registry.emplace<CameraRigRailComponent>(rig);
        rail.points = std::move(points);
        rail.camera = uid(mounted);
        return rail;
    }
    CameraRigCraneComponent& crane() {
        CameraRigCraneComponent& crane = scene.registry.emplace<CameraRigCraneComponent>(rig);
        crane.camera = uid(mounted);
        return crane;
    }
};

TEST(RailPoint, ArcLengthPositionsAlongTheCurve) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<vec3> points;
        float position;
        vec3 point;
        vec3 tangent;
    };
    const Case cases[] = {
        {{}, 0.5f, vec3(0), vec3(0, 0, 1)},
        {{vec3(1, 2, 3)}, 0.5f, vec3(1, 2, 3), vec3(0, 0, 1)},
        {{vec3(0), vec3(4, 0, 0)}, 0.5f, vec3(2, 0, 0), vec3(1, 0, 0)},
        {{vec3(0), vec3(4, 0, 0)}, 3.0f, vec3(4, 0, 0), vec3(1, 0, 0)},
        {{vec3(0), vec3(4, 0, 0)}, -2.0f, vec3(0), vec3(1, 0, 0)},
        {{vec3(0), vec3(4, 0, 0)}, nan, vec3(4, 0, 0), vec3(1, 0, 0)},
        {{vec3(2), vec3(2)}, 0.5f, vec3(2), vec3(0, 0, 1)},
        {{vec3(0), vec3(3, 0, 1), vec3(6, 0, 0)}, 0.0f, vec3(0), vec3(0.948f, 0, 0.318f)},
        {{vec3(0), vec3(3, 0, 1), vec3(6, 0, 0)}, 1.0f, vec3(6, 0, 0), vec3(0.948f, 0, -0.318f)},
        {{vec3(0), vec3(3, 0, 1), vec3(6, 0, 0)}, 0.5f, vec3(3, 0, 1), vec3(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.size() << " points at " << c.position);
        CameraRigRailComponent rail;
        rail.points = c.points;
        vec3 tangent(9.0f);
        expectNear(Sequencer::railPoint(rail, c.position, &tangent), c.point, 2e-3f);
        expectNear(tangent, c.tangent, 0.05f); // a chord of the sampled curve
    }
}

TEST(RigMount, RailFollowsTheRigsMatrixAndTurnsOnlyWhenLocked) {
    RigScene s;
    CameraRigRailComponent& rail = s.rail({vec3(0), vec3(0, 0, 4)});
    rail.position = 0.5f;
    s.transform(s.rig).position = vec3(10, 0, 0);
    s.transform(s.rig).rotation = vec3(0, 90, 0);
    s.transform(s.rig).scale = vec3(2.0f);
    s.transform(s.mounted).rotation = vec3(5, 6, 7);
    s.transform(s.mounted).scale = vec3(3.0f);

    Sequencer::updateCameraRigs(s.scene);
    expectNear(s.transform(s.mounted).position, vec3(14, 0, 0)); // local (0, 0, 2) scaled by 2 and turned
    EXPECT_EQ(s.transform(s.mounted).rotation, vec3(5, 6, 7));
    EXPECT_EQ(s.transform(s.mounted).scale, vec3(3.0f));

    rail.lockOrientation = true;
    rail.mountPitch = 10.0f;
    rail.mountYaw = 5.0f;
    Sequencer::updateCameraRigs(s.scene);
    expectNear(s.transform(s.mounted).rotation, vec3(-10, 95, 0));

    glm::vec3 position;
    glm::quat rotation;
    bool apply = false;
    ASSERT_TRUE(Sequencer::rigMountRotation(s.scene, s.rig, position, rotation, apply));
    EXPECT_TRUE(apply);
    // The quaternion turns local +z to where the mount's pitch and yaw point it.
    const vec3 forward = rotation * vec3(0, 0, 1);
    const float pitch = glm::radians(-10.0f), yaw = glm::radians(95.0f);
    expectNear(forward, vec3(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)));
}

TEST(RigMount, LockedRailPointsTheMountedActorAlongTheRailOfATurnedRig) {
    // With a turned (pitched, yawed and rolled) rig, the mounted actor's +z follows the rail's +z in the world.
    RigScene s;
    s.rail({vec3(0), vec3(0, 0, 4)}).lockOrientation = true;
    s.transform(s.rig).rotation = vec3(20, 30, 40);
    Sequencer::updateCameraRigs(s.scene);
    const glm::vec4 rail = s.transform(s.rig).matrix() * glm::vec4(0, 0, 1, 0);
    const glm::vec4 mounted = s.transform(s.mounted).matrix() * glm::vec4(0, 0, 1, 0);
    expectNear(vec3(mounted), vec3(rail));
    EXPECT_EQ(s.transform(s.mounted).rotation.z, 0.0f);
}

TEST(RigMount, CraneArmPitchYawAndLocks) {
    struct Case {
        float pitch, yaw, arm, rigYaw;
        bool lockPitch, lockYaw;
        float mountPitch;
        vec3 position;
        vec3 rotation;
    };
    const Case cases[] = {
        {0, 0, 5, 0, true, false, 0, vec3(0, 0, 5), vec3(0, 0, 0)},
        {90, 0, 5, 0, true, false, 0, vec3(0, 5, 0), vec3(0, 0, 0)},
        {0, 0, -3, 0, true, false, 0, vec3(0, 0, 0), vec3(0, 0, 0)},
        {30, 20, 2, 70, false, false, 0,
         2.0f *
             vec3(std::sin(glm::radians(90.0f)) * std::cos(glm::radians(30.0f)), std::sin(glm::radians(30.0f)), 0.0f),
         vec3(-30, 90, 0)},
        {45, 20, 1, 70, true, true, 10, vec3(0.7071f, 0.7071f, 0), vec3(-10, 70, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " arm " << c.arm);
        RigScene s;
        s.transform(s.rig).rotation = vec3(40, c.rigYaw, 15); // the rig's pitch and roll play no part
        s.transform(s.rig).scale = vec3(2.0f); // nor its scale
        CameraRigCraneComponent& crane = s.crane();
        crane.pitch = c.pitch;
        crane.yaw = c.yaw;
        crane.armLength = c.arm;
        crane.lockMountPitch = c.lockPitch;
        crane.lockMountYaw = c.lockYaw;
        crane.mountPitch = c.mountPitch;
        Sequencer::updateCameraRigs(s.scene);
        expectNear(s.transform(s.mounted).position, c.position);
        expectNear(s.transform(s.mounted).rotation, c.rotation);
    }
}

TEST(RigMount, SkipsWhatCannotBeMountedAndTheLastHandledWins) {
    RigScene s;
    CameraRigRailComponent& rail = s.rail({vec3(1, 0, 0), vec3(2, 0, 0)});
    rail.camera = s.uid(s.rig); // itself
    Sequencer::updateCameraRigs(s.scene);
    EXPECT_EQ(s.transform(s.rig).position, vec3(0));
    rail.camera = 987654; // nobody
    Sequencer::updateCameraRigs(s.scene);

    rail.camera = s.uid(s.mounted);
    s.scene.registry.remove<TransformComponent>(s.mounted);
    Sequencer::updateCameraRigs(s.scene); // no transform: skipped
    Sequencer::RigMount mount;
    EXPECT_TRUE(Sequencer::rigMount(s.scene, s.rig, mount));
    EXPECT_FALSE(Sequencer::rigMount(s.scene, s.mounted, mount));
    EXPECT_FALSE(Sequencer::rigMount(s.scene, entt::null, mount));

    // A crane elsewhere carrying the same actor wins over the rail.
    s.scene.registry.emplace<TransformComponent>(s.mounted);
    const entt::entity craneRig = s.scene.createEntity("Crane");
    s.transform(craneRig).position = vec3(0, 0, -50);
    s.scene.registry.emplace<CameraRigCraneComponent>(craneRig).camera = s.uid(s.mounted);
    Sequencer::updateCameraRigs(s.scene);
    expectNear(s.transform(s.mounted).position, vec3(0, 0, -45));
}

TEST(RigJson, WritesEveryFieldAndReadsFreshComponents) {
    RigScene s;
    CameraRigRailComponent& rail = s.rail({vec3(1, 2, 3)});
    rail.mountYaw = 0.1f;
    json object = json::object();
    Sequencer::writeRigJson(s.scene, s.rig, object);
    EXPECT_EQ(object["cameraRigRail"]["points"], json::parse("[[1.0, 2.0, 3.0]]"));
    EXPECT_EQ(object["cameraRigRail"]["mountYaw"].get<double>(), double(0.1f));
    EXPECT_EQ(object["cameraRigRail"].size(), 6u);
    EXPECT_FALSE(object.contains("cameraRigCrane"));

    const entt::entity other = s.scene.createEntity("Other");
    Sequencer::readRigJson(s.scene, other, json::parse(R"({"cameraRigRail": {"position": true, "camera": 4.5},
        "cameraRigCrane": {}})"));
    const CameraRigRailComponent& read = s.scene.registry.get<CameraRigRailComponent>(other);
    EXPECT_EQ(read.points.size(), 3u); // no "points": the defaults
    EXPECT_EQ(read.position, 1.0f);
    EXPECT_EQ(read.camera, 4u);
    EXPECT_EQ(s.scene.registry.get<CameraRigCraneComponent>(other).armLength, 5.0f);

    s.scene.registry.get<CameraRigCraneComponent>(other).pitch = 33.0f;
    Sequencer::readRigJson(s.scene, other,
                           json::parse(R"({"cameraRigRail": {"points": [[1, 2], [4, 5, 6]]}, "cameraRigCrane": {}})"));
    EXPECT_EQ(s.scene.registry.get<CameraRigRailComponent>(other).points, std::vector<vec3>{vec3(4, 5, 6)});
    EXPECT_EQ(s.scene.registry.get<CameraRigCraneComponent>(other).pitch, 0.0f); // reset to the default
    Sequencer::readRigJson(s.scene, other, json::parse(R"({"cameraRigRail": {"points": []}, "cameraRigCrane": 3})"));
    EXPECT_TRUE(s.scene.registry.get<CameraRigRailComponent>(other).points.empty());

    for (const char* bad : {R"({"cameraRigCrane": {"camera": true}})", R"({"cameraRigCrane": {"lockMountYaw": 1}})",
                            R"({"cameraRigRail": {"points": [[1, "y", 3]]}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Sequencer::readRigJson(s.scene, other, json::parse(bad)), json::type_error);
    }

    const entt::entity copy = s.scene.createEntity("Copy");
    s.scene.registry.emplace<CameraRigRailComponent>(copy).position = 0.9f;
    Sequencer::copyRigs(s.scene, s.rig, copy);
    EXPECT_EQ(s.scene.registry.get<CameraRigRailComponent>(copy).points, std::vector<vec3>{vec3(1, 2, 3)});
    EXPECT_EQ(s.scene.registry.get<CameraRigRailComponent>(copy).camera, s.uid(s.mounted));
    EXPECT_FALSE(s.scene.registry.all_of<CameraRigCraneComponent>(copy));
}

} // namespace
