#include "core/Console.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Words = std::vector<std::string>;

TEST(ConsoleTest, SplitWords) {
    struct Case {
        std::string line;
        Words words;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n\v\f ", {}},
        {"help", {"help"}},
        {"  a   b\tc\n", {"a", "b", "c"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"cmd \"b c\" d", {"cmd", "b c", "d"}},
        {"x\"b c\"d e", {"xb cd", "e"}},
        {"say \"open  to the end", {"say", "open  to the end"}},
        {"\"3 \"", {"3 "}},
        {"a\\\"b\"", {"a\\b"}}, // no escape character: the quote toggles
    };
    for (const Case& c : cases)
        EXPECT_EQ(Console::splitWords(c.line), c.words) << c.line;
}

/// A registry with one variable of each kind and an echoing command, over
/// plain members standing for an area's state.
class ConsoleRegistryTest : public testing::Test {
  protected:
    void SetUp() override {
        console.addInt(
            "r.Count", "How many", [this] { return count; }, [this](int v) { count = v; }, 0, 4);
        console.addFloat(
            "xr.RenderScale", "Resolution scale", [this] { return scale; }, [this](float v) { scale = v; }, 0.5f, 2.0f);
        console.addBool(
            "r.VSync", "Wait for the display", [this] { return vsync; }, [this](bool v) { vsync = v; });
        console.addChoice(
            "xr.Origin", "Tracking origin", {"Floor", "Eye"}, [this] { return origin; }, [this](int v) { origin = v; });
        console.addCommand("echo", "echo [words]", "Repeats its words", [](const Words& words) {
            std::string text = std::to_string(words.size()) + ":";
            for (const auto& word : words)
                text += "[" + word + "]";
            return text;
        });
    }

    int count = 2;
    float scale = 1.0f;
    bool vsync = true;
    int origin = 0;
    Console::Registry console;
};

TEST_F(ConsoleRegistryTest, LinesAndAnswers) {
    struct Case {
        std::string line, answer;
    };
    // Run in order: each line sees what the lines before it set.
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {"nothing here", "Unknown command or variable: nothing (help lists them)"},
        {"\"\"", "Unknown command or variable:  (help lists them)"},
        // integers
        {"r.count", "r.Count = 2"},
        {"R.COUNT +3", "r.Count = 3"},
        {"r.count 0x3", "r.Count does not take \"0x3\": 0 .. 4"},
        {"r.count 3.0", "r.Count does not take \"3.0\": 0 .. 4"},
        {"r.count \"3 \"", "r.Count does not take \"3 \": 0 .. 4"},
        {"r.count 5", "r.Count does not take \"5\": 0 .. 4"},
        {"r.count -1", "r.Count does not take \"-1\": 0 .. 4"},
        {"r.count 99999999999999999999", "r.Count does not take \"99999999999999999999\": 0 .. 4"},
        {"r.count \"\"", "r.Count does not take \"\": 0 .. 4"},
        {"r.count 1 2", "r.Count does not take \"1 2\": 0 .. 4"},
        {"r.count", "r.Count = 3"},
        {"r.count \" 4\"", "r.Count = 4"},
        {"r.count 0", "r.Count = 0"},
        {"r.count ? and more", "r.Count (0 .. 4, default 2): How many"},
        {"r.count", "r.Count = 0"},
        // numbers
        {"xr.renderscale", "xr.RenderScale = 1"},
        {"xr.renderscale 0.75", "xr.RenderScale = 0.75"},
        {"xr.renderscale 3", "xr.RenderScale does not take \"3\": 0.5 .. 2"},
        {"xr.renderscale inf", "xr.RenderScale does not take \"inf\": 0.5 .. 2"},
        {"xr.renderscale nan", "xr.RenderScale does not take \"nan\": 0.5 .. 2"},
        {"xr.renderscale 1,5", "xr.RenderScale does not take \"1,5\": 0.5 .. 2"},
        {"xr.renderscale 0.4999", "xr.RenderScale does not take \"0.4999\": 0.5 .. 2"},
        {"xr.renderscale 7.5e-1", "xr.RenderScale = 0.75"},
        {"xr.renderscale 2", "xr.RenderScale = 2"},
        {"xr.renderscale 1.2345678", "xr.RenderScale = 1.23457"},
        // switches
        {"r.vsync off", "r.VSync = 0"},
        {"r.vsync TRUE", "r.VSync = 1"},
        {"r.vsync No", "r.VSync = 0"},
        {"r.vsync On", "r.VSync = 1"},
        {"r.vsync false", "r.VSync = 0"},
        {"r.vsync yes", "r.VSync = 1"},
        {"r.vsync 2", "r.VSync does not take \"2\": 0 or 1"},
        {"r.vsync \"\"", "r.VSync does not take \"\": 0 or 1"},
        {"r.vsync 0", "r.VSync = 0"},
        // choices
        {"xr.origin", "xr.Origin = Floor"},
        {"xr.origin eye", "xr.Origin = Eye"},
        {"xr.origin 0", "xr.Origin = Floor"},
        {"xr.origin 1", "xr.Origin = Eye"},
        {"xr.origin 2", "xr.Origin does not take \"2\": Floor, Eye"},
        {"xr.origin -1", "xr.Origin does not take \"-1\": Floor, Eye"},
        {"xr.origin ? x", "xr.Origin (Floor, Eye, default Floor): Tracking origin"},
        // commands
        {"echo", "0:"},
        {"ECHO \"b c\" d", "2:[b c][d]"},
        {"echo \"\" x\"y z\"", "2:[][xy z]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(console.execute(c.line), c.answer) << c.line;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(scale, 1.2345678f);
    EXPECT_FALSE(vsync);
    EXPECT_EQ(origin, 1);
}

TEST_F(ConsoleRegistryTest, AnswersReadTheLiveValue) {
    count = 4;
    origin = 5; // out of the list: shown as its number
    scale = 0.00001f;
    EXPECT_EQ(console.execute("r.count"), "r.Count = 4");
    EXPECT_EQ(console.execute("xr.origin"), "xr.Origin = 5");
    EXPECT_EQ(console.execute("xr.renderscale"), "xr.RenderScale = 1e-05");
    scale = 1500000.0f;
    EXPECT_EQ(console.execute("xr.renderscale"), "xr.RenderScale = 1.5e+06");

    // A setter that keeps a different value than it was given: the answer shows what it kept.
    console.addInt(
        "r.Even", "Even numbers", [this] { return count; }, [this](int v) { count = v & ~1; }, 0, 9);
    EXPECT_EQ(console.execute("r.even 7"), "r.Even = 6");

    EXPECT_TRUE(console.resetVariable("R.COUNT"));
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(console.resetVariable("r.nothing"));
}

TEST_F(ConsoleRegistryTest, HelpTexts) {
    EXPECT_EQ(console.execute("help"),
              "Commands:\n"
              "  help [name] - What the console has: every command and variable, or one of them\n"
              "  echo [words] - Repeats its words\n"
              "Variables (name: its value; name value: set it):\n"
              "  r.Count = 2  - How many\n"
              "  xr.RenderScale = 1  - Resolution scale\n"
              "  r.VSync = 1  - Wait for the display\n"
              "  xr.Origin = Floor  - Tracking origin");
    EXPECT_EQ(console.execute("Help xr.renderscale whatever"),
              "xr.RenderScale = 1   (0.5 .. 2, default 1)\nResolution scale");
    EXPECT_EQ(console.execute("HELP ECHO"), "echo [words]\nRepeats its words");
    EXPECT_EQ(console.execute("help nope"), "No command or variable called nope");
    EXPECT_EQ(console.help({"help"}), "help [name]\nWhat the console has: every command and variable, or one of them");

    Console::Registry bare;
    EXPECT_EQ(bare.help({}), "Commands:\n"
                             "  help [name] - What the console has: every command and variable, or one of them\n"
                             "Variables (name: its value; name value: set it):");
}

TEST_F(ConsoleRegistryTest, History) {
    console.execute("   ");
    EXPECT_TRUE(console.history().empty());
    console.execute("  echo   \"b c\"   d ");
    console.execute("echo \"b c\" d");
    console.execute("no.such thing");
    console.execute("NO.SUCH thing");
    console.execute("\"\"");
    EXPECT_EQ(console.history(), (Words{"echo \"b c\" d", "no.such thing", "NO.SUCH thing", ""}));

    for (int i = 0; i < 65; ++i)
        console.execute("echo " + std::to_string(i));
    ASSERT_EQ(console.history().size(), 64u);
    EXPECT_EQ(console.history().front(), "echo 1");
    EXPECT_EQ(console.history().back(), "echo 64");
}

TEST_F(ConsoleRegistryTest, RegisteringAgain) {
    // A second variable of the same name is listed twice; lookups find the first.
    int other = 1;
    console.addInt(
        "r.count", "Another", [&] { return other; }, [&](int v) { other = v; }, 0, 100);
    EXPECT_EQ(console.execute("r.count 3"), "r.Count = 3");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(console.findVariable("R.Count")->help, "How many");
    std::string listing = console.help({});
    EXPECT_NE(listing.find("  r.Count = 3  - How many\n"), std::string::npos);
    EXPECT_NE(listing.find("  r.count = 1  - Another"), std::string::npos);

    // A command of the same name ignoring case replaces the old one in place.
    console.addCommand("HELP", "HELP", "Replaced", [](const Words&) { return std::string("mine"); });
    EXPECT_EQ(console.execute("help"), "mine");
    EXPECT_EQ(console.findCommand("help")->name, "HELP");
    EXPECT_EQ(console.help({}).substr(0, 30), "Commands:\n  HELP - Replaced\n  ");

    // A variable hides a command of the same name.
    console.addCommand("r.vsync", "r.vsync", "Hidden", [](const Words&) { return std::string("command"); });
    EXPECT_EQ(console.execute("r.vsync"), "r.VSync = 1");
    EXPECT_EQ(console.findVariable("nothing"), nullptr);
    EXPECT_EQ(console.findCommand("nothing"), nullptr);
}

TEST_F(ConsoleRegistryTest, HandlersMayRegisterWhileTheyRun) {
    console.addCommand("load", "load", "Adds entries", [this](const Words&) {
        for (int i = 0; i < 40; ++i)
            console.addCommand("plugin." + std::to_string(i), "p", "p", [](const Words&) { return std::string(); });
        console.addCommand("load", "load", "Loaded", [](const Words&) { return std::string("again"); });
        return std::string("loaded");
    });
    EXPECT_EQ(console.execute("load"), "loaded");
    EXPECT_EQ(console.execute("load"), "again");
    EXPECT_NE(console.findCommand("plugin.39"), nullptr);
}

TEST_F(ConsoleRegistryTest, ThrowingCallablesReachTheCallerAfterTheLineIsRecorded) {
    console.addCommand("fail", "fail", "Throws", [](const Words&) -> std::string { throw std::runtime_error("no"); });
    EXPECT_THROW(console.execute("fail now"), std::runtime_error);
    EXPECT_EQ(console.history().back(), "fail now");
}

TEST_F(ConsoleRegistryTest, Completion) {
    console.addCommand("XR.recenter", "XR.recenter", "Recentres", [](const Words&) { return std::string(); });
    console.addCommand("xr.o", "xr.o", "Short", [](const Words&) { return std::string(); });
    EXPECT_EQ(console.complete("XR.", 10), (Words{"xr.o", "xr.Origin", "XR.recenter", "xr.RenderScale"}));
    EXPECT_EQ(console.complete("xr.", 1), Words{"xr.o"});
    EXPECT_EQ(console.complete("xr.", 0), Words{});
    EXPECT_EQ(console.complete("R.V", 10), Words{"r.VSync"});
    EXPECT_EQ(console.complete("zzz", 10), Words{});
    EXPECT_EQ(console.complete("", 100).size(), 8u);

    // A command and a variable of one name both appear.
    console.addCommand("r.count", "r.count", "Same name", [](const Words&) { return std::string(); });
    EXPECT_EQ(console.complete("r.c", 10).size(), 2u);
}

} // namespace
