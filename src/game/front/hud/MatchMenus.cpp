// The screens opened over a running match: the in-match menu (resume, settings, friends, leaving with its
// question) and the inventory (the five slot cards with DROP, the materials and the ammunition).

#include "app/TavrokApp.h"
#include "game/data/Catalog.h"
#include "game/front/hud/HudSections.h"
#include "game/match/Match.h"
#include "game/ui/UiToolkit.h"

#include <imgui.h>

#include <cmath>
#include <string>

namespace tavrok {

namespace {

/// The display size in framebuffer pixels.
ImVec2 menuFramebufferSize() {
    const ImGuiIO& io = ImGui::GetIO();
    return {io.DisplaySize.x * io.DisplayFramebufferScale.x, io.DisplaySize.y * io.DisplayFramebufferScale.y};
}

ui::Colour menuColourOf(glm::vec4 c) { return {c.r, c.g, c.b, c.a}; }

} // namespace

void TavrokApp::drawPauseMenu() {
    ImVec2 size = menuFramebufferSize();
    ui::setReference(size.x, size.y);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = bodyFont;
    const float H = ui::refHeight, sc = ui::scale;
    dl->AddRectFilled({0, 0}, size, ui::rgba(0, 0, 0, 0.55f));
    const ImU32 left = ui::rgba(0.043f, 0.043f, 0.055f, 0.97f), right = ui::rgba(0.043f, 0.043f, 0.055f, 0.9f);
    dl->AddRectFilledMultiColor({0, 0}, {520 * sc, H * sc}, left, right, right, left);
    ui::fillRect(dl, 517, 0, 3, H, {0.91f, 0.725f, 0.137f, 0.9f}, 0);
    ui::goldText(dl, font, "KELMOR TAVROK", 26, 56, 96, ui::AlignLeft);
    ui::textLeft(dl, font, "MENU", 64, 52, 128, ui::white);
    int alive = match ? match->aliveCount() : 0;
    ui::textLeft(dl, font, std::to_string(alive) + " PLAYERS LEFT", 20, 58, 210, ui::withAlpha(ui::white, 0.6f));
    const ui::Colour dark{0.049f, 0.049f, 0.049f, 0.8f};
    if (!leaveAsked) {
        if (ui::button(dl, font, "RESUME", 56, 270, 408, 72, 30, ui::gold, ui::darkText))
            menuOpen = false;
        if (ui::button(dl, font, "SETTINGS", 56, 356, 408, 72, 30, dark, ui::white)) {
            settingsOpen = true;
            settingsTab = 0;
        }
        if (ui::button(dl, font, "FRIENDS", 56, 442, 408, 72, 30, dark, ui::white))
            friendsOpen = true;
        if (ui::button(dl, font, "QUIT", 56, 528, 408, 72, 30, {0.6f, 0.1f, 0.16f, 0.95f}, ui::white))
            leaveAsked = true;
        ui::textLeft(dl, font, "ESC  resume", 18, 56, H - 60, ui::withAlpha(ui::white, 0.5f));
        return;
    }
    ui::textLeft(dl, font, "LEAVE THE MATCH?", 34, 56, 270, ui::white);
    ui::textLeft(dl, font, "You go back to the main screen.", 20, 56, 320, ui::withAlpha(ui::white, 0.7f));
    if (ui::button(dl, font, "LEAVE", 56, 380, 408, 72, 30, {0.75f, 0.12f, 0.18f, 0.95f}, ui::white)) {
        leaveAsked = false;
        returnToLobby();
        return;
    }
    if (ui::button(dl, font, "CANCEL", 56, 466, 408, 72, 30, dark, ui::white))
        leaveAsked = false;
}

void TavrokApp::dropInventorySlot(int index) {
    Fighter* fighter = match ? fighterAt(*match, match->localIndex) : nullptr;
    // Online, the server owns the inventory: a drop here would only change this machine's copy.
    if (!fighter || match->isClient() || index < 0 || index > 4 || fighter->slots[index].kind == 0)
        return;
    float yaw = fighter->yaw * 0.017453292f;
    glm::vec3 velocity{2.5f * std::sin(yaw), 3.75f, 2.5f * std::cos(yaw)};
    match->spawnItem(fighter->slots[index], fighter->position + glm::vec3(0, 1, 0), velocity);
    fighter->slots[index] = ItemSlot{};
    if (fighter->selectedSlot == index)
        fighter->selectedSlot = -1;
}

void TavrokApp::drawInventory() {
    Fighter* fighter = match ? fighterAt(*match, match->localIndex) : nullptr;
    if (!fighter)
        return;
    ImVec2 size = menuFramebufferSize();
    ui::setReference(size.x, size.y);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = bodyFont;
    const float x0 = ui::refWidth / 2, y0 = ui::refHeight / 2 - 255;
    const ui::Colour navy{0.0431f, 0.0588f, 0.1804f, 1};
    ui::fillRect(dl, x0 - 595, y0, 1190, 510, {0.043f, 0.059f, 0.180f, 0.97f}, 18);
    ui::goldText(dl, font, "INVENTORY", 48, x0, y0 + 26, ui::AlignCentre);
    // Online, the server owns the inventory: a drop here would only change this machine's copy.
    const bool canDrop = !match->isClient();
    for (int i = 0; i < 5; ++i) {
        const ItemSlot& slot = fighter->slots[i];
        float x = x0 - 520 + 212 * i, y = y0 + 98;
        std::string name, picture, right;
        ui::Colour fill = navy;
        glm::vec4 rarity = rarityColor(slot.rarity);
        if (const WeaponDef* w = slot.kind == 1 ? catalog.findWeapon(slot.id) : nullptr) {
            name = w->name, picture = w->icon, right = std::to_string(slot.magazine);
            fill = {0.75f * rarity.r, 0.75f * rarity.g, 0.75f * rarity.b, rarity.a};
        } else if (const ItemDef* item = slot.kind == 2 ? catalog.findItem(slot.id) : nullptr) {
            name = item->name, picture = item->icon, right = "x" + std::to_string(slot.count);
            fill = {0.75f * rarity.r, 0.75f * rarity.g, 0.75f * rarity.b, rarity.a};
        }
        ui::fillRect(dl, x, y, 192, 228, fill, 12);
        ui::Colour outline = i == fighter->selectedSlot ? ui::gold
                             : slot.kind != 0          ? menuColourOf(rarity)
                                                       : ui::withAlpha(ui::white, 0.15f);
        const float sc = ui::scale;
        dl->AddRect({x * sc, y * sc}, {(x + 192) * sc, (y + 228) * sc}, ui::rgba(outline), 12 * sc, 0, 4 * sc);
        ui::goldText(dl, font, std::to_string(i + 1), 22, x + 10, y + 6, ui::AlignLeft);
        ui::goldText(dl, font, right, 22, x + 182, y + 6, ui::AlignRight);
        if (std::uint64_t texture = picture.empty() ? 0 : iconTexture(picture))
            dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                         {(x + 26) * sc, (y + 36) * sc}, {(x + 166) * sc, (y + 141) * sc});
        ui::textCentred(dl, font, name, 20, x + 96, y + 152, ui::white);
        if (slot.kind != 0 && ui::enabledButton(dl, font, "DROP", x + 44, y + 184, 104, 36, 17,
                                                {0.541f, 0.133f, 0.188f, 1}, canDrop, ui::white))
            dropInventorySlot(i);
    }
    std::string materials = "WOOD " + std::to_string(fighter->wood) + "      STONE " +
                            std::to_string(fighter->brick) + "      METAL " + std::to_string(fighter->metal);
    ui::textCentred(dl, font, materials, 30, x0, y0 + 352, ui::white);
    static const char* const classes[5] = {"light", "medium", "heavy", "shells", "rockets"};
    static const char* const labels[5] = {"LIGHT ", "    MEDIUM ", "    HEAVY ", "    SHELLS ", "    ROCKETS "};
    std::string ammo;
    for (int k = 0; k < 5; ++k)
        ammo += labels[k] + std::to_string(fighter->ammo[classes[k]]);
    ui::textCentred(dl, font, ammo, 24, x0, y0 + 402, {0.784f, 0.847f, 1, 1});
    ui::textCentred(dl, font, "DROP to drop a slot   -   Tab / Esc to close", 18, x0, y0 + 470,
                    ui::withAlpha(ui::white, 0.5f));
}

} // namespace tavrok
