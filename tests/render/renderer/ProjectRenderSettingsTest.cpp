#include "render/renderer/ProjectRenderSettings.h"

#include "assets/texture/TextureUpload.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using nlohmann::json;

class ProjectRenderSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("KELMOR_TEXTURE_COMPRESSION");
        Projects::close();
    }
    void TearDown() override { Projects::close(); }

    static void setSection(const json& settings) { Projects::editDescriptor().Settings = settings; }
    static GraphicsSettings withRendering(const json& rendering, GraphicsSettings start = {}) {
        setSection({{"rendering", rendering}});
        return RenderSettings::withProjectSettings(start);
    }
};

GraphicsSettings preset(int quality) {
    return GraphicsSettings::forQuality(quality);
}

TEST_F(ProjectRenderSettingsTest, KeysApplyByTheirRules) {
    GraphicsSettings high = preset(3); // giMethod 1
    GraphicsSettings epic = preset(4); // giMethod 4
    ASSERT_EQ(high.giMethod, 1);
    ASSERT_EQ(epic.giMethod, 4);
    GraphicsSettings shadows1;
    shadows1.shadowQuality = 1;
    GraphicsSettings noLights;
    noLights.lightmaps = false;
    noLights.farShadows = false;
    GraphicsSettings noGi;
    noGi.giMethod = 0;

    struct Case {
        const char* name;
        json rendering;
        GraphicsSettings start;
        std::function<bool(const GraphicsSettings&)> check;
    };
    const Case cases[] = {
        {"empty", json::object(), epic, [&](const GraphicsSettings& s) { return s == epic; }},
        {"percent low", {{"screenPercentage", 20}}, {}, [](auto& s) { return s.screenPercentage == 33.0f; }},
        {"percent high", {{"screenPercentage", 150}}, {}, [](auto& s) { return s.screenPercentage == 100.0f; }},
        {"percent float", {{"screenPercentage", 66.6}}, {}, [](auto& s) { return s.screenPercentage == 66.6f; }},
        {"percent huge", {{"screenPercentage", 1e300}}, {}, [](auto& s) { return s.screenPercentage == 100.0f; }},
        {"upscaler 7", {{"upscaler", 7}}, {}, [](auto& s) { return s.upscaler == 2; }},
        {"upscaler -1", {{"upscaler", -1}}, {}, [](auto& s) { return s.upscaler == 0; }},
        {"upscaler 1.9", {{"upscaler", 1.9}}, {}, [](auto& s) { return s.upscaler == 1; }},
        {"upscaler true", {{"upscaler", true}}, {}, [](auto& s) { return s.upscaler == 1; }},
        {"budget -512", {{"textureBudgetMB", -512}}, {}, [](auto& s) { return s.textureBudgetMB == 0; }},
        {"budget huge", {{"textureBudgetMB", 1e20}}, {}, [](auto& s) { return s.textureBudgetMB == 2147483647; }},
        {"switches",
         {{"motionVectors", false}, {"occlusion", true}, {"frameGeneration", true}, {"textureStreaming", false}},
         {},
         [](auto& s) { return !s.motionVectors && s.occlusion && s.frameGeneration && !s.textureStreaming; }},
        {"shadow lowers", {{"shadowQuality", 1}}, {}, [](auto& s) { return s.shadowQuality == 1; }},
        {"shadow never raises", {{"shadowQuality", 3}}, shadows1, [](auto& s) { return s.shadowQuality == 1; }},
        {"shadow clamps", {{"shadowQuality", 9}}, {}, [](auto& s) { return s.shadowQuality == 3; }},
        {"shadow negative", {{"shadowQuality", -4}}, {}, [](auto& s) { return s.shadowQuality == 0; }},
        {"shadow float ignored", {{"shadowQuality", 2.0}}, {}, [](auto& s) { return s.shadowQuality == 3; }},
        {"lightmaps never on",
         {{"lightmaps", true}, {"farShadows", true}},
         noLights,
         [](auto& s) { return !s.lightmaps && !s.farShadows; }},
        {"lightmaps off",
         {{"lightmaps", false}, {"farShadows", false}},
         {},
         [](auto& s) { return !s.lightmaps && !s.farShadows; }},
        {"lightmaps wrong type", {{"lightmaps", 0}}, {}, [](auto& s) { return s.lightmaps; }},
        {"vsm lower case", {{"shadowMethod", "virtualshadowmaps"}}, {}, [](auto& s) { return s.shadowMethod == 0; }},
        {"vsm", {{"shadowMethod", "VirtualShadowMaps"}}, {}, [](auto& s) { return s.shadowMethod == 1; }},
        {"vsm number", {{"shadowMethod", 1}}, {}, [](auto& s) { return s.shadowMethod == 0; }},
        {"voxel on epic", {{"giMethod", "Voxel GI"}}, epic, [](auto& s) { return s.giMethod == 4; }},
        {"voxel on high", {{"giMethod", "Voxel GI"}}, high, [](auto& s) { return s.giMethod == 1; }},
        {"ssgi", {{"giMethod", "SSGI"}}, high, [](auto& s) { return s.giMethod == 3; }},
        {"off", {{"giMethod", "off"}}, epic, [](auto& s) { return s.giMethod == 0; }},
        {"unknown method", {{"giMethod", "raytraced"}}, epic, [](auto& s) { return s.giMethod == 4; }},
        {"never turns gi on", {{"giMethod", "Voxel GI"}}, noGi, [](auto& s) { return s.giMethod == 0; }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.check(withRendering(c.rendering, c.start))) << c.name;
    }
}

