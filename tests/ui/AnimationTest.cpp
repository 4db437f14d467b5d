// Widget animations: easing curves, Bezier keys, sampling, playback modes with loops and the finished event.

#include "ui/Tree.h"

#include <gtest/gtest.h>

namespace {

TEST(Easing, CurveTable) {
    struct Case {
        int easing;
        float t;
        float value;
    };
    const Case cases[] = {
        {UI::Step, 0.999f, 0.0f},        {UI::Step, 1.0f, 1.0f},         {UI::EaseInOut, 0.5f, 0.5f},
        {UI::BackOut, 0.5f, 1.0876975f}, {UI::ElasticOut, 0.0f, 0.0f},   {UI::ElasticOut, 1.0f, 1.0f},
        {UI::Linear, 2.0f, 1.0f},        {UI::EaseIn, 0.5f, 0.25f},      {UI::CubicOut, 0.5f, 0.875f},
        {UI::BounceOut, 1.0f, 1.0f},     {UI::Bezier, 0.5f, 0.5f},       {42, 0.3f, 0.3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(UI::ease(c.easing, c.t), c.value, 1e-4f) << UI::easingName(c.easing);
    for (int e = 0; e < UI::EasingCount; ++e) EXPECT_EQ(UI::ease(e, -0.1f), 0.0f) << e;
    EXPECT_STREQ(UI::easingName(12), "?");
    for (float t : {0.1f, 0.37f, 0.8f}) EXPECT_NEAR(UI::cubicBezier(0, 0, 1, 1, t), t, 1e-4f);
    EXPECT_NEAR(UI::cubicBezier(0.42f, 0, 0.58f, 1, 0.5f), 0.5f, 1e-4f);
}

TEST(Tracks, SamplingAndEqualTimes) {
    UI::Track track;
    track.keys = {{0.0f, glm::vec4(0.0f), UI::Linear, {}}, {1.0f, glm::vec4(10.0f), UI::Linear, {}}};
    EXPECT_FLOAT_EQ(track.sample(0.25f).x, 2.5f);
    EXPECT_FLOAT_EQ(track.sample(-1.0f).x, 0.0f);
    EXPECT_FLOAT_EQ(track.sample(5.0f).x, 10.0f);
    track.keys = {{0.0f, glm::vec4(0.0f)}, {1.0f, glm::vec4(3.0f)}, {1.0f, glm::vec4(7.0f)}};
    EXPECT_FLOAT_EQ(track.sample(1.0f).x, 7.0f);
    EXPECT_NEAR(track.sample(0.9f).x, 2.7f, 1e-5f);
    UI::Keyframe bezier{0.0f, glm::vec4(0.0f), UI::Bezier, {0, 0, 1, 1}};
    track.keys = {bezier, {1.0f, glm::vec4(1.0f)}};
    EXPECT_NEAR(track.sample(0.3f).x, 0.3f, 1e-4f);
}

class Playbacks : public ::testing::Test {
  protected:
    UI::Tree tree;
    UI::Widget* a = nullptr;
    void SetUp() override {
        auto w = UI::defaultWidget(UI::Text);
        w->name = "A";
        a = tree.add(nullptr, w, -1);
        UI::Animation fade;
        fade.name = "Fade";
        fade.length = 2.0f;
        UI::Track track;
        track.widget = "A";
        track.keys = {{0.0f, glm::vec4(0.0f)}, {2.0f, glm::vec4(1.0f)}};
        fade.tracks.push_back(track);
        tree.animations.push_back(fade);
        fade.name = "Short";
        fade.length = 1.0f;
        fade.event = "intro_done";
        fade.tracks[0].keys[1].time = 1.0f;
        tree.animations.push_back(fade);
    }
    int finished() const {
        int n = 0;
        for (const UI::WidgetEvent& e : tree.events) n += e.kind == UI::AnimationFinished;
        return n;
    }
};

TEST_F(Playbacks, ForwardOnceEndsInTheFourthStep) {
    ASSERT_TRUE(tree.play("Fade", UI::PlayForward, 1, 1.0f, nullptr));
    for (int i = 0; i < 3; ++i) tree.advanceAnimations(0.5f);
    EXPECT_EQ(finished(), 0);
    EXPECT_FLOAT_EQ(a->opacity, 0.75f);
    tree.advanceAnimations(0.5f);
    EXPECT_EQ(finished(), 1);
    EXPECT_FLOAT_EQ(a->opacity, 1.0f);
    EXPECT_FALSE(tree.isPlaying("Fade", nullptr));
    EXPECT_FALSE(tree.play("Nothing", UI::PlayForward, 1, 1.0f, nullptr));
}

TEST_F(Playbacks, LoopingWrapsAndPingPongCountsReturns) {
    tree.play("Fade", UI::PlayForward, 0, 1.0f, nullptr);
    std::vector<float> times;
    for (int i = 0; i < 4; ++i) {
        tree.advanceAnimations(0.5f);
        times.push_back(tree.animationTime("Fade"));
    }
    EXPECT_EQ(times, (std::vector<float>{0.5f, 1.0f, 1.5f, 0.0f}));
    tree.stopAll();
    tree.play("Short", UI::PlayPingPong, 1, 1.0f, nullptr);
    tree.advanceAnimations(1.5f);
    EXPECT_FLOAT_EQ(tree.animationTime("Short"), 0.5f);
    EXPECT_EQ(finished(), 0);
    tree.advanceAnimations(0.5f);
    ASSERT_EQ(finished(), 1);
    EXPECT_EQ(tree.events.back().widgetName, "intro_done");
    EXPECT_EQ(tree.events.back().text, "Short");
    tree.play("Short", UI::PlayPingPong, 2, 1.0f, nullptr);
    tree.advanceAnimations(2.5f);
    EXPECT_EQ(finished(), 1);
    tree.advanceAnimations(1.5f);
    EXPECT_EQ(finished(), 2);
}

TEST_F(Playbacks, ReverseScopesAndVanishedScopes) {
    tree.play("Short", UI::PlayReverse, 1, 1.0f, nullptr);
    EXPECT_FLOAT_EQ(tree.animationTime("Short"), 1.0f);
    tree.advanceAnimations(0.25f);
    EXPECT_FLOAT_EQ(a->opacity, 0.75f);
    tree.advanceAnimations(1.0f);
    EXPECT_EQ(finished(), 1);
    EXPECT_FLOAT_EQ(a->opacity, 0.0f);
    tree.play("Fade", UI::PlayForward, 1, 1.0f, a);
    tree.play("Fade", UI::PlayForward, 1, 1.0f, nullptr);
    ASSERT_EQ(tree.playbacks.size(), 1u);
    EXPECT_EQ(tree.playbacks[0].widgetId, 0u);
    tree.play("Fade", UI::PlayForward, 0, 1.0f, a);
    tree.events.clear();
    tree.remove(a);
    tree.advanceAnimations(0.1f);
    EXPECT_EQ(finished(), 1);
    ASSERT_EQ(tree.playbacks.size(), 1u);
    EXPECT_EQ(tree.playbacks[0].widgetId, 0u);
}

TEST(Playback, ScopedTracksFindSuffixedNames) {
    UI::Tree tree;
    auto card = UI::defaultWidget(UI::Overlay);
    card->name = "Card";
    auto title = UI::defaultWidget(UI::Text);
    title->name = "Title_2";
    card->insertChild(std::move(title), -1);
    UI::Widget* scope = tree.add(nullptr, card, -1);
    UI::Track track;
    track.widget = "Title";
    EXPECT_EQ(tree.trackWidget(track, scope), scope->find("Title_2"));
    EXPECT_EQ(tree.trackWidget(track, nullptr), nullptr);
}

} // namespace
