// Screens and interaction: entries in stacking order, hit testing, focus navigation, and input traces through the
// per-frame update with their exact event lists (presses, drags, lists, combo boxes, text editing, tooltips).

#include "UiTestSupport.h"

#include "ui/Screen.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> eventList(const std::vector<UI::WidgetEvent>& events) {
    std::vector<std::string> list;
    for (const UI::WidgetEvent& e : events) {
        list.push_back(std::string(UI::eventName(e.kind)) + " " + e.widgetName);
    }
    return list;
}

// A tree at scale 1 on an 800 x 600 viewport with widgets placed by Canvas offsets.
class Traces : public ::testing::Test {
  protected:
    TestSupport::TempDir dir;
    UI::Tree tree;
    const glm::vec2 viewport{800, 600};

    void SetUp() override {
        UiTest::useFolder(dir.path().string());
        tree.rule = UI::RuleNone;
    }
    void TearDown() override {
        UI::setPathResolver(nullptr);
        UI::Fonts::reset();
    }
    UI::Widget* place(UI::Widget* parent, int kind, const std::string& name, UI::Rect r) {
        auto w = UI::defaultWidget(kind);
        w->name = name;
        w->offsets = {r.x, r.y, r.w, r.h};
        w->autoSize = false;
        return tree.add(parent, w, -1);
    }
    void frame(glm::vec2 pointer, bool down, float dt = 0.016f) {
        UI::Input input;
        input.pointer = pointer;
        input.hasPointer = true;
        input.pointerDown = down;
        tree.update(input, viewport, dt);
    }
    void keys(const std::function<void(UI::Input&)>& set) {
        UI::Input input;
        set(input);
        tree.update(input, viewport, 0.016f);
    }
    std::vector<std::string> take() {
        std::vector<std::string> list = eventList(tree.events);
        tree.events.clear();
        return list;
    }
};

TEST(ScreenEntries, OrderIdsAndRemoval) {
    UI::Screen screen;
    const int a = screen.add(std::make_unique<UI::Tree>(), 5);
    const int b = screen.add(std::make_unique<UI::Tree>(), 0);
    const int c = screen.add(std::make_unique<UI::Tree>(), 5);
    auto order = [&screen] {
        std::vector<int> ids;
        for (const auto& e : screen.entries) ids.push_back(e.id);
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{b, a, c}));
    screen.setOrder(a, 5);
    EXPECT_EQ(order(), (std::vector<int>{b, a, c}));
    const int d = screen.add(std::make_unique<UI::Tree>(), 9);
    screen.setOrder(d, 5);
    EXPECT_EQ(order(), (std::vector<int>{b, a, c, d}));
    screen.setOrder(b, 5);
    EXPECT_EQ(order(), (std::vector<int>{b, a, c, d}));
    screen.remove(42);
    screen.remove(d);
    EXPECT_EQ(order(), (std::vector<int>{b, a, c}));
    EXPECT_FALSE(screen.isVisible(a));
    screen.clear();
    EXPECT_EQ(screen.add(std::make_unique<UI::Tree>(), 0), d + 1);
    auto laid = std::make_unique<UI::Tree>();
    laid->layout({10, 10}, 1.0f);
    UI::Tree* raw = laid.get();
    screen.size = {800, 600};
    screen.add(std::move(laid), 0);
    EXPECT_EQ(raw->size, glm::vec2(10, 10));
    auto modal = std::make_unique<UI::Tree>();
    modal->modal = true;
    const int m = screen.add(std::move(modal), 1);
    EXPECT_FALSE(screen.hasModal());
    screen.setVisible(m, true);
    EXPECT_TRUE(screen.hasModal());
}

TEST_F(Traces, HitTestingRules) {
    UI::Widget* panel = place(nullptr, UI::Overlay, "Panel", {0, 0, 100, 100});
    UI::Widget* low = place(nullptr, UI::Button, "Low", {50, 50, 100, 100});
    low->zOrder = 1;
    UI::Widget* high = place(nullptr, UI::Button, "High", {60, 60, 100, 100});
    UI::Widget* outside = place(panel, UI::Button, "Out", {0, 0, 10, 10});
    outside->hAlign = UI::AlignLeft;
    tree.layoutForViewport(viewport);
    EXPECT_EQ(tree.interactiveWidgetAt({70, 70}), low);
    low->zOrder = 0;
    EXPECT_EQ(tree.interactiveWidgetAt({70, 70}), high);
    EXPECT_EQ(tree.interactiveWidgetAt({50, 50}), low);
    EXPECT_EQ(tree.interactiveWidgetAt({150, 150}), high);
    EXPECT_EQ(tree.interactiveWidgetAt({160, 160}), nullptr);
    panel->visibility = UI::HitTestInvisible;
    EXPECT_EQ(tree.interactiveWidgetAt({5, 5}), nullptr);
    UI::Input input;
    input.pointer = {5, 5};
    EXPECT_EQ(tree.widgetAt(input), outside);
    high->visibility = UI::SelfHitTestInvisible;
    EXPECT_EQ(tree.interactiveWidgetAt({150, 150}), nullptr);
    high->scale = {0, 0};
    tree.layoutForViewport(viewport);
    EXPECT_EQ(tree.interactiveWidgetAt({150, 150}), nullptr);
}

