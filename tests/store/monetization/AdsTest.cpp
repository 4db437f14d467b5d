#include "store/monetization/Ads.h"

#include "LogSupport.h"
#include "store/Store.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

/// A fresh module: default settings, a new sandbox, an empty local wallet and no save system.
struct AdsTest : ::testing::Test {
    void SetUp() override {
        Ads::reset();
        Ads::configure(json::object());
        Store::localWallet() = Store::Wallet();
        Store::slotHooks() = {};
        Log::clear();
    }
    void TearDown() override { Ads::reset(); }
};

TEST_F(AdsTest, SettingsAreReadClampedAndStopAtAWrongType) {
    const struct {
        const char* settings;
        std::int64_t reward;
        float seconds;
        bool fill;
    } cases[] = {
        {R"({"monetization": {"ads": {"rewardCurrency": 25.9}, "sandbox": {"adSeconds": 90}}})", 25, 60.0f, true},
        {R"({"monetization": {"ads": {"rewardCurrency": -4}, "sandbox": {"adSeconds": -3, "adFill": false}}})", 0,
         0.0f, false},
        {R"({"monetization": {"ads": {"rewardCurrency": 1e30}}})", 9223372036854775807, 2.0f, true},
        {R"({"monetization": []})", 0, 2.0f, true},
        {R"([1])", 0, 2.0f, true},
    };
    for (const auto& c : cases) {
        Ads::configure(json::parse(c.settings));
        EXPECT_EQ(Ads::rewardCurrency(), c.reward) << c.settings;
        EXPECT_EQ(Ads::sandboxSettings().adSeconds, c.seconds) << c.settings;
        EXPECT_EQ(Ads::sandboxSettings().adFill, c.fill) << c.settings;
    }
    const json wrong = json::parse(R"({"monetization": {"ads": {"rewardCurrency": 7}, "sandbox": {"adSeconds": 5,
        "adFill": "yes"}}})");
    EXPECT_THROW(Ads::configure(wrong), json::type_error);
    EXPECT_EQ(Ads::rewardCurrency(), 7) << "what came before the wrong key stays";
    EXPECT_EQ(Ads::sandboxSettings().adSeconds, 5.0f);
}

TEST_F(AdsTest, SandboxRefusesBannersSecondAdsAndNoFill) {
    EXPECT_FALSE(Ads::show(Ads::Format::Banner, ""));
    ASSERT_TRUE(Ads::show(Ads::Format::Interstitial, "level_end"));
    EXPECT_FALSE(Ads::show(Ads::Format::Rewarded, "other"));
    EXPECT_TRUE(Ads::showing());
    Ads::provider().close();
    EXPECT_FALSE(Ads::showing());

    Ads::configure(json::parse(R"({"monetization": {"sandbox": {"adFill": false}}})"));
    for (Ads::Format format : {Ads::Format::Banner, Ads::Format::Interstitial, Ads::Format::Rewarded})
        EXPECT_FALSE(Ads::ready(format));
    EXPECT_FALSE(Ads::show(Ads::Format::Rewarded, ""));
    const auto results = Ads::takeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].placement, "level_end");
    EXPECT_FALSE(results[0].completed);
    EXPECT_TRUE(Ads::takeResults().empty());
}

TEST_F(AdsTest, OnlyACompletedRewardedAdPays) {
    Ads::configure(json::parse(R"({"monetization": {"ads": {"rewardCurrency": 50}, "sandbox": {"adSeconds": 1}}})"));
    int saves = 0;
    Store::slotHooks().write = [&](const std::string& slot, const json&) { return ++saves, slot == "store"; };

    ASSERT_TRUE(Ads::show(Ads::Format::Rewarded, "revive"));
    Ads::tick(0.6f);
    EXPECT_TRUE(Ads::showing());
    Ads::tick(0.4f);
    EXPECT_FALSE(Ads::showing());
    ASSERT_TRUE(Ads::show(Ads::Format::Rewarded, ""));
    Ads::provider().close();
    ASSERT_TRUE(Ads::show(Ads::Format::Interstitial, ""));
    Ads::tick(1.0f);

    EXPECT_EQ(Store::localWallet().balance, 50);
    EXPECT_EQ(saves, 1);
    const auto results = Ads::takeResults();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].reward, 50);
    EXPECT_TRUE(results[0].completed);
    EXPECT_EQ(results[1].reward, 0);
    EXPECT_FALSE(results[1].completed);
    EXPECT_EQ(results[2].reward, 0);
    EXPECT_EQ(TestSupport::countLogged("Ads (Sandbox): rewarded shown to the end, rewarded 50"), 1);
    EXPECT_EQ(TestSupport::countLogged("Ads (Sandbox): rewarded closed early"), 1);
    EXPECT_EQ(TestSupport::countLogged("Ads (Sandbox): interstitial shown to the end"), 1);
}

