#include "SequenceTestHost.h"
#include "SequenceTestScene.h"
#include "audio/engine/EngineFixture.h"

#include "scene/MeshComponents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace PlaybackTesting;

namespace {

Sequencer::AudioSection section(float start, float length, const std::string& sound = "Ramp", float offset = 0.0f) {
    Sequencer::AudioSection result;
    result.start = start;
    result.length = length;
    result.sound = sound;
    result.offset = offset;
    return result;
}

std::vector<Sequencer::AudioStart> startsOf(Scene& scene, const SequenceActor& actor, float from, float to, bool seek) {
    std::vector<Sequencer::AudioStart> starts;
    Sequencer::collectAudioStarts(scene, sequenceOf(scene, actor), from, to, seek, starts);
    return starts;
}

} // namespace

TEST(SequenceAudio, SectionsDueInAnIntervalOrSoundingAtASeek) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    sequenceOf(scene, actor).audio = {section(0.0f, 2.0f), section(1.0f, 2.0f)};

    EXPECT_EQ(startsOf(scene, actor, -1.0f, 0.0f, false).size(), 1u); // play start: the section at 0
    EXPECT_TRUE(startsOf(scene, actor, 0.0f, 0.016f, false).empty()); // the first frame does not start it again
    const std::vector<Sequencer::AudioStart> seek = startsOf(scene, actor, 1.5f, 1.5f, true);
    ASSERT_EQ(seek.size(), 2u); // both sound at 1.5
    EXPECT_FLOAT_EQ(seek[1].sectionTime, 0.5f);
    EXPECT_EQ(seek[1].maxDuration, Sequencer::noDurationLimit);
    EXPECT_EQ(startsOf(scene, actor, 2.0f, 2.0f, true).size(), 1u); // the first section's end is excluded
}

TEST(SequenceAudio, ShotsLimitTheirSoundsToTheRealTimeTheyStillRun) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent");
    const SequenceActor child = addSequence(scene, "Child");
    const SequenceActor grandchild = addSequence(scene, "Grandchild");
    sequenceOf(scene, parent).shots = {makeShot(2.0f, 6.0f, child.uid, 1.0f, 2.0f)};
    sequenceOf(scene, child).audio = {section(3.0f, 4.0f)};

    // Entering the shot: local (0.9999, 1.2] in seek mode; the section does not sound at 1.2.
    EXPECT_TRUE(startsOf(scene, parent, 1.9f, 2.1f, false).empty());
    // Local (2.8, 3.2]: due 0.2 s into itself, with 6 - 3.1 = 2.9 s left in the shot.
    std::vector<Sequencer::AudioStart> starts = startsOf(scene, parent, 2.9f, 3.1f, false);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0].sectionTime, 0.2f, 1e-5f);
    EXPECT_NEAR(starts[0].maxDuration, 2.9f, 1e-5f);

    // One level deeper: an inner shot ending 3 local seconds after the local end lasts 1.5 real seconds.
    sequenceOf(scene, child).audio.clear();
    sequenceOf(scene, child).shots = {makeShot(2.0f, 6.2f, grandchild.uid)};
    sequenceOf(scene, grandchild).audio = {section(1.0f, 10.0f)};
    starts = startsOf(scene, parent, 2.9f, 3.1f, false); // child (2.8, 3.2] -> grandchild (0.8, 1.2]
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0].maxDuration, 1.5f, 1e-5f);
    sequenceOf(scene, child).shots[0].end = 20.0f; // now the outer shot's 2.9 s is the smaller
    EXPECT_NEAR(startsOf(scene, parent, 2.9f, 3.1f, false).at(0).maxDuration, 2.9f, 1e-5f);

    // A time scale of 0 counts as 1 for the budget of the shots below.
    sequenceOf(scene, parent).shots[0].timeScale = 0.0f;
    sequenceOf(scene, child).shots[0].end = 2.0f + 3.0f;
    starts = startsOf(scene, parent, 1.0f, 3.0f, true); // child frozen at local 1: its shot is not in effect
    EXPECT_TRUE(starts.empty());
    sequenceOf(scene, parent).shots[0].offset = 3.0f; // child frozen at local 3: grandchild at 1
    starts = startsOf(scene, parent, 1.0f, 3.0f, true);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0].maxDuration, 2.0f, 1e-5f); // min((6 - 3) x 1, (5 - 3) x 1)
}