TEST_F(Traces, DirectionalFocusAndNext) {
    UI::Widget* first = place(nullptr, UI::Button, "First", {0, 0, 100, 40});
    UI::Widget* second = place(nullptr, UI::Button, "Second", {200, 0, 100, 40});
    UI::Widget* third = place(nullptr, UI::Button, "Third", {0, 100, 100, 40});
    tree.layoutForViewport(viewport);
    EXPECT_TRUE(tree.navigate(UI::Tree::Nav::Down));
    EXPECT_EQ(tree.focusedId, first->id);
    EXPECT_TRUE(tree.navigate(UI::Tree::Nav::Right));
    EXPECT_EQ(tree.focusedId, second->id);
    tree.setFocus(first);
    EXPECT_TRUE(tree.navigate(UI::Tree::Nav::Down));
    EXPECT_EQ(tree.focusedId, third->id);
    tree.setFocus(first);
    EXPECT_FALSE(tree.navigate(UI::Tree::Nav::Left));
    EXPECT_EQ(tree.focusedId, first->id);
    tree.setFocus(third);
    EXPECT_TRUE(tree.navigate(UI::Tree::Nav::Next));
    EXPECT_EQ(tree.focusedId, first->id);
    EXPECT_TRUE(tree.navigate(UI::Tree::Nav::Previous));
    EXPECT_EQ(tree.focusedId, third->id);
    tree.setFocus(nullptr);
    EXPECT_TRUE(tree.navigate(UI::Tree::Nav::Up));
    EXPECT_EQ(tree.focusedId, third->id);
}

TEST_F(Traces, PressMoveOffReleaseDoesNotClick) {
    place(nullptr, UI::Button, "Ok", {0, 0, 100, 40});
    frame({10, 10}, false);
    frame({10, 10}, true);
    frame({300, 300}, true);
    frame({300, 300}, false);
    EXPECT_EQ(take(), (std::vector<std::string>{"hovered Ok", "focus_gained Ok", "pressed Ok", "unhovered Ok",
                                                 "released Ok"}));
    frame({10, 10}, false);
    frame({10, 10}, true);
    frame({10, 10}, false);
    EXPECT_EQ(take(), (std::vector<std::string>{"hovered Ok", "pressed Ok", "released Ok", "clicked Ok"}));
}

TEST_F(Traces, ScrollDragOfNineScrollsSevenClicks) {
    UI::Widget* scroll = place(nullptr, UI::ScrollBox, "List", {0, 0, 200, 100});
    for (int i = 0; i < 5; ++i) {
        UI::Widget* b = place(scroll, UI::Button, "B", {0, 0, 100, 50});
        b->size = {0, 50};
    }
    UI::Widget* firstButton = scroll->children[0].get();
    frame({10, 20}, false);
    frame({10, 20}, true);
    frame({10, 13}, true);
    frame({10, 13}, false);
    std::vector<std::string> events = take();
    EXPECT_EQ(events.back(), "clicked " + firstButton->name);
    EXPECT_EQ(scroll->scrollOffset.y, 0.0f);
    frame({10, 20}, true);
    frame({10, 11}, true);
    frame({10, 11}, false);
    events = take();
    EXPECT_EQ(std::count(events.begin(), events.end(), "clicked " + firstButton->name), 0);
    EXPECT_FLOAT_EQ(scroll->scrollOffset.y, 9.0f);
    UI::Input wheel;
    wheel.pointer = {10, 20};
    wheel.hasPointer = true;
    wheel.wheel = 1;
    tree.update(wheel, viewport, 0.016f);
    EXPECT_FLOAT_EQ(scroll->scrollOffset.y, 0.0f);
}

TEST_F(Traces, SpinBoxDragAndSliderTrack) {
    UI::Widget* spin = place(nullptr, UI::SpinBox, "Spin", {0, 0, 160, 40});
    spin->step = 2;
    spin->maxValue = 100;
    frame({10, 10}, true);
    frame({50, 10}, true);
    frame({50, 10}, false);
    EXPECT_FLOAT_EQ(spin->value, 10.0f);
    UI::Widget* slider = place(nullptr, UI::Slider, "Slide", {300, 300, 200, 20});
    slider->maxValue = 10;
    slider->step = 1;
    struct Case {
        float x;
        float value;
    };
    for (Case c : {Case{10, 0}, Case{190, 10}, Case{100, 5}}) {
        frame({300 + c.x, 310}, true);
        frame({300 + c.x, 310}, false);
        EXPECT_FLOAT_EQ(slider->value, c.value) << c.x;
    }
}

