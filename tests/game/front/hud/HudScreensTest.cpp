// The in-match screens drawn headless: an application object without a window or renderer, a match built by hand
// in the test (no island), and the draw lists read back.

#include "LogSupport.h"
#include "game/ui/HeadlessImGui.h"

#include "app/TavrokApp.h"
#include "game/match/Match.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

using TestSupport::HeadlessImGui;

struct HudFixture {
    HeadlessImGui gui{1920, 1080};
    tavrok::TavrokApp app;

    explicit HudFixture(int fighters = 2) {
        app.match = std::make_unique<tavrok::Match>(nullptr, nullptr, nullptr);
        app.match->fighters.resize(static_cast<size_t>(fighters));
        for (int i = 0; i < fighters; ++i) {
            tavrok::Fighter& f = app.match->fighters[static_cast<size_t>(i)];
            f.id = i;
            f.name = "fighter" + std::to_string(i);
            f.state = tavrok::StateOnFoot;
            f.health = 100;
            f.position = {10.0f * i, 0, 0};
        }
        app.match->localIndex = 0;
        app.settings.showFps = false;
    }
    tavrok::Fighter& local() { return app.match->fighters[0]; }
    void frame(float dt = 1.0f / 60) {
        gui.clear();
        app.drawHudFrame(&gui.list(), 1920, 1080, dt);
    }
    size_t count(ImU32 colour) { return gui.verticesOf(colour).size(); }
};

constexpr ImU32 kRedHealth = IM_COL32(255, 90, 60, 255);
constexpr ImU32 kGreenHealth = IM_COL32(111, 220, 74, 255);
constexpr ImU32 kBanner = IM_COL32(230, 200, 255, 255);
constexpr ImU32 kGold = IM_COL32(255, 216, 74, 255);

TEST(HudScreens, HealthBarColourAndStatusBanner) {
    struct Case {
        float health;
        int state, stormPhase;
        const char* mode;
        ImU32 fill;
        bool banner;
    } cases[] = {
        {35, tavrok::StateOnFoot, -1, "bt", kRedHealth, false},      // no banner on foot before the storm
        {35.1f, tavrok::StateOnFoot, -1, "bt", kGreenHealth, false},
        {100, tavrok::StateSkydive, -1, "bt", kGreenHealth, true},  // "STORM FORMING" in the sky
        {100, tavrok::StateOnFoot, -1, "arena", kGreenHealth, true}, // "1V1 ARENA"
        {100, tavrok::StateOnFoot, 0, "bt", kGreenHealth, true},
    };
    for (const auto& c : cases) {
        HudFixture hud;
        hud.local().health = c.health;
        hud.local().state = c.state;
        hud.app.match->stormPhase = c.stormPhase;
        hud.app.match->setup.mode = c.mode;
        hud.frame();
        EXPECT_GT(hud.count(c.fill), 0u) << c.health;
        EXPECT_EQ(hud.count(c.fill == kRedHealth ? kGreenHealth : kRedHealth), 0u) << c.health;
        EXPECT_EQ(hud.count(kBanner) > 0, c.banner) << c.mode << " " << c.state;
    }
}

TEST(HudScreens, KillFeedShowsTheNewestFiveOldestHighest) {
    HudFixture hud;
    for (int i = 0; i < 7; ++i)
        hud.app.match->addFeed("line " + std::to_string(i), i == 6); // the newest is about the local fighter
    hud.frame();
    // The rows: five, the oldest shown at height - 150 - 28 * 5 = 790, the newest (gold) lowest at 902.
    float top = 1e9f, goldTop = 1e9f;
    for (const ImDrawVert& v : hud.gui.list().VtxBuffer) {
        if (v.pos.x > 400 || v.pos.y < 700 || v.pos.y > 1000)
            continue;
        if (v.col == IM_COL32_WHITE)
            top = std::min(top, v.pos.y);
        if (v.col == kGold)
            goldTop = std::min(goldTop, v.pos.y);
    }
    EXPECT_NEAR(top, 790, 6);
    EXPECT_NEAR(goldTop, 902, 6);
}

