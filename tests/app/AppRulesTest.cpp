// The game application's rules that need no window: the emote wheel, the safe zone, the join address, the
// TAVROK_OFF words, the view direction, the probe projection and the TAVROK_ number readers.

#include "app/TavrokApp.h"
#include "app/automation/Automation.h"
#include "render/renderer/GraphicsSettings.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(AppRules, EmoteWheelSectors) {
    struct Case {
        float x, y;
        int sector;
    };
    const Case cases[] = {
        {0.0f, -100.0f, 0},   // straight up
        {0.0f, 100.0f, 3},    // straight down
        {70.7f, -70.7f, 1},   // up and to the right at 45 degrees
        {100.0f, 0.0f, 2},    // straight right
        {-100.0f, 0.0f, 5},   // straight left: the edge between 4 and 5 belongs to 5
        {-100.0f, 10.0f, 4},  // just below straight left
        {-70.7f, -70.7f, 5},  // up and to the left
        {30.0f, -30.0f, -1},  // within 45 px of the centre
        {0.0f, 44.9f, -1},
        {0.0f, 45.0f, 3},
        {25.0f, -96.0f, 0},   // 14.6 degrees right of up stays in sector 0
        {52.0f, -85.0f, 1},   // 31.5 degrees right of up is sector 1
        {-52.0f, -85.0f, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrok::emoteWheelSector(c.x, c.y), c.sector) << c.x << ", " << c.y;
}