TEST_F(AdsTest, ResetDropsAnOpenAdWithoutARecord) {
    ASSERT_TRUE(Ads::show(Ads::Format::Interstitial, ""));
    Ads::reset();
    EXPECT_FALSE(Ads::showing());
    Ads::tick(10.0f);
    EXPECT_TRUE(Ads::takeResults().empty());
}

TEST_F(AdsTest, FormatNames) {
    EXPECT_EQ(Ads::formatName(Ads::Format::Banner), "banner");
    EXPECT_EQ(Ads::formatName(Ads::Format::Rewarded), "rewarded");
    EXPECT_EQ(Ads::formatName(static_cast<Ads::Format>(9)), "interstitial");
    Ads::Format format = Ads::Format::Banner;
    EXPECT_TRUE(Ads::parseFormat("rewarded", format));
    EXPECT_EQ(format, Ads::Format::Rewarded);
    EXPECT_FALSE(Ads::parseFormat("Rewarded", format));
    EXPECT_EQ(format, Ads::Format::Rewarded);
}

/// An ImGui context with a font atlas built, one frame at a time, the mouse placed by the test.
struct AdsDrawTest : AdsTest {
    ImGuiContext* context = nullptr;
    void SetUp() override {
        AdsTest::SetUp();
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr; // no imgui.ini in the working folder
        io.DisplaySize = ImVec2(1600, 1000);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override {
        ImGui::DestroyContext(context);
        AdsTest::TearDown();
    }
    /// Draws one frame of the ads over a view 1600 wide and keeps the vertices they added.
    void drawFrame(ImVec2 mouse, bool click, float height = 1000) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = click;
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetForegroundDrawList();
        const int before = list->VtxBuffer.Size;
        Ads::draw(list, 0, 0, 1600, height);
        frameVertices.assign(list->VtxBuffer.Data + before, list->VtxBuffer.Data + list->VtxBuffer.Size);
        ImGui::EndFrame();
        if (click) { // a frame with the button up, so that the next press is a click again
            io.MouseDown[0] = false;
            ImGui::NewFrame();
            ImGui::EndFrame();
        }
    }
    std::vector<ImDrawVert> frameVertices;
};

TEST_F(AdsDrawTest, BannerHeightFollowsTheView) {
    const struct {
        const char* position;
        float height;
        float top, bottom; ///< the strip's edges
    } cases[] = {{"top", 1000, 0, 70}, {"Top", 1000, 930, 1000}, {"bottom", 400, 360, 400}};
    for (const auto& c : cases) {
        Ads::showBanner(c.position);
        drawFrame(ImVec2(-1, -1), false, c.height);
        ASSERT_GE(frameVertices.size(), 4u);
        // The strip's filled rectangle comes first.
        float top = 1e9f, bottom = -1e9f;
        for (int i = 0; i < 4; ++i) {
            top = std::min(top, frameVertices[i].pos.y);
            bottom = std::max(bottom, frameVertices[i].pos.y);
        }
        EXPECT_FLOAT_EQ(top, c.top) << c.position << " " << c.height;
        EXPECT_FLOAT_EQ(bottom, c.bottom) << c.position << " " << c.height;
    }
    Ads::hideBanner();
    drawFrame(ImVec2(-1, -1), false, 1000);
    EXPECT_TRUE(frameVertices.empty());
}

TEST_F(AdsDrawTest, AClickOnTheCloseBoxEdgeClosesAndOneOutsideDoesNot) {
    ASSERT_TRUE(Ads::show(Ads::Format::Rewarded, ""));
    // Panel from (160, 200) to (1440, 800): the close box spans x 1406..1430, y 210..234.
    drawFrame(ImVec2(1405, 220), true);
    EXPECT_TRUE(Ads::showing()) << "a click just outside the box";
    drawFrame(ImVec2(1406, 234), true);
    EXPECT_FALSE(Ads::showing()) << "a click on the box's corner";
    const auto results = Ads::takeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].completed);
    Ads::draw(nullptr, 0, 0, 10, 10); // a null list draws nothing
}

} // namespace
