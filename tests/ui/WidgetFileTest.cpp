// Widget files: value encodings, round trips of a corpus of every kind under its theme, document errors, user
// widgets filled from their files (with the depth and fill limits), themes and restyling, property access and the
// files a tree refers to.

#include "UiTestSupport.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using nlohmann::json;

namespace {

class WidgetFileTest : public UiTest::FolderTest {
  protected:
    void write(const std::string& name, const json& document) {
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / name, document.dump(2) + "\n"));
    }
};

std::unique_ptr<UI::Widget> readNode(const json& node) {
    UI::Tree tree;
    return tree.readWidget(node);
}

TEST(WidgetProperties, ValueEncodingsTable) {
    struct Case {
        json node;
        std::function<bool(const UI::Widget&)> holds;
        const char* what;
    };
    const Case cases[] = {
        {{{"type", "Text"}, {"slot", {{"zOrder", 2.5}}}}, [](const UI::Widget& w) { return w.zOrder == 3; }, "2.5"},
        {{{"type", "Text"}, {"slot", {{"zOrder", -2.5}}}}, [](const UI::Widget& w) { return w.zOrder == -3; }, "-2.5"},
        {{{"type", "Text"}, {"enabled", 0}}, [](const UI::Widget& w) { return !w.enabled; }, "enabled 0"},
        {{{"type", "Text"}, {"text", 12}}, [](const UI::Widget& w) { return w.text == "12"; }, "text 12"},
        {{{"type", "Text"}, {"color", {1, 0, 0}}}, [](const UI::Widget& w) { return w.color == glm::vec4(1, 0, 0, 1); },
         "rgb"},
        {{{"type", "Text"}, {"color", {0.5, "x", 0.25, 0.75}}},
         [](const UI::Widget& w) { return w.color == glm::vec4(0.5f, 1, 0.25f, 0.75f); }, "string element"},
        {{{"type", "Text"}, {"color", 0.5}}, [](const UI::Widget& w) { return w.color == glm::vec4(1); }, "colour 0.5"},
        {{{"type", "Text"}, {"padding", 4}}, [](const UI::Widget& w) { return w.padding == glm::vec4(4); }, "box 4"},
        {{{"type", "Text"}, {"padding", {1, 2, 3}}}, [](const UI::Widget& w) { return w.padding == glm::vec4(0); },
         "box of 3"},
        {{{"type", "Text"}, {"size", 10}}, [](const UI::Widget& w) { return w.size == glm::vec2(10); }, "vec2 10"},
        {{{"type", "Text"}, {"visibility", "hidden"}}, [](const UI::Widget& w) { return w.visibility == UI::Visible; },
         "lower-case enum"},
        {{{"type", "Text"}, {"bindings", {{"text", "score"}, {"color", ""}, {"opacity", 1}}}},
         [](const UI::Widget& w) { return w.bindings.size() == 1 && w.bindings.at("text") == "score"; }, "bindings"},
        {{{"type", "ListView"}, {"items", {"a", 2, true}}},
         [](const UI::Widget& w) { return w.items == std::vector<std::string>{"a", "2", "true"}; }, "items"},
        {{{"type", "Grid"}, {"columnFill", {1, "x", 2}}},
         [](const UI::Widget& w) { return w.columnFill == std::vector<float>{1, 0, 2}; }, "float list"},
        {{{"type", "Text"}, {"transform", {{"angle", 45}}}},
         [](const UI::Widget& w) { return w.angle == 45 && w.scale == glm::vec2(1); }, "transform"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<UI::Widget> w = readNode(c.node);
        ASSERT_NE(w, nullptr) << c.what;
        EXPECT_TRUE(c.holds(*w)) << c.what;
    }
}

TEST(WidgetProperties, ChildCapacityWhenReading) {
    const json text = {{"type", "Text"}};
    std::unique_ptr<UI::Widget> border = readNode({{"type", "Border"}, {"children", {{{"type", "Nope"}}, text, text}}});
    ASSERT_EQ(border->children.size(), 1u);
    EXPECT_EQ(border->children[0]->kind, UI::Text);
    EXPECT_TRUE(readNode({{"type", "Text"}, {"children", {text}}})->children.empty());
    EXPECT_EQ(readNode({{"type", "canvas"}}), nullptr);
}

TEST(WidgetProperties, GetAndSetByKey) {
    UI::Tree tree;
    auto made = UI::defaultWidget(UI::Text);
    UI::Widget* w = tree.add(nullptr, made, -1);
    EXPECT_TRUE(tree.setProperty(*w, "transform", {{"angle", 45}}));
    EXPECT_EQ(w->angle, 45.0f);
    EXPECT_EQ(w->translation, glm::vec2(0));
    EXPECT_FALSE(tree.setProperty(*w, "anchorMin", {1, 1}));
    EXPECT_TRUE(tree.setProperty(*w, "opacity", "half"));
    EXPECT_EQ(w->opacity, 1.0f);
    EXPECT_EQ(tree.getProperty(*w, "fontSize"), 24.0);
    EXPECT_TRUE(tree.getProperty(*w, "nothing").is_null());
    EXPECT_TRUE(tree.getProperty(*w, "slot").is_object());
    // Numbers beyond a float saturate when read; what is written is always a number that reads back.
    EXPECT_TRUE(tree.setProperty(*w, "fontSize", 1e39));
    EXPECT_EQ(w->fontSize, std::numeric_limits<float>::max());
    w->opacity = std::numeric_limits<float>::quiet_NaN();
    w->angle = std::numeric_limits<float>::infinity();
    EXPECT_EQ(tree.getProperty(*w, "opacity"), 0.0);
    EXPECT_EQ(tree.getProperty(*w, "transform")["angle"], double(std::numeric_limits<float>::max()));
}

TEST(WidgetDocuments, ErrorsSettingsCurveAndKeyOrder) {
    UI::Tree tree;
    std::string error;
    EXPECT_FALSE(tree.read(json{{"type", "Other"}, {"root", {{"type", "Canvas"}}}}, &error));
    EXPECT_EQ(error, "not a Kelmor Engine widget file");
    EXPECT_FALSE(tree.read(json::array(), &error));
    EXPECT_FALSE(tree.read(json{{"type", "KelmorUI"}, {"root", {{"type", "Nope"}}}}, &error));
    EXPECT_EQ(error, "the root widget has no known type");
    EXPECT_THROW(tree.read(json{{"type", 5}, {"root", json::object()}}), json::type_error);

    const json document = {
        {"type", "KelmorUI"},
        {"version", 7},
        {"scale", {{"rule", "shortestside"}, {"curve", {{1080, 1}, {480, 0.5}}}}},
        {"root", {{"type", "Canvas"}, {"children", {{{"type", "Text"}, {"name", "T"}}}}}},
        {"animations",
         {{{"name", "Move"},
           {"tracks",
            {{{"widget", "T"},
              {"property", "Translation"},
              {"keys",
               {{{"time", 1}, {"value", 5}},
                {{"time", 0}, {"value", {1, 2}}, {"easing", "Bezier"}, {"bezier", {0.1, 0.2, 0.3}}},
                {{"time", 1}, {"value", 9}}}}}}}}}},
    };
    ASSERT_TRUE(tree.read(document, &error)) << error;
    EXPECT_EQ(tree.rule, UI::ShortestSide);
    ASSERT_EQ(tree.curve.size(), 2u);
    EXPECT_EQ(tree.curve[0], glm::vec2(480, 0.5f));
    EXPECT_EQ(tree.root->name, "Root");
    const UI::Track& track = tree.animations.at(0).tracks.at(0);
    ASSERT_EQ(track.keys.size(), 3u);
    EXPECT_EQ(track.keys[0].time, 0.0f);
    EXPECT_EQ(track.keys[0].bezier, glm::vec4(0.1f, 0.2f, 0.3f, 1.0f));
    EXPECT_EQ(track.keys[1].value, glm::vec4(5, 0, 0, 0));
    EXPECT_EQ(track.keys[2].value.x, 9.0f);
    ASSERT_TRUE(tree.read(json{{"type", "KelmorUI"}, {"root", {{"type", "Canvas"}}}, {"scale", {{"curve", json::array()}}}}));
    EXPECT_EQ(tree.curve.size(), 4u);
    EXPECT_TRUE(tree.animations.empty());
}

TEST_F(WidgetFileTest, CorpusOfEveryKindSavesBackByteIdentical) {
    write("look.kuitheme", {{"type", "KelmorUITheme"},
                            {"font", ""},
                            {"styles", {{"Button", {{"fontSize", 30}}}, {"Big", {{"fontSize", 40}, {"color", {1, 0, 0, 1}}}}}}});
    json children = json::array();
    for (int kind = 0; kind < UI::KindCount; ++kind) {
        json node = {{"type", UI::kindName(kind)}, {"name", std::string("W") + std::to_string(kind)}};
        if (kind == UI::Button) node["style"] = "Big";
        if (kind == UI::Border) node["children"] = {{{"type", "Text"}, {"name", "Inner"}, {"text", "x"}}};
        if (kind == UI::Slider) node["orientation"] = "Vertical";
        if (kind == UI::UserWidget) node["source"] = "card.kui";
        node["tooltip"] = "tip " + std::to_string(kind);
        children.push_back(node);
    }
    children.push_back({{"type", "Text"}, {"name", "Bound"}, {"bindings", {{"text", "Game.score"}}}});
    write("card.kui", {{"type", "KelmorUI"}, {"root", {{"type", "Border"}, {"children", {{{"type", "Text"}, {"name", "Title"}}}}}}});
    const json document = {
        {"type", "KelmorUI"},
        {"version", 1},
        {"designSize", {1280.0, 720.0}},
        {"theme", "look.kuitheme"},
        {"scale", {{"rule", "Vertical"}, {"curve", {{480.0, 0.5}, {1080.0, 1.0}}}, {"userScale", 1.25}}},
        {"showCursor", true},
        {"modal", false},
        {"root", {{"type", "Canvas"}, {"name", "Root"}, {"children", children}}},
        {"animations",
         {{{"name", "Intro"},
           {"length", 2.0},
           {"event", "intro_done"},
           {"tracks",
            {{{"widget", "W9"},
              {"property", "Color"},
              {"keys", {{{"time", 0.0}, {"value", {0.0, 0.0, 0.0, 1.0}}, {"easing", "BackOut"}},
                        {{"time", 2.0}, {"value", {1.0, 1.0, 1.0, 1.0}}}}}}}}}}},
    };
    write("screen.kui", document);
    UI::Tree tree;
    std::string error;
    ASSERT_TRUE(tree.load("screen.kui", &error)) << error;
    EXPECT_EQ(tree.find("W11")->fontSize, 40.0f);
    ASSERT_TRUE(tree.save(dir.file("saved.kui"), &error)) << error;
    const std::string saved = TestSupport::readFile(dir.path() / "saved.kui");
    UI::Tree again;
    ASSERT_TRUE(again.load(dir.file("saved.kui"), &error)) << error;
    ASSERT_TRUE(again.save(dir.file("saved2.kui"), &error));
    EXPECT_EQ(TestSupport::readFile(dir.path() / "saved2.kui"), saved);
    EXPECT_EQ(json::parse(saved), document);
    EXPECT_EQ(saved.back(), '\n');
    EXPECT_EQ(saved.substr(0, 4), "{\n  ");
    const std::vector<std::string> files = tree.referencedFiles();
    EXPECT_EQ(files, std::vector<std::string>{"look.kuitheme"});
}

TEST_F(WidgetFileTest, NestingIsReadTo256LevelsWithOneWarning) {
    json node = {{"type", "Text"}};
    for (int level = 0; level < 299; ++level) node = {{"type", "Overlay"}, {"children", {node, {{"type", "Text"}}}}};
    UI::Tree tree;
    tree.name = "deep.kui";
    ASSERT_TRUE(tree.read(json{{"type", "KelmorUI"}, {"root", node}}));
    int deepest = 0;
    tree.forEach([&deepest](UI::Widget& w) { deepest = std::max(deepest, w.level()); });
    EXPECT_EQ(deepest, UI::kMaxDepth);
    EXPECT_EQ(TestSupport::countLogged("deep.kui: widgets nested deeper than 256 levels are not read"), 1);
}

TEST_F(WidgetFileTest, LoadErrorsNameThePath) {
    UI::Tree tree;
    std::string error;
    EXPECT_FALSE(tree.load("absent.kui", &error));
    EXPECT_EQ(error, "cannot read absent.kui");
    EXPECT_EQ(tree.name, "");
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "broken.kui", "{ not json"));
    EXPECT_FALSE(tree.load("broken.kui", &error));
    EXPECT_EQ(error.rfind("broken.kui: ", 0), 0u) << error;
    write("themed.kui", {{"type", "KelmorUI"}, {"theme", "gone.kuitheme"}, {"root", {{"type", "Canvas"}}}});
    EXPECT_TRUE(tree.load("themed.kui", &error));
    EXPECT_EQ(TestSupport::countLogged("themed.kui: its theme could not be read (cannot read gone.kuitheme): the built-in look is used"), 1);
}

