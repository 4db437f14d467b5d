#include "sequencer/SequenceApply.h"
#include "SequenceTestScene.h"

#include "render/renderer/Camera.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlaybackTesting;

namespace {

Sequence::Key vectorKey(float time, const glm::vec3& value) {
    return {time, value, Sequence::Interpolation::Linear};
}

entt::entity cineCamera(Scene& scene, const std::string& name) {
    const entt::entity entity = scene.createEntity(name);
    scene.registry.emplace<CineCameraComponent>(entity);
    return entity;
}

} // namespace

TEST(SequenceApply, PosesTheBoundActorsWithinTheirRanges) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    const entt::entity camera = cineCamera(scene, "Camera");
    const entt::entity lamp = scene.createEntity("Lamp");
    scene.registry.emplace<PointLightComponent>(lamp);
    scene.registry.emplace<SpotLightComponent>(lamp);
    const entt::entity mover = scene.createEntity("Mover");
    scene.registry.get<TransformComponent>(mover).position = {7.0f, 8.0f, 9.0f};

    SequenceComponent& sequence = sequenceOf(scene, actor);
    sequence.tracks.resize(4);
    sequence.tracks[0].actor = 99999; // no such actor: passed over, the rest still apply
    sequence.tracks[0].location = {vectorKey(0.0f, glm::vec3(1.0f))};
    sequence.tracks[1].actor = uidOf(scene, camera);
    sequence.tracks[1].lens = {vectorKey(0.0f, {2.0f, 0.5f, -3.0f}), vectorKey(10.0f, {80.0f, 4.0f, 10.0f})};
    sequence.tracks[2].actor = uidOf(scene, lamp);
    sequence.tracks[2].light = {vectorKey(0.0f, glm::vec3(-5.0f)), vectorKey(10.0f, glm::vec3(15.0f))};
    sequence.tracks[3].actor = uidOf(scene, mover);
    sequence.tracks[3].rotation = {vectorKey(0.0f, {0.0f, 90.0f, 0.0f})};
    sequence.tracks[3].properties = {{"No.Such.Path", {vectorKey(0.0f, glm::vec3(1.0f))}}};

    Sequencer::apply(scene, sequence, 0.0f);
    const CineCameraComponent& lens = scene.registry.get<CineCameraComponent>(camera);
    EXPECT_FLOAT_EQ(lens.focalLength, 4.0f);
    EXPECT_FLOAT_EQ(lens.aperture, 0.7f);
    EXPECT_FLOAT_EQ(lens.focusDistance, 0.0f);
    EXPECT_FLOAT_EQ(scene.registry.get<PointLightComponent>(lamp).intensity, 0.0f);
    EXPECT_FLOAT_EQ(scene.registry.get<SpotLightComponent>(lamp).intensity, 0.0f);
    const TransformComponent& transform = scene.registry.get<TransformComponent>(mover);
    EXPECT_EQ(transform.position, glm::vec3(7.0f, 8.0f, 9.0f)); // no location keys: left alone
    EXPECT_EQ(transform.rotation, glm::vec3(0.0f, 90.0f, 0.0f));

    Sequencer::apply(scene, sequence, 5.0f);
    EXPECT_FLOAT_EQ(lens.focalLength, 41.0f);
    EXPECT_FLOAT_EQ(scene.registry.get<PointLightComponent>(lamp).intensity, 5.0f);
    EXPECT_FLOAT_EQ(scene.registry.get<SpotLightComponent>(lamp).intensity, 5.0f);
}

TEST(SequenceApply, ShotsApplyAfterTheSequenceAndOnlyWhileInEffect) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    const entt::entity mover = scene.createEntity("Mover");
    const std::uint64_t moverUid = uidOf(scene, mover);
    SequenceComponent& outer = sequenceOf(scene, parent);
    outer.tracks.resize(1);
    outer.tracks[0].actor = moverUid;
    outer.tracks[0].location = {vectorKey(0.0f, glm::vec3(-1.0f))};
    outer.shots = {makeShot(2.0f, 5.0f, child.uid, 10.0f), makeShot(0.0f, 8.0f, parent.uid)};
    outer.fade = {makeKey(0.0f, 0.25f)};
    SequenceComponent& inner = sequenceOf(scene, child);
    inner.tracks.resize(1);
    inner.tracks[0].actor = moverUid;
    inner.tracks[0].location = {vectorKey(10.0f, glm::vec3(10.0f)), vectorKey(20.0f, glm::vec3(20.0f))};

    struct Case {
        float t, x;
    };
    const Case cases[] = {{1.0f, -1.0f}, {2.0f, 10.0f}, {4.99f, 12.99f}, {5.0f, -1.0f}};
    for (const Case& c : cases) {
        Sequencer::apply(scene, outer, c.t);
        EXPECT_NEAR(scene.registry.get<TransformComponent>(mover).position.x, c.x, 1e-4f) << c.t;
    }
    EXPECT_FLOAT_EQ(outer.fadeAmount, 0.25f);
}

