#include "files/pak/PakPath.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PakPath, NormalisesPathsAndKeys) {
    struct Case {
        const char* input;
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"", "", ""},
        {"/", "/", "/"},
        {"\\", "/", "/"},
        {"//a", "/a", "/a"},
        {"Textures\\Rock.PNG", "Textures/Rock.PNG", "textures/rock.png"},
        {"./a/./b/", "a/b", "a/b"},
        {"a//b\\\\c", "a/b/c", "a/b/c"},
        {"a/b/../c", "a/c", "a/c"},
        {"a/..", "", ""},
        {"/a/..", "/", "/"},
        {"../a", "../a", "../a"},
        {"../../a", "../../a", "../../a"},
        {"a/../../b", "../b", "../b"},
        {"/../a", "/../a", "/../a"},
        {"C:\\Games\\Data", "C:/Games/Data", "c:/games/data"},
        {"\\\\server\\share\\f", "/server/share/f", "/server/share/f"},
        {".../.x/y.", ".../.x/y.", ".../.x/y."},
        // Only A-Z fold; UTF-8 bytes (here "Ä") pass unchanged.
        {"M\xC3\x84P/Z", "M\xC3\x84P/Z", "m\xC3\x84p/z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pak::normalizePath(c.input), c.path) << c.input;
        EXPECT_EQ(Pak::normalizeKey(c.input), c.key) << c.input;
    }
}

TEST(PakPath, Hex64IsSixteenLowerCaseDigits) {
    EXPECT_EQ(Pak::toHex64(0), "0000000000000000");
    EXPECT_EQ(Pak::toHex64(255), "00000000000000ff");
    EXPECT_EQ(Pak::toHex64(UINT64_MAX), "ffffffffffffffff");
    EXPECT_EQ(Pak::toHex64(0xEF46DB3751D8E999ull), "ef46db3751d8e999");
}

} // namespace
