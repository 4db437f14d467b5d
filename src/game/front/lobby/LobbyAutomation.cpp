// The lobby's two scenarios of an automated run. The store test walks
// through the item shop, the K-Bucks packs, a purchase, the pass and the
// locker, checking the wallet and the saved profile after each step; the menu
// test changes display and graphics settings, presses APPLY with the
// interface mouse and checks that they took effect. Each check logs one
// "LogAutomation" line with OK or FAILED; a failure never stops the run.

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include "core/Log.h"
#include "store/Store.h"

#include <algorithm>

namespace tavrok {

using namespace lobby;

namespace {

const char* okText(bool ok) { return ok ? "OK" : "FAILED"; }

/// The display in reference units and the scale, as the lobby draws this frame.
struct Canvas {
    float scale = 1, width = 1920, height = 1080;
};
Canvas canvasNow() {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    Canvas c;
    if (size.x > 0 && size.y > 0) {
        c.scale = std::min(size.y / 1080.0f, size.x / 1920.0f);
        c.width = size.x / c.scale;
        c.height = size.y / c.scale;
    }
    return c;
}

/// A click the lobby plays over its next four frames.
void queueClick(TavrokApp& app, float x, float y) {
    app.scriptedClickPos = glm::vec2(x, y);
    app.scriptedClickFrames = 4;
}

} // namespace

void TavrokApp::runStoreTest() {
    if (scriptedClickFrames > 0) {
        driver.phaseTimer = 0;
        return;
    }
    if (driver.phaseTimer < 1)
        return;
    const Canvas c = canvasNow();
    const Store::Catalogue& shop = Store::catalogue();
    const auto shot = [this](const char* name) {
        scheduleShot(autoClock + 0.6f, name);
        ++storeStep;
        driver.phaseTimer = 0;
    };
    const auto clickThen = [this](float x, float y, int next) {
        queueClick(*this, x, y);
        storeStep = next;
        driver.phaseTimer = 0;
    };
    Store::Wallet& wallet = profile.wallet;
    switch (storeStep) {
    case 0: {
        const ShopDay day = shopDayOf(shop);
        Log::print(0, "LogAutomation", "store test: start, %lld K-Bucks, %zu owned, %zu tabs, %zu featured, %zu bundles",
                   static_cast<long long>(wallet.balance), wallet.owned.size(), day.categories.size(),
                   day.featured.size(), static_cast<std::size_t>(0));
        lobbyTab = 2;
        shopTab = 0;
        shot("s1_shop_featured.png");
        break;
    }
    case 1:
        shopTab = 1;
        shopSelected = "pick_royal";
        shot("s2_shop_outfits.png");
        break;
    case 2:
        pendingPurchase = "pick_royal";
        shot("s3_confirm_poor.png");
        break;
    case 3:
        pendingPurchase.clear();
        bucksStoreOpen = true;
        shot("s4_packs.png");
        break;
    case 4:
        clickThen((c.width - 1108) * 0.5f + 30 + 266 + 125, (c.height - 720) * 0.5f + 96 + 330 - 40, 5);
        break;
    case 5:
        Log::print(0, "LogAutomation", "store test: pack %s (%lld K-Bucks)", okText(wallet.balance == 2400),
                   static_cast<long long>(wallet.balance));
        bucksStoreOpen = false;
        pendingPurchase = "pick_royal";
        shot("s5_confirm.png");
        break;
    case 6:
        clickThen((c.width - 640) * 0.5f + 30 + 142, (c.height - 320) * 0.5f + 320 - 96 + 35, 7);
        break;
    case 7: {
        const bool owns = wallet.owns(shop, "pick_royal");
        Log::print(0, "LogAutomation", "store test: BUY %s (owns %d, %lld K-Bucks left)",
                   okText(owns && wallet.balance < 2400), owns ? 1 : 0, static_cast<long long>(wallet.balance));
        equipCosmetic("pick_royal");
        shot("s6_owned.png");
        break;
    }
    case 8:
        shopTab = 0;
        shopSelected.clear(); // no bundles in the store catalogue yet
        shot("s7_bundle.png");
        break;
    case 9:
        shopTab = 4;
        shopSelected.clear();
        shot("s8_shop_emotes.png");
        break;
    case 10:
        lobbyTab = 3;
        shot("s9_pass.png");
        break;
    case 11:
        clickThen(c.width - 30 - 190, 126, 12);
        break;
    case 12: {
        const bool ok = !profile.claimed.empty() && wallet.balance >= 1000 && profile.premium;
        Log::print(0, "LogAutomation", "store test: PASS %s (premium %d, %lld K-Bucks, %zu rewards claimed)", okText(ok),
                   profile.premium ? 1 : 0, static_cast<long long>(wallet.balance), profile.claimed.size());
        shot("s10_pass_premium.png");
        break;
    }
    case 13:
        lobbyTab = 1;
        lockerChooser = "skin";
        shot("s11_locker_owned.png");
        break;
    case 14:
        lockerChooser = "emote";
        lockerEmoteSlot = 1;
        shot("s12_locker_emotes.png");
        break;
    case 15: {
        Profile stored;
        stored.load(profilePath);
        const bool ok = stored.wallet.balance == wallet.balance && stored.wallet.owns(shop, "pick_royal") &&
                        stored.premium && stored.pickaxe == "pick_royal";
        Log::print(0, "LogAutomation", "store test: SAVED %s (%lld K-Bucks, %zu owned, premium %d, pickaxe %s)",
                   okText(ok), static_cast<long long>(stored.wallet.balance), stored.wallet.owned.size(),
                   stored.premium ? 1 : 0, stored.pickaxe.c_str());
        autoQuit = true;
        ++storeStep;
        break;
    }
    default:
        break;
    }
}

void TavrokApp::runMenuTest() {
    const float t = driver.phaseTimer;
    const Canvas c = canvasNow();
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 apply((c.width - 56 - 400 - 12 + 100) * c.scale, (c.height - 84 + 29) * c.scale);
    switch (menuStep) {
    case 0:
        if (t > 1.6f) {
            settings.display.windowMode = 0;
            settings.display.maxFps = 144;
            settings.graphics.preset = 5;
            settings.graphics.shadows = 2;
            scheduleShot(autoClock + 0.3f, "03c_settings_pending.png");
            ++menuStep;
        }
        break;
    case 1:
        if (t > 2.4f) {
            io.MousePos = apply;
            ++menuStep;
        }
        break;
    case 2:
        if (t > 2.6f) {
            // The platform back end rewrites the mouse every frame: the press is given for this frame's screens.
            io.MousePos = apply;
            io.MouseDown[0] = true;
            io.MouseClicked[0] = true;
            io.MouseDownDuration[0] = 0;
            ++menuStep;
        }
        break;
    case 3:
        if (t > 2.7f) {
            io.MouseDown[0] = false;
            ++menuStep;
        }
        break;
    case 4:
        if (t > 3.0f) {
            const int shadows = appliedSettings.graphics.shadows;
            const int limit = appliedSettings.display.maxFps;
            const int rendererShadows = renderer.settings.shadowQuality;
            Log::print(0, "LogAutomation", "menu test: APPLY %s (applied shadows %d, frame limit %d, renderer shadows %d)",
                       okText(shadows == 2 && limit == 144 && rendererShadows == 2), shadows, limit, rendererShadows);
            scheduleShot(autoClock + 0.3f, "03d_settings_applied.png");
            ++menuStep;
        }
        break;
    case 5:
        if (t > 3.8f) {
            settingsTab = 3;
            scheduleShot(autoClock + 0.5f, "03_settings.png");
            driver.phaseTimer = 1.7f;
            ++menuStep;
        }
        break;
    default:
        break;
    }
}

} // namespace tavrok