TEST(HudScreens, IndicesNamingNoFighterDrawNoArrowAndDoNotCrash) {
    struct Case {
        int local, spectate, state;
        bool arrow;
    } cases[] = {{0, -1, tavrok::StateOnFoot, true},
                 {5, -1, tavrok::StateOnFoot, false},
                 {-3, 1, tavrok::StateOnFoot, false},
                 {0, 99, tavrok::StateEliminated, true}, // a bad spectate target counts as none: the own arrow
                 {0, 1, tavrok::StateEliminated, true}};
    for (const auto& c : cases) {
        HudFixture hud;
        hud.app.match->localIndex = c.local;
        hud.app.match->spectateIndex = c.spectate;
        hud.app.match->spectateTime = 3;
        hud.app.match->stormPhase = 0;
        hud.app.match->stormRadius = 50;
        hud.app.match->stormTargetRadius = 20;
        hud.app.match->stormTargetCentre = {300, 0};
        for (auto& f : hud.app.match->fighters)
            f.state = c.state;
        hud.frame();
        // The minimap's arrow is the only gold filled shape of this frame in the minimap's square.
        size_t arrow = 0;
        for (const ImDrawVert& v : hud.gui.list().VtxBuffer)
            arrow += v.col == kGold && v.pos.x > 1628 && v.pos.y < 292;
        EXPECT_EQ(arrow > 0, c.arrow) << c.local << " " << c.spectate;
    }
}

TEST(HudScreens, FullMapFrameAndStorm) {
    HudFixture hud;
    hud.gui.clear();
    hud.app.drawMap(&hud.gui.list(), 1920, 1080, true);
    const ImU32 sea = IM_COL32(8, 66, 138, 255), violet = IM_COL32(191, 89, 255, 242);
    EXPECT_NEAR(hud.gui.minX(sea), 495.6f, 0.01);
    EXPECT_NEAR(hud.gui.maxX(sea), 495.6f + 928.8f, 0.01);
    EXPECT_EQ(hud.count(violet), 0u); // no storm circle before the first phase
    hud.app.match->stormPhase = 1;
    hud.app.match->stormRadius = 400;
    hud.gui.clear();
    hud.app.drawMap(&hud.gui.list(), 1920, 1080, true);
    EXPECT_GT(hud.count(violet), 0u);
}

TEST(HudScreens, StormTintFadesInOverFourTenthsOfASecondAndFogFollows) {
    HudFixture hud;
    hud.app.match->stormPhase = 0;
    hud.app.match->stormRadius = 5;
    hud.local().position = {100, 0, 0};
    hud.frame(0.2f);
    EXPECT_FLOAT_EQ(hud.app.renderer.fogOverride.amount, 0.5f);
    EXPECT_GT(hud.count(IM_COL32(128, 33, 230, 13)), 0u);
    hud.frame(0.2f);
    EXPECT_FLOAT_EQ(hud.app.renderer.fogOverride.amount, 1.0f);
    hud.local().state = tavrok::StateBus;
    hud.frame(1.0f);
    EXPECT_FLOAT_EQ(hud.app.renderer.fogOverride.amount, 0.0f);
}

TEST(HudScreens, DropThrowsForwardAndIsRefusedOnline) {
    {
    HudFixture hud;
    tavrok::Fighter& f = hud.local();
    f.position = {3, 2, 1};
    f.yaw = 0;
    f.slots[0] = {2, "no_such_item", 1, 0, 3};
    f.slots[1] = {2, "no_such_item", 1, 0, 1};
    f.selectedSlot = 0;
    hud.app.dropInventorySlot(1);
    EXPECT_EQ(f.selectedSlot, 0);
    hud.app.dropInventorySlot(0);
    EXPECT_EQ(f.selectedSlot, -1);
    EXPECT_EQ(f.slots[0].kind, 0);
    ASSERT_EQ(hud.app.match->floorItems.size(), 2u);
    const tavrok::FloorItem& thrown = hud.app.match->floorItems.back();
    EXPECT_NEAR(thrown.velocity.x, 0, 1e-6);
    EXPECT_FLOAT_EQ(thrown.velocity.y, 3.75f);
    EXPECT_FLOAT_EQ(thrown.velocity.z, 2.5f);
    }
    HudFixture online;
    online.app.match->setup.role = tavrok::RoleClient;
    online.local().slots[2] = {1, "no_such_weapon", 0, 5, 0};
    online.app.dropInventorySlot(2);
    EXPECT_EQ(online.local().slots[2].kind, 1);
    EXPECT_TRUE(online.app.match->floorItems.empty());
}

TEST(HudScreens, InventoryCountsMissingAmmoClassesAsZeroAndMenuCountsPlayers) {
    HudFixture hud(3);
    hud.local().ammo = {{"light", 30}};
    hud.app.match->fighters[2].state = tavrok::StateEliminated;
    hud.app.drawInventory();
    EXPECT_EQ(hud.local().ammo.size(), 5u);
    EXPECT_EQ(hud.local().ammo.at("shells"), 0);
    EXPECT_EQ(hud.local().ammo.at("light"), 30);
    hud.app.menuOpen = true;
    hud.app.drawPauseMenu();
    EXPECT_TRUE(hud.app.menuOpen); // drawing alone changes nothing
    EXPECT_FALSE(hud.app.leaveAsked);
}