TEST(SequenceHost, LoopingDeliversTheRestOfThePassThenTheNewOne) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Loop", 4.0f);
    SequenceComponent& sequence = sequenceOf(scene, actor);
    sequence.loop = true;
    sequence.namedEvents = {{0.05f, "early", ""}, {3.95f, "late", ""}, {0.0f, "zero", ""}};
    SequenceHost host{scene};
    host.playStart(actor.entity);
    EXPECT_TRUE(host.delivered.empty()); // events at 0 wait for the first frame
    host.frame(0.01f);
    EXPECT_EQ(host.delivered, (std::vector<std::string>{"zero"}));
    host.delivered.clear();
    host.setTime(actor.entity, 3.9f); // events between the old and the new time are not delivered
    host.frame(0.2f);
    EXPECT_NEAR(sequence.time, 0.1f, 1e-5f);
    EXPECT_EQ(host.delivered, (std::vector<std::string>{"late", "zero", "early"}));
    EXPECT_TRUE(sequence.playing);
}

TEST(SequenceHost, ShotsDeliverTrackAndNamedEventsInOrder) {
    Scene scene;
    const SequenceActor parent = addSequence(scene, "Parent", 10.0f);
    const SequenceActor child = addSequence(scene, "Child");
    const entt::entity prop = scene.createEntity("Prop");
    sequenceOf(scene, parent).shots = {makeShot(5.0f, 8.0f, child.uid)};
    Sequence::Track track;
    track.actor = uidOf(scene, prop);
    track.events = {{0.0f, "nested-key"}};
    sequenceOf(scene, child).tracks = {track};
    sequenceOf(scene, child).namedEvents = {{0.0f, "nested-named", ""}};
    SequenceHost host{scene};
    host.playStart(parent.entity);
    host.setTime(parent.entity, 4.9f);
    host.frame(0.2f);
    EXPECT_EQ(host.delivered, (std::vector<std::string>{"nested-key", "nested-named"}));
    host.frame(0.1f); // 5.1 to 5.2: neither fires again
    EXPECT_EQ(host.delivered.size(), 2u);
}

TEST(SequenceHost, StoppingHandsBackTheViewLayersAndMeshes) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic", 5.0f);
    const entt::entity camera = scene.createEntity("Camera");
    scene.registry.emplace<CineCameraComponent>(camera);
    const entt::entity statue = scene.createEntity("Statue");
    scene.registry.emplace<StaticMeshComponent>(statue);
    SequenceComponent& sequence = sequenceOf(scene, actor);
    sequence.autoPlay = true;
    sequence.blendIn = 0.5f;
    sequence.blendOut = 1.5f;
    sequence.cuts = {{0.0f, uidOf(scene, camera)}};
    Sequencer::VisibilitySection hide;
    hide.start = 1.0f;
    hide.end = 4.0f;
    hide.layers = {"Crowd", "Night"};
    hide.actors = {uidOf(scene, statue)};
    sequence.visibility = {hide};
    SequenceHost host{scene};
    host.layers = {{"Crowd", true}, {"Night", false}};

    host.begin();
    EXPECT_TRUE(sequence.playing);
    EXPECT_EQ(host.viewHolder, actor.entity);
    EXPECT_FLOAT_EQ(host.viewBlend, 0.5f);
    host.frame(1.5f);
    EXPECT_FALSE(host.layers["Crowd"]);
    EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(statue).visible);

    host.frame(0.1f, true); // the frame's input skips the sequence that holds the view
    EXPECT_FALSE(sequence.playing);
    EXPECT_TRUE(sequence.stopped);
    EXPECT_EQ(host.viewHolder, entt::null);
    EXPECT_FLOAT_EQ(host.viewBlend, 1.5f);
    EXPECT_TRUE(host.layers["Crowd"]);
    EXPECT_FALSE(host.layers["Night"]);
    EXPECT_TRUE(scene.registry.get<StaticMeshComponent>(statue).visible);
    EXPECT_TRUE(sequence.savedLayers.empty());
    EXPECT_TRUE(sequence.savedActors.empty());
}

