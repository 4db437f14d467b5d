// Widget trees: the kind table, ids in visiting order, adding with unique names, moving, removing, value snapping,
// anchors and the designer defaults the writer relies on.

#include "ui/Tree.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<UI::Widget> named(int kind, const std::string& name) {
    auto w = UI::defaultWidget(kind);
    w->name = name;
    return w;
}

UI::Widget* addTo(UI::Tree& tree, UI::Widget* parent, int kind, const std::string& name, int index = -1) {
    auto w = named(kind, name);
    return tree.add(parent, w, index);
}

std::vector<std::string> childNames(const UI::Widget& w) {
    std::vector<std::string> names;
    for (const auto& child : w.children) names.push_back(child->name);
    return names;
}

TEST(WidgetKinds, NamesCapacitiesAndFocus) {
    int kind = -1;
    EXPECT_TRUE(UI::kindFromName("Canvas", kind));
    EXPECT_EQ(kind, 0);
    EXPECT_TRUE(UI::kindFromName("UserWidget", kind));
    EXPECT_EQ(kind, 27);
    EXPECT_FALSE(UI::kindFromName("canvas", kind));
    EXPECT_FALSE(UI::kindFromName("", kind));
    EXPECT_STREQ(UI::kindName(28), "?");
    EXPECT_STREQ(UI::kindDisplayName(17), "Input Key Selector");
    EXPECT_EQ(UI::childCapacity(UI::Border), 1);
    EXPECT_EQ(UI::childCapacity(UI::WrapBox), -1);
    EXPECT_EQ(UI::childCapacity(UI::Text), 0);
    EXPECT_EQ(UI::childCapacity(-1), 0);
    EXPECT_TRUE(UI::isFocusKind(UI::ExpandableArea));
    EXPECT_FALSE(UI::isFocusKind(UI::Image));
    EXPECT_STREQ(UI::eventName(12), "key_selected");
}

TEST(WidgetTree, ReadTreeNumbersInVisitingOrderAndAddContinuesAfterRemovals) {
    UI::Tree tree;
    const nlohmann::json document = {
        {"type", "KelmorUI"},
        {"root",
         {{"type", "Canvas"},
          {"children", {{{"type", "Overlay"}, {"name", "A"}, {"children", {{{"type", "Text"}, {"name", "C"}}}}},
                        {{"type", "Text"}, {"name", "B"}}}}}}};
    ASSERT_TRUE(tree.read(document));
    EXPECT_EQ(tree.root->id, 1u);
    EXPECT_EQ(tree.find("A")->id, 2u);
    EXPECT_EQ(tree.find("C")->id, 3u);
    EXPECT_EQ(tree.find("B")->id, 4u);
    EXPECT_EQ(tree.byId(0), nullptr);
    EXPECT_EQ(tree.byId(3)->name, "C");
    ASSERT_TRUE(tree.remove(tree.find("B")));
    UI::Widget* added = addTo(tree, nullptr, UI::Text, "D");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->id, 5u);
    EXPECT_EQ(added->parent, tree.root.get());
}

TEST(WidgetTree, AddGivesUniqueNames) {
    UI::Tree tree;
    addTo(tree, nullptr, UI::Button, "");
    struct Case {
        int kind;
        std::string wanted;
        std::string given;
    };
    const Case cases[] = {
        {UI::Button, "", "Button_2"},          {UI::Button, "", "Button_3"},
        {UI::Overlay, "Panel_7", "Panel_7"},   {UI::Overlay, "Panel_7", "Panel_2"},
        {UI::Text, "Score_v2", "Score_v2"},    {UI::Text, "Score_v2", "Score_v2_2"},
        {UI::Text, "Score_", "Score_"},        {UI::Text, "Score_", "Score__2"},
    };
    for (const Case& c : cases) {
        UI::Widget* w = addTo(tree, nullptr, c.kind, c.wanted);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->name, c.given) << c.wanted;
    }
    auto box = named(UI::VerticalBox, "Box");
    box->insertChild(named(UI::Text, "Same"), -1);
    box->insertChild(named(UI::Text, "Same"), -1);
    UI::Widget* added = tree.add(nullptr, box, -1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(childNames(*added), (std::vector<std::string>{"Same", "Same_2"}));
    EXPECT_EQ(tree.uniqueName("Button"), "Button_4");
    EXPECT_EQ(tree.uniqueName("Button_2"), "Button_4");
    EXPECT_EQ(tree.uniqueName(""), "Widget");
    EXPECT_EQ(tree.uniqueName("Free_9"), "Free_9");
}