TEST(HudScreens, EmoteWheelHighlightsTheSlotUnderThePointer) {
    HudFixture hud;
    hud.app.profile.emotes = {"e1", "e2", "e3", "", "e5", "e6"};
    struct Case {
        glm::vec2 pointer;
        int highlighted; // -1 none
    } cases[] = {{{30, 0}, -1}, {{100, 0}, 2}, {{0, -100}, 0}, {{0, 100}, -1}}; // slot 3 is free: no ring
    for (const auto& c : cases) {
        hud.app.emoteWheelOffset = c.pointer;
        hud.gui.clear();
        hud.app.drawEmoteWheel(&hud.gui.list(), 1920, 1080);
        // The highlighted slot's disc colour, and where it lies.
        std::vector<ImDrawVert> disc = hud.gui.verticesOf(IM_COL32(120, 60, 190, 240));
        if (c.highlighted < 0) {
            EXPECT_TRUE(disc.empty()) << c.pointer.x << "," << c.pointer.y;
            continue;
        }
        ASSERT_FALSE(disc.empty());
        float t = c.highlighted * 2 * 3.14159265f / 6, sx = 0, sy = 0;
        for (const ImDrawVert& v : disc)
            sx += v.pos.x, sy += v.pos.y;
        EXPECT_NEAR(sx / disc.size(), 960 + std::sin(t) * 165, 2);
        EXPECT_NEAR(sy / disc.size(), 540 - std::cos(t) * 165, 2);
    }
}

TEST(HudScreens, ProfilerPanelAndSummaryEveryFiveSeconds) {
    HudFixture hud;
    hud.gui.clear();
    Log::clear();
    hud.app.drawProfiler(&hud.gui.list(), 1920, 1080, 5.0f);
    const ImU32 panel = IM_COL32(12, 12, 12, 200);
    float bottom = 0;
    for (const ImDrawVert& v : hud.gui.verticesOf(panel))
        bottom = std::max(bottom, v.pos.y);
    EXPECT_NEAR(bottom, 56 + 172, 0.6); // the inner edge of the anti-aliased fringe
    EXPECT_EQ(TestSupport::countLoggedStarting("Profile (GPU/CPU ms)"), 0u); // exactly 5 s does not log
    hud.app.drawProfiler(&hud.gui.list(), 1920, 1080, 0.1f);
    EXPECT_EQ(TestSupport::countLoggedStarting("Profile (GPU/CPU ms)"), 1u);
    EXPECT_FLOAT_EQ(hud.app.profileLogTimer, 0);
}

TEST(HudScreens, BuildGhostBlueOnAFreeSlotRedOnATakenOneNothingBehindTheCamera) {
    const ImU32 blueFill = IM_COL32(80, 170, 255, 58), redFill = IM_COL32(255, 80, 70, 58);
    const ImU32 notice = IM_COL32(255, 106, 90, 255);
    struct Case {
        const char* reason;
        float cameraYaw;
        bool blue, red, text;
    } cases[] = {{"", 180, true, false, false},
                 {"occupied", 180, false, true, false}, // red without a text
                 {"mats", 180, false, true, true},
                 {"", 0, false, false, false}}; // looking away: the ghost lies behind the camera
    for (const auto& c : cases) {
        HudFixture hud;
        tavrok::Fighter& f = hud.local();
        f.building = 1;
        f.buildSlot.kind = 0;
        f.buildReason = c.reason;
        hud.app.camera.position = {2.5f, 2, -12};
        hud.app.camera.yaw = c.cameraYaw;
        hud.app.camera.pitch = 0;
        hud.frame();
        EXPECT_EQ(hud.count(blueFill) > 0, c.blue) << c.reason << " " << c.cameraYaw;
        EXPECT_EQ(hud.count(redFill) > 0, c.red) << c.reason << " " << c.cameraYaw;
        EXPECT_EQ(hud.count(notice) > 0, c.text) << c.reason;
    }
}

