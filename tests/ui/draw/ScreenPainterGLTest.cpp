// Drawing widget trees on the software driver: a reference screen of every kind against its golden picture, drawn
// twice to the same pixels, and pixel checks of brushes, opacity, clipping, text and the state left behind.

#include "../UiTestSupport.h"

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "ui/draw/ScreenPainter.h"

#include <glad/gl.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

class PainterTest : public GLTest {
  protected:
    PainterTest() : GLTest(false, 640, 480) {}
    TestSupport::TempDir dir;
    UIDraw::ScreenPainter painter;

    void SetUp() override {
        GLTest::SetUp();
        UiTest::useFolder(dir.path().string());
        std::string error;
        ASSERT_TRUE(painter.init(&error)) << error;
    }
    void TearDown() override {
        painter.release();
        UI::setPathResolver(nullptr);
        UI::Fonts::reset();
        GLTest::TearDown();
    }
    TestSupport::Image drawScreen(UI::Screen& screen) {
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        screen.update(UI::Input{}, {640, 480}, 0.0f);
        painter.draw(screen, {640, 480});
        return readFramebuffer();
    }
};

json place(const char* type, const char* name, float x, float y, float w, float h) {
    return {{"type", type}, {"name", name}, {"slot", {{"offsets", {x, y, w, h}}}}};
}

// Every kind on one screen, each in its designer look with a few states shown.
json everyKind() {
    json children = json::array();
    children.push_back(place("Border", "Border", 10, 10, 150, 80));
    children.back()["children"] = {{{"type", "Text"}, {"text", "In a border"}, {"fontSize", 18}}};
    children.push_back(place("Button", "Button", 170, 10, 140, 44));
    children.push_back(place("ProgressBar", "Progress", 320, 20, 140, 16));
    children.push_back(place("Slider", "Slider", 470, 16, 150, 24));
    children.push_back(place("CheckBox", "Check", 10, 100, 150, 28));
    children.back()["checked"] = true;
    children.push_back(place("TextInput", "Input", 170, 64, 140, 36));
    children.push_back(place("ComboBox", "Combo", 320, 50, 140, 36));
    children.push_back(place("SpinBox", "Spin", 470, 50, 150, 36));
    children.back()["value"] = 40;
    children.push_back(place("ListView", "List", 10, 140, 150, 110));
    children.back()["items"] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};
    children.back()["itemHeight"] = 28;
    children.back()["selected"] = 1;
    children.push_back(place("KeySelector", "Key", 170, 110, 140, 44));
    children.push_back(place("Throbber", "Throbber", 320, 100, 48, 48));
    children.push_back(place("Image", "Image", 380, 100, 60, 60));
    children.back()["brush"] = {{"color", {0.2, 0.6, 0.3, 1.0}}, {"radius", 12}};
    children.push_back(place("RichText", "Rich", 450, 100, 180, 40));
    children.push_back(place("Text", "Text", 170, 170, 140, 30));
    children.back()["text"] = "Plain text";
    children.back()["shadowColor"] = {0, 0, 0, 1};
    children.back()["shadowOffset"] = {2, 2};
    json hbox = place("HorizontalBox", "Row", 320, 170, 300, 40);
    hbox["spacing"] = 6;
    hbox["children"] = {{{"type", "Spacer"}, {"size", {40, 40}}}, {{"type", "Border"}, {"slot", {{"fill", 1}}}},
                        {{"type", "Border"}, {"slot", {{"fill", 2}}}}};
    children.push_back(hbox);
    json vbox = place("VerticalBox", "Column", 10, 260, 150, 100);
    vbox["children"] = {{{"type", "Text"}, {"text", "First"}, {"fontSize", 16}},
                        {{"type", "Text"}, {"text", "Second"}, {"fontSize", 16}, {"color", {1, 0.8, 0.2, 1}}}};
    children.push_back(vbox);
    json grid = place("Grid", "Grid", 170, 220, 140, 80);
    grid["columns"] = 2;
    grid["spacing"] = 4;
    for (int i = 0; i < 4; ++i) {
        grid["children"].push_back({{"type", "Border"}, {"size", {60, 30}}, {"brush", {{"color", {0.3, 0.3 + 0.15 * i, 0.8, 1}}}}});
    }
    children.push_back(grid);
    json overlay = place("Overlay", "Overlay", 320, 220, 100, 60);
    overlay["children"] = {{{"type", "Image"}, {"brush", {{"color", {0.5, 0.1, 0.1, 1}}}}},
                           {{"type", "Text"}, {"text", "Over"}, {"slot", {{"hAlign", "Center"}, {"vAlign", "Center"}}}}};
    children.push_back(overlay);
    json scroll = place("ScrollBox", "Scroll", 430, 220, 100, 80);
    for (int i = 0; i < 4; ++i) scroll["children"].push_back({{"type", "Button"}, {"text", "Row " + std::to_string(i)}, {"fontSize", 14}});
    children.push_back(scroll);
    json sizeBox = place("SizeBox", "Sized", 540, 220, 90, 80);
    sizeBox["maxSize"] = {60, 40};
    sizeBox["children"] = {{{"type", "Image"}, {"brush", {{"color", {0.9, 0.9, 0.2, 1}}}}}};
    children.push_back(sizeBox);
    json switcher = place("WidgetSwitcher", "Switch", 170, 310, 140, 40);
    switcher["selected"] = 1;
    switcher["children"] = {{{"type", "Text"}, {"text", "Hidden page"}}, {{"type", "Text"}, {"text", "Page two"}}};
    children.push_back(switcher);
    json wrap = place("WrapBox", "Wrap", 320, 290, 120, 80);
    wrap["spacing"] = 4;
    for (int i = 0; i < 5; ++i) wrap["children"].push_back({{"type", "Spacer"}, {"size", {30, 20}}, {"brush", {{"color", {0.8, 0.4, 0.1, 1}}}}});
    children.push_back(wrap);
    json scaleBox = place("ScaleBox", "Scaled", 450, 310, 80, 40);
    scaleBox["children"] = {{{"type", "Text"}, {"text", "Scaled"}}};
    children.push_back(scaleBox);
    json safe = place("SafeZone", "Safe", 540, 310, 90, 50);
    safe["children"] = {{{"type", "Border"}, {"brush", {{"color", {0.2, 0.2, 0.9, 1}}, {"radius", 4}}}}};
    children.push_back(safe);
    json area = place("ExpandableArea", "Area", 10, 370, 200, 100);
    area["children"] = {{{"type", "Text"}, {"text", "Section body"}, {"fontSize", 16}}};
    children.push_back(area);
    json user = place("UserWidget", "User", 220, 370, 200, 100);
    user["source"] = "card.kui";
    children.push_back(user);
    json turned = place("Border", "Turned", 450, 390, 120, 50);
    turned["transform"] = {{"angle", 15}};
    turned["opacity"] = 0.6;
    turned["brush"] = {{"color", {0.9, 0.3, 0.6, 1}}, {"radius", 8}, {"borderColor", {1, 1, 1, 1}}, {"borderWidth", 3}};
    children.push_back(turned);
    return {{"type", "KelmorUI"}, {"scale", {{"rule", "None"}}}, {"root", {{"type", "Canvas"}, {"children", children}}}};
}

