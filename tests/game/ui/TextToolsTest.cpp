#include "game/ui/TextTools.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplaceAll, EveryOccurrenceOnceAndNeverTheReplacement) {
    struct Case {
        const char *text, *find, *with, *expected;
    } cases[] = {
        {"[E] open  [E] close", "[E]", "[X]", "[X] open  [X] close"},
        {"aaaa", "aa", "a", "aa"},
        {"abc", "b", "bb", "abbc"}, // the replacement holds the needle: still one pass
        {"[SPACE]", "[SPACE]", "", ""},
        {"no tags", "[E]", "[X]", "no tags"},
        {"keep me", "", "x", "keep me"}, // an empty needle changes nothing (and ends)
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        tavrok::replaceAll(text, c.find, c.with);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.find;
    }
}

TEST(UpperButtonName, FamilyNamesInCapitals) {
    struct Case {
        const char* control;
        Gamepad::Family family;
        const char* expected;
    } cases[] = {
        {"PadX", Gamepad::Family::Xbox, "X"},
        {"PadX", Gamepad::Family::PlayStation5, "SQUARE"},
        {"PadLeft", Gamepad::Family::Xbox, "D-PAD LEFT"},
        {"PadA", Gamepad::Family::Switch, "B"},
        {"PadB", Gamepad::Family::PlayStation4, "CIRCLE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrok::upperButtonName(c.control, c.family), c.expected) << c.control;
}

} // namespace

namespace {

TEST(PadPromptText, TagsBecomeTheFamilysButtonsOnlyWhileThePadIsInUse) {
    struct Case {
        const char* text;
        bool inUse;
        Gamepad::Family family;
        const char* expected;
    } cases[] = {
        {"[Hold E] Open", true, Gamepad::Family::Xbox, "[Hold X] Open"},
        {"[Hold E] Open", true, Gamepad::Family::PlayStation5, "[Hold SQUARE] Open"},
        {"[Hold E] Open", false, Gamepad::Family::PlayStation5, "[Hold E] Open"},
        {"[H] REPAIR", true, Gamepad::Family::Xbox, "[D-PAD LEFT] REPAIR"},
        {"[H] REPAIR", true, Gamepad::Family::None, "[D-PAD LEFT] REPAIR"},
        {"PRESS [SPACE] TO JUMP", true, Gamepad::Family::PlayStation4, "PRESS [CROSS] TO JUMP"},
        {"[Space] [G] [E]", true, Gamepad::Family::Switch, "[B] [A] [Y]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavrok::padPromptText(c.text, c.inUse, c.family), c.expected) << c.text;
}

} // namespace
