// Root motion across loops and composites, sync by markers, inertialization,
// and the determinism of generated data across processes.

#include "anim/BoneNames.h"
#include "anim/ClipBake.h"
#include "anim/ClipFiles.h"
#include "anim/Ragdoll.h"
#include "anim/Retargeter.h"
#include "anim/RootMotion.h"

#include "AnimTestModels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Anim;

namespace {

RootMotionSettings walking() {
    RootMotionSettings s;
    s.enabled = true;
    s.rotation = false;
    return s;
}

} // namespace

TEST(RootMotionLoops, WholeCyclesInversesAndBadTimes) {
    auto model = AnimTest::threeBones(); // "Walk": Root z 0 -> 2 over 1 s
    const int32_t walk = model->findClip("Walk");
    const RootMotionDelta forward = clipRootMotion(*model, walk, walking(), 0.5f, 3.5f, true);
    EXPECT_TRUE(forward.valid);
    EXPECT_NEAR(forward.translation.z, 6.0f, 1e-5f);
    const RootMotionDelta cycle = clipRootMotion(*model, walk, walking(), 2.0f, 3.0f, true);
    EXPECT_NEAR(cycle.translation.z, 2.0f, 1e-5f);
    const RootMotionDelta there = clipRootMotion(*model, walk, walking(), 0.2f, 0.8f, true);
    const RootMotionDelta back = clipRootMotion(*model, walk, walking(), 0.8f, 0.2f, true);
    EXPECT_EQ(back.translation, -there.translation);
    EXPECT_EQ(back.yaw, -there.yaw);
    // An infinite time from a rate parameter extracts nothing and is not valid.
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::nanf("")}) {
        RootMotionDelta d = clipRootMotion(*model, walk, walking(), 0.0f, bad, true);
        EXPECT_FALSE(d.valid);
        EXPECT_EQ(d.translation, glm::vec3(0.0f));
    }
    const RootMotionDelta huge = clipRootMotion(*model, walk, walking(), 0.0f, 1e30f, true);
    EXPECT_TRUE(huge.valid);
}

TEST(RootMotionLoops, CompositeSegmentsRepeatAndRunBackward) {
    auto model = AnimTest::threeBones();
    ClipSettingsFile settings;
    settings.entryFor("Walk").rootMotion = walking();
    Composite composite;
    composite.segments = {
        {"Walk", 0.0f, -1.0f, 1.0f, 3}, {"Idle", 0.0f, -1.0f, 1.0f, 1}, {"Walk", 0.0f, 0.5f, -1.0f, 1}};
    // Three loops of 2 m, then an idle segment without root motion, then half a walk backward.
    EXPECT_NEAR(compositeRootMotion(composite, *model, settings, 0.0f, 3.0f).translation.z, 6.0f, 1e-4f);
    EXPECT_NEAR(compositeRootMotion(composite, *model, settings, 0.5f, 2.25f).translation.z, 3.5f, 1e-4f);
    EXPECT_NEAR(compositeRootMotion(composite, *model, settings, 0.0f, 6.0f).translation.z, 5.0f, 1e-4f);
    EXPECT_FALSE(compositeRootMotion(composite, *model, settings, 2.0f, 1.0f).valid);

    Pose pose = model->restPose();
    compositeRemoveRootMotion(composite, *model, settings, 1.5f, pose);
    EXPECT_NEAR(pose.translations[0].z, 0.0f, 1e-6f); // locked at the first frame
}

TEST(SyncMarkers, FollowerMatchesLeader) {
    const std::vector<ClipMarker> leader = {{"L", 0.0f}, {"R", 0.5f}}, follower = {{"L", 0.0f}, {"R", 1.2f}};
    SyncPosition p = syncPositionAt(leader, 0.75f, 1.0f, true);
    EXPECT_EQ(p.marker, "R");
    EXPECT_EQ(p.nextMarker, "L");
    EXPECT_FLOAT_EQ(p.markerPhase, 0.5f);
    EXPECT_FLOAT_EQ(syncTimeFromMarkers(follower, 2.0f, p, 0.0f, true), 1.6f);
    const SyncPosition single = syncPositionAt({{"L", 0.2f}}, 0.1f, 1.0f, true);
    EXPECT_FLOAT_EQ(single.markerPhase, 0.9f);
}

