// The lobby's rules and screens: the rules as tables, the screens drawn by
// the application into a window-less ImGui context (nothing rendered) and
// checked through the members they change and the draw lists they fill.

#include "app/TavrokApp.h"
#include "game/front/lobby/LobbyRules.h"
#include "game/ui/LobbyImGui.h"
#include "game/ui/UiSettingsRows.h"
#include "store/Store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace lobby = tavrok::lobby;
namespace ui = tavrok::ui;
using UiTesting::LobbyImGui;

namespace {

TEST(LobbyRules, MatchOverXpByPlacement) {
    struct Case {
        bool victory;
        int placement, kills, xp;
    };
    const Case cases[] = {{true, 1, 4, 2300}, {false, 15, 2, 600}, {false, 0, 0, 700},
                          {false, 10, 1, 850}, {false, 11, 0, 300}, {true, 12, 0, 1300}};
    for (const Case& c : cases)
        EXPECT_EQ(lobby::matchOverXp(c.victory, c.placement, c.kills), c.xp) << c.placement << " " << c.kills;
}

TEST(LobbyRules, EmoteKeyWalksTheFilledSlotsWithClips) {
    const std::array<std::string, 6> slots = {"", "", "dance", "", "nope", "wave"};
    const auto clipOf = [](const std::string& id) { return id == "dance" ? 3 : id == "wave" ? 7 : -1; };
    int start = 0, clip = 99;
    const int expected[][2] = {{3, 3}, {7, 0}, {3, 3}};
    for (const auto& step : expected) {
        lobby::nextEmote(slots, clipOf, start, clip);
        EXPECT_EQ(clip, step[0]);
        EXPECT_EQ(start, step[1]);
    }
    const std::array<std::string, 6> empty{};
    start = 4;
    lobby::nextEmote(empty, clipOf, start, clip);
    EXPECT_EQ(clip, -1);
    EXPECT_EQ(start, 4) << "with no usable slot the start stays";
}

TEST(LobbyRules, EscapeClosesOneThingInOrder) {
    using A = lobby::EscapeAction;
    EXPECT_EQ(lobby::escapeAction(true, true, true, false), A::CloseFriends);
    EXPECT_EQ(lobby::escapeAction(false, true, true, false), A::CloseStore);
    EXPECT_EQ(lobby::escapeAction(false, false, true, false), A::CloseChooser);
    EXPECT_EQ(lobby::escapeAction(false, false, false, false), A::BackToPlay);
    EXPECT_EQ(lobby::escapeAction(false, false, false, true), A::ToggleQuit);
}

TEST(LobbyRules, PlayStatusRoundsAClampedCountdown) {
    struct Case {
        bool online;
        const char* mode;
        int state;
        float startsIn;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {false, "bt", 2, 5, "ONLINE"},
        {false, "builder", 0, 0, "PRACTICE  -  JUST YOU"},
        {true, "bt", 1, 0, "CONNECTING..."},
        {true, "bt", 2, 12.2f, "ONLINE  -  3 PLAYERS  -  STARTS IN 13  (CLICK TO LEAVE)"},
        {true, "bt", 4, -5, "ONLINE  -  3 PLAYERS  -  WAITING"},
        {true, "bt", 2, nan, "ONLINE  -  3 PLAYERS  -  WAITING"},
        {true, "bt", 2, inf, "ONLINE  -  3 PLAYERS  -  WAITING"},
        {true, "bt", 2, 1e30f, "ONLINE  -  3 PLAYERS  -  STARTS IN 86400  (CLICK TO LEAVE)"},
        {true, "bt", 5, 0, "THE SERVER CANNOT BE REACHED  -  timed out"},
        {true, "bt", 3, 0, "ONLINE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lobby::playStatus(c.online, c.mode, c.state, 3, c.startsIn, "timed out"), c.text)
            << c.state << " " << c.startsIn;
}

TEST(LobbyRules, PassPagesAndBundleInSixtyFourBits) {
    EXPECT_EQ(lobby::passPages(25), 3);
    EXPECT_EQ(lobby::passPages(10), 1);
    EXPECT_EQ(lobby::passPages(0), 1);
    EXPECT_EQ(lobby::passPages(100), 10);
    EXPECT_EQ(lobby::passPages(INT32_MAX), 214748365) << "no 32-bit overflow near the limit";
    EXPECT_EQ(lobby::bundleLevelsOffered(90, 25, 100), 10);
    EXPECT_EQ(lobby::bundleLevelsOffered(100, 25, 100), 0);
    EXPECT_EQ(lobby::bundleLevelsOffered(1, INT32_MAX, INT32_MAX), INT32_MAX - 1);
    EXPECT_EQ(lobby::bundleLevelsOffered(120, 25, 100), 0);
}

/// The application with its files in a scratch folder, drawn into a window-less ImGui context.
class LobbyScreens : public testing::Test {
protected:
    std::filesystem::path folder;
    std::unique_ptr<LobbyImGui> gui;
    tavrok::TavrokApp app;

    void SetUp() override {
        folder = std::filesystem::path(testing::TempDir()) / ("lobby_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        app.profilePath = (folder / "profile.json").string();
        app.settingsPath = (folder / "settings.json").string();
        app.profile.quests.clear();
        app.profile.questDay = tavrok::dayNumber();
        gui = std::make_unique<LobbyImGui>(1920, 1080);
    }
    void TearDown() override {
        gui.reset();
        std::filesystem::remove_all(folder);
    }
    /// One lobby frame with the mouse at a point (reference units).
    ImDrawList* lobbyFrame(float x = -1000, float y = -1000, bool down = false, float wheel = 0) {
        ImDrawList* dl = gui->frame(x, y, down);
        gui->io().MouseWheel = wheel; // ImGui clears the wheel when a frame ends
        app.drawLobby(1.0f / 60.0f);
        return dl;
    }
    /// A frame in which the key goes down, then one in which it is up again.
    void pressKey(int key) {
        gui->io().KeysDown[key] = true;
        lobbyFrame();
        gui->io().KeysDown[key] = false;
        lobbyFrame();
    }
};

TEST_F(LobbyScreens, EscapeClosesOneThingAtATime) {
    app.friendsOpen = true;
    app.bucksStoreOpen = true;
    app.pendingPurchase = "skin_x";
    lobbyFrame();
    pressKey(ImGuiKey_Escape);
    EXPECT_FALSE(app.friendsOpen);
    EXPECT_TRUE(app.bucksStoreOpen);
    pressKey(ImGuiKey_Escape);
    EXPECT_FALSE(app.bucksStoreOpen);
    EXPECT_TRUE(app.pendingPurchase.empty()) << "the store and the purchase close together";

    app.lobbyTab = 1;
    app.lockerChooser = "pet";
    app.previewPet = "pet_a";
    pressKey(ImGuiKey_Escape);
    EXPECT_TRUE(app.lockerChooser.empty());
    EXPECT_TRUE(app.previewPet.empty());
    EXPECT_EQ(app.lobbyTab, 1);
    pressKey(ImGuiKey_Escape);
    EXPECT_EQ(app.lobbyTab, 0);
    EXPECT_FALSE(app.quitDialogOpen);
    pressKey(ImGuiKey_Escape);
    EXPECT_TRUE(app.quitDialogOpen);
    pressKey(ImGuiKey_Escape);
    EXPECT_FALSE(app.quitDialogOpen);

    ui::focusedField = "addfriend";
    pressKey(ImGuiKey_Escape);
    EXPECT_FALSE(app.quitDialogOpen) << "a focused text field keeps Escape for itself";
}

TEST_F(LobbyScreens, WheelZoomsOnlyOverTheCharacterAndStops) {
    for (int i = 0; i < 30; ++i)
        lobbyFrame(900, 500, false, 1);
    EXPECT_FLOAT_EQ(app.heroZoom, 0.5f);
    for (int i = 0; i < 30; ++i)
        lobbyFrame(900, 500, false, -1);
    EXPECT_FLOAT_EQ(app.heroZoom, 1.3f);
    for (const ImVec2 outside : {ImVec2(200, 500), ImVec2(1700, 500), ImVec2(900, 40)}) {
        lobbyFrame(outside.x, outside.y, false, 1);
        EXPECT_FLOAT_EQ(app.heroZoom, 1.3f) << outside.x << ", " << outside.y;
    }
}

TEST_F(LobbyScreens, DragTurnsTheCharacterOnlyWhenItStartsOverIt) {
    lobbyFrame(200, 500, false);
    lobbyFrame(200, 500, true); // pressed over the left column
    lobbyFrame(900, 500, true);
    EXPECT_FLOAT_EQ(app.heroYaw, 8.0f);
    lobbyFrame(900, 500, false);
    lobbyFrame(900, 500, true);
    lobbyFrame(1000, 500, true);
    EXPECT_NEAR(app.heroYaw, 8.0f + 0.4f * 100, 1e-3);
    lobbyFrame(1000, 500, false);
    EXPECT_FALSE(app.heroDragging);
}

TEST_F(LobbyScreens, EmoteKeyPlaysTheEquippedEmotesInTurn) {
    app.catalog.emotes = {"idle", "dance_a", "dance_b"};
    app.profile.emotes = {"", "", "dance_a", "", "", "dance_b"};
    pressKey('B');
    EXPECT_EQ(app.lobbyEmoteClip, 1);
    EXPECT_EQ(app.nextEmoteSlot, 3);
    pressKey('B');
    EXPECT_EQ(app.lobbyEmoteClip, 2);
    EXPECT_EQ(app.nextEmoteSlot, 0);
    app.profile.emotes = {};
    pressKey('B');
    EXPECT_EQ(app.lobbyEmoteClip, -1);
}

TEST_F(LobbyScreens, ScriptedClickFiresOnItsLastFrame) {
    app.quitDialogOpen = true;
    const float x = (1920 - 620) / 2.0f + 40 + 125; // the dialog's CANCEL
    const float y = (1080 - 260) / 2.0f + 160 + 32;
    app.scriptedClickPos = glm::vec2(x, y);
    app.scriptedClickFrames = 4;
    for (int frame = 1; frame <= 3; ++frame) {
        lobbyFrame();
        EXPECT_TRUE(app.quitDialogOpen) << "frame " << frame;
    }
    lobbyFrame();
    EXPECT_FALSE(app.quitDialogOpen);
    EXPECT_EQ(app.scriptedClickFrames, 0);
}

TEST_F(LobbyScreens, ControlsHintOnPlayAndLockerOnly) {
    const ImU32 chip = ui::rgba(0.92f, 0.92f, 0.92f, 0.9f);
    for (int tab = 0; tab <= 4; ++tab) {
        app.lobbyTab = tab;
        const ImDrawList* dl = lobbyFrame();
        EXPECT_EQ(LobbyImGui::hasColour(dl, chip), tab <= 1) << "tab " << tab;
    }
}

TEST_F(LobbyScreens, OfflinePlayStartsAMatch) {
    app.settings.server.clear();
    const float x0 = 1920 - 526;
    lobbyFrame(x0 + 243, 1080 - 120, false);
    lobbyFrame(x0 + 243, 1080 - 120, true);
    EXPECT_EQ(app.state, 4);
    EXPECT_FLOAT_EQ(app.loadingTimer, 0.0f);
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath)) << "PLAY saves the settings";
}

TEST_F(LobbyScreens, ModeCardCyclesAndSaves) {
    const float x0 = 1920 - 526;
    const char* const order[] = {"nobuild", "arena", "builder", "bt"};
    app.settings.mode = "bt";
    for (const char* mode : order) {
        lobbyFrame(x0 + 100, 1080 - 300, false);
        lobbyFrame(x0 + 100, 1080 - 300, true);
        EXPECT_EQ(app.settings.mode, mode);
    }
    tavrok::Settings stored;
    stored.load(app.settingsPath);
    EXPECT_EQ(stored.mode, "bt");
}

TEST_F(LobbyScreens, NoticeFadesOverItsLastThirdOfASecond) {
    app.notify("HELLO", glm::vec4(1, 0, 0, 1));
    struct Step {
        float dt;
        int alpha; // of the text, -1 none drawn
    };
    const Step steps[] = {{1.0f, 255}, {1.2f, 255}, {0.2f, 153}, {0.2f, -1}};
    for (const Step& step : steps) {
        ImDrawList* dl = gui->frame();
        app.drawNotice(step.dt);
        bool found = false;
        for (const ImDrawVert& v : dl->VtxBuffer)
            if ((v.col & 0x00ffffffu) == 0x0000ffu) {
                EXPECT_NEAR(static_cast<int>(v.col >> 24), step.alpha, 1);
                found = true;
            }
        EXPECT_EQ(found, step.alpha > 0) << step.dt;
    }
}

TEST_F(LobbyScreens, ConfirmSavesOrAsksForADisplayChange) {
    app.appliedSettings = app.settings;
    app.settingsOpen = true;
    app.settings.master = 0.3f;
    app.confirmSettings();
    EXPECT_FALSE(app.settingsOpen);
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath));