TEST(HudScreens, InjectedPadReadingsReachImGuiAndTheMatchInput) {
    HudFixture hud;
    hud.app.state = 5;
    tavrok::PadReading reading;
    reading.buttons[tavrok::PadStart] = true;
    reading.buttons[tavrok::PadA] = true;
    reading.axes[tavrok::PadLeftY] = -1; // pushed forward
    bool connected = true;
    hud.app.padReader = [&](tavrok::PadReading& out) {
        out = reading;
        return connected;
    };
    hud.app.pollGamepads(0.1f);
    EXPECT_TRUE(ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE]);
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]); // in play A jumps, it does not click
    EXPECT_TRUE(hud.app.padActive);
    tavrok::FighterInput input;
    hud.app.gamepadToInput(input, 0.1f);
    EXPECT_EQ(input.jump, 1);
    EXPECT_EQ(input.deployGlider, 1);
    EXPECT_FLOAT_EQ(input.moveForward, 1);
    EXPECT_EQ(hud.app.gamepadPromptText("[E] Open"), "[X] Open");

    // Released, then unplugged: Escape goes up, the pad's state clears and prompts read as typed.
    reading = tavrok::PadReading{};
    hud.app.pollGamepads(0.1f);
    EXPECT_FALSE(ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE]);
    connected = false;
    hud.app.pollGamepads(0.1f);
    EXPECT_FALSE(hud.app.pad.padConnected);
    EXPECT_EQ(hud.app.gamepadPromptText("[E] Open"), "[E] Open");
    tavrok::FighterInput untouched;
    hud.app.gamepadToInput(untouched, 0.1f);
    EXPECT_EQ(untouched.jump, 0);
}

TEST(HudScreens, ArbitraryMatchRecordsDrawWithoutFaults) {
    // Indices that name nothing, every state (and some that are none), NaN and huge positions, timers and texts:
    // each frame must draw (the sanitizers watch) and leave the match as it was.
    std::mt19937 rng(77);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float odd[] = {0, -1, 1e30f, -1e30f, nan, inf, 0.5f, 2.6f, 100.2f, -5};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto value = [&] { return pick(3) == 0 ? odd[pick(10)] : float(pick(2000)) - 1000; };
    for (int round = 0; round < 60; ++round) {
        HudFixture hud(pick(4));
        tavrok::Match& m = *hud.app.match;
        m.localIndex = pick(6) - 1;
        m.spectateIndex = pick(6) - 2;
        m.spectateTime = value();
        m.stormPhase = pick(4) - 1;
        m.stormRadius = value();
        m.stormTargetRadius = value();
        m.stormCentre = {value(), value()};
        m.stormTargetCentre = {value(), value()};
        m.stormShrinking = std::uint8_t(pick(2));
        m.hurtFlash = value();
        m.hitMarkerTime = value();
        m.hitMarkerKind = pick(5) - 1;
        m.busTime = value();
        m.busRouteLength = value();
        m.matchOver = std::uint8_t(pick(2));
        m.prompt = pick(2) ? "[E] Open|" + std::to_string(pick(12) - 3) : "";
        m.promptHold = value();
        m.setup.mode = pick(2) ? "arena" : "bt";
        for (int i = 0; i < pick(9); ++i)
            m.addFeed("x", pick(2) == 0);
        for (auto& entry : m.feed)
            entry.age = value();
        for (int i = 0; i < pick(5); ++i)
            m.damageTexts.push_back({{value(), value(), value()}, "12", {1, 1, 1, value()}, value(), value()});
        for (auto& f : m.fighters) {
            f.state = pick(7) - 1;
            f.position = {value(), value(), value()};
            f.health = value();
            f.shield = value();
            f.stamina = value();
            f.car = pick(4) - 2;
            f.killer = pick(6) - 2;
            f.selectedSlot = pick(8) - 2;
            f.slots[0] = {std::uint8_t(pick(4)), "x", pick(9) - 1, pick(40), pick(4)};
            f.ammo["shells"] = pick(3) - 1;
            f.building = std::uint8_t(pick(2));
            f.editing = std::uint8_t(pick(2));
            f.editPiece = pick(4) - 1;
            f.reloadTime = value();
            f.reloadDuration = value();
            f.useTime = value();
        }
        if (pick(2))
            m.cars.push_back({});
        const size_t fighters = m.fighters.size();
        hud.app.settings.showFps = pick(2);
        hud.app.emoteWheelOpen = pick(2);
        hud.app.emoteWheelOffset = {float(pick(400)) - 200, float(pick(400)) - 200}; // the input keeps it finite
        hud.frame(pick(2) ? value() : 0.016f);
        hud.gui.clear();
        hud.app.drawMap(&hud.gui.list(), 1920, 1080, true);
        hud.app.drawProfiler(&hud.gui.list(), 1920, 1080, value());
        EXPECT_EQ(m.fighters.size(), fighters);
    }
}

} // namespace
