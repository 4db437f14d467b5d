#include "tools/content/ContentReferences.h"
#include "tools/content/CookPlatforms.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace {

TEST(ContentReferences, ExtensionTestFoldsCaseAndBoundsLength) {
    const std::string long260 = std::string(255, 'a') + ".json";
    struct Case {
        std::string text;
        bool reference;
    };
    const Case cases[] = {
        {"a.png", true},
        {".png", false},
        {".klevel", false},
        {"Textures/Rock.PNG", true},
        {"textures\\rock.Png", true},
        {"My Level.KLEVEL", true},
        {"music.mp3", true},
        {"archive.zip", false},
        {"shader.glsl", false},
        {"menu.kuitheme", false},
        {long260, true},
        {long260 + "x", false},
        {"a" + long260, false},
        {"a.png\n", false},
        {"a\n.png", false},
        {"a.png ", false},
        {"x.kposedb", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Content::hasAssetExtension(c.text), c.reference) << c.text;
        EXPECT_EQ(Content::isAssetReference(c.text), c.reference) << c.text;
    }
    EXPECT_TRUE(Content::hasExtension("MODEL.GLB", ".glb"));
    EXPECT_FALSE(Content::hasExtension(".glb", ".glb"));
    EXPECT_FALSE(Content::hasExtension("a.glb", ""));
}

TEST(ContentReferences, LuaScanFollowsQuotesEscapesAndLineEnds) {
    struct Case {
        std::string lua;
        Content::ReferenceSet expected;
    };
    const Case cases[] = {
        {"local t = \"Textures/a.png\"\n", {"Textures/a.png"}},
        {"local t = 'it\\'s.png'", {"it's.png"}},
        {"local t = \"open.png\nx = 1", {}},
        {"-- don't use \"x.png\"\nlocal y = 'y.png'", {"y.png"}},
        {"a('b.png') a(\"b.png\") c = \"tail.png", {"b.png"}},
        {"s = \"line\\\nnext.png\"", {"line\nnext.png"}},
        {"s = \"a\\n.png\"", {"an.png"}},
        {"s = '[[x.lua]]'", {"[[x.lua]]"}},
        {"\\", {}},
    };
    for (const Case& c : cases) {
        Content::ReferenceSet found;
        Content::scanQuotedStrings(c.lua, found);
        // The escaped line feed stays in the literal, so the text is refused.
        Content::ReferenceSet expected;
        for (const auto& text : c.expected)
            if (Content::hasAssetExtension(text))
                expected.insert(text);
        EXPECT_EQ(found, expected) << c.lua;
    }
}

TEST(ContentReferences, JsonWalkOffersValuesNotNamesAtAnyDepth) {
    const auto document = nlohmann::json::parse(R"({"a.png": 3, "b": "b.png", "c.png": "c.png",
        "list": [{"deep": [["d.klevel", 1, null, true]]}, "b.png"], "other": "notes.txt"})");
    Content::ReferenceSet found;
    Content::collectJsonReferences(document, found);
    EXPECT_EQ(found, (Content::ReferenceSet{"b.png", "c.png", "d.klevel"}));
}

TEST(Platforms, TableNamesAndExactComparisons) {
    std::vector<std::string> names[2];
    std::thread other([&] {
        for (const auto& row : Platforms::platformTable())
            names[1].push_back(row.name);
    });
    for (const auto& row : Platforms::platformTable())
        names[0].push_back(row.name);
    other.join();
    const std::vector<std::string> expected = {"Windows", "Linux", "Android", "Web", "macOS", "iOS"};
    EXPECT_EQ(names[0], expected);
    EXPECT_EQ(names[1], expected);

    for (const char* name : {"Windows", "Linux"})
        EXPECT_TRUE(Platforms::isSupported(name)) << name;
    for (const char* name : {"Android", "Web", "macOS", "iOS", "linux", "WINDOWS", "Windows ", "", "Amiga"})
        EXPECT_FALSE(Platforms::isSupported(name)) << name;
    EXPECT_EQ(Platforms::hostPlatformName(), "Linux");
    EXPECT_EQ(Platforms::gameRuntimeName("Windows"), "KelmorGame.exe");
    for (const char* name : {"Linux", "Android", "windows"})
        EXPECT_EQ(Platforms::gameRuntimeName(name), "KelmorGame");
    EXPECT_EQ(Platforms::programFileName("Windows", "MyGame"), "MyGame.exe");
    EXPECT_EQ(Platforms::programFileName("Linux", "MyGame"), "MyGame");
}

} // namespace