    app.settingsOpen = true;
    app.settings.display.width = 1280;
    app.confirmSettings();
    EXPECT_TRUE(app.settingsOpen);
    EXPECT_TRUE(app.displayChangeRequested);
}

TEST_F(LobbyScreens, SettingsRevertKeepsTheImmediateFields) {
    app.appliedSettings = app.settings;
    app.settings.display.windowMode = 0; // pending
    app.settings.sensitivity = 0.3f;
    app.settings.padSens = 2.0f;
    app.settingsOpen = true;
    const float barY = 1080 - 26 - 58;
    gui->frame((1920 - 56) - 624 + 100, barY + 20, false);
    app.drawSettings();
    gui->frame((1920 - 56) - 624 + 100, barY + 20, true);
    app.drawSettings();
    EXPECT_EQ(app.settings.display.windowMode, app.appliedSettings.display.windowMode);
    EXPECT_FLOAT_EQ(app.settings.sensitivity, 0.3f);
    EXPECT_FLOAT_EQ(app.settings.padSens, app.appliedSettings.padSens);
}

TEST_F(LobbyScreens, RenderingModeIsSavedAtOnceWithANotice) {
    app.settings.rhi = "vulkan";
    app.appliedSettings = app.settings;
    app.settingsOpen = true;
    app.settingsTab = 1;
    // Rows of the GRAPHICS tab: header to 172, preset row, card row (64), rendering mode at 172 + 55 + 64.
    const float rowY = 172 + 55 + 64;
    const float column = (1920 - 112 - 30) * 1.75f / 2.75f;
    const float c = 56 + column - 480;
    gui->frame(c + 430, rowY + 20, false);
    app.drawSettings();
    gui->frame(c + 430, rowY + 20, true);
    app.drawSettings();
    EXPECT_EQ(app.settings.rhi, "dx12");
    EXPECT_TRUE(app.settings.rhiChosen);
    tavrok::Settings stored;
    stored.load(app.settingsPath);
    EXPECT_EQ(stored.rhi, "dx12");
    EXPECT_EQ(app.noticeText, "Rendering Mode: restart the game to use it");
    EXPECT_TRUE(tavrok::DisplaySettings::equals(app.settings, app.appliedSettings))
        << "the back end never makes changes pending";
}

} // namespace