TEST(Inertialization, CurvesDecayWithoutOvershoot) {
    const InertialCurve still = InertialCurve::make(1.0f, 0.0f, 0.3f);
    EXPECT_FLOAT_EQ(still.evaluate(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(still.evaluate(-1.0f), 1.0f);
    EXPECT_NEAR(still.evaluate(0.2999f), 0.0f, 1e-6f);
    EXPECT_EQ(still.evaluate(0.3f), 0.0f);
    for (float t = 0.0f; t < 0.3f; t += 0.01f)
        EXPECT_LE(still.evaluate(t + 0.01f), still.evaluate(t) + 1e-6f);
    const InertialCurve fast = InertialCurve::make(1.0f, -10.0f, 1.0f);
    EXPECT_FLOAT_EQ(fast.duration, 0.5f);
    EXPECT_EQ(InertialCurve::make(1.0f, 4.0f, 0.3f).velocity, 0.0f); // moving away starts at rest
    EXPECT_EQ(InertialCurve::make(0.0f, -1.0f, 0.3f).duration, 0.0f);
    EXPECT_EQ(InertialCurve::make(1.0f, 0.0f, 1e-5f).duration, 0.0f);
    EXPECT_EQ(InertialCurve::make(1e-3f, -1e3f, 1.0f).duration, 0.0f); // shortened below 1e-4

    auto model = AnimTest::threeBones();
    Pose target = model->restPose(), source = target;
    source.translations[0] += glm::vec3(0.5f, 0.0f, 0.0f);
    source.rotations[1] = glm::vec4(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f));
    Inertialization blend;
    blend.start(source, Pose(), 0.0f, target, 0.4f);
    Pose shown = target;
    blend.apply(shown, 0.0f);
    EXPECT_NEAR(glm::length(shown.translations[0] - source.translations[0]), 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(glm::dot(shown.rotations[1], source.rotations[1])), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(blend.remaining(0.0f), 0.5f);
    EXPECT_EQ(blend.remaining(0.4f), 0.0f);
    shown = target;
    blend.apply(shown, 0.5f);
    EXPECT_EQ(shown.translations, target.translations);

    Inertialization none;
    none.start(target, target, 1.0f / 60.0f, target, 0.4f);
    shown = target;
    none.apply(shown, 0.1f);
    EXPECT_EQ(shown.rotations, target.rotations);
    EXPECT_EQ(none.remaining(0.0f), 0.0f);
}

namespace {

// FNV-1a over the bytes of everything the generators produce.
uint64_t generatedDataHash() {
    auto model = AnimTest::sixtyFiveBones();
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    RootMotionSettings s;
    s.enabled = true;
    s.vertical = true;
    for (int32_t clip = 0; clip < int32_t(model->clips.size()); ++clip) {
        RootMotionDelta d = clipRootMotion(*model, clip, s, 0.1f, 7.3f, true);
        mix(&d.translation, sizeof d.translation);
        mix(&d.yaw, sizeof d.yaw);
        AnimClip baked = bakeClip(
            *model, "B", model->clips[size_t(clip)].duration, 30.0f,
            [&](float t, Pose& pose) { model->sampleClip(clip, t, pose, false); }, true);
        reduceKeys(baked, ClipCompressionSettings());
        const std::string text = clipToJson(*model, baked).dump();
        mix(text.data(), text.size());
    }
    const std::string rig = buildHumanoidRig(*AnimTest::humanoid()).chains.front().end;
    mix(rig.data(), rig.size());

    // A clip retargeted onto a larger skeleton, and the generated ragdolls.
    auto walker = AnimTest::sixtyFiveBones();
    auto giant = AnimTest::sixtyFiveBones();
    for (ModelNode& n : giant->nodes)
        n.translation *= 1.7f;
    Retargeter retargeter;
    retargeter.source.root = "Root";
    retargeter.source.chains = {{"Spine", "Spine1", "Spine4", ""}, {"Leg", "C0_0", "C0_9", "G"}};
    retargeter.target = retargeter.source;
    retargeter.target.chains[1].end = "C0_6";
    retargeter.autoMapChains();
    AnimClip retargeted;
    if (retargeter.retargetClip(*walker, 1, *giant, 30.0f, retargeted)) {
        const std::string text = clipToJson(*giant, retargeted).dump();
        mix(text.data(), text.size());
    }
    walker->boundsMax.y = 1.7f;
    for (const PhysicsAsset& asset : {generatePhysicsAsset(*walker), humanoidPhysicsAsset(*AnimTest::humanoid())}) {
        const std::string text = asset.toJson().dump();
        mix(text.data(), text.size());
    }
    return hash;
}

} // namespace

TEST(Determinism, GeneratedDataIsBitIdenticalInTwoProcesses) {
    if (const char* child = std::getenv("KELMOR_ANIM_HASH_CHILD"); child && *child) {
        std::printf("hash=%llu\n", static_cast<unsigned long long>(generatedDataHash()));
        return;
    }
    const uint64_t here = generatedDataHash();
    const std::string command = "KELMOR_ANIM_HASH_CHILD=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=Determinism.GeneratedDataIsBitIdenticalInTwoProcesses 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256];
    unsigned long long other = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "hash=%llu", &other) == 1)
            found = true;
    pclose(pipe);
    ASSERT_TRUE(found);
    EXPECT_EQ(other, here);
}
