// The locker: six loadout cards and six emote slots on the left; a click on
// one opens a chooser on the right listing the owned cosmetics of that kind,
// which previews a selection on the lobby character and equips it. Equipping
// writes the outfit to the settings and everything else to the profile at
// once.

#include "game/front/lobby/LobbyCommon.h"

#include "store/Store.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

using namespace lobby;

namespace {

struct LoadoutCard {
    const char* kind;
    const char* label;
    std::string name;
    std::string id;
    int rarity = 0;
};

const ui::Colour rarityTints[6] = {{0.302f, 0.329f, 0.361f, 1}, {0.133f, 0.384f, 0.102f, 1},
                                   {0.071f, 0.247f, 0.522f, 1}, {0.290f, 0.078f, 0.471f, 1},
                                   {0.478f, 0.228f, 0.020f, 1}, {0.478f, 0.361f, 0.0f, 1}};

ui::Colour raised(const ui::Colour& c, float by) {
    return {std::min(1.0f, c.r + by), std::min(1.0f, c.g + by), std::min(1.0f, c.b + by), c.a};
}

std::string chooserTitle(const std::string& kind, int emoteSlot) {
    if (kind == "skin")
        return "OUTFIT";
    if (kind == "glider")
        return "GLIDER";
    if (kind == "emote")
        return "EMOTE " + std::to_string(emoteSlot + 1);
    if (kind == "banner")
        return "BANNER";
    if (kind == "wrap")
        return "WRAP";
    if (kind == "pet")
        return "PET";
    return "PICKAXE";
}

} // namespace

std::string& TavrokApp::equippedSlot() {
    if (lockerChooser == "skin")
        return settings.skin;
    if (lockerChooser == "glider")
        return profile.glider;
    if (lockerChooser == "banner")
        return profile.banner;
    if (lockerChooser == "wrap")
        return profile.wrap;
    if (lockerChooser == "pet")
        return profile.pet;
    if (lockerChooser == "emote")
        return profile.emotes[static_cast<std::size_t>(std::clamp(lockerEmoteSlot, 0, 5))];
    return profile.pickaxe;
}

