// The pass screen: level and XP, the purchase of the premium track (alone or
// with levels), and the pass's levels ten to a page with the free and premium
// rewards of each. Rewards are granted by themselves when the profile reaches
// their level; a purchase claims what it made due. Page counts and the
// bundle's levels are worked out in 64 bits, so a pass file near the 32-bit
// limit cannot overflow them.

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include "game/data/MatchResult.h"
#include "store/Store.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

using namespace lobby;

void TavrokApp::buyPass(bool withLevels) {
    const std::int64_t price = withLevels ? catalog.passBundlePrice : catalog.passPrice;
    if (profile.wallet.balance < price) {
        notify("You need " + Store::formatAmount(price - profile.wallet.balance) + " more K-Bucks", vec4Of(ui::badRed));
        bucksStoreOpen = true;
        return;
    }
    profile.wallet.addBalance(-price);
    profile.premium = true;
    if (withLevels) {
        const std::int64_t raised = std::min<std::int64_t>(static_cast<std::int64_t>(profile.level) + catalog.passBundleLevels,
                                                           catalog.passLevels);
        profile.level = static_cast<int>(std::max<std::int64_t>(profile.level, raised));
    }
    const std::string summary = passRewardBanner(profile, catalog);
    profile.save(profilePath);
    playUi("level_up", 0.8f);
    notify(summary.empty() ? "KELMOR PASS UNLOCKED" : summary, vec4Of(ui::gold));
}