TEST_F(WidgetFileTest, SelfSourcingUserWidgetFillsEightLevels) {
    write("self.kui", {{"type", "KelmorUI"},
                       {"root", {{"type", "Overlay"}, {"children", {{{"type", "UserWidget"}, {"name", "U"}, {"source", "self.kui"}}}}}}});
    UI::Tree tree;
    ASSERT_TRUE(tree.load("self.kui"));
    int filled = 0, empty = 0;
    tree.forEach([&](UI::Widget& w) {
        if (w.kind == UI::UserWidget) (w.children.empty() ? empty : filled) += 1;
    });
    EXPECT_EQ(filled, 8);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(Log::count(), 0u);
    // Ids are consecutive in visiting order, generated widgets included.
    std::uint64_t expected = 1;
    tree.forEach([&](UI::Widget& w) { EXPECT_EQ(w.id, expected++); });
    UI::Widget* first = tree.find("U");
    ASSERT_EQ(first->children.size(), 1u);
    EXPECT_TRUE(first->children[0]->generated);
    EXPECT_EQ(first->children[0]->anchorMax, glm::vec2(1, 1));
    EXPECT_FALSE(tree.writeWidget(*tree.root)["children"][0].contains("children"));
}

TEST_F(WidgetFileTest, FillsPerLoadAreBounded) {
    json children = json::array();
    for (int i = 0; i < 10; ++i) children.push_back({{"type", "UserWidget"}, {"source", "fan.kui"}});
    write("fan.kui", {{"type", "KelmorUI"}, {"root", {{"type", "Overlay"}, {"children", children}}}});
    UI::Tree tree;
    ASSERT_TRUE(tree.load("fan.kui"));
    int filled = 0;
    tree.forEach([&](UI::Widget& w) { filled += w.kind == UI::UserWidget && !w.children.empty(); });
    EXPECT_EQ(filled, UI::kMaxFills);
    EXPECT_EQ(TestSupport::countLogged("User Widgets to fill"), 1);
    write("missing.kui", {{"type", "KelmorUI"}, {"root", {{"type", "Overlay"}, {"children", {{{"type", "UserWidget"}, {"name", "M"}, {"source", "nope.kui"}}}}}}});
    ASSERT_TRUE(tree.load("missing.kui"));
    EXPECT_EQ(TestSupport::countLogged("missing.kui: its User Widget M has no file nope.kui"), 1);
}

