// The ASCII word helpers: lowering and the lower-cased extension every file-kind check uses.

#include "core/AsciiText.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiText, LowersAsciiLettersOnly) {
    EXPECT_EQ(AsciiText::lowerCase("Rock_N.PNG"), "rock_n.png");
    EXPECT_EQ(AsciiText::lowerCase("\xC3\x84Z@["), "\xC3\x84z@[");
    EXPECT_EQ(AsciiText::lowerChar('Q'), 'q');
    EXPECT_EQ(AsciiText::lowerChar('\xC4'), '\xC4');
    EXPECT_TRUE(AsciiText::isOneOf("b", {"a", "b"}));
    EXPECT_FALSE(AsciiText::isOneOf("B", {"a", "b"}));
}

TEST(AsciiText, ExtensionOfTheLastElementLowered) {
    struct Case {
        const char* path;
        const char* extension;
    };
    const Case cases[] = {
        {"Model.GLTF", ".gltf"},
        {"Rock_N.PNG", ".png"},
        {"a/b/Photo.JPEG", ".jpeg"},
        {"a.tar.gz", ".gz"},
        {"README", ""},
        {"noext", ""},
        {"dir/.profile", ""},
        {"dir.x/.hidden", ""},
        {"folder.kcue/file", ""},
        {"Sounds\\Door.KATTN", ".kattn"},
        {"dir.x\\file", ""},
        {"..", ""},
        {".", ""},
        {"a.", "."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AsciiText::lowerExtension(c.path), c.extension) << c.path;
}

} // namespace
