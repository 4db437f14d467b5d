// The lobby toolkit drawn into a headless ImGui context: the reference
// system, the hit test and its blocking rules, colours, shadowed texts,
// buttons, pills, the text field, hover sounds and digit grouping.

#include "LobbyImGui.h"
#include "audio/engine/EngineFixture.h"
#include "game/ui/UiToolkit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ui = tavrok::ui;
using UiTesting::LobbyImGui;

namespace {

TEST(UiToolkit, ReferenceSystemFollowsTheNarrowerSide) {
    struct Case {
        float w, h, scale, refW, refH;
    };
    const Case cases[] = {
        {2560, 1080, 1, 2560, 1080},
        {1280, 1024, 2.0f / 3.0f, 1920, 1536},
        {1920, 1080, 1, 1920, 1080},
        {3840, 2160, 2, 1920, 1080},
        {1600, 900, 1600.0f / 1920.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        ui::setReference(c.w, c.h);
        EXPECT_FLOAT_EQ(ui::scale, c.scale) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(ui::refWidth, c.refW) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(ui::refHeight, c.refH) << c.w << " x " << c.h;
    }
    LobbyImGui::resetToolkit();
}

TEST(UiToolkit, HitTestEdgesAndBlockingRules) {
    LobbyImGui gui(1280, 720); // scale 2/3: the test runs in reference units through the scale
    struct Case {
        const char* what;
        float mx, my;
        bool blocked, panelOpen, insidePanel, expect;
    };
    // ImGui floors the mouse to whole pixels: every point and edge below is a whole pixel at scale 2/3.
    // Widget at (99, 99, 201, 51); panel at (249, 0, 300, 720).
    const Case cases[] = {
        {"top-left corner", 99, 99, false, false, false, true},
        {"bottom-right corner", 300, 150, false, false, false, true},
        {"just outside", 301.5f, 150, false, false, false, false},
        {"inside", 201, 120, false, false, false, true},
        {"blocked", 201, 120, true, false, false, false},
        {"under the open panel", 261, 120, false, true, false, false},
        {"on the panel's edge", 249, 120, false, true, false, false},
        {"beside the open panel", 201, 120, false, true, false, true},
        {"the panel's own widget", 261, 120, false, true, true, true},
    };
    for (const Case& c : cases) {
        ui::hoverBlocked = c.blocked;
        ui::panelRect = c.panelOpen ? ui::Rect{249, 0, 300, 720} : ui::Rect{};
        ui::insidePanel = c.insidePanel;
        gui.frame(c.mx, c.my);
        EXPECT_EQ(ui::hovered(99, 99, 201, 51), c.expect) << c.what;
    }
}

TEST(UiToolkit, ColoursPackRedLowAlphaHigh) {
    EXPECT_EQ(ui::rgba(1, 0, 0, 1), 0xff0000ffu);
    EXPECT_EQ(ui::rgba(0, 0, 1, 0), 0x00ff0000u);
    EXPECT_EQ(ui::rgba(-2, 3, 0.5f, 0.35f), 0x5980ff00u);
    EXPECT_EQ(ui::rgba(ui::gold), ui::rgba(1, 0.847f, 0.29f, 1));
    EXPECT_EQ(ui::rgba(0.5f, 0.5f, 0.5f, 0.5f) & 0xff, 128u); // 127.5 + 0.5 truncates to 128
}

TEST(UiToolkit, HoveredButtonsBrightenOrTurnDarkHovered) {
    const ui::Colour hoveredGold = ui::hoverFill(ui::gold);
    EXPECT_FLOAT_EQ(hoveredGold.r, 1);
    EXPECT_NEAR(hoveredGold.g, 0.9786f, 1e-4);
    EXPECT_NEAR(hoveredGold.b, 0.3548f, 1e-4);
    EXPECT_FLOAT_EQ(hoveredGold.a, 1);
    EXPECT_EQ(ui::hoverFill(ui::darkButton), ui::darkButtonHovered);

    LobbyImGui gui;
    ImDrawList* dl = gui.frame(150, 120);
    ui::button(dl, gui.font, "PLAY", 100, 100, 200, 60, 30, ui::gold, ui::darkText);
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(hoveredGold)));
    EXPECT_FALSE(LobbyImGui::hasColour(dl, ui::rgba(ui::gold)));
    dl = gui.frame(50, 50);
    ui::button(dl, gui.font, "PLAY", 100, 100, 200, 60, 30, ui::gold, ui::darkText);
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(ui::gold)));
}

