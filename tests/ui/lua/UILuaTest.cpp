// The UI script table: trees and widget handles, property access, handlers and bindings delivered by a frame, and
// the errors scripts see.

#include "../UiTestSupport.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "scene/Scene.h"
#include "script/ScriptSystem.h"
#include "ui/lua/UILua.h"

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

class UILuaTest : public ::testing::Test {
  protected:
    TestSupport::TempDir dir;
    UI::Screen screen;
    UI::Input input;
    lua_State* L = nullptr;

    void SetUp() override {
        UiTest::useFolder(dir.path().string());
        Log::clear();
        const nlohmann::json document = {
            {"type", "KelmorUI"},
            {"scale", {{"rule", "None"}}},
            {"root",
             {{"type", "Canvas"},
              {"children",
               {{{"type", "Button"}, {"name", "Ok"}, {"slot", {{"offsets", {0, 0, 100, 40}}}}},
                {{"type", "Slider"}, {"name", "Volume"}, {"slot", {{"offsets", {0, 100, 200, 20}}}}},
                {{"type", "ListView"},
                 {"name", "List"},
                 {"items", {"a", "b", "c"}},
                 {"itemHeight", 20},
                 {"slot", {{"offsets", {300, 0, 200, 100}}}}},
                {{"type", "CheckBox"}, {"name", "Check"}, {"slot", {{"offsets", {0, 200, 100, 30}}}}},
                {{"type", "TextInput"}, {"name", "Field"}, {"slot", {{"offsets", {0, 300, 260, 40}}}}},
                {{"type", "Text"}, {"name", "Label"}, {"slot", {{"offsets", {0, 400, 100, 40}}}}}}}}},
            {"animations", {{{"name", "Pulse"}, {"length", 0.5}}}},
        };
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / "hud.kui", document.dump()));
        L = luaL_newstate();
        luaL_openlibs(L);
        UILua::registerApi(L, screen);
    }
    void TearDown() override {
        UILua::forgetState(L);
        lua_close(L);
        UI::setPathResolver(nullptr);
        UI::Fonts::reset();
    }
    // Runs a chunk; its error text, or "" when it ran.
    std::string run(const std::string& code) {
        if (luaL_dostring(L, code.c_str()) != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        lua_settop(L, 0);
        return "";
    }
    std::string global(const char* name) {
        lua_getglobal(L, name);
        std::string value = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return value;
    }
    void frame(float dt = 0.016f) { UILua::runFrame(L, screen, input, {800, 600}, dt); }
    void click(glm::vec2 at) {
        input.pointer = at;
        input.hasPointer = true;
        input.pointerDown = true;
        frame();
        input.pointerDown = false;
        frame();
    }
};

std::string path(const TestSupport::TempDir& dir) {
    return dir.file("hud.kui");
}

TEST_F(UILuaTest, CreateHiddenShowShownAndRemovedTrees) {
    ASSERT_EQ(run("a = UI.create('" + path(dir) + "') b = UI.show('" + path(dir) + "', 3)"
                  "hidden = a:is_visible() shown = b:is_visible()"),
              "");
    EXPECT_EQ(global("hidden"), "false");
    EXPECT_EQ(global("shown"), "true");
    ASSERT_EQ(run("b:show(nil) nilHides = b:is_visible() b:show() again = b:is_visible()"), "");
    EXPECT_EQ(global("nilHides"), "false");
    EXPECT_EQ(global("again"), "true");
    ASSERT_EQ(run("a:remove() valid = a:is_valid() a:remove()"), "");
    EXPECT_EQ(global("valid"), "false");
    EXPECT_NE(run("a:find('Ok')").find("this widget tree was removed"), std::string::npos);
    ASSERT_EQ(run("missing, message = UI.create('nowhere.kui')"), "");
    EXPECT_EQ(global("missing"), "nil");
    EXPECT_NE(global("message").find("cannot read"), std::string::npos);
    EXPECT_EQ(TestSupport::countLoggedStarting("UI.create: cannot read"), 1u);
}