void TavrokApp::drawLocker(float /*width*/, float /*height*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    const float W = ui::refWidth;
    const float H = ui::refHeight;
    const ui::Colour dim = ui::withAlpha(ui::white, 0.65f);

    ui::textLeft(dl, font, "LOADOUT", 40, 34, 96, ui::white);
    LoadoutCard cards[6] = {{"skin", "OUTFIT", "", settings.skin, 0},
                            {"pickaxe", "PICKAXE", displayNameOf(profile.pickaxe), profile.pickaxe,
                             storeItemRarity(profile.pickaxe)},
                            {"glider", "GLIDER", displayNameOf(profile.glider), profile.glider,
                             storeItemRarity(profile.glider)},
                            {"pet", "PET", profile.pet.empty() ? "No Pet" : displayNameOf(profile.pet), profile.pet,
                             storeItemRarity(profile.pet)},
                            {"wrap", "WRAP", displayNameOf(profile.wrap),
                             profile.wrap == "wrap_none" ? std::string() : profile.wrap, storeItemRarity(profile.wrap)},
                            {"banner", "BANNER", displayNameOf(profile.banner), profile.banner,
                             storeItemRarity(profile.banner)}};
    for (const OutfitDef& outfit : catalog.outfits)
        if (outfit.id == settings.skin) {
            cards[0].name = outfit.name;
            cards[0].rarity = outfit.rarity;
            break;
        }
    for (int i = 0; i < 6; ++i) {
        const LoadoutCard& card = cards[i];
        const float x = 34 + 280.0f * static_cast<float>(i % 2);
        const float y = 150 + 160.0f * static_cast<float>(i / 2);
        const int rarity = std::clamp(card.rarity, 0, 5);
        const glm::vec4 rc = rarityColor(rarity);
        const ui::Colour tint = rarityTints[rarity];
        ui::Colour fill{0.4f * rc.r + 0.6f * tint.r, 0.4f * rc.g + 0.6f * tint.g, 0.4f * rc.b + 0.6f * tint.b, 1};
        const bool isHovered = ui::hovered(x, y, 270, 150);
        ui::hoverSound(std::string("slot") + card.kind, isHovered);
        if (isHovered)
            fill = raised(fill, 0.08f);
        if (lockerChooser == card.kind)
            fill = {fill.r * 0.9f + 0.1f, fill.g * 0.9f + 0.1f, fill.b * 0.9f + 0.1f, fill.a};
        ui::fillRect(dl, x, y, 270, 150, fill, 10);
        ui::textLeft(dl, font, card.label, 18, x + 8, y + 4, dim);
        const bool hasPicture = !card.id.empty() && iconTexture(card.id) != 0;
        if (hasPicture)
            drawIcon(*this, dl, card.id, x + 128, y + 6, x + 264, y + 144);
        if (std::string(card.kind) == "banner" && !hasPicture) {
            ui::fillRect(dl, x + 150, y + 18, 100, 114, {0.12f, 0.3f, 0.7f, 1}, 6);
            ui::goldText(dl, font, "K", 90, x + 200, y + 22, ui::AlignCentre);
        }
        ui::textLeft(dl, font, upper(card.name), card.name.size() >= 10 ? 18 : 22, x + 10, y + 32, ui::white);
        ui::textLeft(dl, font, rarityName(rarity), 13, x + 10, y + 124, raised(uiColour(rc), 0.3f));
        if (ui::clicked(x, y, 270, 150)) {
            playUi("ui_click", 0.6f);
            lockerChooser = card.kind;
            lockerSelection.clear();
            lockerScroll = 0;
        }
    }

    ui::textLeft(dl, font, "EMOTES", 28, 34, 640, ui::white);
    for (int j = 0; j < 6; ++j) {
        const float x = 34 + 92.0f * static_cast<float>(j);
        const std::string& id = profile.emotes[static_cast<std::size_t>(j)];
        const glm::vec4 epic = rarityColor(3);
        const ui::Colour fill = id.empty() ? ui::Colour{0.12f, 0.12f, 0.13f, 0.9f}
                                           : ui::Colour{0.4f * epic.r + 0.1741f, 0.4f * epic.g + 0.0471f,
                                                        0.4f * epic.b + 0.2824f, std::min(1.0f, 0.4f * epic.a + 0.6f)};
        ui::fillRect(dl, x, 680, 84, 100, fill, 10);
        ui::textLeft(dl, font, std::to_string(j + 1), 15, x + 6, 682, dim);
        std::string name = "EMPTY";
        if (!id.empty()) {
            drawIcon(*this, dl, id, x + 8, 686, x + 76, 754);
            name = upper(displayNameOf(id));
            if (name.size() >= 12)
                name = name.substr(0, 10) + ".";
        }
        ui::textCentred(dl, font, name, 12, x + 42, 760, ui::white);
        if (lockerChooser == "emote" && lockerEmoteSlot == j)
            outline(dl, x, 680, 84, 100, ui::gold, 10, 3);
        if (ui::clicked(x, 680, 84, 100)) {
            lockerChooser = "emote";
            lockerEmoteSlot = j;
            lockerSelection.clear();
            lockerScroll = 0;
            if (!id.empty())
                lobbyEmoteClip = catalog.cosmeticAnim(id);
            playUi("emote", 0.5f);
        }
    }
    ui::textLeft(dl, font, "Click a slot to change it  -  drag the character to rotate, wheel to zoom", 18, 34, 792,
                 dim);

    if (lockerChooser.empty())
        return;

    // The chooser.
    ui::fillRect(dl, W - 880, 104, 856, H - 128, {0.03f, 0.03f, 0.035f, 0.9f}, 16);
    ui::textLeft(dl, font, chooserTitle(lockerChooser, lockerEmoteSlot), 38, W - 860, 118, ui::white);
    const auto closeChooser = [this] {
        lockerChooser.clear();
        previewOutfit.clear();
        previewPet.clear();
    };
    if (ui::button(dl, font, "GET MORE IN THE ITEM SHOP", W - 444, 116, 330, 54, 20, {0.62f, 0.48f, 0.1f, 0.95f},
                   ui::white)) {
        lobbyTab = 2;
        closeChooser();
        return;
    }
    if (ui::button(dl, font, "X", W - 98, 116, 60, 54, 30, ui::darkButton, ui::white)) {
        closeChooser();
        return;
    }

    std::vector<std::string> items;
    for (const std::string& id : Store::catalogue().itemsOfType(lockerChooser))
        if (profile.wallet.owns(Store::catalogue(), id) && catalog.resolveCosmetic(id))
            items.push_back(id);
    const int count = static_cast<int>(items.size());
    const int rows = (count + 4) / 5;
    const int visible = std::max(1, static_cast<int>(std::floor((H - 328) / 208)));
    const float wheel = ImGui::GetIO().MouseWheel;
    if (wheel != 0 && std::isfinite(wheel) && ui::hovered(W - 880, 104, 856, H - 128))
        lockerScroll += wheel > 0 ? -1 : 1;
    lockerScroll = std::clamp(lockerScroll, 0, std::max(0, rows - visible));
    if (rows > visible)
        ui::textRight(dl, font, "wheel: more", 15, W - 44, H - 152, dim);

    std::string& equipped = equippedSlot();
    const std::string shown = lockerSelection.empty() ? equipped : lockerSelection;
    for (int k = 0; lockerScroll * 5 + k < count; ++k) {
        const float x = W - 860 + 166.0f * static_cast<float>(k % 5);
        const float y = 184 + 208.0f * static_cast<float>(k / 5);
        if (y + 200 > H - 144)
            break;
        const std::string& id = items[static_cast<std::size_t>(lockerScroll * 5 + k)];
        const ui::Colour rc = uiColour(rarityColor(storeItemRarity(id)));
        verticalGradient(dl, x, y, 158, 200, {0.45f * rc.r, 0.45f * rc.g, 0.45f * rc.b, rc.a}, rc);
        drawIcon(*this, dl, id, x + 4, y + 4, x + 154, y + 156);
        ui::fillRect(dl, x, y + 156, 158, 44, {0.03f, 0.03f, 0.03f, 0.85f}, 0);
        const std::string name = upper(displayNameOf(id));
        ui::textCentred(dl, font, name, name.size() >= 14 ? 15 : 19, x + 79, y + 162, ui::white);
        const bool isHovered = ui::hovered(x, y, 158, 200);
        ui::hoverSound("card" + id, isHovered);
        if (id == shown)
            outline(dl, x, y, 158, 200, ui::gold, 6, 4);
        else if (isHovered)
            outline(dl, x, y, 158, 200, ui::white, 6, 2);
        if (id == equipped) {
            ui::fillRect(dl, x + 6, y + 6, 74, 22, {0.02f, 0.02f, 0.02f, 0.85f}, 5);
            ui::goldText(dl, font, "EQUIPPED", 12, x + 43, y + 10, ui::AlignCentre);
        }
        if (isHovered && ImGui::IsMouseClicked(0)) {
            const bool doubleClick = lockerSelection == id && ImGui::IsMouseDoubleClicked(0);
            lockerSelection = id;
            if (lockerChooser == "skin")
                previewOutfit = id;
            else if (lockerChooser == "pet")
                previewPet = id;
            else if (lockerChooser == "emote")
                lobbyEmoteClip = catalog.cosmeticAnim(id);
            playUi("ui_click", 0.6f);
            if (doubleClick) {
                equipped = id;
                saveLoadout(*this, 0.6f);
            }
        }
    }

    // Detail bar and the equip buttons.
    const std::string detail = lockerSelection.empty() ? equipped : lockerSelection;
    ui::fillRect(dl, W - 864, H - 132, 824, 92, {0.01f, 0.01f, 0.01f, 0.9f}, 12);
    if (const Store::Item* item = detail.empty() ? nullptr : Store::catalogue().find(detail)) {
        ui::textLeft(dl, font, item->name, 34, W - 848, H - 124, ui::white);
        std::string line = std::string(rarityName(item->rarity)) + "  " + storeItemName(detail);
        if (!item->set.empty())
            line += "  -  " + item->set;
        ui::textLeft(dl, font, line, 17, W - 848, H - 86, uiColour(rarityColor(item->rarity)));
        ui::textLeft(dl, font, item->desc, 17, W - 848, H - 66, ui::withAlpha(ui::white, 0.85f));
    } else if (detail.empty()) {
        ui::textLeft(dl, font, "Choose an emote for this slot.", 20, W - 848, H - 100, ui::white);
    }
    const bool isEquipped = detail == equipped;
    const bool mayEmpty = lockerChooser == "pet" || (lockerChooser == "emote" && lockerEmoteSlot > 0);
    if (mayEmpty && isEquipped && !detail.empty()) {
        if (ui::button(dl, font, "EMPTY THE SLOT", W - 514, H - 128, 240, 84, 22, ui::darkButton, ui::white)) {
            equipped.clear();
            lockerSelection.clear();
            profile.save(profilePath);
            playUi("ui_click", 0.6f);
        }
    }
    const char* label = isEquipped && !detail.empty() ? "EQUIPPED" : "EQUIP";
    const bool enabled = !isEquipped && !detail.empty();
    if (ui::enabledButton(dl, font, label, W - 264, H - 128, 220, 84, 30, ui::gold, enabled, ui::darkText)) {
        if (lockerChooser == "emote")
            for (std::string& slot : profile.emotes)
                if (slot == detail)
                    slot.clear();
        equippedSlot() = detail;
        saveLoadout(*this, 0.7f);
    }
}

} // namespace tavrok