TEST_F(PainterTest, EveryKindMatchesItsReferenceOnEveryRun) {
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "card.kui",
                                       json{{"type", "KelmorUI"},
                                            {"root", {{"type", "Border"}, {"children", {{{"type", "Text"}, {"text", "User widget"}}}}}}}
                                           .dump()));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "screen.kui", everyKind().dump()));
    UI::Screen screen;
    auto tree = std::make_unique<UI::Tree>();
    std::string error;
    ASSERT_TRUE(tree->load("screen.kui", &error)) << error;
    tree->safeZone = {6, 6, 6, 6};
    const int id = screen.add(std::move(tree), 0);
    screen.setVisible(id, true);
    const TestSupport::Image first = drawScreen(screen);
    const TestSupport::Image second = drawScreen(screen);
    EXPECT_EQ(first.rgba, second.rgba);
    EXPECT_TRUE(TestSupport::matchesReference(first, "ui", "every_kind.png", 2));
}

TEST_F(PainterTest, BrushesOpacityClipsAndText) {
    const json document = {
        {"type", "KelmorUI"},
        {"scale", {{"rule", "None"}}},
        {"root",
         {{"type", "Canvas"},
          {"children",
           {{{"type", "Image"}, {"name", "Red"}, {"brush", {{"color", {1, 0, 0, 1}}}}, {"slot", {{"offsets", {0, 0, 100, 100}}}}},
            {{"type", "Image"},
             {"name", "Half"},
             {"opacity", 0.5},
             {"brush", {{"color", {0, 0, 1, 1}}}},
             {"slot", {{"offsets", {200, 0, 100, 100}}}}},
            {{"type", "Border"},
             {"name", "Clip"},
             {"clip", true},
             {"padding", 0},
             {"brush", {{"color", {0, 0, 0, 0}}}},
             {"slot", {{"offsets", {0, 200, 50, 50}}}},
             {"children", {{{"type", "Image"}, {"brush", {{"color", {0, 1, 0, 1}}}}, {"transform", {{"translation", {30, 0}}}}}}}},
            {{"type", "Text"},
             {"name", "Words"},
             {"text", "HHHH"},
             {"fontSize", 40},
             {"color", {1, 1, 1, 1}},
             {"slot", {{"offsets", {300, 300, 200, 60}}}}}}}}},
    };
    UI::Screen screen;
    auto tree = std::make_unique<UI::Tree>();
    ASSERT_TRUE(tree->read(document));
    const int id = screen.add(std::move(tree), 0);
    screen.setVisible(id, true);
    glEnable(GL_DEPTH_TEST);
    const TestSupport::Image image = drawScreen(screen);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_DEPTH_TEST);
    auto pixel = [&image](int x, int y) {
        const std::uint8_t* p = image.at(x, y);
        return glm::ivec3(p[0], p[1], p[2]);
    };
    EXPECT_EQ(pixel(50, 50), glm::ivec3(255, 0, 0));
    const glm::ivec3 half = pixel(250, 50);
    EXPECT_NEAR(half.z, 140, 2);
    EXPECT_NEAR(half.x, 13, 2);
    EXPECT_EQ(pixel(40, 225), glm::ivec3(0, 255, 0));
    EXPECT_EQ(pixel(20, 225), glm::ivec3(26, 26, 26));
    EXPECT_EQ(pixel(70, 225), glm::ivec3(26, 26, 26));
    int lit = 0;
    for (int y = 300; y < 360; ++y) {
        for (int x = 300; x < 500; ++x) lit += pixel(x, y).x > 200;
    }
    EXPECT_GT(lit, 200);
    int stray = 0;
    for (int y = 370; y < 470; ++y) {
        for (int x = 300; x < 500; ++x) stray += pixel(x, y).x > 40;
    }
    EXPECT_EQ(stray, 0);
}

} // namespace