TEST(AppRules, SafeZoneShrinksTheHudTowardTheCentre) {
    EXPECT_FLOAT_EQ(tavrok::safeZoneScale(0.05f), 0.9f);
    EXPECT_FLOAT_EQ(tavrok::safeZoneScale(0.3f), 0.76f);
    EXPECT_FLOAT_EQ(tavrok::safeZoneScale(0.12f), 0.76f);
    EXPECT_FLOAT_EQ(tavrok::safeZoneScale(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(tavrok::safeZoneScale(-0.2f), 1.0f);

    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // no imgui.ini in the working folder
    ImDrawList list(ImGui::GetDrawListSharedData());
    ImDrawVert vertex{};
    for (ImVec2 p : {ImVec2(0, 0), ImVec2(100, 50), ImVec2(200, 100)}) {
        vertex.pos = p;
        list.VtxBuffer.push_back(vertex);
    }
    tavrok::shrinkVertices(&list, 1, 0.9f, 200.0f, 100.0f);
    EXPECT_FLOAT_EQ(list.VtxBuffer[0].pos.x, 0.0f); // drawn before the HUD: untouched
    EXPECT_FLOAT_EQ(list.VtxBuffer[1].pos.x, 100.0f); // the centre stays
    EXPECT_FLOAT_EQ(list.VtxBuffer[2].pos.x, 190.0f);
    EXPECT_FLOAT_EQ(list.VtxBuffer[2].pos.y, 95.0f);
    tavrok::shrinkVertices(&list, 0, 1.0f, 200.0f, 100.0f);
    EXPECT_FLOAT_EQ(list.VtxBuffer[2].pos.x, 190.0f);
    ImGui::DestroyContext();
}

TEST(AppRules, JoinAddress) {
    struct Case {
        const char* mode;
        const char* connect;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"bt", nullptr, "games.example", 7790},
        {"nobuild", nullptr, "games.example", 7791},
        {"arena", nullptr, "games.example", 7792},
        {"builder", nullptr, "games.example", 7790},
        {"arena", "10.0.0.5:7800", "10.0.0.5", 7800},
        {"nobuild", "lan-host", "lan-host", 7791},
        {"bt", "fe80::1:7805", "fe80::1", 7805},
        {"bt", "host:99999", "host", 99999}, // logged as read; the connection clamps it to 65535
        {"bt", "host:port", "host", 0},
    };
    for (const Case& c : cases) {
        const tavrok::OnlineTarget target = tavrok::onlineTarget("games.example", 7790, c.mode, c.connect);
        EXPECT_EQ(target.host, c.host) << c.mode << " " << (c.connect ? c.connect : "-");
        EXPECT_EQ(target.port, c.port) << c.mode << " " << (c.connect ? c.connect : "-");
    }
}

TEST(AppRules, FeatureWordsOfTavrokOff) {
    const tavrok::SceneFeatureOffs ssgi = tavrok::featureOffsOf("ssgi");
    EXPECT_TRUE(ssgi.screenSpaceGI);
    EXPECT_FALSE(ssgi.dynamicGI);
    const tavrok::SceneFeatureOffs gi = tavrok::featureOffsOf("gi");
    EXPECT_TRUE(gi.dynamicGI);
    EXPECT_FALSE(gi.screenSpaceGI);
    const tavrok::SceneFeatureOffs both = tavrok::featureOffsOf("ssgi,dgi");
    EXPECT_TRUE(both.dynamicGI);
    EXPECT_TRUE(both.screenSpaceGI);
    const tavrok::SceneFeatureOffs many = tavrok::featureOffsOf("fog bloom+taa;contact");
    EXPECT_TRUE(many.fog && many.bloom && many.taa && many.contactShadows);
    EXPECT_FALSE(many.ssao || many.ssr || many.grade || many.groundBounce || many.capsuleShadows);
}

TEST(AppRules, ViewDirectionAndProbeProjection) {
    const glm::vec3 ahead = tavrok::viewDirection(0.0f, 0.0f);
    EXPECT_NEAR(ahead.z, -1.0f, 1e-6f);
    const glm::vec3 left = tavrok::viewDirection(90.0f, 0.0f);
    EXPECT_NEAR(left.x, -1.0f, 1e-6f);
    const glm::vec3 up = tavrok::viewDirection(0.0f, 90.0f);
    EXPECT_NEAR(up.y, 1.0f, 1e-6f);

    Camera camera;
    camera.position = glm::vec3(0.0f);
    camera.fov = 60.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 100.0f;
    const tavrok::ProbePixel centre = tavrok::projectProbe(camera, glm::vec3(0.0f, 0.0f, -10.0f), 200, 100);
    EXPECT_TRUE(centre.onScreen);
    EXPECT_EQ(centre.x, 100);
    EXPECT_EQ(centre.y, 50);
    EXPECT_FALSE(tavrok::projectProbe(camera, glm::vec3(0.0f, 0.0f, 10.0f), 200, 100).onScreen); // behind
    // At the picture's left edge: closer than 6 pixels to it is off screen.
    EXPECT_FALSE(tavrok::projectProbe(camera, glm::vec3(-17.6f, 0.0f, -10.0f), 200, 100).onScreen);

    std::vector<unsigned char> rgb(200 * 100 * 3, 0);
    for (int y = 46; y <= 54; ++y)
        for (int x = 96; x <= 104; ++x)
            rgb[(static_cast<size_t>(y) * 200 + static_cast<size_t>(x)) * 3] = 255;
    const glm::vec3 mean = tavrok::averageAround(rgb, 200, 100, 50);
    EXPECT_FLOAT_EQ(mean.r, 255.0f);
    EXPECT_FLOAT_EQ(mean.g, 0.0f);
    const glm::vec3 shifted = tavrok::averageAround(rgb, 200, 101, 50);
    EXPECT_FLOAT_EQ(shifted.r, 255.0f * 72.0f / 81.0f);
}

TEST(AppRules, TavrokNumbersPassOverNonFiniteValues) {
    const std::vector<glm::vec2> points = tavrok::automation::parseProbeList("10,20;bad;30,40;nan,5;1,inf;7");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], glm::vec2(10.0f, 20.0f));
    EXPECT_EQ(points[1], glm::vec2(30.0f, 40.0f));
    EXPECT_TRUE(tavrok::automation::parseProbeList("").empty());

    struct Case {
        const char* text;
        bool set;
        float value;
    };
    const Case cases[] = {{"90", true, 90.0f}, {"-2.5", true, -2.5f}, {"nan", false, 0.0f},
                          {"inf", false, 0.0f}, {"-infinity", false, 0.0f}, {"abc", false, 0.0f}};
    for (const Case& c : cases) {
        setenv("TAVROK_TEST_NUMBER", c.text, 1);
        const std::optional<float> read = tavrok::automation::number("TAVROK_TEST_NUMBER");
        EXPECT_EQ(read.has_value(), c.set) << c.text;
        if (c.set && read)
            EXPECT_FLOAT_EQ(*read, c.value) << c.text;
    }
    unsetenv("TAVROK_TEST_NUMBER");
    EXPECT_FALSE(tavrok::automation::number("TAVROK_TEST_NUMBER").has_value());
}