TEST_F(ProjectRenderSettingsTest, MissingOrMisshapenSectionsChangeNothing) {
    const GraphicsSettings epic = preset(4);
    Textures::setCompression(true);
    const json sections[] = {json::array({1, 2}), json::object(), json{{"rendering", 5}},
                             json{{"rendering", json::array()}}, json{{"textureCompression", "no"}}};
    for (const json& section : sections) {
        setSection(section);
        EXPECT_EQ(RenderSettings::withProjectSettings(epic), epic) << section.dump();
        EXPECT_TRUE(Textures::compressionEnabled()) << section.dump();
    }
    setSection({{"textureCompression", false}});
    EXPECT_EQ(RenderSettings::withProjectSettings(epic), epic);
    EXPECT_FALSE(Textures::compressionEnabled());
    Textures::setCompression(true);
}

TEST_F(ProjectRenderSettingsTest, ATypeErrorChangesNothing) {
    Textures::setCompression(true);
    const json wrong[] = {{{"motionVectors", 1}},
                          {{"upscaler", "2"}},
                          {{"screenPercentage", nullptr}},
                          {{"textureBudgetMB", json::array()}},
                          {{"occlusion", "on"}}};
    for (const json& rendering : wrong) {
        setSection({{"textureCompression", false}, {"rendering", rendering}});
        const GraphicsSettings mine = preset(2);
        try {
            (void)RenderSettings::withProjectSettings(mine);
            ADD_FAILURE() << "no type error for " << rendering.dump();
        } catch (const json::type_error& error) {
            EXPECT_EQ(error.id, 302) << rendering.dump();
            EXPECT_NE(std::string(error.what()).find("type must be "), std::string::npos);
        }
        EXPECT_EQ(mine, preset(2));
        EXPECT_TRUE(Textures::compressionEnabled()) << "the switch changed before the type error";
    }
}

TEST_F(ProjectRenderSettingsTest, SavingKeepsTheRestrictionsAndRoundTrips) {
    setSection({{"other", 1},
                {"rendering", {{"giMethod", "ssgi"}, {"unknownKey", true}, {"upscaler", 2}, {"lightmaps", "x"}}}});
    GraphicsSettings s;
    s.motionVectors = false;
    s.occlusion = true;
    s.upscaler = 1;
    s.screenPercentage = 66.6f;
    s.frameGeneration = true;
    s.textureStreaming = false;
    s.textureBudgetMB = 512;
    RenderSettings::saveToProject(s);
    const json& section = Projects::descriptor().Settings;
    EXPECT_EQ(section["other"], 1);
    const json& rendering = section["rendering"];
    EXPECT_EQ(rendering["giMethod"], "ssgi");
    EXPECT_EQ(rendering["lightmaps"], "x");
    EXPECT_FALSE(rendering.contains("unknownKey"));
    EXPECT_EQ(rendering.size(), 9u);
    EXPECT_EQ(rendering["upscaler"], 1);
    EXPECT_TRUE(rendering["screenPercentage"].is_number_float());
    EXPECT_TRUE(rendering["textureBudgetMB"].is_number_integer());

    GraphicsSettings back = RenderSettings::withProjectSettings(GraphicsSettings{});
    EXPECT_EQ(back.motionVectors, s.motionVectors);
    EXPECT_EQ(back.occlusion, s.occlusion);
    EXPECT_EQ(back.upscaler, s.upscaler);
    EXPECT_EQ(back.screenPercentage, s.screenPercentage);
    EXPECT_EQ(back.frameGeneration, s.frameGeneration);
    EXPECT_EQ(back.textureStreaming, s.textureStreaming);
    EXPECT_EQ(back.textureBudgetMB, s.textureBudgetMB);

    // A null section becomes an object; a section of another type is refused untouched.
    setSection(nullptr);
    RenderSettings::saveToProject(s);
    EXPECT_TRUE(Projects::descriptor().Settings["rendering"].is_object());
    setSection(json::array({1}));
    EXPECT_THROW(RenderSettings::saveToProject(s), json::type_error);
    EXPECT_EQ(Projects::descriptor().Settings, json::array({1}));
}

} // namespace
