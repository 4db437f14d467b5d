// The settings file on a real disk: the written form, the round trip, the reader's order and stops, the
// clamps and the back-end rule; and the comparison of display options.

#include "game/data/Settings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

tavrok::Settings loadedFrom(const std::string& text) {
    tavrok::Settings settings;
    EXPECT_TRUE(settings.applyText(text)) << text;
    return settings;
}

TEST(Settings, SavedTextRoundTripsEveryField) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("KelmorTavrok_settings.json");
    tavrok::Settings changed;
    changed.sensitivity = 0.1f;
    changed.fov = 95.5f;
    changed.display.width = 1920;
    changed.display.renderScale = 0.75f;
    changed.graphics.preset = 3;
    changed.graphics.sharpening = 0.3f;
    changed.skin = "hero_ä";
    changed.bots = 12;
    changed.rhi = "opengl";
    changed.rhiChosen = true;
    changed.safeZone = 0.05f;
    changed.save(path);
    const std::string text = TestSupport::readFile(path);
    EXPECT_NE(text.find("\"sensitivity\": 0.10000000149011612"), std::string::npos);
    EXPECT_NE(text.find("\"fov\": 95.5"), std::string::npos);
    EXPECT_NE(text.find("\"hero_ä\""), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_LT(text.find("\"adsMult\""), text.find("\"aimToggle\""));
    EXPECT_LT(text.find("\"showProfiler\""), text.find("\"sprintByDefault\""));

    tavrok::Settings back;
    back.load(path);
    EXPECT_EQ(back.toText(), text);
    EXPECT_TRUE(tavrok::DisplaySettings::equals(back, changed));
    EXPECT_EQ(back.rhi, "opengl");
    EXPECT_EQ(back.skin, "hero_ä");

    const std::string defaults = tavrok::Settings().toText();
    EXPECT_NE(defaults.find("\"fov\": 70.0"), std::string::npos);
    EXPECT_NE(defaults.find("\"adsMult\": 0.3799999952316284"), std::string::npos);
    // At the top level "adsMult" comes first and "sprintByDefault" last.
    const nlohmann::json document = nlohmann::json::parse(defaults);
    EXPECT_EQ(document.begin().key(), "adsMult");
    EXPECT_EQ((--document.end()).key(), "sprintByDefault");
    EXPECT_EQ(document.size(), 27u);
    EXPECT_EQ(document["display"].size(), 8u);
    EXPECT_EQ(document["graphics"].size(), 12u);
}

TEST(Settings, ReaderClampsFourFieldsAndConvertsNumbers) {
    const tavrok::Settings clamped = loadedFrom(
        R"({"display": {"renderScale": 0.2}, "graphics": {"brightness": 3, "sharpening": -1, "textureQuality": 9},
            "bots": 12.7, "fov": true, "serverPort": 1e12, "hubPort": -3.9})");
    EXPECT_FLOAT_EQ(clamped.display.renderScale, 0.5f);
    EXPECT_FLOAT_EQ(clamped.graphics.brightness, 1.5f);
    EXPECT_FLOAT_EQ(clamped.graphics.sharpening, 0.0f);
    EXPECT_EQ(clamped.graphics.textureQuality, 3);
    EXPECT_EQ(clamped.bots, 12);
    EXPECT_FLOAT_EQ(clamped.fov, 1.0f);
    EXPECT_EQ(clamped.serverPort, INT32_MAX); // saturated
    EXPECT_EQ(clamped.hubPort, -3);

    tavrok::Settings wild;
    wild.graphics.textureQuality = 7;
    ASSERT_TRUE(wild.applyText(R"({"graphics": {"bloom": false}})"));
    EXPECT_EQ(wild.graphics.textureQuality, 3); // clamped though the key is missing
    EXPECT_FALSE(wild.graphics.bloom);
    EXPECT_FLOAT_EQ(loadedFrom(R"({"safeZone": 0.05})").safeZone, 0.05f);
}

