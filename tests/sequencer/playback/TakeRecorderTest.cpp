#include "sequencer/TakeRecorder.h"
#include "SequenceTestScene.h"
#include "sequencer/SequenceApply.h"

#include "render/renderer/Camera.h"
#include "scene/PhysicsComponents.h"
#include "scene/ScriptComponent.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PlaybackTesting;

namespace {

std::vector<Sequence::Key> keysAt(const std::vector<std::pair<float, glm::vec3>>& points) {
    std::vector<Sequence::Key> keys;
    for (const auto& [time, value] : points) {
        keys.push_back({time, value, Sequence::Interpolation::Cubic});
    }
    return keys;
}

std::vector<float> timesOf(const std::vector<Sequence::Key>& keys) {
    std::vector<float> times;
    for (const Sequence::Key& key : keys) {
        times.push_back(key.time);
    }
    return times;
}

/// Runs `steps` sample steps of dt seconds.
void run(Sequencer::TakeRecorder& recorder, Scene& scene, const Camera& camera, int steps, float dt) {
    for (int i = 0; i < steps; ++i) {
        recorder.sample(scene, camera, dt);
    }
}

} // namespace

TEST(ReduceKeys, DropsWhatTheStraightLineBetweenNeighboursReproduces) {
    const glm::vec3 o(0.0f);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    struct Case {
        std::vector<Sequence::Key> keys;
        float tolerance;
        std::vector<float> kept;
    };
    const Case cases[] = {
        // Evenly spaced on a line: the first pass drops 1 and 3, the second 2.
        {keysAt({{0.0f, o}, {1.0f, up}, {2.0f, 2.0f * up}, {3.0f, 3.0f * up}, {4.0f, 4.0f * up}}), 0.001f, {0, 4}},
        {keysAt({{0.0f, o}, {1.0f, up}, {2.0f, o}}), 0.5f, {0, 1, 2}}, // distance 1 stays
        {keysAt({{0.0f, o}, {1.0f, up}, {2.0f, o}}), 1.0f, {0, 2}}, // a distance equal to the tolerance drops
        // Equal outer times: the span counts as 1e-6, the middle key far off the line stays.
        {keysAt({{1.0f, o}, {1.0f, 5.0f * up}, {1.0f, o}}), 0.1f, {1, 1, 1}},
        {keysAt({{0.0f, o}, {1.0f, up}}), 10.0f, {0, 1}},
        {keysAt({{0.0f, o}}), 10.0f, {0}},
        // A corner keeps its key; the points on each leg go.
        {keysAt({{0.0f, o}, {1.0f, up}, {2.0f, 2.0f * up}, {3.0f, up}, {4.0f, o}}), 0.001f, {0, 2, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Sequence::Key> keys = c.keys;
        Sequencer::reduceKeys(keys, c.tolerance);
        EXPECT_EQ(timesOf(keys), c.kept) << "tolerance " << c.tolerance << ", " << c.keys.size() << " keys";
        for (const Sequence::Key& key : keys) {
            EXPECT_EQ(key.interpolation, Sequence::Interpolation::Linear);
        }
    }
}

TEST(TakeRecorder, BeginClampsTheRateAndKeepsOnlyRecordableActors) {
    Scene scene;
    const entt::entity a = scene.createEntity("A");
    const entt::entity noTransform = scene.createEntity("B");
    scene.registry.remove<TransformComponent>(noTransform);
    const entt::entity c = scene.createEntity("C");
    scene.registry.remove<NameComponent>(c);
    Sequencer::TakeRecorder recorder;

    struct Case {
        float rate, clamped;
    };
    const Case rates[] = {{0.5f, 1.0f}, {1000.0f, 240.0f}, {std::nanf(""), 1.0f}, {60.0f, 60.0f}};
    for (const Case& r : rates) {
        recorder.begin(scene, {c, noTransform, entt::null, a}, true, r.rate);
        EXPECT_EQ(recorder.rate, r.clamped);
    }
    ASSERT_EQ(recorder.actors.size(), 2u); // in the given order
    EXPECT_EQ(recorder.actors[0].uid, uidOf(scene, c));
    EXPECT_EQ(recorder.actors[0].name, "");
    EXPECT_TRUE(recorder.actors[0].snapshot.is_null()); // not a whole actor: nothing the scene could write
    EXPECT_EQ(recorder.actors[1].name, "A");
    EXPECT_EQ(recorder.actors[1].snapshot.value("name", ""), "A");
    EXPECT_TRUE(recorder.recording);

    Camera camera;
    run(recorder, scene, camera, 5, 0.5f);
    EXPECT_EQ(recorder.sampleCount(), 5u * 3u); // the camera and two actors
    recorder.begin(scene, {a}, false, 10.0f); // a second begin discards the first take
    EXPECT_EQ(recorder.sampleCount(), 0u);
    EXPECT_EQ(recorder.actors.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.elapsed, 0.0f);
}

TEST(TakeRecorder, SamplesAtItsRateWhateverTheFrameTime) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Runner");
    Camera camera;
    Sequencer::TakeRecorder recorder;
    recorder.begin(scene, {actor}, false, 30.0f);
    run(recorder, scene, camera, 7, 1.0f / 60.0f);
    const std::vector<Sequencer::TransformSample>& samples = recorder.actors[0].samples;
    ASSERT_EQ(samples.size(), 4u); // the first step, then every second one
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(samples[i].time, static_cast<float>(i) / 30.0f, 1e-5f) << i;
    }

    recorder.begin(scene, {actor}, false, 10.0f);
    recorder.sample(scene, camera, 0.0f); // at 0
    recorder.sample(scene, camera, 0.5f); // one sample, however far behind
    EXPECT_EQ(recorder.actors[0].samples.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.sinceSample, 0.1f);
    recorder.sample(scene, camera, 0.0f); // and the next step samples at once
    EXPECT_EQ(recorder.actors[0].samples.size(), 3u);
}

