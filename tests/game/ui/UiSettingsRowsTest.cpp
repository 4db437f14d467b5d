// The settings screen's rows: help texts, slider drawing and dragging,
// choices stepping round, toggles and the section header's advance.

#include "LobbyImGui.h"
#include "game/ui/UiSettingsRows.h"

#include <gtest/gtest.h>

namespace ui = tavrok::ui;
using UiTesting::LobbyImGui;

namespace {

ui::SettingsLayout layoutAt(ImDrawList* dl, ImFont* font, float y) {
    ui::SettingsLayout layout;
    layout.dl = dl;
    layout.font = font;
    layout.x = 100;
    layout.w = 1000;
    layout.y = y;
    layout.h = 58;
    layout.p = 66;
    return layout;
}

TEST(UiSettingsRows, HoveredRowShowsItsHelpOtherwiseTheTabs) {
    LobbyImGui gui;
    for (const auto& [mouseY, title] : {std::pair{130.0f, "Volume"}, std::pair{900.0f, "Audio"}}) {
        ImDrawList* dl = gui.frame(300, mouseY);
        ui::helpTitle = "Audio";
        ui::helpText = "Sound levels.";
        ui::SettingsLayout layout = layoutAt(dl, gui.font, 100);
        float volume = 0.5f;
        EXPECT_FLOAT_EQ(ui::settingsSlider(layout, "Volume", volume, 0, 1, "%.0f %%", 100, "How loud."), 166);
        EXPECT_EQ(ui::helpTitle, title);
        EXPECT_EQ(ui::helpText, std::string(title) == "Volume" ? "How loud." : "Sound levels.");
    }
}

TEST(UiSettingsRows, SliderKnobClampsAndDragFollowsTheMouse) {
    LobbyImGui gui;
    const float c = 100 + 1000 - 480;
    struct Case {
        float value, mouseX;
        bool down;
        float knobX, after;
    };
    const Case cases[] = {
        {2.0f, 0, false, c + 380, 2.0f},         // out of range: knob at the nearer end, value kept
        {-1.0f, 0, false, c, -1.0f},              //
        {0.25f, c + 190, true, c + 95, 0.5f},     // pressed over the track: follows in the same frame
        {0.25f, c - 8, true, c + 95, 0.0f},       // left of the track, inside the drag area
        {0.25f, c + 389, true, c + 95, 1.0f},     // right of the track, inside the drag area
        {0.25f, c + 190, false, c + 95, 0.25f},   // hovering alone changes nothing
    };
    for (const Case& k : cases) {
        ImDrawList* dl = gui.frame(k.mouseX, 120, k.down);
        ui::SettingsLayout layout = layoutAt(dl, gui.font, 100);
        float value = k.value;
        ui::settingsSlider(layout, "Volume", value, 0, 1, "%.0f %%", 100, "");
        EXPECT_FLOAT_EQ(value, k.after) << k.value << " at " << k.mouseX;
        ImVec2 min, max;
        ASSERT_TRUE(LobbyImGui::bounds(dl, ui::rgba(ui::gold), min, max));
        EXPECT_NEAR(max.x, k.knobX + 11, 0.01) << "the knob is the rightmost gold";
    }
}

TEST(UiSettingsRows, ChoicesStepRoundAndTogglesFlip) {
    LobbyImGui gui;
    const float c = 100 + 1000 - 480;
    const std::vector<std::string> options = {"LOW", "MEDIUM", "HIGH"};
    struct Case {
        int index;
        float clickX;
        int expected;
    };
    for (const Case& k : {Case{0, c + 20, 2}, Case{2, c + 430, 0}, Case{1, c + 430, 2}, Case{1, c + 20, 0}}) {
        ImDrawList* dl = gui.clickFrame(k.clickX, 130);
        ui::SettingsLayout layout = layoutAt(dl, gui.font, 100);
        int index = k.index;
        EXPECT_FLOAT_EQ(ui::settingsChoice(layout, "Quality", options, index, ""), 166);
        EXPECT_EQ(index, k.expected) << k.index << " clicked at " << k.clickX;
    }

    bool on = true;
    ImDrawList* dl = gui.clickFrame(c + 430, 130);
    ui::SettingsLayout layout = layoutAt(dl, gui.font, 100);
    ui::settingsToggle(layout, "Vsync", on, "");
    EXPECT_FALSE(on);
    dl = gui.clickFrame(c + 430, 130);
    layout = layoutAt(dl, gui.font, 100);
    ui::settingsToggle(layout, "Vsync", on, "");
    EXPECT_TRUE(on);
}

TEST(UiSettingsRows, HeaderAdvancesPastItsRule) {
    LobbyImGui gui;
    ImDrawList* dl = gui.frame();
    ui::SettingsLayout layout = layoutAt(dl, gui.font, 100);
    EXPECT_FLOAT_EQ(ui::settingsHeader(layout, "DISPLAY"), 160);
    EXPECT_FLOAT_EQ(layout.y, 160);
    ImVec2 min, max;
    ASSERT_TRUE(LobbyImGui::bounds(dl, ui::rgba(1, 1, 1, 0.2f), min, max));
    EXPECT_FLOAT_EQ(min.y, 152);
    EXPECT_FLOAT_EQ(max.y, 154);
    EXPECT_FLOAT_EQ(max.x - min.x, 1000);
}

} // namespace
