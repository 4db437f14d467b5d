#include "anim/RootMotion.h"
#include "anim/Composite.h"
#include "anim/QuatMath.h"

#include "AnimTestModels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace Anim;

namespace {

// "Walk" 1 s: Root walks 1 m along z; "Turn" 1 s: Root turns 90 degrees about
// y while walking 1 m along its own heading; "Jump" 1 s: Root up 1 m and back.
std::shared_ptr<ModelAsset> walker() {
    auto m = AnimTest::threeBones();
    const float h = std::sqrt(0.5f);
    m->clips = {};
    AnimClip walk{"Walk", 1, 0, {AnimTest::channel(0, PathTranslation, {0, 1}, {{0, 0, 0, 0}, {0, 0, 1, 0}})}};
    AnimClip turn{"Turn", 1, 0, {AnimTest::channel(0, PathRotation, {0, 1}, {{0, 0, 0, 1}, {0, h, 0, h}})}};
    AnimClip jump{"Jump",
                  1,
                  0,
                  {AnimTest::channel(0, PathTranslation, {0, 0.5f, 1}, {{0, 0, 0, 0}, {0, 1, 0.5f, 0}, {0, 0, 1, 0}})}};
    m->clips = {walk, turn, jump};
    return m;
}

RootMotionSettings enabled() {
    RootMotionSettings s;
    s.enabled = true;
    return s;
}

} // namespace

TEST(RootMotion, LoopingExtractionTable) {
    auto m = walker();
    const RootMotionSettings s = enabled();
    struct {
        float from, to;
        bool loop;
        float z;
    } cases[] = {{0.5f, 3.5f, true, 3.0f},    {2.0f, 3.0f, true, 1.0f}, {0.5f, 5.0f, false, 0.5f},
                 {-1.0f, -0.5f, false, 0.0f}, {0.2f, 0.8f, true, 0.6f}, {0.8f, 0.2f, true, -0.6f},
                 {0.0f, 1.0e6f, true, 1.0e6f}};
    for (const auto& c : cases) {
        RootMotionDelta d = clipRootMotion(*m, 0, s, c.from, c.to, c.loop);
        EXPECT_TRUE(d.valid);
        EXPECT_NEAR(d.translation.z, c.z, std::max(1e-4f, std::fabs(c.z) * 1e-5f)) << c.from << " -> " << c.to;
        EXPECT_NEAR(d.translation.x, 0, 1e-4f);
    }
    EXPECT_FALSE(clipRootMotion(*m, 5, s, 0, 1, true).valid);
    EXPECT_FALSE(clipRootMotion(*m, 0, RootMotionSettings(), 0, 1, true).valid);
    // Two cycles of a 90-degree turn: yaw pi.
    RootMotionDelta turn = clipRootMotion(*m, 1, s, 0, 2, true);
    EXPECT_NEAR(turn.yaw, 3.14159265f, 1e-4f);
    // Without rotation the turning clip's root is not found (no translation).
    RootMotionSettings still = s;
    still.rotation = false;
    EXPECT_FALSE(clipRootMotion(*m, 1, still, 0, 2, true).valid);
    // A jump without vertical gives no height; the blend saturates.
    RootMotionDelta jump = clipRootMotion(*m, 2, s, 0, 0.5f, false);
    EXPECT_EQ(jump.translation.y, 0.0f);
    RootMotionDelta a, b;
    b.translation = {2, 0, 0};
    b.valid = true;
    a.blend(b, 1.5f);
    EXPECT_EQ(a.translation.x, 2.0f);
    EXPECT_TRUE(a.valid);
}