TEST(WidgetTree, AddRefusesFullParentsAndKeepsTheSubtreeWithTheCaller) {
    UI::Tree tree;
    UI::Widget* text = addTo(tree, nullptr, UI::Text, "T");
    UI::Widget* border = addTo(tree, nullptr, UI::Border, "B");
    addTo(tree, border, UI::Text, "Inside");
    auto extra = named(UI::Text, "Extra");
    EXPECT_EQ(tree.add(text, extra, -1), nullptr);
    EXPECT_EQ(tree.add(border, extra, -1), nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->name, "Extra");
    EXPECT_EQ(extra->id, 0u);
    EXPECT_EQ(border->children.size(), 1u);
}

TEST(WidgetTree, AddIndexAndReorderRules) {
    UI::Tree tree;
    for (const char* name : {"a", "b", "c", "d", "e"}) addTo(tree, nullptr, UI::Text, name);
    addTo(tree, nullptr, UI::Text, "first", 0);
    addTo(tree, nullptr, UI::Text, "last", 99);
    EXPECT_EQ(childNames(*tree.root), (std::vector<std::string>{"first", "a", "b", "c", "d", "e", "last"}));
    ASSERT_TRUE(tree.remove(tree.find("first")));
    ASSERT_TRUE(tree.remove(tree.find("last")));
    ASSERT_TRUE(tree.move(tree.find("c"), tree.root.get(), 0));
    EXPECT_EQ(childNames(*tree.root), (std::vector<std::string>{"c", "a", "b", "d", "e"}));
    ASSERT_TRUE(tree.move(tree.find("c"), tree.root.get(), 3));
    EXPECT_EQ(childNames(*tree.root), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    ASSERT_TRUE(tree.move(tree.find("a"), tree.root.get(), -1));
    EXPECT_EQ(childNames(*tree.root), (std::vector<std::string>{"b", "c", "d", "e", "a"}));
}

TEST(WidgetTree, MoveRefusesCyclesAndTheRoot) {
    UI::Tree tree;
    UI::Widget* outer = addTo(tree, nullptr, UI::Overlay, "Outer");
    UI::Widget* inner = addTo(tree, outer, UI::Overlay, "Inner");
    EXPECT_FALSE(tree.move(outer, inner, 0));
    EXPECT_FALSE(tree.move(outer, outer, 0));
    EXPECT_FALSE(tree.move(tree.root.get(), outer, 0));
    EXPECT_FALSE(tree.move(outer, addTo(tree, nullptr, UI::Text, "T"), 0));
    const std::uint64_t id = inner->id;
    EXPECT_TRUE(tree.move(inner, tree.root.get(), -1));
    EXPECT_EQ(tree.byId(id), inner);
    EXPECT_EQ(inner->parent, tree.root.get());
}

TEST(WidgetTree, DepthIsBounded) {
    UI::Tree tree;
    UI::Widget* parent = tree.root.get();
    int levels = 1;
    while (true) {
        UI::Widget* next = addTo(tree, parent, UI::Overlay, "");
        if (next == nullptr) break;
        parent = next;
        ++levels;
    }
    EXPECT_EQ(levels, UI::kMaxDepth);
}

TEST(WidgetTree, RemoveClearsHeldIdsWithoutEvents) {
    UI::Tree tree;
    UI::Widget* border = addTo(tree, nullptr, UI::Border, "Panel");
    UI::Widget* button = addTo(tree, border, UI::Button, "Ok");
    tree.setFocus(button);
    tree.events.clear();
    tree.hoveredId = button->id;
    EXPECT_FALSE(tree.remove(tree.root.get()));
    UI::Widget loose;
    EXPECT_FALSE(tree.remove(&loose));
    EXPECT_TRUE(tree.remove(border));
    EXPECT_EQ(tree.focusedId, 0u);
    EXPECT_EQ(tree.hoveredId, 0u);
    EXPECT_TRUE(tree.events.empty());
}

TEST(WidgetValues, SnapValueTable) {
    UI::Widget w;
    w.minValue = 0;
    w.maxValue = 10;
    w.step = 3;
    const std::pair<float, float> cases[] = {{7.0f, 6.0f}, {8.0f, 9.0f}, {9.9f, 9.0f}, {-4.0f, 0.0f}};
    for (auto [in, out] : cases) EXPECT_FLOAT_EQ(w.snapValue(in), out) << in;
    w.minValue = 10;
    w.maxValue = 0;
    w.step = 0;
    EXPECT_FLOAT_EQ(w.snapValue(12.0f), 10.0f);
    EXPECT_FLOAT_EQ(w.snapValue(-1.0f), 0.0f);
}

TEST(WidgetValues, SetAnchorsPresets) {
    auto w = UI::defaultWidget(UI::Text);
    w->autoSize = false;
    w->offsets = {20, 30, 100, 40};
    w->setAnchors({0, 0}, {1, 1}, {400, 300}, false);
    EXPECT_EQ(w->offsets, glm::vec4(0.0f));
    w->anchorMin = w->anchorMax = {0, 0};
    w->offsets = {20, 30, 100, 40};
    w->setAnchors({0.5f, 0.5f}, {0.5f, 0.5f}, {400, 300}, false);
    EXPECT_EQ(w->alignment, glm::vec2(0.5f));
    EXPECT_EQ(w->offsets, glm::vec4(0, 0, 100, 40));
    // Keeping the rectangle: the same box comes out of the Canvas rule after the change.
    w->anchorMin = w->anchorMax = {0, 0};
    w->alignment = {0, 0};
    w->offsets = {20, 30, 100, 40};
    w->setAnchors({0, 0}, {1, 1}, {400, 300}, true);
    const UI::Rect r = UI::placeOnCanvas(*w, {400, 300});
    EXPECT_FLOAT_EQ(r.x, 20);
    EXPECT_FLOAT_EQ(r.y, 30);
    EXPECT_FLOAT_EQ(r.w, 100);
    EXPECT_FLOAT_EQ(r.h, 40);
}

TEST(WidgetDefaults, ButtonWritesNothingButItsNameAndSliderKeepsVertical) {
    UI::Tree tree;
    UI::Widget* button = addTo(tree, nullptr, UI::Button, "");
    const nlohmann::json node = tree.writeWidget(*button);
    EXPECT_EQ(node, (nlohmann::json{{"type", "Button"}, {"name", "Button"}}));
    auto slider = UI::defaultWidget(UI::Slider);
    EXPECT_EQ(slider->orientation, UI::Horizontal);
    slider->orientation = UI::Vertical;
    EXPECT_EQ(tree.writeWidget(*slider)["orientation"], "Vertical");
    EXPECT_EQ(UI::defaultWidget(UI::ComboBox)->selected, 0);
    EXPECT_EQ(UI::defaultWidget(UI::ListView)->selected, -1);
    EXPECT_EQ(UI::defaultWidget(UI::Button)->hovered.radius, 8.0f);
}

TEST(WidgetTree, ResetKeepsTheSettingsAndRestoresTheCurve) {
    UI::Tree tree;
    tree.userScale = 2.0f;
    tree.curve.clear();
    addTo(tree, nullptr, UI::Text, "X");
    tree.reset();
    EXPECT_EQ(tree.root->name, "Root");
    EXPECT_EQ(tree.root->id, 1u);
    EXPECT_EQ(tree.nextId, 2u);
    EXPECT_EQ(tree.curve.size(), 4u);
    EXPECT_EQ(tree.userScale, 2.0f);
}

} // namespace
