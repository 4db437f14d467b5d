// Cook settings: reading with defaults and mends, type errors, and storing back into a project.

#include "files/cook/CookSettings.h"
#include "files/project/ProjectDescriptor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(CookSettings, DefaultsWhenAbsentOrNotAnObject) {
    const Cook::Settings defaults;
    EXPECT_TRUE(defaults.cook && defaults.usePaks && defaults.optimiseMeshes && defaults.quantiseMeshes &&
                defaults.binaryLevels && defaults.compileScripts && !defaults.keepSourcePictures);
    EXPECT_EQ(defaults.compression, 6);
    EXPECT_EQ(defaults.colourFormat, "BC1/BC3");
    EXPECT_EQ(defaults.normalFormat, "BC5");
    EXPECT_EQ(defaults.dataFormat, "BC7");
    EXPECT_EQ(defaults.version, "1.0");

    ProjectDescriptor project;
    EXPECT_EQ(Cook::settingsOf(project), defaults);
    for (const json& cook : {json::array({1, 2}), json("BC7"), json(nullptr)}) {
        project.Settings = {{"cook", cook}, {"other", 1}};
        EXPECT_EQ(Cook::settingsOf(project), defaults) << cook.dump();
    }
    project.Settings = "not an object";
    EXPECT_EQ(Cook::settingsOf(project), defaults);
}

TEST(CookSettings, MendsValuesOfTheRightTypeSilently) {
    struct Case {
        json cook;
        int32_t compression;
        const char* colour;
        const char* normal;
        const char* data;
    };
    const Case cases[] = {
        {{{"compression", 12}}, 8, "BC1/BC3", "BC5", "BC7"},
        {{{"compression", -3}}, 0, "BC1/BC3", "BC5", "BC7"},
        {{{"compression", 4.9}}, 4, "BC1/BC3", "BC5", "BC7"},
        {{{"compression", true}}, 1, "BC1/BC3", "BC5", "BC7"},
        {{{"compression", 1e300}}, 8, "BC1/BC3", "BC5", "BC7"},
        {{{"compression", 4294967298LL}}, 2, "BC1/BC3", "BC5", "BC7"}, // the low 32 bits
        {{{"colourFormat", "bc7"}}, 6, "BC1/BC3", "BC5", "BC7"},
        {{{"colourFormat", "BC1"}}, 6, "BC1/BC3", "BC5", "BC7"},
        {{{"colourFormat", "BC7"}, {"normalFormat", "RGBA8"}, {"dataFormat", "BC1"}}, 6, "BC7", "RGBA8", "BC1"},
        {{{"dataFormat", "BC1/BC3"}, {"normalFormat", "BC1"}}, 6, "BC1/BC3", "BC5", "BC7"},
    };
    for (const Case& c : cases) {
        const Cook::Settings s = Cook::readSettings(c.cook);
        EXPECT_EQ(s.compression, c.compression) << c.cook.dump();
        EXPECT_EQ(s.colourFormat, c.colour) << c.cook.dump();
        EXPECT_EQ(s.normalFormat, c.normal) << c.cook.dump();
        EXPECT_EQ(s.dataFormat, c.data) << c.cook.dump();
    }
}

TEST(CookSettings, ReadsChunkRules) {
    EXPECT_TRUE(Cook::readSettings({{"chunks", {{"kind", "level"}}}}).chunks.empty()); // an object, not an array
    const Cook::Settings s = Cook::readSettings(
        {{"chunks", {"Maps", {{"match", "Maps"}}, {{"kind", "level"}, {"match", "Arena"}, {"chunk", -2}, {"x", 1}}}}});
    ASSERT_EQ(s.chunks.size(), 2u);
    EXPECT_EQ(s.chunks[0], (Cook::ChunkRule{"folder", "Maps", 1}));
    EXPECT_EQ(s.chunks[1], (Cook::ChunkRule{"level", "Arena", 0}));
}

TEST(CookSettings, WrongTypesAreTheLibrarysTypeError) {
    struct Case {
        json cook;
        const char* message;
    };
    const Case cases[] = {
        {{{"usePaks", "yes"}}, "type must be boolean, but is string"},
        {{{"compression", "6"}}, "type must be number, but is string"},
        {{{"version", nullptr}}, "type must be string, but is null"},
        {{{"chunks", {{{"chunk", "2"}}}}}, "type must be number, but is string"},
        {{{"chunks", {{{"kind", 3}}}}}, "type must be string, but is number"},
    };
    for (const Case& c : cases) {
        try {
            Cook::readSettings(c.cook);
            ADD_FAILURE() << c.cook.dump();
        } catch (const json::type_error& error) {
            EXPECT_EQ(error.id, 302);
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(CookSettings, StoresThirteenKeysAndReadsThemBack) {
    Cook::Settings s;
    const json stored = Cook::settingsToJson(s);
    EXPECT_EQ(stored.size(), 13u);
    EXPECT_TRUE(stored["chunks"].is_array() && stored["chunks"].empty());
    EXPECT_EQ(Cook::readSettings(stored), s);

    s.compression = 3;
    s.colourFormat = "BC7";
    s.keepSourcePictures = true;
    s.version = "2.1";
    s.chunks = {{"dataLayer", "Night", 4}};
    ProjectDescriptor project;
    project.Settings = {{"cook", {{"legacyKey", 1}}}, {"audio", {{"volume", 1}}}};
    Cook::storeSettings(project, s);
    EXPECT_FALSE(project.Settings["cook"].contains("legacyKey"));
    EXPECT_EQ(project.Settings["audio"], (json{{"volume", 1}}));
    EXPECT_EQ(Cook::settingsOf(project), s);

    project.Settings = nullptr;
    Cook::storeSettings(project, s);
    EXPECT_EQ(Cook::settingsOf(project), s);

    project.Settings = "text";
    try {
        Cook::storeSettings(project, s);
        ADD_FAILURE();
    } catch (const json::type_error& error) {
        EXPECT_EQ(error.id, 305);
    }
    EXPECT_EQ(project.Settings, json("text"));
}

} // namespace
