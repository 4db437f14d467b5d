// The lobby frame: the spine of the lobby screens.
//
// Each frame it fixes the reference system, plays an automated click, reads
// the lobby's own input (turning and zooming the lobby character, the emote
// key, Escape), then draws the screen of `lobbyTab`, the top bar, the K-Bucks
// store overlay, the controls hint, the quit dialog and the friends panel in
// that order. Two masks keep widgets beneath an overlay quiet: the store
// overlay blocks hovering for everything drawn before it, and the open
// friends panel's rectangle blocks every widget but the panel's own.
//
// Everything is immediate mode; the only state between frames is the app's
// lobby members.

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include <algorithm>
#include <cctype>

namespace tavrok {

namespace lobby {

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

namespace {

constexpr int keyB = 66; // the window library's key code of B, as the platform back end fills ImGui's key array

bool insideCharacterArea(const ImVec2& mouse) {
    const float s = ui::scale;
    return mouse.x >= 420 * s && mouse.x <= (ui::refWidth - 540) * s && mouse.y >= 80 * s;
}

/// The friends panel's rectangle while it is open.
ui::Rect friendsPanelRect() { return {ui::refWidth - 500, 84, 476, ui::refHeight - 108}; }

} // namespace

} // namespace lobby

using namespace lobby;

void TavrokApp::drawLobby(float /*dt*/) {
    ImDrawList* dl = beginScreen();
    ImGuiIO& io = ImGui::GetIO();
    ImFont* font = fontOf(*this);

    // An automated click: the mouse rests on the point and the button goes down in the last frame.
    if (scriptedClickFrames > 0) {
        io.MousePos = ImVec2(scriptedClickPos.x * ui::scale, scriptedClickPos.y * ui::scale);
        --scriptedClickFrames;
        const bool last = scriptedClickFrames == 0;
        io.MouseReleased[0] = last;
        io.MouseClicked[0] = last;
        if (last) {
            io.MouseDown[0] = true;
            io.MouseDownDuration[0] = 0;
        }
    }

    bool playMaskCleared = false;
    if (!settingsOpen && !creditsOpen) {
        const ImVec2 mouse = io.MousePos;
        if (ImGui::IsMouseClicked(0) && insideCharacterArea(mouse)) {
            heroDragging = true;
            heroDragStart = glm::vec2(mouse.x, mouse.y);
        }
        if (ImGui::IsMouseDown(0) && heroDragging)
            heroYaw += 0.4f * io.MouseDelta.x;
        if (!ImGui::IsMouseDown(0))
            heroDragging = false;
        if (io.MouseWheel != 0 && insideCharacterArea(mouse))
            heroZoom = std::clamp(heroZoom * (io.MouseWheel > 0 ? 0.9f : 1.1f), 0.5f, 1.3f);
        if (ui::focusedField.empty() && ImGui::IsKeyPressed(keyB, false)) {
            std::array<std::string, 6> slots;
            std::copy(profile.emotes.begin(), profile.emotes.end(), slots.begin());
            nextEmote(slots, [this](const std::string& id) { return catalog.cosmeticAnim(id); }, nextEmoteSlot,
                      lobbyEmoteClip);
        }
        if (ui::focusedField.empty() && escapePressed()) {
            switch (escapeAction(friendsOpen, bucksStoreOpen || !pendingPurchase.empty(), !lockerChooser.empty(),
                                 lobbyTab == 0)) {
            case EscapeAction::CloseFriends:
                friendsOpen = false;
                break;
            case EscapeAction::CloseStore:
                bucksStoreOpen = false;
                pendingPurchase.clear();
                break;
            case EscapeAction::CloseChooser:
                lockerChooser.clear();
                previewOutfit.clear();
                previewPet.clear();
                break;
            case EscapeAction::BackToPlay:
                lobbyTab = 0;
                playMaskCleared = true;
                break;
            case EscapeAction::ToggleQuit:
                quitDialogOpen = !quitDialogOpen;
                playMaskCleared = true;
                break;
            }
        }
    }

    ui::hoverBlocked = bucksStoreOpen;
    ui::panelRect = friendsOpen ? friendsPanelRect() : ui::Rect{};
    if (playMaskCleared) {
        ui::hoverBlocked = false;
        ui::panelRect = {};
    }
    const ImVec2 size = displaySize();
    switch (lobbyTab) {
    case 0:
        drawNews(size.x, size.y);
        break;
    case 1:
        drawLocker(size.x, size.y);
        break;
    case 2:
        drawItemShop(size.x, size.y);
        break;
    case 3:
        drawPass(size.x, size.y);
        break;
    default:
        drawCareer(size.x, size.y);
        break;
    }
    ui::panelRect = friendsOpen ? friendsPanelRect() : ui::Rect{};

    ui::hoverBlocked = bucksStoreOpen;
    drawTopBar(size.x);
    ui::hoverBlocked = false;
    if (bucksStoreOpen)
        drawBucksStore(size.x, size.y);

    if (lobbyTab == 0 || lobbyTab == 1)
        drawControlsHint(dl);

    if (quitDialogOpen)
        drawQuitDialog(dl, font);

    drawFriendsPanel(dl);
    ui::panelRect = {};
}

void TavrokApp::drawControlsHint(ImDrawList* dl) {
    ImFont* font = fontOf(*this);
    const float y0 = ui::refHeight - 52;
    float x = 28;
    static const char* const pairs[4][2] = {{"DRAG", "ROTATE"}, {"WHEEL", "ZOOM"}, {"CLICK", "SELECT"}, {"B", "EMOTE"}};
    for (const auto& pair : pairs) {
        const float chipWidth = ui::textWidth(font, pair[0], 15) + 14;
        ui::fillRect(dl, x, y0 + 6, chipWidth, 24, {0.92f, 0.92f, 0.92f, 0.9f}, 6);
        ui::textCentred(dl, font, pair[0], 15, x + chipWidth / 2, y0 + 10, {0.06f, 0.06f, 0.06f, 1});
        const float wordX = x + chipWidth + 7;
        ui::textLeft(dl, font, pair[1], 18, wordX, y0 + 7, ui::white);
        x = wordX + ui::textWidth(font, pair[1], 18) + 18;
    }
}

void TavrokApp::drawQuitDialog(ImDrawList* dl, ImFont* font) {
    ui::fillRect(dl, 0, 0, ui::refWidth, ui::refHeight, {0, 0, 0, 0.55f}, 0);
    const float x = (ui::refWidth - 620) / 2;
    const float y = (ui::refHeight - 260) / 2;
    ui::fillRect(dl, x, y, 620, 260, {0.06f, 0.06f, 0.07f, 0.97f}, 16);
    ui::textCentred(dl, font, "QUIT KELMOR TAVROK?", 40, x + 310, y + 40, ui::white);
    ui::textCentred(dl, font, "Your outfit, level and quests are saved.", 20, x + 310, y + 100,
                    ui::withAlpha(ui::white, 0.8f));
    if (ui::button(dl, font, "CANCEL", x + 40, y + 160, 250, 64, 26, ui::darkButton, ui::white))
        quitDialogOpen = false;
    if (ui::button(dl, font, "QUIT", x + 330, y + 160, 250, 64, 26, {0.75f, 0.16f, 0.2f, 0.95f}, ui::white)) {
        profile.save(profilePath);
        quitRequested = true;
    }
}

} // namespace tavrok