TEST(UiToolkit, ButtonClicksOnlyInThePressFrameAndWhenEnabled) {
    LobbyImGui gui;
    ImDrawList* dl = gui.frame(150, 120, false);
    EXPECT_FALSE(ui::button(dl, gui.font, "OK", 100, 100, 200, 60, 26, ui::darkButton, ui::white));
    dl = gui.frame(150, 120, true);
    EXPECT_TRUE(ui::button(dl, gui.font, "OK", 100, 100, 200, 60, 26, ui::darkButton, ui::white));
    dl = gui.frame(150, 120, true); // held, not pressed again
    EXPECT_FALSE(ui::button(dl, gui.font, "OK", 100, 100, 200, 60, 26, ui::darkButton, ui::white));

    ui::lastHovered.clear();
    dl = gui.clickFrame(150, 120);
    EXPECT_FALSE(ui::enabledButton(dl, gui.font, "OK", 100, 100, 200, 60, 26, ui::gold, false, ui::darkText));
    EXPECT_TRUE(ui::lastHovered.empty()) << "a disabled button never takes the hover sound";
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(0.152f, 0.152f, 0.152f, 0.85f)));
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(1, 1, 1, 0.45f)));
    EXPECT_FALSE(LobbyImGui::hasColour(dl, ui::rgba(ui::hoverFill(ui::gold))));

    dl = gui.clickFrame(150, 120);
    EXPECT_TRUE(ui::enabledButton(dl, gui.font, "OK", 100, 100, 200, 60, 26, ui::gold, true, ui::darkText));
    EXPECT_EQ(ui::lastHovered, "btnOK100100");
}

TEST(UiToolkit, TextsHaveADownwardShadowAndAlign) {
    LobbyImGui gui(1280, 720); // scale 2/3
    const float s = ui::scale;
    const std::string label = "HELLO";
    const float w = ui::textWidth(gui.font, label, 30);
    ASSERT_GT(w, 0);
    struct Case {
        int alignment;
        float left; // reference units
    };
    for (const Case c : {Case{ui::AlignLeft, 600}, Case{ui::AlignCentre, 600 - w / 2}, Case{ui::AlignRight, 600 - w}}) {
        ImDrawList* dl = gui.frame();
        const ui::Colour ink{0.2f, 0.4f, 0.6f, 0.8f};
        ui::text(dl, gui.font, label, 30, 600, 300, ink, c.alignment);
        ImVec2 shadowMin, shadowMax, inkMin, inkMax;
        ASSERT_TRUE(LobbyImGui::bounds(dl, ui::rgba(0, 0, 0, 0.35f * 0.8f), shadowMin, shadowMax));
        ASSERT_TRUE(LobbyImGui::bounds(dl, ui::rgba(ink), inkMin, inkMax));
        EXPECT_NEAR(shadowMin.x, inkMin.x, 1e-3);
        EXPECT_NEAR(shadowMin.y - inkMin.y, 2 * s, 1.0) << "glyphs are placed on whole pixels";
        EXPECT_GT(shadowMin.y, inkMin.y);
        // The glyphs' quads start at or slightly right of the pen position.
        EXPECT_GE(inkMin.x, c.left * s - 1e-3) << c.alignment;
        EXPECT_LT(inkMin.x, c.left * s + 3) << c.alignment;
        EXPECT_GE(inkMin.y, 300 * s - 1e-3);
    }
    ImDrawList* dl = gui.frame();
    ui::goldText(dl, gui.font, label, 30, 600, 300, ui::AlignLeft);
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(ui::gold)));
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(0, 0, 0, 0.35f)));
}

TEST(UiToolkit, PillsMeasureTheirLabelAndShowSelection) {
    LobbyImGui gui;
    bool clicked = true;
    ImDrawList* dl = gui.frame();
    const float labelWidth = ui::textWidth(gui.font, "LOCKER", 24);
    EXPECT_FLOAT_EQ(ui::pill(dl, gui.font, "LOCKER", 10, 10, 48, 24, false, clicked, 20, 0), labelWidth + 40);
    EXPECT_FALSE(clicked);
    EXPECT_FLOAT_EQ(ui::pill(dl, gui.font, "LOCKER", 10, 10, 48, 24, false, clicked, 20, 400), 400);
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(ui::darkButton)));

    dl = gui.frame();
    ui::pill(dl, gui.font, "SHOP", 10, 10, 48, 24, true, clicked, 20, 0);
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(1, 1, 1, 0.97f)));
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(ui::darkText)));

    dl = gui.clickFrame(20, 20);
    ui::pill(dl, gui.font, "SHOP", 10, 10, 48, 24, true, clicked, 20, 0);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(LobbyImGui::hasColour(dl, ui::rgba(1, 1, 1, 1)));
}