TEST_F(UILuaTest, WidgetMethodsAndErrors) {
    ASSERT_EQ(run("t = UI.show('" + path(dir) + "') s = t:find('Volume') s:set_range(0, 10, 2.5) s:set_value(6)"
                  "six = s:value() s:set_value(-3) low = s:value()"),
              "");
    EXPECT_EQ(global("six"), "5.0");
    EXPECT_EQ(global("low"), "0.0");
    ASSERT_EQ(run("s:set_range(1, 1) s:set_value(7) seven = s:value() s:set_range(10, 0, 0) s:set_value(4)"
                  "four = s:value() pct = s:percent()"),
              "");
    EXPECT_EQ(global("seven"), "7.0");
    EXPECT_EQ(global("four"), "4.0");
    EXPECT_EQ(global("pct"), "0.0");
    ASSERT_EQ(run("f = t:find('Field') f:set_text('\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9') f:set_max_length(3) cut = f:text()"
                  "l = t:find('List') ok0 = l:set_selected(0) ok5 = l:set_selected(5) l:set_selected(2)"
                  "n, item = l:selected() same = (t:find('Ok') == t:root():find('Ok')) other = (t:find('Ok') == t)"),
              "");
    EXPECT_EQ(global("cut"), "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(global("ok0"), "true");
    EXPECT_EQ(global("ok5"), "false");
    EXPECT_EQ(global("n"), "2");
    EXPECT_EQ(global("item"), "b");
    EXPECT_EQ(global("same"), "true");
    EXPECT_EQ(global("other"), "false");
    ASSERT_EQ(run("c = t:find('Label') c:set_visible('hidden') c:set_visible(true) v1 = c:get('visibility')"
                  "c:set_visible(false) v2 = c:get('visibility') c:set_visible('hit_test_invisible') v3 = c:is_visible()"),
              "");
    EXPECT_EQ(global("v1"), "Visible");
    EXPECT_EQ(global("v2"), "Collapsed");
    EXPECT_EQ(global("v3"), "true");
    EXPECT_EQ(run("t:find('Label'):add_child('Text')"), "");
    ASSERT_EQ(run("nochild = t:find('Label'):add_child('Text')"), "");
    EXPECT_EQ(global("nochild"), "nil");
    EXPECT_NE(run("t:root():add_child('Gizmo')").find("widget:add_child: there is no widget type called 'Gizmo'"),
              std::string::npos);
    EXPECT_NE(run("t:find('Label'):set('visible', true)").find("widget:set: there is no property called 'visible'"),
              std::string::npos);
    ASSERT_EQ(run("t:find('List'):set('items', {1, 2, x = 3}) items = table.concat(t:find('List'):items(), ',')"
                  "zero = t:find('Label'):get('maxLength') rootGone = t:root():remove()"),
              "");
    EXPECT_EQ(global("items"), "1.0,2.0");
    EXPECT_EQ(global("zero"), "0.0");
    EXPECT_EQ(global("rootGone"), "false");
    ASSERT_EQ(run("gone = t:find('Ok') gone:remove()"), "");
    EXPECT_NE(run("gone:name()").find("this widget was removed"), std::string::npos);
    EXPECT_NE(run("t:find('Label'):listen()").find("is not an Input Key Selector"), std::string::npos);
    EXPECT_NE(run("t:find('Label'):on('animation_finished', print)").find("there is no event called"),
              std::string::npos);
    EXPECT_NE(run("t:find('Label'):bind('text', true)").find("a function or a Lua expression"), std::string::npos);
    EXPECT_NE(run("UI.show(5, 'x')").find("bad argument"), std::string::npos);
}

TEST_F(UILuaTest, HandlersReceiveTheirArguments) {
    ASSERT_EQ(run("t = UI.show('" + path(dir) + "') clicks = 0 picked = '' checked = nil "
                  "t:find('Ok'):on_clicked(function(w) clicks = clicks + 1 end) "
                  "t:find('List'):on_clicked(function(w, n, text) picked = n .. text end) "
                  "t:find('Check'):on_value_changed(function(w, v) checked = v end) "
                  "t:find('Ok'):on('pressed', function() error('boom') end)"),
              "");
    click({10, 10});
    click({310, 25});
    click({5, 210});
    EXPECT_EQ(global("clicks"), "1");
    EXPECT_EQ(global("picked"), "2b");
    EXPECT_EQ(global("checked"), "true");
    EXPECT_EQ(TestSupport::countLoggedStarting("UI callback (pressed of Ok): "), 1u);
    ASSERT_EQ(run("t:find('Ok'):on_clicked(nil)"), "");
    click({10, 10});
    EXPECT_EQ(global("clicks"), "1");
    ASSERT_EQ(run("done = '' t:on_animation_finished(function(name, animation) done = name .. '/' .. animation end)"
                  "t:play('Pulse')"),
              "");
    frame(0.6f);
    EXPECT_EQ(global("done"), "Pulse/Pulse");
    ASSERT_EQ(run("played = t:play('Nothing')"), "");
    EXPECT_EQ(global("played"), "false");
}

TEST_F(UILuaTest, BindingsEvaluateEveryFrame) {
    ASSERT_EQ(run("t = UI.show('" + path(dir) + "') score = 5 label = t:find('Label')"
                  "label:bind('text', 'score') label:bind('visible', 'score > 10')"
                  "t:find('List'):bind('selected', 2) t:find('Ok'):bind('text', 'nil')"
                  "t:find('Volume'):bind('value', 'no_such_table.field')"
                  "t:find('Check'):bind('opacity', 'return return')"
                  "t:find('Field'):bind('text', function() return 'typed' end)"
                  "listed = t:find('List'):bindings()['selected']"),
              "");
    EXPECT_EQ(global("listed"), "2");
    frame();
    frame();
    UI::Tree* tree = screen.find(screen.entries[0].id);
    EXPECT_EQ(tree->find("Label")->text, "5");
    EXPECT_EQ(tree->find("Label")->visibility, UI::Collapsed);
    EXPECT_EQ(tree->find("List")->selected, 1);
    EXPECT_EQ(tree->find("Ok")->text, "Button");
    EXPECT_EQ(tree->find("Field")->text, "typed");
    EXPECT_EQ(TestSupport::countLoggedStarting("UI binding Volume.value: "), 1u);
    EXPECT_FLOAT_EQ(tree->find("Volume")->value, 0.5f);
    EXPECT_EQ(TestSupport::countLoggedStarting("UI binding Check.opacity: "), 1u);
    ASSERT_EQ(run("t:hide() score = 7"), "");
    frame();
    EXPECT_EQ(tree->find("Label")->text, "5");
    ASSERT_EQ(run("t:show() label:unbind('text') score = 9"), "");
    frame();
    EXPECT_EQ(tree->find("Label")->text, "5");
}

// The script system reaches the UI only through the slots start-up fills: begin registers the table on a cleared
// screen, each update runs bindings, the screen and the handlers with the host's input, and the end clears it.
TEST_F(UILuaTest, ScriptSystemPlaysTheScreen) {
    UILua::registerScriptHooks();
    Scene scene;
    ScriptSystem scripts;
    UILua::screenOf(scripts).add(std::make_unique<UI::Tree>(), 0);
    ASSERT_TRUE(scripts.begin(&scene));
    EXPECT_TRUE(UILua::screenOf(scripts).entries.empty());
    std::string error;
    ASSERT_TRUE(scripts.runString("t = UI.show('" + path(dir) + "') clicked = 0 "
                                  "t:find('Ok'):on_clicked(function() clicked = clicked + 1 end)",
                                  "test", error))
        << error;
    UILua::setViewport(scripts, 800, 600);
    UI::Input& frameInput = UILua::inputOf(scripts);
    frameInput.pointer = {10, 10};
    frameInput.hasPointer = true;
    frameInput.pointerDown = true;
    frameInput.text = "typed";
    scripts.update(0.016f);
    EXPECT_TRUE(frameInput.text.empty());
    frameInput.pointerDown = false;
    scripts.update(0.016f);
    lua_getglobal(scripts.state(), "clicked");
    EXPECT_EQ(lua_tointeger(scripts.state(), -1), 1);
    lua_pop(scripts.state(), 1);
    scripts.stop();
    EXPECT_TRUE(UILua::screenOf(scripts).entries.empty());
    UILua::dropScreen(scripts);
}

} // namespace