namespace {

TEST(LobbyRules, ShopGridAndResetClock) {
    const float grid = 1920 - 640;
    EXPECT_EQ(lobby::shopColumns(grid + 8, 178), 7);
    EXPECT_EQ(lobby::shopColumns(grid + 10, 210), 6);
    EXPECT_EQ(lobby::shopColumns(grid, 320), 4);
    EXPECT_EQ(lobby::shopColumns(10, 320), 1) << "at least one column";
    EXPECT_EQ(lobby::resetClockText(3599), "NEW SHOP IN 0H 59M");
    EXPECT_EQ(lobby::resetClockText(86400), "NEW SHOP IN 24H 0M");
}

TEST(LobbyRules, FriendAnswersAndRowsWithButtons) {
    struct Case {
        bool ok;
        const char* error;
        const char* message;
        bool invite;
        const char* text;
    };
    const Case cases[] = {
        {true, "", "", false, "Friend request sent to Ana"},
        {false, "not_found", "No such player", false, "Could not add Ana: No such player"},
        {false, "not_found", "", false, "Could not add Ana: not_found"},
        {true, "", "", true, "Ana was invited to your party"},
        {false, "full", "", true, "Could not invite Ana: full"},
    };
    for (const Case& c : cases) {
        const lobby::FriendNotice notice = lobby::friendNotice(c.ok, c.error, c.message, "Ana", c.invite);
        EXPECT_EQ(notice.text, c.text);
        EXPECT_EQ(notice.ok, c.ok);
    }
    EXPECT_TRUE(lobby::rowFullyInside(100, 66, 100, 166));
    EXPECT_FALSE(lobby::rowFullyInside(99, 66, 100, 400)) << "cut by the top";
    EXPECT_FALSE(lobby::rowFullyInside(340, 66, 100, 400)) << "cut by the bottom";
}

/// A store catalogue of a few items for one test, the previous one put back afterwards.
class ShopCatalogue {
public:
    ShopCatalogue() : saved(Store::catalogue()) {
        Store::Catalogue& shop = Store::catalogue();
        shop.items.clear();
        shop.categories = {{"pickaxe", "PICKAXES"}};
        for (const char* id : {"pick_royal", "pick_cheap"}) {
            Store::Item item;
            item.id = id;
            item.type = "pickaxe";
            item.name = id;
            item.price = std::string(id) == "pick_royal" ? 800 : 200;
            shop.addItem(item);
        }
    }
    ~ShopCatalogue() { Store::catalogue() = saved; }

private:
    Store::Catalogue saved;
};

TEST_F(LobbyScreens, ShopPurchaseSavesAndReportsRefusals) {
    ShopCatalogue catalogue;
    app.lobbyTab = 2;
    app.profile.wallet.balance = 1000;
    app.pendingPurchase = "pick_royal";
    const float buyX = (1920 - 640) / 2.0f + 30 + 142;
    const float buyY = (1080 - 320) / 2.0f + 320 - 96 + 35;
    lobbyFrame(buyX, buyY, false);
    lobbyFrame(buyX, buyY, true);
    EXPECT_TRUE(app.pendingPurchase.empty());
    EXPECT_EQ(app.profile.wallet.balance, 200);
    EXPECT_EQ(app.noticeText, "PURCHASED:  pick_royal");
    tavrok::Profile stored;
    stored.load(app.profilePath);
    EXPECT_EQ(stored.wallet.balance, 200) << "the purchase is saved";

    app.profile.wallet.balance = 5000;
    app.pendingPurchase = "pick_royal";
    lobbyFrame(buyX, buyY, false);
    lobbyFrame(buyX, buyY, true);
    EXPECT_EQ(app.noticeText, "Could not buy it: owned");
    EXPECT_EQ(app.profile.wallet.balance, 5000);
}

TEST_F(LobbyScreens, PassPurchaseRaisesTheLevelOrOpensTheStore) {
    app.catalog.passLevels = 100;
    app.catalog.passBundleLevels = 25;
    app.catalog.passBundlePrice = 1300;
    app.profile.level = 90;
    app.profile.wallet.balance = 100;
    app.buyPass(true);
    EXPECT_TRUE(app.bucksStoreOpen);
    EXPECT_FALSE(app.profile.premium);
    EXPECT_EQ(app.noticeText, "You need 1,200 more K-Bucks");

    app.bucksStoreOpen = false;
    app.profile.wallet.balance = 2000;
    app.buyPass(true);
    EXPECT_TRUE(app.profile.premium);
    EXPECT_EQ(app.profile.level, 100);
    EXPECT_EQ(app.profile.wallet.balance, 700);
}

TEST_F(LobbyScreens, BucksWindowWidthAndPrices) {
    const ImU32 stripe = ui::rgba(ui::gold);
    struct Case {
        std::vector<tavrok::BucksPack> packs;
        float width;
    };
    const Case cases[] = {{{}, 1100}, {{{500, 4.99f}, {1000, 10.0f}, {2800, 25}, {5000, 40}}, 1108}};
    for (const Case& c : cases) {
        app.catalog.bucksPacks = c.packs;
        ImDrawList* dl = gui->frame();
        app.drawBucksStore(1920, 1080);
        ImVec2 min, max;
        ASSERT_TRUE(LobbyImGui::bounds(dl, stripe, min, max));
        EXPECT_NEAR(max.x - min.x, c.width, 0.01) << c.packs.size() << " packs";
    }
}

TEST_F(LobbyScreens, SettingsTabsResetTheirOwnFields) {
    app.settings.sensitivity = 0.4f;
    app.settings.master = 0.1f;
    app.settings.display.maxFps = 60;
    app.settingsTab = 2;
    app.resetSettingsTab();
    EXPECT_FLOAT_EQ(app.settings.sensitivity, 0.1f);
    EXPECT_FLOAT_EQ(app.settings.master, 0.1f) << "GAME leaves the volumes";
    app.settingsTab = 4;
    app.resetSettingsTab();
    EXPECT_FLOAT_EQ(app.settings.master, 0.8f);
    EXPECT_EQ(app.settings.display.maxFps, 60);
    app.settingsTab = 3;
    const tavrok::Settings before = app.settings;
    app.resetSettingsTab();
    EXPECT_EQ(app.settings.toText(), before.toText()) << "KEYBINDS resets nothing";
    app.settingsTab = 0;
    app.resetSettingsTab();
    EXPECT_EQ(app.settings.display.maxFps, 250);
}

TEST_F(LobbyScreens, ApplyEndsPendingAndCreditsWaitForIt) {
    app.appliedSettings = app.settings;
    app.settings.display.vsync = 1;
    app.settingsOpen = true;
    app.settingsTab = 2;
    const float barY = 1080 - 26 - 58;
    const auto click = [&](float x) {
        gui->frame(x, barY + 20, false);
        app.drawSettings();
        gui->frame(x, barY + 20, true);
        app.drawSettings();
    };
    click((1920 - 56) - 600 - 36 - 170 + 50); // CREDITS
    EXPECT_FALSE(app.creditsOpen) << "refused while changes are pending";
    EXPECT_TRUE(app.settingsOpen);
    click((1920 - 56) - 412 + 100); // APPLY
    EXPECT_TRUE(tavrok::DisplaySettings::equals(app.settings, app.appliedSettings));
    tavrok::Settings stored;
    stored.load(app.settingsPath);
    EXPECT_EQ(stored.display.vsync, 1);
    click((1920 - 56) - 600 - 36 - 170 + 50);
    EXPECT_TRUE(app.creditsOpen);
    EXPECT_FALSE(app.settingsOpen);
}

} // namespace
