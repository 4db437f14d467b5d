// The item shop: the cosmetics for sale in tabs (FEATURED, then one per
// category of the store catalogue), a grid of cards, a detail panel for the
// chosen item and a purchase confirmation. The store model decides every
// purchase; this screen asks for confirmation, saves the profile and reports
// the result.
//
// The store catalogue has no daily rotation or bundles yet: the shop offers
// every item that can be bought, FEATURED shows the first five of them, and
// no bundle row is drawn.

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include "core/Log.h"
#include "store/Store.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

using namespace lobby;

bool TavrokApp::isEquipped(const std::string& id) const {
    const Store::Item* item = Store::catalogue().findItem(id);
    if (!item)
        return false;
    const std::string& type = item->type;
    if (type == "skin")
        return settings.skin == id;
    if (type == "pickaxe")
        return profile.pickaxe == id;
    if (type == "glider")
        return profile.glider == id;
    if (type == "banner")
        return profile.banner == id;
    if (type == "wrap")
        return profile.wrap == id;
    if (type == "pet")
        return profile.pet == id;
    return std::find(profile.emotes.begin(), profile.emotes.end(), id) != profile.emotes.end();
}

void TavrokApp::drawItemShop(float /*width*/, float /*height*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    const float W = ui::refWidth;
    const float H = ui::refHeight;
    const float s = ui::scale;
    const Store::Catalogue& shop = Store::catalogue();
    const ShopDay day = shopDayOf(Store::catalogue());

    ui::fillRect(dl, 0, 0, W, H, {0.03f, 0.03f, 0.03f, 0.92f}, 0);
    const bool blockedBefore = ui::hoverBlocked;
    ui::hoverBlocked = blockedBefore || bucksStoreOpen || !pendingPurchase.empty();
    ui::textLeft(dl, font, "ITEM SHOP", 46, 30, 92, ui::white);
    ui::textLeft(dl, font, resetClockText(Store::secondsToReset()), 17, 300, 112, ui::withAlpha(ui::white, 0.8f));

    const int tabCount = static_cast<int>(day.categories.size());
    shopTab = std::clamp(shopTab, 0, tabCount);
    float tabX = 30;
    for (int j = 0; j <= tabCount; ++j) {
        bool tabClicked = false;
        const std::string title = j == 0 ? std::string("FEATURED") : day.categories[static_cast<std::size_t>(j - 1)].first;
        tabX += ui::pill(dl, font, title, tabX, 150, 44, 20, shopTab == j, tabClicked, 22, 0) + 8;
        if (tabClicked) {
            shopTab = j;
            shopScroll = 0;
            shopSelected.clear();
            playUi("ui_tab", 0.5f);
        }
    }

    const float G = W - 640;
    const float R = W - 590;
    const bool overGrid = ui::hovered(30, 212, G, H - 24 - 212);
    const float wheel = ImGui::GetIO().MouseWheel;
    if (overGrid && std::isfinite(wheel))
        shopScroll -= 120 * wheel;
    const bool gridBlocked = ui::hoverBlocked;
    ui::hoverBlocked = gridBlocked || !overGrid;
    dl->PushClipRect(ImVec2(26 * s, 208 * s), ImVec2((G + 34) * s, (H - 24) * s), true);
    float content = 0;
    const std::vector<std::string>& list =
        shopTab == 0 ? day.featured : day.categories[static_cast<std::size_t>(shopTab - 1)].second;
    if (shopTab == 0) {
        ui::textLeft(dl, font, "NEW & FEATURED", 28, 30, 212 - shopScroll, ui::white);
        const int columns = shopColumns(G + 10, 210);
        const float y0 = 212 - shopScroll + 44;
        for (std::size_t i = 0; i < list.size(); ++i)
            drawShopCard(dl, list[i], 30 + 210.0f * static_cast<float>(i % columns),
                         y0 + 280.0f * static_cast<float>(i / columns), 200, 270);
        const float rows = static_cast<float>((list.size() + columns - 1) / columns);
        content = 44 + rows * 280 + 14;
    } else {
        const int columns = shopColumns(G + 8, 178);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const float y = 212 - shopScroll + 236.0f * static_cast<float>(i / columns);
            if (y + 228 >= 212 && y <= H - 24)
                drawShopCard(dl, list[i], 30 + 178.0f * static_cast<float>(i % columns), y, 170, 228);
        }
        content = 236.0f * static_cast<float>((list.size() + columns - 1) / columns);
    }
    dl->PopClipRect();
    ui::hoverBlocked = gridBlocked;
    shopScroll = std::min(std::max(shopScroll, 0.0f), std::max(0.0f, content - (H - 236) + 8));
    if (shopSelected.empty() && !list.empty())
        shopSelected = list.front();

    // Detail panel.
    ui::fillRect(dl, R, 150, 560, H - 174, {0.061f, 0.061f, 0.061f, 0.9f}, 16);
    const float B = H - 124;
    if (const Store::Item* item = shopSelected.empty() ? nullptr : shop.findItem(shopSelected)) {
        const ui::Colour rc = uiColour(rarityColor(item->rarity));
        const float side = std::min(512.0f, H - 574);
        if (side > 0) {
            const float px = R + (560 - side) / 2;
            verticalGradient(dl, px, 170, side, side, {0.4f * rc.r, 0.4f * rc.g, 0.4f * rc.b, rc.a}, rc);
            drawIcon(*this, dl, item->id, px + 6, 176, px + side - 6, 170 + side - 6);
        }
        const float ty = 170 + std::max(side, 0.0f) + 14;
        ui::textLeft(dl, font, item->name, 40, R + 24, ty, ui::white);
        std::string line = std::string(rarityName(item->rarity)) + "  " + storeItemName(item->id);
        if (!item->set.empty())
            line += "  -  " + item->set;
        ui::textLeft(dl, font, line, 18, R + 24, ty + 48, rc);
        ui::textLeft(dl, font, item->desc, 18, R + 24, ty + 76, ui::withAlpha(ui::white, 0.85f));
        if (profile.wallet.owns(shop, item->id)) {
            ui::textCentred(dl, font, "OWNED", 26, R + 280, B - 46, ui::goodGreen);
            const bool equipped = isEquipped(item->id);
            if (ui::enabledButton(dl, font, equipped ? "EQUIPPED" : "EQUIP", R + 24, B, 512, 76, 34, ui::gold, !equipped,
                                  ui::darkText))
                equipCosmetic(item->id);
        } else {
            const std::int64_t price = shop.priceOf(*item);
            drawPrice(dl, R + 280, B - 52, price, 34, vec4Of(ui::white), 0);
            if (ui::button(dl, font, "BUY", R + 24, B, 512, 76, 34, ui::gold, ui::darkText))
                pendingPurchase = item->id;
            if (profile.wallet.balance < price)
                ui::textCentred(dl, font, "You need " + Store::formatAmount(price - profile.wallet.balance) + " more K-Bucks",
                                15, R + 280, B + 80, ui::badRed);
        }
    } else {
        ui::textLeft(dl, font, "Nothing for sale today.", 22, R + 24, 174, ui::withAlpha(ui::white, 0.7f));
    }

    // Confirmation.
    if (!pendingPurchase.empty() && !bucksStoreOpen) {
        ui::hoverBlocked = blockedBefore;
        const Store::Item* item = shop.findItem(pendingPurchase);
        const std::int64_t price = item ? shop.priceOf(*item) : 0;
        const std::string name = item ? item->name : std::string();
        const std::int64_t balance = profile.wallet.balance;
        ui::fillRect(dl, 0, 0, W, H, {0, 0, 0, 0.6f}, 0);
        const float bx = (W - 640) / 2;
        const float by = (H - 320) / 2;
        ui::fillRect(dl, bx, by, 640, 320, {0.078f, 0.078f, 0.078f, 0.98f}, 18);
        ui::textCentred(dl, font, "CONFIRM PURCHASE", 30, W / 2, by + 22, ui::white);
        ui::goldText(dl, font, name, 36, W / 2, by + 72, ui::AlignCentre);
        drawPrice(dl, W / 2, by + 128, price, 34, vec4Of(ui::white), 0);
        const bool short_ = balance < price;
        if (short_)
            ui::textCentred(dl, font, "You need " + Store::formatAmount(price - balance) + " more K-Bucks", 18, W / 2,
                            by + 180, ui::badRed);
        else
            ui::textCentred(dl, font, "You will have " + Store::formatAmount(balance - price) + " K-Bucks left", 18,
                            W / 2, by + 180, ui::withAlpha(ui::white, 0.8f));
        const float buttonsY = by + 320 - 96;
        if (short_ && ui::button(dl, font, "GET K-BUCKS", bx + 30, buttonsY, 285, 70, 30, ui::gold, ui::darkText)) {
            pendingPurchase.clear();
            bucksStoreOpen = true;
        } else if (!short_ && ui::button(dl, font, "BUY", bx + 30, buttonsY, 285, 70, 30, ui::gold, ui::darkText)) {
            const Store::Result result = Store::request(profile.wallet, 1, pendingPurchase, "");
            if (!result.ok) {
                notify("Could not buy it: " + result.answer, vec4Of(ui::badRed));
            } else {
                profile.save(profilePath);
                playUi("reward", 0.8f);
                notify("PURCHASED:  " + name, vec4Of(ui::gold));
                Log::print(0, "LogGame", "Item Shop: bought %s for %d K-Bucks (%lld left)", pendingPurchase.c_str(),
                           static_cast<int>(std::clamp<std::int64_t>(price, INT32_MIN, INT32_MAX)),
                           static_cast<long long>(profile.wallet.balance));
            }
            pendingPurchase.clear();
        } else if (ui::button(dl, font, "CANCEL", bx + 325, buttonsY, 285, 70, 30, ui::darkButton, ui::white)) {
            pendingPurchase.clear();
        }
    }
    ui::hoverBlocked = bucksStoreOpen;
}

} // namespace tavrok