TEST(AppRules, ScenarioSwitches) {
    const std::vector<glm::vec2> looks = tavrok::automation::parseLooks("0,-10;90,x;180,-10;inf,0;-90,5");
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_EQ(looks[1], glm::vec2(180.0f, -10.0f));
    EXPECT_EQ(looks[2], glm::vec2(-90.0f, 5.0f));

    // "WFS": a wall, a floor and stairs, one per look; the last letter is reused; unknown letters build walls.
    const int wfs[] = {0, 1, 2, 2};
    for (int look = 0; look < 4; ++look)
        EXPECT_EQ(tavrok::automation::buildPieceOf("WFS", look), wfs[look]) << look;
    EXPECT_EQ(tavrok::automation::buildPieceOf("R", 2), 3);
    EXPECT_EQ(tavrok::automation::buildPieceOf("q", 0), 0);
    EXPECT_EQ(tavrok::automation::buildPieceOf("", 0), 0);

    const std::optional<tavrok::GroundPoint> two = tavrok::automation::parseGround("100,200");
    ASSERT_TRUE(two.has_value());
    EXPECT_FLOAT_EQ(two->x, 100.0f);
    EXPECT_FLOAT_EQ(two->z, 200.0f);
    EXPECT_FLOAT_EQ(two->top, 600.0f); // from high above
    const std::optional<tavrok::GroundPoint> three = tavrok::automation::parseGround("1,2,40");
    ASSERT_TRUE(three.has_value());
    EXPECT_FLOAT_EQ(three->top, 40.0f);
    EXPECT_FALSE(tavrok::automation::parseGround("100").has_value());
    EXPECT_FALSE(tavrok::automation::parseGround("nan,3").has_value());
    EXPECT_FLOAT_EQ(tavrok::automation::parseGround("1,2,inf")->top, 600.0f);
}

TEST(AppRules, MatchWatchLength) {
    struct Case {
        std::optional<std::string> text;
        float seconds;
    };
    const Case cases[] = {{std::nullopt, 600.0f}, {"30", 30.0f}, {"12.5", 12.5f}, {"0", 600.0f}, {"-5", 600.0f},
                          {"900", 600.0f},         {"nan", 600.0f}, {"abc", 600.0f}, {"", 600.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(tavrok::automation::watchSeconds(c.text), c.seconds) << c.text.value_or("(unset)");
}

TEST(AppRules, TheIslandAsTheGamePlaysIt) {
    Scene island;
    const entt::entity player = island.createEntity("Player");
    island.registry.emplace<CharacterComponent>(player);
    const entt::entity post = island.createEntity("PostProcess");
    island.registry.emplace<PostProcessComponent>(post);
    struct Instanced {
        const char* name;
        std::uint8_t collisionAfter;
    };
    const Instanced cases[] = {{"KTCar_Police", 0}, {"KTCar_", 0}, {"Houses", 2}, {"MyKTCar_", 2}, {"ktcar_x", 2}};
    std::vector<entt::entity> meshes;
    for (const Instanced& c : cases) {
        const entt::entity entity = island.createEntity(c.name);
        island.registry.emplace<InstancedMeshComponent>(entity).collision = 2;
        meshes.push_back(entity);
    }
    tavrok::prepareIsland(island);
    EXPECT_FALSE(island.registry.valid(player));
    EXPECT_FLOAT_EQ(island.registry.get<PostProcessComponent>(post).filmToe, 0.45f);
    for (size_t i = 0; i < meshes.size(); ++i)
        EXPECT_EQ(island.registry.get<InstancedMeshComponent>(meshes[i]).collision, cases[i].collisionAfter)
            << cases[i].name;
}

TEST(AppRules, GraphicsChoicesRoundTripThroughTheRendererValues) {
    for (int preset = 0; preset <= 4; ++preset) {
        const ::GraphicsSettings values = ::GraphicsSettings::forQuality(preset);
        const tavrok::GraphicsSettings stored = tavrok::storedValuesOf(values, preset);
        EXPECT_EQ(stored.preset, preset);
        const ::GraphicsSettings back = tavrok::renderValuesOf(stored);
        EXPECT_EQ(back.shadowQuality, values.shadowQuality) << preset;
        EXPECT_EQ(back.giMethod, values.giMethod) << preset;
        EXPECT_EQ(back.textureQuality, values.textureQuality) << preset;
        EXPECT_EQ(back.antiAliasing, values.antiAliasing) << preset;
        EXPECT_FLOAT_EQ(back.viewDistance, values.viewDistance) << preset;
    }
}

} // namespace
