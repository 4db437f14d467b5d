#include "PoseTestModels.h"

#include "game/poses/FighterClips.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

using namespace tavrok;

namespace {

void addEmpty(ModelAsset& model, const std::string& name) {
    AnimClip clip;
    clip.name = name;
    clip.duration = 1.0f;
    model.clips.push_back(clip);
}

} // namespace

TEST(FighterClips, EmoteClipsFallBackToTheDance) {
    auto dancer = PoseTest::fighter();
    addEmpty(*dancer, "idle");
    addEmpty(*dancer, "emote_dance");
    auto plain = PoseTest::fighter();
    struct Case {
        const ModelAsset* model;
        std::vector<std::string> names;
        std::vector<int32_t> expected;
    } cases[] = {
        {dancer.get(), {"emote_dance", "emote_wave"}, {1, 1}},
        {plain.get(), {"emote_dance", "emote_wave"}, {-1, -1}},
        {dancer.get(), {}, {}},
    };
    for (const Case& c : cases) {
        const FighterClips clips = buildFighterClips(*c.model, c.names);
        EXPECT_EQ(clips.emoteClips, c.expected);
    }
    EXPECT_EQ(buildFighterClips(*dancer, {}).idle, 0);
    EXPECT_EQ(buildFighterClips(*dancer, {}).jog, -1);
}

TEST(FighterClips, TablesRebuildOnlyWhenTheEmoteListChanges) {
    clearFighterCaches();
    auto model = PoseTest::fighter();
    addEmpty(*model, "emote_dance");
    addEmpty(*model, "emote_wave");
    replaceEmoteClipNames({"emote_dance"});
    const FighterClips* first = &fighterClipsFor(*model);
    EXPECT_EQ(first->emoteClips, std::vector<int32_t>{0});
    EXPECT_FALSE(replaceEmoteClipNames({"emote_dance"}));
    EXPECT_FALSE(replaceEmoteClipNames({}));
    EXPECT_EQ(&fighterClipsFor(*model), first);
    EXPECT_EQ(fighterClipsFor(*model).emoteClips, std::vector<int32_t>{0});
    EXPECT_TRUE(replaceEmoteClipNames({"emote_wave", "emote_dance"}));
    EXPECT_EQ(fighterClipsFor(*model).emoteClips, (std::vector<int32_t>{1, 0}));
    // The skeleton cache is dropped with the model cache, not with the emote list.
    const FighterSkeleton* skeleton = &fighterSkeletonFor(*model);
    replaceEmoteClipNames({"x"});
    EXPECT_EQ(&fighterSkeletonFor(*model), skeleton);
    clearFighterCaches();
    EXPECT_TRUE(fighterSkeletonFor(*model).valid);
}

TEST(FighterClips, UpperBodyMaskFollowsTheFirstSpineBoneUpTheChain) {
    auto model = PoseTest::fighter();
    const FighterClips clips = buildFighterClips(*model, {});
    const struct {
        const char* node;
        float weight;
    } full[] = {{"spine_03", 1.0f}, {"spine_02", 0.85f}, {"spine_01", 0.5f}, {"hand_r", 1.0f},
                {"index_03_l", 1.0f}, {"head", 1.0f}, {"pelvis", 0.0f}, {"calf_l", 0.0f}, {"root", 0.0f}};
    for (const auto& c : full)
        EXPECT_FLOAT_EQ(clips.upperBodyMask[size_t(model->findNode(c.node))], c.weight) << c.node;
    EXPECT_EQ(clips.spine, (std::vector<int32_t>{2, 3, 4}));

    // Without spine_02 the bone between spine_01 and spine_03 counts as spine_01's.
    model->nodes[size_t(model->findNode("spine_02"))].name = "chest";
    const FighterClips gap = buildFighterClips(*model, {});
    EXPECT_FLOAT_EQ(gap.upperBodyMask[size_t(model->findNode("chest"))], 0.5f);
    EXPECT_FLOAT_EQ(gap.upperBodyMask[size_t(model->findNode("spine_03"))], 1.0f);
    EXPECT_FLOAT_EQ(gap.upperBodyMask[size_t(model->findNode("hand_l"))], 1.0f);
    EXPECT_EQ(gap.spine[1], -1);
}

TEST(FighterSkeleton, CoreBonesDecideValidityAndKnucklesTheHands) {
    const struct {
        std::vector<std::string> without;
        bool valid, hands;
    } cases[] = {
        {{}, true, true},
        {{"middle_01_r"}, true, false},
        {{"thigh_l"}, false, true},
        {{"spine_02", "spine_03"}, true, true},
        {{"head", "neck_01", "ball_l", "clavicle_r"}, true, true},
        {{"hand_l"}, false, false},
    };
    for (const auto& c : cases) {
        auto model = PoseTest::fighter(c.without);
        const FighterSkeleton s = buildFighterSkeleton(*model);
        EXPECT_EQ(s.valid, c.valid) << c.without.size();
        EXPECT_EQ(s.handsValid, c.hands) << c.without.size();
    }
    auto noPelvis = PoseTest::fighter();
    noPelvis->nodes[size_t(noPelvis->findNode("pelvis"))].name = "hips";
    EXPECT_FALSE(buildFighterSkeleton(*noPelvis).valid);
}

TEST(FighterSkeleton, HandFramesAreMirroredAndCurlsTurnInward) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    ASSERT_TRUE(s.valid && s.handsValid);
    EXPECT_EQ(s.fingers.size(), 30u);
    EXPECT_EQ(s.fingerCurl[0].size(), 9u);
    EXPECT_EQ(s.fingerCurl[1].size(), 9u);
    const glm::mat3 mirror(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    for (int c = 0; c < 3; ++c) {
        // Hand frames in model space (rest hands are unrotated): mirror images through x = 0.
        const glm::vec3 left = s.handFrame[0][c], right = s.handFrame[1][c];
        const glm::vec3 expected = mirror * left;
        EXPECT_NEAR(glm::length(right - expected), 0.0f, 1e-5f) << c;
    }
    EXPECT_NEAR(s.grip[0].x, -s.grip[1].x, 1e-6f);
    EXPECT_NEAR(s.grip[0].y, s.grip[1].y, 1e-6f);
    // Curling both hands: mirror images, fingertips toward the palm (down and in), same angles.
    Pose pose = model->restPose();
    curlFingers(*model, s, pose, 0, 1.0f);
    curlFingers(*model, s, pose, 1, 1.0f);
    const glm::vec3 tipL = PoseTest::positionOf(*model, pose, "index_03_l");
    const glm::vec3 tipR = PoseTest::positionOf(*model, pose, "index_03_r");
    const glm::vec3 restL = PoseTest::positionOf(*model, model->restPose(), "index_03_l");
    EXPECT_NEAR(tipL.x, -tipR.x, 1e-5f);
    EXPECT_NEAR(tipL.y, tipR.y, 1e-5f);
    EXPECT_NEAR(tipL.z, tipR.z, 1e-5f);
    EXPECT_LT(tipL.x, restL.x);
    for (int side = 0; side < 2; ++side)
        for (size_t i = 0; i < s.fingerCurl[side].size(); ++i)
            EXPECT_EQ(s.fingerCurl[side][i].angle, s.fingerCurl[0][i].angle);
}
