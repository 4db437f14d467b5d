#include "core/input/InputMap.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <GLFW/glfw3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using InputMap::Binding;
using InputMap::ControlKind;

class InputMapTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        InputMap::stopSimulating();
        InputMap::defaults();
        // Two empty steps clear every action's state and both snapshots.
        InputMap::update(InputSnapshot{});
        InputMap::update(InputSnapshot{});
    }
    static InputSnapshot keys(std::initializer_list<int> down) {
        InputSnapshot s;
        for (const int key : down) {
            s.keys[key] = 1;
        }
        return s;
    }
    static InputSnapshot pad(int axis, float value) {
        InputSnapshot s;
        s.padPresent = true;
        s.padAxes[axis] = value;
        return s;
    }
};

TEST_F(InputMapTest, ControlTextsParseToTheirBindings) {
    struct Case {
        const char* text;
        ControlKind kind;
        int code;
        float scale;
    };
    const Case cases[] = {
        {"-W", ControlKind::Key, 87, -1.0f},
        {"w", ControlKind::Key, 87, 1.0f},
        {"q", ControlKind::Key, 81, 1.0f},
        {"Q", ControlKind::Key, 81, 1.0f},
        {"7", ControlKind::Key, 55, 1.0f},
        {"F01", ControlKind::Key, 290, 1.0f},
        {"F12", ControlKind::Key, 301, 1.0f},
        {"Num0", ControlKind::Key, 320, 1.0f},
        {"Key348", ControlKind::Key, 348, 1.0f},
        {"Key0", ControlKind::Key, 0, 1.0f},
        {"Space", ControlKind::Key, 32, 1.0f},
        {"Mouse8", ControlKind::MouseButton, 7, 1.0f},
        {"DPadLeft", ControlKind::GamepadButton, 14, 1.0f},
        {"PadDPadUp", ControlKind::GamepadButton, 11, 1.0f},
        {"-PadLeftY", ControlKind::GamepadAxis, 1, -1.0f},
        {"PadRT", ControlKind::GamepadAxis, 5, 1.0f},
        {"WheelDown", ControlKind::MouseWheel, -1, 1.0f},
        {"Wheel", ControlKind::MouseWheel, 0, 1.0f},
    };
    for (const Case& c : cases) {
        Binding b;
        ASSERT_TRUE(InputMap::parseControl(c.text, b)) << c.text;
        EXPECT_EQ(b.kind, c.kind) << c.text;
        EXPECT_EQ(b.code, c.code) << c.text;
        EXPECT_EQ(b.scale, c.scale) << c.text;
    }
    for (const char* text : {"-", "", "F0", "F13", "Num10", "Key349", "Xy", "Pad", "space", "--W", "F1x", "Key-1",
                             "F99999999999999999999999", "é", "+"}) {
        Binding b;
        EXPECT_FALSE(InputMap::parseControl(text, b)) << text;
    }
    // Leading zeros are read, however many.
    Binding b;
    ASSERT_TRUE(InputMap::parseControl("Key0000000000000000000065", b));
    EXPECT_EQ(b.code, 65);
}