TEST(TakeRecorder, FinishBuildsThinLinearTracksAndBringsBackVanishedActors) {
    Scene scene;
    const entt::entity still = scene.createEntity("Still");
    const entt::entity turner = scene.createEntity("Turner");
    const entt::entity runner = scene.createEntity("Runner");
    scene.registry.emplace<CharacterComponent>(runner);
    scene.registry.emplace<ScriptComponent>(runner);
    scene.registry.emplace<RigidBodyComponent>(runner);
    const std::uint64_t runnerUid = uidOf(scene, runner);
    Camera camera;
    Sequencer::TakeRecorder recorder;
    recorder.begin(scene, {still, turner, runner}, false, 10.0f);

    const float yaws[] = {170.0f, 179.0f, -172.0f, -163.0f}; // crosses 180 at an even 90 degrees a second
    for (int i = 0; i < 4; ++i) {
        scene.registry.get<TransformComponent>(turner).rotation.y = yaws[i];
        if (i < 3) {
            scene.registry.get<TransformComponent>(runner).position.x = static_cast<float>(i * i);
        }
        recorder.sample(scene, camera, 0.1f);
        if (i == 2) {
            scene.destroyEntity(runner);
        }
    }
    const entt::entity take = recorder.finish(scene, "Take1", 0.001f);
    ASSERT_NE(take, entt::null);
    EXPECT_FALSE(recorder.recording);
    const SequenceComponent& sequence = scene.registry.get<SequenceComponent>(take);
    EXPECT_NEAR(sequence.length, 0.3f, 1e-5f);
    ASSERT_EQ(sequence.tracks.size(), 3u);
    EXPECT_TRUE(sequence.cuts.empty());

    const Sequence::Track& stillTrack = sequence.tracks[0];
    EXPECT_EQ(stillTrack.actor, uidOf(scene, still));
    EXPECT_EQ(stillTrack.location.size(), 2u); // first and last time, equal values
    EXPECT_EQ(stillTrack.rotation.size(), 2u);
    EXPECT_EQ(stillTrack.scale.size(), 1u);

    const Sequence::Track& turnTrack = sequence.tracks[1];
    std::vector<float> unwound;
    for (const Sequence::Key& key : turnTrack.rotation) {
        unwound.push_back(key.value.y);
    }
    EXPECT_EQ(unwound, (std::vector<float>{170.0f, 197.0f})); // 179, 188 lie on the line between

    // The runner vanished after three samples: a copy named "_Take", without what would move it by itself.
    const Sequence::Track& copyTrack = sequence.tracks[2];
    EXPECT_NE(copyTrack.actor, runnerUid);
    const entt::entity copy = scene.findByUid(copyTrack.actor);
    ASSERT_NE(copy, entt::null);
    EXPECT_EQ(scene.registry.get<NameComponent>(copy).name, "Runner_Take");
    EXPECT_FALSE(scene.registry.any_of<CharacterComponent>(copy));
    EXPECT_FALSE(scene.registry.any_of<ScriptComponent>(copy));
    EXPECT_FALSE(scene.registry.any_of<RigidBodyComponent>(copy));
    EXPECT_NEAR(copyTrack.location.back().time, 0.2f, 1e-6f); // only the time before it vanished
    EXPECT_EQ(copyTrack.location.size(), 3u); // 0, 1, 4: a curve, nothing to drop

    // Finishing again makes a second sequence from the same take.
    EXPECT_NE(recorder.finish(scene, "Take2", 0.001f), take);
}