TEST_F(WidgetFileTest, ThemesRestyleAndKeepIds) {
    UI::Theme theme;
    theme.read(json{{"font", 5}, {"styles", json::array()}});
    EXPECT_TRUE(theme.font.empty());
    EXPECT_TRUE(theme.styleNames().empty());
    theme.read(json{{"styles", {{"Button", {{"fontSize", 30}}}, {"Big", {{"fontSize", 40}}}, {"Text", {{"fontSize", 10}}}}}});
    EXPECT_EQ(theme.styleNames(), (std::vector<std::string>{"Big", "Button", "Text"}));
    UI::Tree tree;
    tree.setTheme(theme, "a.kuitheme");
    EXPECT_EQ(tree.makeWidget(UI::Button, "")->fontSize, 30.0f);
    EXPECT_EQ(tree.makeWidget(UI::Button, "Big")->fontSize, 40.0f);
    auto text = tree.makeWidget(UI::Text, "");
    text->name = "Label";
    UI::Widget* label = tree.add(nullptr, text, -1);
    auto fixed = tree.makeWidget(UI::Button, "");
    fixed->fontSize = 12;
    UI::Widget* button = tree.add(nullptr, fixed, -1);
    const std::uint64_t labelId = label->id, buttonId = button->id;
    UI::Theme other;
    other.read(json{{"styles", {{"Text", {{"fontSize", 50}}}}}});
    tree.setTheme(other, "b.kuitheme");
    EXPECT_EQ(tree.byId(labelId)->fontSize, 50.0f);
    EXPECT_EQ(tree.byId(buttonId)->fontSize, 12.0f);
    EXPECT_EQ(tree.root->id, 1u);
    ASSERT_TRUE(other.save(dir.file("t.kuitheme")));
    UI::Theme loaded;
    ASSERT_TRUE(loaded.load(dir.file("t.kuitheme")));
    EXPECT_EQ(loaded.toJson(), other.toJson());
}