TEST_F(InputMapTest, BindingTextsAreTheFirstNamesAndParseBack) {
    struct Case {
        Binding binding;
        const char* text;
    };
    const Case cases[] = {
        {{ControlKind::Key, 290, -1.0f}, "-F1"},
        {{ControlKind::Key, 300, 1.0f}, "F11"},
        {{ControlKind::Key, 330, 1.0f}, "Key330"},
        {{ControlKind::Key, 329, 1.0f}, "Num9"},
        {{ControlKind::Key, 65, 1.0f}, "A"},
        {{ControlKind::Key, 263, 1.0f}, "Left"},
        {{ControlKind::GamepadButton, 11, 1.0f}, "PadUp"},
        {{ControlKind::GamepadButton, 8, 1.0f}, ""},
        {{ControlKind::GamepadAxis, 9, 1.0f}, ""},
        {{ControlKind::Key, 349, 1.0f}, ""},
        {{ControlKind::MouseWheel, 1, -1.0f}, "-WheelUp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InputMap::controlText(c.binding), c.text);
    }
    // Every binding with a text parses back to itself.
    for (int kind = 0; kind <= 4; ++kind) {
        for (int code = -2; code < 350; ++code) {
            for (const float scale : {1.0f, -1.0f}) {
                const Binding binding{static_cast<ControlKind>(kind), code, scale};
                const std::string text = InputMap::controlText(binding);
                if (text.empty()) {
                    continue;
                }
                Binding back;
                ASSERT_TRUE(InputMap::parseControl(text, back)) << text;
                EXPECT_EQ(back.kind, binding.kind) << text;
                EXPECT_EQ(back.code, binding.code) << text;
                EXPECT_EQ(back.scale, binding.scale) << text;
            }
        }
    }
}

TEST_F(InputMapTest, TheDefaultsHoldTwentyOneActionsInOrder) {
    const std::vector<std::string> names = {"move_right", "move_forward", "look_right", "look_down", "jump",
                                            "sprint", "walk", "crouch", "prone", "hold_breath", "lean_left",
                                            "lean_right", "ui_up", "ui_down", "ui_left", "ui_right", "ui_accept",
                                            "ui_back", "interact", "ragdoll", "pause"};
    ASSERT_EQ(InputMap::actions().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(InputMap::actions()[i].name, names[i]);
    }
    EXPECT_EQ(InputMap::controlForAction("move_forward", true), "-PadLeftY");
    EXPECT_EQ(InputMap::controlForAction("move_forward", false), "W");
    EXPECT_EQ(InputMap::controlForAction("lean_left", true), "Q");
    EXPECT_EQ(InputMap::controlForAction("no_such_action", true), "no_such_action");
    InputMap::addAction("empty", {"NotAControl"});
    EXPECT_EQ(InputMap::controlForAction("empty", false), "empty");
    EXPECT_EQ(InputMap::find("JUMP"), nullptr);
    EXPECT_FALSE(InputMap::isDown("no_such_action"));
    EXPECT_EQ(InputMap::value("no_such_action"), 0.0f);
}

TEST_F(InputMapTest, TheFrameStepSumsBindingsWithTheDeadZone) {
    // A and D together cancel; the stick fully left against D cancels too.
    InputMap::update(keys({'A', 'D'}));
    EXPECT_EQ(InputMap::value("move_right"), 0.0f);
    EXPECT_FALSE(InputMap::isDown("move_right"));
    InputSnapshot leftAgainstD = pad(0, -1.0f);
    leftAgainstD.keys['D'] = 1;
    InputMap::update(leftAgainstD);
    EXPECT_EQ(InputMap::value("move_right"), 0.0f);

    struct Case {
        float stick;
        float value;
        bool down;
    };
    const Case cases[] = {{0.17f, 0.0f, false}, {0.59f, 0.5f, false}, {0.6f, 0.5122f, true}, {1.0f, 1.0f, true}};
    for (const Case& c : cases) {
        InputMap::update(pad(0, c.stick));
        EXPECT_NEAR(InputMap::value("move_right"), c.value, 1e-3) << c.stick;
        EXPECT_EQ(InputMap::isDown("move_right"), c.down) << c.stick;
    }
    // Axis directions: the right stick down looks down; the left stick up moves forward.
    InputMap::update(pad(3, 0.9f));
    EXPECT_GT(InputMap::value("look_down"), 0.0f);
    InputMap::update(pad(1, -0.9f));
    EXPECT_GT(InputMap::value("move_forward"), 0.0f);
    // Non-finite axes read as nothing.
    InputMap::update(pad(0, std::nanf("")));
    EXPECT_EQ(InputMap::value("move_right"), 0.0f);
}

TEST_F(InputMapTest, PressedAndReleasedAreEdgesOfDown) {
    InputMap::update(keys({' '}));
    EXPECT_TRUE(InputMap::isPressed("jump"));
    EXPECT_TRUE(InputMap::isDown("jump"));
    InputMap::update(keys({' '}));
    EXPECT_FALSE(InputMap::isPressed("jump"));
    EXPECT_TRUE(InputMap::isDown("jump"));
    InputMap::update(keys({}));
    EXPECT_TRUE(InputMap::isReleased("jump"));
    EXPECT_FALSE(InputMap::isDown("jump"));
    // The text queries read the same snapshots.
    InputMap::update(keys({'W'}));
    EXPECT_TRUE(Input::controlPressed("w"));
    EXPECT_TRUE(Input::controlDown("-W"));
    bool understood = true;
    EXPECT_FALSE(Input::controlDown("Bogus", &understood));
    EXPECT_FALSE(understood);
    InputMap::update(keys({'W'}));
    EXPECT_FALSE(Input::controlPressed("W", &understood));
    EXPECT_TRUE(understood);
}

TEST_F(InputMapTest, TheLastDeviceFollowsWhatMovedAndKeyboardWins) {
    EXPECT_FALSE(Input::lastDevice());
    InputMap::update(pad(0, 0.9f));
    EXPECT_TRUE(Input::lastDevice());
    EXPECT_TRUE(Input::padConnected());
    InputMap::update(pad(0, 0.0f)); // nothing pressed: kept
    EXPECT_TRUE(Input::lastDevice());
    InputSnapshot both = pad(0, 0.9f);
    both.keys['W'] = 1;
    InputMap::update(both);
    EXPECT_FALSE(Input::lastDevice());
    InputMap::update(pad(4, 0.7f)); // a trigger past half travel
    EXPECT_TRUE(Input::lastDevice());
    InputMap::update(InputSnapshot{});
    EXPECT_FALSE(Input::lastDevice());
    EXPECT_FALSE(Input::padConnected());
}

TEST_F(InputMapTest, DetectionFindsTheControlThatJustBecameActive) {
    InputSnapshot before = pad(2, 0.5f);
    InputSnapshot now = pad(2, -0.7f);
    Binding b;
    ASSERT_TRUE(InputMap::detectControl(now, before, b));
    EXPECT_EQ(b.kind, ControlKind::GamepadAxis);
    EXPECT_EQ(b.code, 2);
    EXPECT_EQ(b.scale, -1.0f);
    now.keys[GLFW_KEY_E] = 1;
    ASSERT_TRUE(InputMap::detectControl(now, before, b));
    EXPECT_EQ(b.kind, ControlKind::Key);
    EXPECT_EQ(b.code, GLFW_KEY_E);
    now = pad(2, -0.7f);
    now.padPresent = false; // a pad's controls count only while one is there
    EXPECT_FALSE(InputMap::detectControl(now, before, b));
}

TEST_F(InputMapTest, TheFileFormKeepsOrderAndWarnsAboutBadElements) {
    Log::clear();
    const std::string text = R"({"actions": {"jump": ["Space", 5, "Nope"], "zoom": ["LeftShift"], "walk": 3}})";
    ASSERT_TRUE(InputMap::parse(text));
    ASSERT_EQ(InputMap::find("jump")->bindings.size(), 1u);
    EXPECT_EQ(InputMap::controlText(InputMap::find("jump")->bindings[0]), "Space");
    EXPECT_EQ(InputMap::actions().size(), 22u);
    EXPECT_EQ(InputMap::actions().back().name, "zoom");
    EXPECT_EQ(InputMap::find("walk")->bindings.size(), 3u); // not a list: ignored
    EXPECT_EQ(TestSupport::countLogged("Input map: '5' of action 'jump' is not a key, mouse button or gamepad control"), 1);
    EXPECT_EQ(TestSupport::countLogged("Input map: '\"Nope\"' of action 'jump' is not a key, mouse button or gamepad control"), 1);

    for (const char* bad : {R"({"actions": []})", "[]", "{}", "not json", R"({"actions": 1})"}) {
        EXPECT_FALSE(InputMap::parse(bad)) << bad;
    }
    EXPECT_EQ(InputMap::actions().size(), 22u);

    // Written in insertion order (not sorted), two spaces, one element a line; read back unchanged, except a guide
    // button binding, whose empty text is dropped with a warning.
    InputMap::find("pause")->bindings.push_back(Binding{ControlKind::GamepadButton, 8, 1.0f});
    const std::string written = InputMap::toJson();
    EXPECT_EQ(written.rfind("{\n  \"actions\": {\n    \"move_right\": [\n      \"D\",\n      \"-A\",\n", 0), 0u);
    EXPECT_LT(written.find("\"zoom\""), written.size());
    EXPECT_GT(written.find("\"zoom\""), written.find("\"pause\""));
    const std::vector<InputMap::Action> before = InputMap::actions();
    ASSERT_TRUE(InputMap::parse(written));
    EXPECT_EQ(TestSupport::countLogged("Input map: '\"\"' of action 'pause' is not a key, mouse button or gamepad control"), 1);
    ASSERT_EQ(InputMap::actions().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::size_t expected = before[i].bindings.size() - (before[i].name == "pause" ? 1 : 0);
        EXPECT_EQ(InputMap::actions()[i].bindings.size(), expected) << before[i].name;
    }
}

TEST_F(InputMapTest, LoadAndSaveUseTheProjectConfigFolder) {
    TestSupport::TempDir folder;
    Log::clear();
    EXPECT_FALSE(InputMap::save()); // no file named yet
    EXPECT_FALSE(InputMap::load(folder.path().string()));
    EXPECT_EQ(Log::count(), 0u); // a missing file is silent
    InputMap::addAction("zoom", {"Mouse2"});
    ASSERT_TRUE(InputMap::save());
    const std::string path = (folder.path() / "Config" / "InputMap.json").string();
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(InputMap::load(folder.path().string()));
    EXPECT_NE(InputMap::find("zoom"), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Input map: 22 actions from " + path), 1);

    ASSERT_TRUE(TestSupport::writeFile(path, "{ broken"));
    EXPECT_FALSE(InputMap::load(folder.path().string()));
    EXPECT_EQ(InputMap::find("zoom"), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Input map: " + path + " is not valid, the default bindings are used"), 1);
}

} // namespace