void TavrokApp::drawPass(float /*width*/, float /*height*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    const float W = ui::refWidth;
    const float H = ui::refHeight;
    const std::int64_t levels = catalog.passLevels;
    const std::int64_t level = profile.level;

    ui::fillRect(dl, 0, 0, W, H, {0.03f, 0.03f, 0.03f, 0.92f}, 0);
    ui::textLeft(dl, font, "KELMOR PASS", 46, 30, 92, ui::white);
    ui::goldText(dl, font, catalog.passName + "  -  LEVEL " + std::to_string(level) + " / " + std::to_string(levels), 22,
                 32, 146, ui::AlignLeft);
    const float perLevel = static_cast<float>(std::max(1, catalog.passXpPerLevel));
    ui::fillRect(dl, 32, 186, 520, 12, ui::withAlpha(ui::white, 0.15f), 6);
    const float share = std::clamp(static_cast<float>(profile.xp) / perLevel, 0.0f, 1.0f);
    if (share > 0)
        ui::fillRect(dl, 32, 186, 520 * share, 12, {0.31f, 0.816f, 1, 1}, 6);
    ui::textLeft(dl, font, ui::thousands(profile.xp) + " / " + ui::thousands(catalog.passXpPerLevel) + " XP", 15, 564,
                 181, ui::withAlpha(ui::white, 0.8f));

    if (profile.premium) {
        ui::textRight(dl, font, "PREMIUM PASS ACTIVE", 24, W - 30, 110, ui::goodGreen);
    } else {
        if (ui::button(dl, font, "GET THE PASS   " + Store::formatAmount(catalog.passPrice), W - 410, 96, 380, 60, 24,
                       {0.91f, 0.725f, 0.137f, 1}, ui::darkText))
            buyPass(false);
        const std::int64_t k = bundleLevelsOffered(level, catalog.passBundleLevels, levels);
        if (k > 0 && ui::button(dl, font,
                                "PASS + " + std::to_string(k) + " LEVELS   " + Store::formatAmount(catalog.passBundlePrice),
                                W - 850, 96, 430, 60, 24, {0.416f, 0.165f, 0.659f, 1}, ui::white))
            buyPass(true);
    }

    const std::int64_t last = passPages(levels) - 1;
    if (passPage < 0)
        passPage = (std::min(levels, std::max<std::int64_t>(1, level)) - 1) / 10;
    const float wheel = ImGui::GetIO().MouseWheel;
    if (!ui::hoverBlocked && wheel != 0 && std::isfinite(wheel))
        passPage += wheel > 0 ? -1 : 1;
    if (ui::enabledButton(dl, font, "<", 30, 236, 52, 44, 26, ui::darkButton, passPage > 0, ui::white))
        --passPage;
    if (ui::enabledButton(dl, font, ">", 90, 236, 52, 44, 26, ui::darkButton, passPage < last, ui::white))
        ++passPage;
    passPage = std::clamp<std::int64_t>(passPage, 0, std::max<std::int64_t>(0, last));

    const float half = (H - 380) / 2;
    const float h = half < 250 ? half : 250;
    const float pitch = half < 250 ? half + 10 : 260;
    ui::fillRect(dl, 30, 296, 140, h, {0.11f, 0.11f, 0.11f, 0.9f}, 10);
    ui::textCentred(dl, font, "FREE", 24, 100, 296 + h / 2 - 14, ui::white);
    ui::fillRect(dl, 30, 296 + pitch, 140, h, {0.29f, 0.078f, 0.47f, 0.9f}, 10);
    ui::goldText(dl, font, "PREMIUM", 24, 100, 296 + pitch + h / 2 - 14, ui::AlignCentre);

    const float v = (W - 282) / 10;
    for (int c = 0; c < 10; ++c) {
        const std::int64_t n = 10 * passPage + c + 1;
        if (n > levels)
            break;
        const float x = 180 + static_cast<float>(c) * (v + 8);
        const bool reached = level >= n;
        ui::fillRect(dl, x, 236, v, 44, reached ? ui::Colour{0.722f, 0.525f, 0.043f, 0.95f} : ui::Colour{0.11f, 0.11f, 0.11f, 0.9f},
                     10);
        ui::textCentred(dl, font, std::to_string(n), 24, x + v / 2, 244,
                        reached ? ui::darkText : ui::withAlpha(ui::white, 0.75f));
        for (int track = 0; track < 2; ++track) {
            const bool premium = track == 1;
            const float rowY = 296 + (premium ? pitch : 0);
            const PassReward* reward =
                n <= INT32_MAX ? catalog.findPassReward(static_cast<int>(n), premium) : nullptr;
            if (!reward) {
                ui::fillRect(dl, x, rowY, v, h, ui::withAlpha(ui::white, 0.03f), 10);
                continue;
            }
            const bool claimed = reached && (!premium || profile.premium);
            const Store::Item* item = reward->id.empty() ? nullptr : Store::catalogue().findItem(reward->id);
            if (item) {
                const glm::vec4 rc = rarityColor(item->rarity);
                verticalGradient(dl, x, rowY, v, h, {0.3f * rc.r, 0.3f * rc.g, 0.3f * rc.b, rc.a},
                                 {0.75f * rc.r, 0.75f * rc.g, 0.75f * rc.b, rc.a});
            } else {
                verticalGradient(dl, x, rowY, v, h, {0.125f, 0.049f, 0.198f, 1}, {0.312f, 0.124f, 0.494f, 1});
            }
            const float a = std::min(h - 84, v - 16);
            const float ax = x + (v - a) / 2;
            if (a > 0) {
                if (!reward->id.empty())
                    drawIcon(*this, dl, reward->id, ax, rowY + 8, ax + a, rowY + 8 + a);
                else
                    drawIcon(*this, dl, "bucks", ax + 0.2f * a, rowY + 8 + 0.2f * a, ax + 0.8f * a,
                             rowY + 8 + 0.8f * a);
            }
            const std::string label = item ? upper(item->name)
                                           : reward->id.empty() ? Store::formatAmount(reward->bucks) + " K-BUCKS"
                                                                : upper(reward->id);
            ui::textCentred(dl, font, label, label.size() >= 15 ? 13 : 16, x + v / 2, rowY + h - 66, ui::white);
            if (!reward->id.empty())
                ui::textCentred(dl, font, storeItemName(reward->id), 12, x + v / 2, rowY + h - 44,
                                ui::withAlpha(ui::white, 0.7f));
            if (claimed)
                ui::textCentred(dl, font, "CLAIMED", 13, x + v / 2, rowY + h - 24, ui::goodGreen);
            else
                ui::textCentred(dl, font, !reached ? "LEVEL " + std::to_string(n) : std::string("PREMIUM ONLY"), 13,
                                x + v / 2, rowY + h - 24, ui::withAlpha(ui::white, 0.65f));
            if (!claimed)
                ui::fillRect(dl, x, rowY, v, h, {0, 0, 0, 0.35f}, 10);
        }
    }
    ui::textLeft(dl, font,
                 "Earn XP in matches and from the daily quests. Every level gives its reward by itself; the premium "
                 "track opens with the pass.",
                 18, 32, 296 + 2 * pitch + 6, ui::withAlpha(ui::white, 0.8f));
}

} // namespace tavrok
