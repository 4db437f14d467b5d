// Layout: the scale rule, boxes with fill shares, Canvas slots, wrap boxes, grids, collapsed children, clipping,
// pictures and the grid's track limit.

#include "UiTestSupport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class LayoutTest : public ::testing::Test {
  protected:
    TestSupport::TempDir dir;
    UI::Tree tree;
    void SetUp() override { UiTest::useFolder(dir.path().string()); }
    void TearDown() override {
        UI::setPathResolver(nullptr);
        UI::Fonts::reset();
    }

    UI::Widget* add(UI::Widget* parent, int kind, const std::string& name = "") {
        auto w = UI::defaultWidget(kind);
        w->name = name;
        return tree.add(parent, w, -1);
    }
    // A widget of the kind as the root's only child, filling a viewport of w x h at scale 1.
    UI::Widget* filling(int kind, float w, float h) {
        tree.rule = UI::RuleNone;
        UI::Widget* panel = add(nullptr, kind, "Panel");
        panel->anchorMax = {1, 1};
        panel->offsets = glm::vec4(0.0f);
        (void)w;
        (void)h;
        return panel;
    }
};

void expectRect(const UI::Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.x, x, 1e-3f);
    EXPECT_NEAR(r.y, y, 1e-3f);
    EXPECT_NEAR(r.w, w, 1e-3f);
    EXPECT_NEAR(r.h, h, 1e-3f);
}

TEST_F(LayoutTest, ScaleRules) {
    struct Case {
        int rule;
        glm::vec2 viewport;
        float userScale;
        float scale;
    };
    const Case cases[] = {
        {UI::ShortestSide, {1280, 720}, 1, 0.666f},  {UI::ShortestSide, {1920, 1080}, 1, 1.0f},
        {UI::ShortestSide, {2560, 1440}, 1, 1.3333f}, {UI::LongestSide, {1280, 720}, 1, 1.0f + 7.0f * 200.0f / 7560.0f},
        {UI::ScaleToFit, {960, 1080}, 1, 0.5f},      {UI::RuleNone, {640, 480}, 2, 2.0f},
        {UI::ShortestSide, {1920, 1080}, 0, 0.01f},
    };
    for (const Case& c : cases) {
        tree.rule = c.rule;
        tree.userScale = c.userScale;
        EXPECT_NEAR(tree.layoutScale(c.viewport), c.scale, 1e-4f) << c.rule << " " << c.viewport.x;
    }
    tree.rule = UI::ShortestSide;
    tree.userScale = 1;
    tree.curve.clear();
    EXPECT_FLOAT_EQ(tree.layoutScale({1920, 1080}), 1.0f);
}

TEST_F(LayoutTest, HorizontalBoxSharesFreeSpace) {
    UI::Widget* box = filling(UI::HorizontalBox, 300, 100);
    box->spacing = 10;
    UI::Widget* fixed = add(box, UI::Spacer);
    fixed->size = {50, 10};
    UI::Widget* one = add(box, UI::Spacer);
    one->fill = 1;
    UI::Widget* two = add(box, UI::Spacer);
    two->fill = 2;
    tree.layoutForViewport({300, 100});
    EXPECT_NEAR(fixed->rect.x, 0.0f, 1e-3f);
    EXPECT_NEAR(one->rect.x, 60.0f, 1e-3f);
    EXPECT_NEAR(two->rect.x, 146.6667f, 1e-3f);
    EXPECT_NEAR(one->rect.w, 76.6667f, 1e-3f);
    EXPECT_NEAR(two->rect.w, 153.3333f, 1e-3f);
}

TEST_F(LayoutTest, CanvasSlots) {
    tree.rule = UI::RuleNone;
    UI::Widget* canvas = add(nullptr, UI::Canvas, "Inner");
    canvas->offsets = {0, 0, 200, 100};
    UI::Widget* stretched = add(canvas, UI::Spacer);
    stretched->anchorMax = {1, 1};
    stretched->offsets = {10, 10, 10, 10};
    UI::Widget* centred = add(canvas, UI::Spacer);
    centred->anchorMin = centred->anchorMax = {0.5f, 0.5f};
    centred->alignment = {0.5f, 0.5f};
    centred->offsets = {0, 0, 100, 40};
    tree.layoutForViewport({800, 600});
    expectRect(stretched->rect, 10, 10, 180, 80);
    expectRect(centred->rect, 50, 30, 100, 40);
}

