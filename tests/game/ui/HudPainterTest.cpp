#include "HeadlessImGui.h"

#include "game/ui/HudPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using TestSupport::HeadlessImGui;

TEST(HudScale, LimitedByTheTighterSide) {
    struct Case {
        float w, h, s;
    } cases[] = {{1920, 1080, 1}, {3840, 1080, 1}, {1280, 1024, 0.6667f}, {2560, 1440, 1.3333f}, {800, 1080, 0.41667f}};
    for (const Case& c : cases)
        EXPECT_NEAR(tavrok::hudScale(c.w, c.h), c.s, 1e-4) << c.w << " x " << c.h;
}

TEST(HudPainter, ShadowAlphaIsFortyFivePercentRoundedDown) {
    struct Case {
        int alpha, shadow;
    } cases[] = {{255, 114}, {100, 45}, {3, 1}, {2, 0}, {0, 0}};
    for (const Case& c : cases) {
        ImU32 colour = IM_COL32(10, 200, 30, c.alpha);
        EXPECT_EQ(tavrok::hudShadowColour(colour), IM_COL32(0, 0, 0, c.shadow)) << c.alpha;
    }
}

TEST(HudPainter, TextAlignsOnItsMeasuredWidthOverAShadow) {
    HeadlessImGui gui;
    const float s = 1.5f;
    tavrok::HudPainter painter{gui.list(), gui.font(), s};
    const ImU32 colours[3] = {IM_COL32(255, 0, 0, 255), IM_COL32(0, 255, 0, 255), IM_COL32(0, 0, 255, 255)};
    float widths[3];
    for (int align = 0; align < 3; ++align)
        widths[align] = painter.text(20, 500, 100, colours[align], "ALIVE 12", align);
    float expected = gui.font()->CalcTextSizeA(20 * s, FLT_MAX, 0, "ALIVE 12").x;
    for (float w : widths)
        EXPECT_FLOAT_EQ(w, expected);
    float left = gui.minX(colours[0]);
    // ImGui puts text on whole pixels.
    EXPECT_NEAR(gui.minX(colours[1]), left - expected / 2, 1.0);
    EXPECT_NEAR(gui.minX(colours[2]), left - expected, 1.0);
    // The shadows: three of them, black at alpha 114, 2s right and down of their texts.
    const ImU32 shadow = IM_COL32(0, 0, 0, 114);
    EXPECT_EQ(gui.verticesOf(shadow).size(), 3 * gui.verticesOf(colours[0]).size());
    EXPECT_NEAR(gui.minX(shadow), gui.minX(colours[2]) + 2 * s, 1.0);
    EXPECT_NEAR(gui.minY(shadow), gui.minY(colours[0]) + 2 * s, 1.0);
}

TEST(HudPainter, EmptyTextAndFaintTextDrawNoShadow) {
    HeadlessImGui gui;
    tavrok::HudPainter painter{gui.list(), gui.font(), 1};
    size_t before = gui.list().VtxBuffer.Size;
    EXPECT_EQ(painter.textAt(20, 10, 10, IM_COL32_WHITE, ""), 0.0f);
    EXPECT_EQ(gui.list().VtxBuffer.Size, static_cast<int>(before));
    painter.textAt(20, 10, 10, IM_COL32(255, 255, 255, 2), "X");
    EXPECT_EQ(gui.list().VtxBuffer.Size, static_cast<int>(before) + 4); // the text's one glyph, no shadow
}

TEST(OverlayPrinter, LongLinesAreCutAfter159Characters) {
    HeadlessImGui gui;
    tavrok::OverlayPrinter printer{gui.list(), gui.font(), 0.5f, 100, 50, 18}; // small enough to stay on screen
    const ImU32 colour = IM_COL32(200, 220, 255, 255);
    float next = printer.line(colour, "%s", std::string(200, 'x').c_str());
    EXPECT_FLOAT_EQ(next, 68);
    EXPECT_FLOAT_EQ(printer.y, 68);
    EXPECT_EQ(gui.verticesOf(colour).size(), 159u * 4);
    EXPECT_NEAR(gui.minX(colour), 100 + 6, 2.0); // 12s into the column (plus the glyph's bearing)
    printer.line(colour, "%d ms", 7);
    EXPECT_EQ(gui.verticesOf(colour).size(), 159u * 4 + 3 * 4); // "7 ms": the blank has no quad
}

TEST(LookDirection, YawAndPitchInDegrees) {
    struct Case {
        float yaw, pitch, x, y, z;
    } cases[] = {{0, 0, 0, 0, -1}, {90, 0, -1, 0, 0}, {180, 0, 0, 0, 1}, {-90, 0, 1, 0, 0}, {0, 90, 0, 1, 0},
                 {45, -30, -0.61237f, -0.5f, -0.61237f}};
    for (const Case& c : cases) {
        glm::vec3 d = tavrok::lookDirection(c.yaw, c.pitch);
        EXPECT_NEAR(d.x, c.x, 1e-5) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(d.y, c.y, 1e-5) << c.yaw << " " << c.pitch;
        EXPECT_NEAR(d.z, c.z, 1e-5) << c.yaw << " " << c.pitch;
    }
}

} // namespace