TEST(TakeRecorder, TheViewCameraBecomesACineCameraTheTakeCutsTo) {
    Scene scene;
    Camera camera;
    camera.position = {1.0f, 2.0f, 3.0f};
    camera.yaw = 30.0f;
    camera.pitch = 10.0f;
    camera.roll = 20.0f;
    camera.orthographic = true;
    Sequencer::TakeRecorder recorder;
    recorder.begin(scene, {}, true, 30.0f);
    recorder.sample(scene, camera, 0.0f);
    camera.orthographic = false;
    camera.fov = 0.5f;
    recorder.sample(scene, camera, 0.04f);
    camera.fov = 175.0f;
    recorder.sample(scene, camera, 0.04f);

    const entt::entity take = recorder.finish(scene, "Shot", 0.01f);
    ASSERT_NE(take, entt::null);
    const SequenceComponent& sequence = scene.registry.get<SequenceComponent>(take);
    ASSERT_EQ(sequence.tracks.size(), 1u);
    ASSERT_EQ(sequence.cuts.size(), 1u);
    EXPECT_EQ(sequence.cuts[0].time, 0.0f);
    EXPECT_EQ(sequence.cuts[0].camera, sequence.tracks[0].actor);

    const entt::entity cameraActor = scene.findByUid(sequence.cuts[0].camera);
    ASSERT_NE(cameraActor, entt::null);
    EXPECT_EQ(scene.registry.get<NameComponent>(cameraActor).name, "Shot_Camera");
    const CineCameraComponent& lens = scene.registry.get<CineCameraComponent>(cameraActor);
    EXPECT_FALSE(lens.depthOfField);
    EXPECT_NEAR(lens.focalLength, 17.537f, 1e-3f); // orthographic: recorded at 60 degrees
    const TransformComponent& transform = scene.registry.get<TransformComponent>(cameraActor);
    EXPECT_EQ(transform.position, glm::vec3(1.0f, 2.0f, 3.0f));
    // The cine camera looks where the view camera looked, with its roll.
    Camera replayed;
    Sequencer::cineCameraView(scene, cameraActor, replayed);
    EXPECT_NEAR(replayed.yaw, 30.0f, 1e-3f);
    EXPECT_NEAR(replayed.pitch, 10.0f, 1e-3f);
    EXPECT_NEAR(replayed.roll, 20.0f, 1e-3f);

    const std::vector<Sequence::Key>& lensKeys = sequence.tracks[0].lens;
    ASSERT_EQ(lensKeys.size(), 3u);
    EXPECT_NEAR(lensKeys[1].value.x, 1160.2101f, 1e-2f); // below 1 degree
    EXPECT_NEAR(lensKeys[2].value.x, 0.88582325f, 1e-6f); // above 170 degrees
    EXPECT_EQ(lensKeys[0].value.y, 2.8f);
}

TEST(TakeRecorder, NothingRecordedMakesNothing) {
    Scene scene;
    Camera camera;
    Sequencer::TakeRecorder recorder;
    recorder.begin(scene, {}, false, 30.0f);
    run(recorder, scene, camera, 3, 0.1f);
    const std::size_t before = scene.registry.alive();
    EXPECT_EQ(recorder.finish(scene, "Empty", 0.01f), entt::null); // no actors, no camera
    recorder.begin(scene, {scene.createEntity("Actor")}, false, 30.0f);
    recorder.sample(scene, camera, 0.0f);
    EXPECT_EQ(recorder.finish(scene, "Instant", 0.01f), entt::null); // no time passed
    EXPECT_EQ(scene.registry.alive(), before + 1);

    recorder.begin(scene, {scene.findByName("Actor")}, false, 30.0f);
    recorder.sample(scene, camera, 0.0f);
    recorder.sample(scene, camera, 0.04f);
    const entt::entity take = recorder.finish(scene, "Short", 0.01f);
    ASSERT_NE(take, entt::null);
    EXPECT_FLOAT_EQ(scene.registry.get<SequenceComponent>(take).length, 0.1f);
}