/// The audio sections on the engine's offline mix. "Ramp" is a mono sound whose sample i is i / 480000, so a
/// stretch of output tells where in the sound the voice plays.
class SequenceOfflineMix : public AudioTesting::OfflineEngine {
protected:
    static constexpr double rampSpan = 480000.0;

    void SetUp() override {
        OfflineEngine::SetUp();
        sound("Ramp", 1, 96000, [](int64_t frame, int) { return static_cast<float>(frame / rampSpan); });
        start(AudioTesting::bareMix());
    }

    /// The sound's frame under an output frame, from the ramp's slope over the next 1,000 frames (whatever the
    /// gain).
    static double rampFrameAt(const std::vector<float>& out, std::size_t frame) {
        const double step = (double(out[2 * (frame + 1000)]) - out[2 * frame]) / 1000.0;
        return out[2 * frame] / step;
    }
};

TEST_F(SequenceOfflineMix, ASectionStartsAtItsOffsetAndEndsAfterItsLength) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    sequenceOf(scene, actor).audio = {section(0.0f, 0.25f, "Ramp", 0.5f)};
    SequenceHost host{scene};
    host.playStart(actor.entity);
    ASSERT_EQ(sequenceOf(scene, actor).sounds.size(), 1u);
    host.frame(1.0f / 60.0f); // does not start it twice
    EXPECT_EQ(sequenceOf(scene, actor).sounds.size(), 1u);

    const std::vector<float> out = mix(48000);
    EXPECT_NEAR(rampFrameAt(out, 1000), 25000.0, 1.0); // 0.5 s into the sound
    EXPECT_NEAR(rampFrameAt(out, 10000), 34000.0, 1.0);
    EXPECT_GT(out[2 * 11999], 0.0f); // still sounding at 0.25 s
    for (std::size_t frame = 12000 + 1024; frame < 48000; ++frame) {
        ASSERT_EQ(out[2 * frame], 0.0f) << frame; // gone once its play length and the short release are over
    }
    host.frame(1.0f / 60.0f);
    EXPECT_TRUE(sequenceOf(scene, actor).sounds.empty()); // the ended voice is forgotten
}

TEST_F(SequenceOfflineMix, StoppingFadesTheSoundsOverTwoHundredthsOfASecond) {
    Scene scene;
    const SequenceActor actor = addSequence(scene, "Cinematic");
    sequenceOf(scene, actor).audio = {section(0.0f, 1.5f)};
    SequenceHost host{scene};
    host.playStart(actor.entity);
    const std::vector<float> before = mix(4800);
    host.stop(actor.entity);
    EXPECT_TRUE(sequenceOf(scene, actor).sounds.empty());

    const std::vector<float> out = mix(4800);
    const double gain = (double(before[2 * 4000]) - before[2 * 1000]) / 3000.0 * rampSpan; // before the fade
    // The share of the unfaded level at an output frame. The engine steps a fade once per block of 256 frames and
    // ramps the gain across each block, so the level follows a 960-frame fade one block late.
    const auto share = [&](std::size_t frame) { return out[2 * frame] / (gain * (4800.0 + frame) / rampSpan); };
    EXPECT_NEAR(share(100), 1.0, 0.01);
    EXPECT_NEAR(share(480), 1.0 - (480.0 - 255.0) / 256.0 * 256.0 / 960.0, 0.01);
    EXPECT_NEAR(share(1000), 1.0 - (2.0 + (1000.0 - 767.0) / 256.0) * 256.0 / 960.0, 0.01); // still sounding
    for (std::size_t frame = 1024; frame < 4800; ++frame) {
        ASSERT_EQ(out[2 * frame], 0.0f) << frame; // silent once 0.02 s of fade are spent
    }
}