TEST(SequenceApply, ActiveCameraFollowsTheCutsAndTheInnermostCameraShot) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    const entt::entity a = cineCamera(scene, "A");
    const entt::entity b = cineCamera(scene, "B");
    const entt::entity c = cineCamera(scene, "C");
    const entt::entity notACamera = scene.createEntity("Prop");
    SequenceComponent& outer = sequenceOf(scene, parent);
    outer.cuts = {{0.0f, uidOf(scene, a)}, {3.0f, uidOf(scene, b)}};

    struct Case {
        float t;
        entt::entity camera;
    };
    const Case cuts[] = {{2.9998f, a}, {2.99995f, b}, {10.0f, b}, {-1.0f, a}};
    for (const Case& cut : cuts) {
        EXPECT_EQ(Sequencer::activeCamera(scene, outer, cut.t), cut.camera) << cut.t;
    }
    outer.cuts = {{3.0f, uidOf(scene, b)}};
    EXPECT_EQ(Sequencer::activeCamera(scene, outer, 1.0f), b); // before the only cut: that cut's camera
    outer.cuts = {{0.0f, uidOf(scene, a)}, {3.0f, 0}};
    EXPECT_EQ(Sequencer::activeCamera(scene, outer, 4.0f), a); // a cut without camera falls back to the first
    outer.cuts = {{0.0f, uidOf(scene, a)}, {3.0f, uidOf(scene, notACamera)}};
    EXPECT_EQ(Sequencer::activeCamera(scene, outer, 4.0f), entt::null); // no fall back past a wrong actor

    outer.cuts = {{0.0f, uidOf(scene, a)}};
    outer.shots = {makeShot(2.0f, 6.0f, child.uid)};
    EXPECT_EQ(Sequencer::activeCamera(scene, outer, 3.0f), a); // the nested sequence has no cuts
    sequenceOf(scene, child).cuts = {{0.0f, uidOf(scene, c)}};
    EXPECT_EQ(Sequencer::activeCamera(scene, outer, 3.0f), c);
    outer.shots[0].shot = false;
    EXPECT_EQ(Sequencer::activeCamera(scene, outer, 3.0f), a); // not a camera shot
}

TEST(SequenceApply, CineCameraViewTurnsTheActorsAxesIntoTheView) {
    Scene scene;
    const entt::entity camera = cineCamera(scene, "Camera");
    scene.registry.get<TransformComponent>(camera).position = {1.0f, 2.0f, 3.0f};
    struct Case {
        glm::vec3 rotation;
        float yaw, pitch, roll;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 180.0f, 0.0f, 0.0f},
        {{0.0f, 90.0f, 0.0f}, -90.0f, 0.0f, 0.0f},
        {{30.0f, 0.0f, 0.0f}, 180.0f, -30.0f, 0.0f},
        {{0.0f, 0.0f, 30.0f}, 180.0f, 0.0f, 30.0f},
    };
    for (const Case& c : cases) {
        scene.registry.get<TransformComponent>(camera).rotation = c.rotation;
        Camera view;
        view.farPlane = 100.0f;
        view.orthographic = true;
        Sequencer::cineCameraView(scene, camera, view);
        EXPECT_NEAR(std::fabs(view.yaw), std::fabs(c.yaw), 1e-3f) << c.rotation.x << c.rotation.y << c.rotation.z;
        if (std::fabs(c.yaw) != 180.0f) {
            EXPECT_NEAR(view.yaw, c.yaw, 1e-3f);
        }
        EXPECT_NEAR(view.pitch, c.pitch, 1e-3f);
        EXPECT_NEAR(view.roll, c.roll, 1e-3f);
        EXPECT_EQ(view.position, glm::vec3(1.0f, 2.0f, 3.0f));
        EXPECT_FLOAT_EQ(view.nearPlane, 0.05f);
        EXPECT_FLOAT_EQ(view.farPlane, 1500.0f);
        EXPECT_FALSE(view.orthographic);
        EXPECT_NEAR(view.fov, 32.3f, 0.05f); // the default 35 mm lens
    }
    Camera far;
    far.farPlane = 5000.0f;
    PostProcessComponent post;
    CineCameraComponent& lens = scene.registry.get<CineCameraComponent>(camera);
    lens.focusDistance = 12.0f;
    lens.aperture = 1.4f;
    Sequencer::cineCameraView(scene, camera, far, &post);
    EXPECT_FLOAT_EQ(far.farPlane, 5000.0f);
    EXPECT_TRUE(post.depthOfField);
    EXPECT_FLOAT_EQ(post.focalDistance, 12.0f);
    EXPECT_FLOAT_EQ(post.aperture, 1.4f);
    EXPECT_FLOAT_EQ(post.focalLength, 35.0f);
}

TEST(SequenceApply, FieldOfViewOfFocalLengths) {
    struct Case {
        float focalLength, degrees, within;
    };
    const Case cases[] = {
        {35.0f, 32.3f, 0.05f},
        {50.0f, 22.9f, 0.05f},
        {0.5f, 168.7189f, 0.0f},
        {1.0f, 168.7189f, 0.001f},
        {20.25f / (2.0f * std::tan(30.0f * 0.017453292f)), 60.0f, 0.001f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Sequencer::fieldOfView(c.focalLength), c.degrees, c.within) << c.focalLength;
    }
}

TEST(SequenceApply, AutoPlayAndTheDepthOfFieldBackup) {
    Scene scene;
    EXPECT_EQ(Sequencer::autoPlaySequence(scene), entt::null);
    const SequenceActor first = addSequence(scene, "First");
    const SequenceActor second = addSequence(scene, "Second");
    addSequence(scene, "Manual");
    sequenceOf(scene, first).autoPlay = true;
    EXPECT_EQ(Sequencer::autoPlaySequence(scene), first.entity);
    sequenceOf(scene, second).autoPlay = true;
    EXPECT_EQ(Sequencer::autoPlaySequence(scene), second.entity); // registry order: the later added first

    PostProcessComponent post;
    post.focalLength = 85.0f;
    Sequencer::DepthOfFieldBackup backup;
    backup.restore(post); // nothing saved: nothing changes
    EXPECT_FLOAT_EQ(post.focalLength, 85.0f);
    backup.save(post);
    post = PostProcessComponent{};
    post.depthOfField = true;
    backup.restore(post);
    EXPECT_FLOAT_EQ(post.focalLength, 85.0f);
    EXPECT_FALSE(post.depthOfField);
    EXPECT_FALSE(backup.saved);
}