TEST_F(LayoutTest, WrapBoxAndGridCells) {
    UI::Widget* wrap = add(nullptr, UI::WrapBox, "Wrap");
    wrap->offsets = {0, 0, 100, 300};
    wrap->spacing = 10;
    std::vector<UI::Widget*> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(add(wrap, UI::Spacer));
        items.back()->size = {40, 20};
    }
    UI::Widget* grid = add(nullptr, UI::Grid, "Grid");
    grid->columns = 3;
    std::vector<UI::Widget*> cells;
    for (int i = 0; i < 5; ++i) {
        cells.push_back(add(grid, UI::Spacer));
        cells.back()->size = {10, 10};
    }
    cells[1]->visibility = UI::Collapsed;
    tree.rule = UI::RuleNone;
    tree.layoutForViewport({800, 600});
    EXPECT_FLOAT_EQ(items[0]->rect.x, 0.0f);
    EXPECT_FLOAT_EQ(items[1]->rect.x, 50.0f);
    EXPECT_FLOAT_EQ(items[2]->rect.x, 0.0f);
    EXPECT_FLOAT_EQ(items[2]->rect.y, 30.0f);
    const UI::GridTracks tracks = UI::gridTracks(*grid, {-1, -1});
    EXPECT_EQ(tracks.cells[0], glm::ivec4(0, 0, 1, 1));
    EXPECT_EQ(tracks.cells[2], glm::ivec4(1, 0, 1, 1));
    EXPECT_EQ(tracks.cells[3], glm::ivec4(2, 0, 1, 1));
    EXPECT_EQ(tracks.cells[4], glm::ivec4(0, 1, 1, 1));
    expectRect(cells[1]->rect, grid->rect.x, grid->rect.y, 0, 0);
}

TEST_F(LayoutTest, GridTracksAreBounded) {
    UI::Widget* grid = add(nullptr, UI::Grid, "Grid");
    grid->columns = 2000000000;
    UI::Widget* far = add(grid, UI::Spacer);
    far->size = {10, 10};
    grid->columnFill.assign(3, 1.0f);
    const UI::GridTracks tracks = UI::gridTracks(*grid, {100, 100});
    EXPECT_EQ(tracks.columns.size(), static_cast<std::size_t>(UI::kMaxTracks));
    grid->columns = 0;
    far->column = 1000000;
    tree.layoutForViewport({800, 600});
    EXPECT_EQ(UI::gridTracks(*grid, {-1, -1}).columns.size(), static_cast<std::size_t>(UI::kMaxTracks));
}

TEST_F(LayoutTest, PicturesAndTextMeasure) {
    UI::Widget* image = add(nullptr, UI::Image, "Picture");
    image->brush.image = "missing.png";
    image->autoSize = true;
    measureWidget(*image);
    EXPECT_EQ(image->desiredSize, glm::vec2(64, 64));
    image->size = {100, 0};
    measureWidget(*image);
    EXPECT_EQ(image->desiredSize, glm::vec2(100, 64));
    UI::Widget* text = add(nullptr, UI::Text, "Label");
    text->text = "";
    measureWidget(*text);
    EXPECT_EQ(text->desiredSize, glm::vec2(0, UI::lineHeightFor("", 24)));
}

TEST_F(LayoutTest, ClipsScrollAndTransforms) {
    tree.rule = UI::RuleNone;
    UI::Widget* border = add(nullptr, UI::Border, "Frame");
    border->clip = true;
    border->offsets = {100, 100, 200, 100};
    border->padding = glm::vec4(0.0f);
    UI::Widget* input = add(border, UI::TextInput, "Field");
    input->hAlign = UI::AlignLeft;
    input->size = {400, 40};
    UI::Widget* scroll = add(nullptr, UI::ScrollBox, "Scroll");
    scroll->offsets = {0, 0, 100, 100};
    scroll->scrollOffset = {0, -50};
    UI::Widget* rotated = add(nullptr, UI::Spacer, "Turned");
    rotated->offsets = {0, 0, 10, 10};
    rotated->angle = 90;
    tree.layoutForViewport({800, 600});
    EXPECT_TRUE(input->clipped);
    expectRect(input->clipRect, 100, 100, 200, 100);
    EXPECT_EQ(scroll->scrollOffset, glm::vec2(0.0f));
    const glm::vec3 corner = rotated->worldTransform * glm::vec3(0, 0, 1);
    EXPECT_NEAR(corner.x, 10.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 0.0f, 1e-4f);
}

} // namespace