TEST(Settings, ReaderStopsAtTheFirstWrongType) {
    struct Case {
        const char* text;
        float sensitivity; ///< applied before the stop
        float fov; ///< applied or not
        int width; ///< 0: not reached
        const char* name;
    };
    const Case cases[] = {
        {R"({"sensitivity": 0.3, "fov": 90, "invertY": 1, "display": {"width": 5}, "name": "A"})", 0.3f, 90, 0,
         "Kelmor"},
        {R"({"sensitivity": 0.3, "fov": 90, "display": 5, "name": "A"})", 0.3f, 90, 0, "Kelmor"},
        {R"({"sensitivity": 0.3, "fov": 90, "display": {"width": 5}, "graphics": [1], "name": "A"})", 0.3f, 90, 5,
         "Kelmor"},
        {R"({"sensitivity": "x", "fov": 90, "name": "A"})", 0.1f, 70, 0, "Kelmor"},
        {R"({"sensitivity": 0.3, "fov": null, "name": "A"})", 0.3f, 70, 0, "Kelmor"},
        {R"({"sensitivity": 0.3, "fov": 90, "display": {"width": 5}, "name": "A", "mode": 3})", 0.3f, 90, 5, "A"},
    };
    for (const Case& c : cases) {
        const tavrok::Settings settings = loadedFrom(c.text);
        EXPECT_FLOAT_EQ(settings.sensitivity, c.sensitivity) << c.text;
        EXPECT_FLOAT_EQ(settings.fov, c.fov) << c.text;
        EXPECT_EQ(settings.display.width, c.width) << c.text;
        EXPECT_EQ(settings.name, c.name) << c.text;
        EXPECT_EQ(settings.mode, "bt") << c.text;
    }
    tavrok::Settings untouched;
    untouched.name = "Kept";
    EXPECT_FALSE(untouched.applyText("{not json"));
    EXPECT_EQ(untouched.name, "Kept");
    EXPECT_FALSE(untouched.applyText(R"({"name": "B"} {})"));
    EXPECT_EQ(untouched.name, "Kept");
}

TEST(Settings, BackEndCountsOnlyWhenChosen) {
    struct Case {
        const char* text;
        const char* rhi;
        bool chosen;
    };
    const Case cases[] = {
        {"{}", "vulkan", false},
        {R"({"rhi": "opengl"})", "vulkan", false},
        {R"({"rhi": "dx12", "rhiChosen": false})", "vulkan", false},
        {R"({"rhi": "opengl", "rhiChosen": true})", "opengl", true},
        {R"({"rhiChosen": true})", "vulkan", true},
        {R"({"name": "Only"})", "vulkan", false},
    };
    for (const Case& c : cases) {
        tavrok::Settings settings;
        settings.rhiChosen = true;
        ASSERT_TRUE(settings.applyText(c.text));
        EXPECT_EQ(settings.rhi, c.rhi) << c.text;
        EXPECT_EQ(settings.rhiChosen, c.chosen) << c.text;
    }
    // An empty object changes nothing else.
    tavrok::Settings empty = loadedFrom("{}");
    empty.rhiChosen = tavrok::Settings().rhiChosen;
    EXPECT_EQ(empty.toText(), tavrok::Settings().toText());
}

TEST(Settings, MissingFileAndFailedSaveChangeNothing) {
    TestSupport::TempDir dir;
    tavrok::Settings settings;
    settings.name = "Mine";
    settings.load(dir.file("absent.json"));
    EXPECT_EQ(settings.name, "Mine");

    const std::string path = dir.file("KelmorTavrok_settings.json");
    ASSERT_TRUE(TestSupport::writeFile(path, "old"));
    // A folder where the file's folder should be: the write fails and the old file stays.
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "blocked", "file"));
    settings.save((dir.path() / "blocked" / "KelmorTavrok_settings.json").string());
    settings.save(path);
    EXPECT_NE(TestSupport::readFile(path).find("\"Mine\""), std::string::npos);
}

TEST(Settings, DisplayComparisonIgnoresControlsAndAudio) {
    const tavrok::Settings base;
    tavrok::Settings other = base;
    other.sensitivity = 0.3f;
    other.master = 0.1f;
    other.name = "X";
    other.bots = 3;
    EXPECT_TRUE(tavrok::DisplaySettings::equals(base, other));
    const auto differs = [&](auto change) {
        tavrok::Settings changed = base;
        change(changed);
        return !tavrok::DisplaySettings::equals(base, changed);
    };
    EXPECT_TRUE(differs([](tavrok::Settings& s) { s.graphics.bloom = false; }));
    EXPECT_TRUE(differs([](tavrok::Settings& s) { s.display.maxFps = 60; }));
    EXPECT_TRUE(differs([](tavrok::Settings& s) { s.safeZone = 0.1f; }));
    EXPECT_TRUE(differs([](tavrok::Settings& s) { s.graphics.outlines = true; }));
    EXPECT_TRUE(differs([](tavrok::Settings& s) { s.display.renderScale = std::nanf(""); }));
}

} // namespace
