// Cosmetic cards, price labels and equipping: the shop's card of one store
// item, the K-Bucks label with an optional struck-out old price, and the
// equip step that writes a cosmetic into the loadout and saves both files.

#include "game/front/lobby/LobbyCommon.h"

#include "store/Store.h"

#include <algorithm>

namespace tavrok {

using namespace lobby;

void TavrokApp::drawShopCard(ImDrawList* dl, const std::string& id, float x, float y, float w, float h) {
    const Store::Item* item = Store::catalogue().findItem(id);
    if (!item)
        return;
    ImFont* font = fontOf(*this);
    const ui::Colour c = uiColour(rarityColor(item->rarity));
    const bool isHovered = ui::hovered(x, y, w, h);
    const bool selected = id == shopSelected;
    ui::hoverSound("shop" + id, isHovered);
    verticalGradient(dl, x, y, w, h, {c.r / 2, c.g / 2, c.b / 2, c.a}, c);
    drawIcon(*this, dl, id, x + 4, y + 4, x + w - 4, y + h - 62);
    ui::fillRect(dl, x, y + h - 62, w, 62, {0, 0, 0, 0.6f}, 0);
    ui::textCentred(dl, font, upper(item->name), item->name.size() < 14 ? 21 : 16, x + w / 2, y + h - 58, ui::white);
    if (profile.wallet.owns(Store::catalogue(), id))
        ui::textCentred(dl, font, "OWNED", 15, x + w / 2, y + h - 28, ui::goodGreen);
    else
        drawPrice(dl, x + w / 2, y + h - 30, Store::catalogue().priceOf(*item), 20, vec4Of(ui::white), 0);
    if (selected)
        outline(dl, x, y, w, h, ui::gold, 6, 4);
    else if (isHovered)
        outline(dl, x, y, w, h, ui::white, 6, 2);
    if (ui::clicked(x, y, w, h)) {
        shopSelected = id;
        playUi("ui_click", 0.6f);
    }
}

void TavrokApp::drawPrice(ImDrawList* dl, float centreX, float y, std::int64_t amount, float size,
                          const glm::vec4& colour, std::int64_t oldAmount) {
    ImFont* font = fontOf(*this);
    const std::string text = Store::formatAmount(amount);
    std::string old;
    float oldW = 0;
    if (oldAmount > 0) {
        old = Store::formatAmount(oldAmount);
        oldW = ui::textWidth(font, old, 0.75f * size) + 10;
    }
    const float left = centreX - (ui::textWidth(font, text, size) + size + 6 + oldW) / 2;
    drawIcon(*this, dl, "bucks", left, y, left + size, y + size);
    float tx = left + size + 6;
    if (oldAmount > 0) {
        ui::textLeft(dl, font, old, 0.75f * size, tx, y + 0.12f * size, ui::withAlpha(ui::white, 0.55f));
        const float s = ui::scale;
        dl->AddLine(ImVec2((tx - 2) * s, (y + 0.55f * size) * s), ImVec2((tx + oldW - 8) * s, (y + 0.55f * size) * s),
                    ui::rgba(1, 1, 1, 0.7f), 2 * s);
        tx += oldW;
    }
    ui::textLeft(dl, font, text, size, tx, y - 1, uiColour(colour));
}

void TavrokApp::equipCosmetic(const std::string& id) {
    const Store::Item* item = Store::catalogue().find(id);
    if (!item || !profile.wallet.owns(Store::catalogue(), id) || !catalog.resolveCosmetic(id))
        return;
    const std::string& type = item->type;
    if (type == "skin") {
        settings.skin = id;
    } else if (type == "pickaxe") {
        profile.pickaxe = id;
    } else if (type == "glider") {
        profile.glider = id;
    } else if (type == "banner") {
        profile.banner = id;
    } else if (type == "wrap") {
        profile.wrap = id;
    } else if (type == "pet") {
        profile.pet = id;
    } else if (type == "emote") {
        auto& slots = profile.emotes;
        if (std::find(slots.begin(), slots.end(), id) != slots.end())
            return;
        auto free = std::find(slots.begin(), slots.end() - 1, std::string());
        *(free != slots.end() - 1 ? free : slots.end() - 1) = id;
    }
    saveLoadout(*this, 0.7f);
}

} // namespace tavrok