TEST(RootMotion, RemoveLocksTheRoot) {
    auto m = walker();
    RootMotionSettings s = enabled();
    Pose pose = m->restPose();
    m->sampleClip(2, 0.5f, pose, false); // mid-jump: y 1, z 0.5
    removeRootMotion(*m, 2, s, pose);
    EXPECT_NEAR(pose.translations[0].z, 0.0f, 1e-6f); // first frame
    EXPECT_NEAR(pose.translations[0].y, 1.0f, 1e-6f); // height kept
    s.vertical = true;
    s.lock = int32_t(RootLock::Zero);
    m->nodes[0].translation = {3, 0, 0};
    m->sampleClip(2, 0.5f, pose, false);
    removeRootMotion(*m, 2, s, pose);
    EXPECT_NEAR(pose.translations[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(pose.translations[0].y, 0.0f, 1e-6f);
}

TEST(SyncMarkers, PositionsAndFollowers) {
    std::vector<ClipMarker> one = {{"L", 0.2f}};
    SyncPosition p = syncPositionAt(one, 0.7f, 1, true);
    EXPECT_EQ(p.marker, "L");
    EXPECT_EQ(p.nextMarker, "L");
    EXPECT_NEAR(p.markerPhase, 0.5f, 1e-6f);
    EXPECT_NEAR(syncPositionAt(one, 0.1f, 1, true).markerPhase, 0.9f, 1e-6f);
    std::vector<ClipMarker> leader = {{"L", 0.0f}, {"R", 0.5f}};
    p = syncPositionAt(leader, 0.75f, 1, true);
    EXPECT_EQ(p.marker + p.nextMarker, "RL");
    EXPECT_NEAR(p.markerPhase, 0.5f, 1e-6f);
    std::vector<ClipMarker> follower = {{"L", 0.0f}, {"R", 1.2f}};
    EXPECT_NEAR(syncTimeFromMarkers(follower, 2, p, 0, true), 1.6f, 1e-5f);
    EXPECT_NEAR(syncTimeFromMarkers({{"X", 0.1f}}, 2, p, 0, true), 1.5f, 1e-5f); // phase x length
    EXPECT_FALSE(syncPositionAt({}, 0.5f, 1, true).valid);
    EXPECT_EQ(syncTimeFromMarkers(follower, 0, p, 0, true), 0.0f);
}

TEST(Composite, ReadsWritesAndSamples) {
    Composite c;
    c.notifies = {{"old", 1, 0}};
    std::string error;
    EXPECT_FALSE(c.fromJson(nlohmann::json::parse("[]"), &error));
    EXPECT_EQ(error, "a composite needs a \"segments\" list");
    ASSERT_TRUE(c.fromJson(nlohmann::json::parse(R"({"segments": {}})")));
    EXPECT_TRUE(c.notifies.empty());
    EXPECT_EQ(c.toJson(), nlohmann::json::parse(R"({"name": "", "segments": [], "type": "composite"})"));

    auto m = walker();
    c.segments = {{"Walk"}, {"Walk", 0, -1, 1, 1}};
    EXPECT_NEAR(c.duration(*m), 2.0f, 1e-6f);
    Pose pose = m->restPose();
    c.sample(*m, 1.0f, pose);
    EXPECT_NEAR(pose.translations[0].z, 0.0f, 1e-6f); // the second segment at its start
    c.sample(*m, 5.0f, pose);
    EXPECT_NEAR(pose.translations[0].z, 1.0f, 1e-6f);
    c.segments = {{"Walk", 0, -1, 1, 3}};
    EXPECT_NEAR(c.duration(*m), 3.0f, 1e-6f);
    c.sample(*m, 1.5f, pose);
    EXPECT_NEAR(pose.translations[0].z, 0.5f, 1e-5f);
    c.sample(*m, 3.0f, pose);
    EXPECT_NEAR(pose.translations[0].z, 1.0f, 1e-5f); // the range's end
    c.segments = {{"Walk", 0, -1, -1, 1}};
    c.sample(*m, 0.25f, pose);
    EXPECT_NEAR(pose.translations[0].z, 0.75f, 1e-5f);
    c.segments = {{"Walk", 0, -1, 0, 1}};
    EXPECT_NEAR(c.duration(*m), 1000.0f, 1e-2f);

    MontagePlayback playback;
    EXPECT_EQ(currentSectionName(playback), "");
    auto montage = std::make_shared<Montage>();
    montage->sections = {{"a", 0, ""}, {"b", 1.0f, ""}};
    playback.montage = montage;
    playback.position = 0.9999995f;
    EXPECT_EQ(currentSectionName(playback), "b");
    playback.position = 0.99f;
    EXPECT_EQ(currentSectionName(playback), "a");
}
