// The project's physics settings: layer names and gravity, read with their
// defaults and written with the structure repaired.

#include "files/project/PhysicsSettings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

TEST(PhysicsSettings, GravityReadsNumbersAndFallsBackOnAnythingElse) {
    struct Case {
        json settings;
        float gravity;
    };
    const Case cases[] = {
        {json::object(), -9.81f},
        {{{"physics", {{"gravity", -20}}}}, -20.0f},
        {{{"physics", {{"gravity", 3u}}}}, 3.0f},
        {{{"physics", {{"gravity", -1.5}}}}, -1.5f},
        {{{"physics", {{"gravity", "-20"}}}}, -9.81f},
        {{{"physics", {{"gravity", true}}}}, -9.81f},
        {{{"physics", {{"gravity", nullptr}}}}, -9.81f},
        {{{"physics", json::array({-20})}}, -9.81f},
        {{{"physics", {{"gravity", 1e39}}}}, -9.81f},
        {{{"physics", {{"gravity", -3.5e38}}}}, -9.81f},
        {json::array(), -9.81f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhysicsSettings::gravityIn(c.settings), c.gravity) << c.settings.dump();
    }
}

TEST(PhysicsSettings, SetGravityStoresTheFloatsExactValue) {
    json settings = json::object();
    PhysicsSettings::setGravity(settings, -9.81f);
    EXPECT_EQ(settings["physics"]["gravity"].dump(), "-9.8100004196167");
    EXPECT_EQ(PhysicsSettings::gravityIn(json::parse(settings.dump())), -9.81f);
    settings = {{"physics", 5}, {"other", 1}};
    PhysicsSettings::setGravity(settings, -3.0f);
    EXPECT_EQ(settings, json({{"physics", {{"gravity", -3.0}}}, {"other", 1}}));
    settings = {{"physics", {{"keep", "me"}}}};
    PhysicsSettings::setGravity(settings, -1.0f);
    EXPECT_EQ(settings["physics"]["keep"], "me");
    json notObject = json::array({1});
    PhysicsSettings::setGravity(notObject, -2.0f);
    EXPECT_EQ(PhysicsSettings::gravityIn(notObject), -2.0f);
}

TEST(PhysicsSettings, LayerNamesReadOnlyTexts) {
    const json settings = {{"collision", {{"layers", {"", "Hero", 7, "Loot"}}}}};
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, 0), "");
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, 1), "Hero");
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, 2), "");
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, 3), "Loot");
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, 4), "");
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, 8), "");
    EXPECT_EQ(PhysicsSettings::layerNameIn(settings, -1), "");
    EXPECT_EQ(PhysicsSettings::layerNameIn({{"collision", {{"layers", "Hero"}}}}, 0), "");
    EXPECT_EQ(PhysicsSettings::layerNameIn({{"collision", json::array({json::array({"Hero"})})}}, 0), "");
    EXPECT_EQ(PhysicsSettings::layerName(1), ""); // nothing open: the default descriptor names nothing
}

TEST(PhysicsSettings, SetLayerNamePadsToEightAndRemovesAnEmptyList) {
    json settings = json::object();
    PhysicsSettings::setLayerName(settings, 2, "Loot");
    EXPECT_EQ(settings, json({{"collision", {{"layers", {"", "", "Loot", "", "", "", "", ""}}}}}));
    PhysicsSettings::setLayerName(settings, 2, "");
    EXPECT_EQ(settings, json({{"collision", json::object()}}));

    const json before = {{"collision", {{"layers", {"A"}}}}};
    for (const int index : {8, -1}) {
        json unchanged = before;
        PhysicsSettings::setLayerName(unchanged, index, "X");
        EXPECT_EQ(unchanged, before);
    }
    json ten = {{"collision", {{"layers", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}}, {"extra", 1}}}};
    PhysicsSettings::setLayerName(ten, 0, "Z");
    EXPECT_EQ(ten["collision"]["layers"].size(), 10u);
    EXPECT_EQ(ten["collision"]["layers"][0], "Z");
    EXPECT_EQ(ten["collision"]["extra"], 1);
    json wrong = {{"collision", {{"layers", 5}}}};
    PhysicsSettings::setLayerName(wrong, 7, "Last");
    EXPECT_EQ(PhysicsSettings::layerNameIn(wrong, 7), "Last");
}