TEST_F(Traces, ComboBoxPopupOfTwelveItems) {
    UI::Widget* combo = place(nullptr, UI::ComboBox, "Pick", {0, 0, 240, 40});
    combo->items.clear();
    for (int i = 0; i < 12; ++i) combo->items.push_back("Item " + std::to_string(i));
    combo->selected = 10;
    frame({10, 10}, true);
    frame({10, 10}, false);
    ASSERT_TRUE(combo->popupOpen);
    take();
    // Rows start at y = 42, 34 units each; the first shown row is item 3, so the third row is item 5.
    const float third = 42 + 34 * 2 + 10;
    frame({10, third}, true);
    frame({10, third}, false);
    EXPECT_EQ(combo->selected, 5);
    EXPECT_FALSE(combo->popupOpen);
    EXPECT_EQ(take(), (std::vector<std::string>{"selection_changed Pick"}));
    frame({10, 10}, true);
    frame({10, 10}, false);
    frame({10, 10}, true);
    frame({10, 10}, false);
    EXPECT_TRUE(combo->popupOpen);
    frame({10, 10}, true);
    frame({10, 30}, true);
    frame({15, 30}, false);
    EXPECT_FALSE(combo->popupOpen);
}

TEST_F(Traces, TooltipAfterHalfASecond) {
    UI::Widget* border = place(nullptr, UI::Border, "Card", {0, 0, 300, 200});
    border->tooltip = "Card help";
    UI::Widget* text = place(border, UI::Text, "Label", {0, 0, 100, 40});
    (void)text;
    frame({20, 20}, false, 0.25f);
    frame({20, 20}, false, 0.25f);
    EXPECT_TRUE(tree.tooltipText.empty());
    frame({20, 20}, false, 0.25f);
    EXPECT_EQ(tree.tooltipText, "Card help");
    frame({20, 20}, true, 0.25f);
    EXPECT_TRUE(tree.tooltipText.empty());
}

TEST_F(Traces, TextEditingKeysAndCaret) {
    UI::Widget* input = place(nullptr, UI::TextInput, "Name", {0, 0, 260, 40});
    input->text = "a\xC3\xA9";
    tree.setFocus(input);
    EXPECT_EQ(input->caret, 3);
    take();
    keys([](UI::Input& in) { in.backspace = true; });
    EXPECT_EQ(input->text, "a");
    EXPECT_EQ(input->caret, 1);
    keys([](UI::Input& in) { in.text = "b\x01" "c"; });
    EXPECT_EQ(input->text, "abc");
    input->maxLength = 3;
    keys([](UI::Input& in) { in.text = "d"; in.home = true; });
    EXPECT_EQ(input->text, "abc");
    EXPECT_EQ(input->caret, 0);
    keys([](UI::Input& in) { in.deleteKey = true; in.commit = true; });
    EXPECT_EQ(take(), (std::vector<std::string>{"text_changed Name", "text_changed Name", "text_changed Name",
                                                 "text_committed Name"}));
    keys([](UI::Input& in) { in.back = true; });
    EXPECT_EQ(tree.focusedId, 0u);
    EXPECT_EQ(take(), (std::vector<std::string>{"focus_lost Name"}));
}

TEST(ScreenRouting, ModalTreesTakePointerAndOnlyTextTreesTakeKeys) {
    UI::Screen screen;
    auto makeTree = [](bool modal) {
        auto tree = std::make_unique<UI::Tree>();
        tree->rule = UI::RuleNone;
        tree->modal = modal;
        auto button = UI::defaultWidget(UI::Button);
        button->name = "Button";
        button->autoSize = false;
        button->offsets = {0, 0, 100, 40};
        tree->add(nullptr, button, -1);
        return tree;
    };
    const int lower = screen.add(makeTree(false), 0);
    const int upper = screen.add(makeTree(false), 1);
    screen.setVisible(lower, true);
    screen.setVisible(upper, true);
    screen.find(upper)->root->children[0]->offsets = {500, 500, 100, 40};
    UI::Input input;
    input.pointer = {10, 10};
    input.hasPointer = true;
    input.accept = true;
    screen.find(lower)->setFocus(screen.find(lower)->find("Button"));
    screen.update(input, {800, 600}, 0.016f);
    EXPECT_NE(screen.find(lower)->hoveredId, 0u);
    std::vector<UI::WidgetEvent> events = screen.takeEvents();
    for (const UI::WidgetEvent& e : events) EXPECT_NE(e.kind, UI::Clicked);
    screen.find(upper)->modal = true;
    screen.update(input, {800, 600}, 0.016f);
    EXPECT_EQ(screen.find(lower)->hoveredId, 0u);
}

} // namespace