TEST(UiToolkit, TextFieldsTakeFocusTypeAndSubmit) {
    LobbyImGui gui;
    char name[8] = "";
    char other[16] = "";
    const auto draw = [&](ImDrawList* dl) {
        const bool a = ui::textField(dl, gui.font, "name", name, sizeof name, "NAME", 100, 100, 400);
        const bool b = ui::textField(dl, gui.font, "other", other, sizeof other, "OTHER", 100, 200, 400);
        return std::make_pair(a, b);
    };
    draw(gui.clickFrame(120, 120));
    EXPECT_EQ(ui::focusedField, "name");

    gui.frame(120, 120);
    for (const char* c = "abc\tdefghijk"; *c; ++c)
        gui.io().AddInputCharacter(static_cast<unsigned>(*c));
    draw(ImGui::GetForegroundDrawList());
    EXPECT_STREQ(name, "abcdefg") << "capacity 8 holds 7 characters, a tab is dropped";
    EXPECT_TRUE(gui.io().InputQueueCharacters.empty());
    EXPECT_STREQ(other, "");

    gui.setKey(ImGuiKey_Backspace, true);
    draw(gui.frame(120, 120));
    gui.setKey(ImGuiKey_Backspace, false);
    EXPECT_STREQ(name, "abcdef");

    draw(gui.clickFrame(120, 220)); // the other field takes the focus
    EXPECT_EQ(ui::focusedField, "other");
    draw(gui.clickFrame(1500, 900)); // empty space drops it
    EXPECT_EQ(ui::focusedField, "");

    draw(gui.clickFrame(120, 120));
    gui.setKey(ImGuiKey_Enter, true);
    EXPECT_EQ(draw(gui.frame(120, 120)), std::make_pair(true, false));
    EXPECT_EQ(ui::focusedField, "");
    EXPECT_EQ(draw(gui.frame(120, 120)), std::make_pair(false, false)) << "Enter counts once";
    gui.setKey(ImGuiKey_Enter, false);

    draw(gui.clickFrame(120, 120));
    gui.setKey(ImGuiKey_Escape, true);
    EXPECT_EQ(draw(gui.frame(120, 120)), std::make_pair(false, false));
    EXPECT_EQ(ui::focusedField, "");
    gui.setKey(ImGuiKey_Escape, false);
}

TEST(UiToolkit, ThousandsGroupsDigits) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},           {999, "999"},         {1000, "1,000"},       {-1500, "-1,500"},
        {1234567, "1,234,567"}, {-999, "-999"}, {INT32_MAX, "2,147,483,647"}, {INT32_MIN, "-2,147,483,648"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ui::thousands(value), expected) << value;
}

class UiHoverSound : public AudioTesting::OfflineEngine {};

TEST_F(UiHoverSound, PlaysOncePerEntryAndClicksSound) {
    sound("ui_hover", 1, 48000, [](int64_t, int) { return 0.1f; });
    sound("ui_click", 1, 48000, [](int64_t, int) { return 0.1f; });
    start(AudioTesting::bareMix());
    LobbyImGui gui;
    const auto draw = [&](float mx, float my, bool down = false) {
        return ui::button(gui.frame(mx, my, down), gui.font, "GO", 100, 100, 200, 60, 26, ui::darkButton, ui::white);
    };
    draw(150, 120);
    EXPECT_EQ(Audio::activeVoiceCount(), 1);
    draw(160, 130);
    draw(170, 140);
    EXPECT_EQ(Audio::activeVoiceCount(), 1) << "no repeat while the mouse stays";
    draw(900, 900);
    EXPECT_TRUE(ui::lastHovered.empty());
    draw(150, 120);
    EXPECT_EQ(Audio::activeVoiceCount(), 2) << "plays again after leaving and re-entering";
    EXPECT_TRUE(draw(150, 120, true));
    EXPECT_EQ(Audio::activeVoiceCount(), 3) << "the click sound";

    ui::enabledButton(gui.frame(150, 120, false), gui.font, "NO", 300, 300, 100, 50, 26, ui::gold, false, ui::white);
    ui::enabledButton(gui.frame(320, 320, true), gui.font, "NO", 300, 300, 100, 50, 26, ui::gold, false, ui::white);
    EXPECT_EQ(Audio::activeVoiceCount(), 3) << "a disabled button is silent";
}

} // namespace