TEST_F(WidgetFileTest, DuplicateAndReferencedFiles) {
    UI::Tree tree;
    auto box = UI::defaultWidget(UI::VerticalBox);
    UI::Widget* column = tree.add(nullptr, box, -1);
    auto item = UI::defaultWidget(UI::Image);
    item->brush.image = "Pictures/Icon.PNG";
    item->font = "fonts/a.ttf";
    UI::Widget* image = tree.add(column, item, -1);
    UI::Widget* copy = tree.duplicate(image);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(column->indexOfChild(copy), 1);
    EXPECT_EQ(copy->name, "Image_2");
    auto frame = UI::defaultWidget(UI::Border);
    UI::Widget* border = tree.add(nullptr, frame, -1);
    auto only = UI::defaultWidget(UI::Text);
    EXPECT_EQ(tree.duplicate(tree.add(border, only, -1)), nullptr);
    UI::Theme theme;
    theme.read(json{{"styles", {{"X", {{"brush", {{"image", "ui/back.png"}}}}}, {"Y", {{"text", ".png"}}}}}});
    tree.theme = theme;
    EXPECT_EQ(tree.referencedFiles(), (std::vector<std::string>{"Pictures/Icon.PNG", "fonts/a.ttf", "ui/back.png"}));
}

} // namespace
