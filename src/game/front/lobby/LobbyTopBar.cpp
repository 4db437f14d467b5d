// The lobby's top bar: title and byline, the five tabs, and from the right
// edge inwards the power and settings icons, the portrait, the K-Bucks
// balance and the FRIENDS button. It only changes app members; the lobby
// frame reads them to choose what to draw next frame.

#include "game/front/lobby/LobbyCommon.h"

#include "store/Store.h"

#include <cmath>

namespace tavrok {

using namespace lobby;

bool TavrokApp::drawTopBarIcon(ImDrawList* dl, float& x, const char* name, bool danger) {
    x -= 46;
    const std::string id = name ? name : "";
    const bool isHovered = ui::hovered(x, 16, 46, 46);
    ui::hoverSound("icon" + id, isHovered);
    ui::Colour fill;
    if (danger)
        fill = isHovered ? ui::Colour{0.6f, 0.1f, 0.16f, 0.95f} : ui::Colour{0.35f, 0.06f, 0.1f, 0.8f};
    else
        fill = isHovered ? grey(24, 0.9f) : grey(10, 0.78f);
    ui::fillRect(dl, x, 16, 46, 46, fill, 23);

    const float s = ui::scale;
    const ImVec2 centre((x + 23) * s, 39 * s);
    const ImU32 ink = ui::rgba(1, 1, 1, 0.95f);
    const auto at = [&](float dx, float dy) { return ImVec2(centre.x + dx * s, centre.y + dy * s); };
    if (id == "gear") {
        for (int k = 0; k < 8; ++k) {
            const float a = static_cast<float>(k) * 3.14159265f / 4;
            const float dx = std::cos(a), dy = std::sin(a); // y down: angles turn clockwise on screen
            const float nx = -dy, ny = dx;                  // a quarter turn clockwise
            const ImVec2 tooth[4] = {at(9 * dx + 3.2f * nx, 9 * dy + 3.2f * ny),
                                     at(14 * dx + 2.4f * nx, 14 * dy + 2.4f * ny),
                                     at(14 * dx - 2.4f * nx, 14 * dy - 2.4f * ny),
                                     at(9 * dx - 3.2f * nx, 9 * dy - 3.2f * ny)};
            dl->AddConvexPolyFilled(tooth, 4, ink);
        }
        dl->AddCircleFilled(centre, 10.5f * s, ink, 24);
        dl->AddCircleFilled(centre, 4.5f * s, ui::rgba(grey(17, 1)), 16);
    } else {
        const float degrees = 3.14159265f / 180;
        dl->PathArcTo(at(0, 1.5f), 10 * s, -60 * degrees, 240 * degrees, 24);
        dl->PathStroke(ink, 0, 3.2f * s);
        dl->AddRectFilled(at(-1.6f, -12), at(1.6f, 0.5f), ink);
    }
    return ui::hovered(x, 16, 46, 46) && ImGui::IsMouseClicked(0);
}

void TavrokApp::drawTopBar(float /*width*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    const float s = ui::scale;
    const ImU32 top = ui::rgba(grey(6, 0.9f));
    const ImU32 bottom = ui::rgba(grey(6, 0));
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(ui::refWidth * s, 140 * s), top, top, bottom, bottom);
    ui::goldText(dl, font, "KELMOR TAVROK", 34, 28, 10, ui::AlignLeft);
    ui::textLeft(dl, font, "by Kelmor Studio   v3.0  -  Kelmor Engine", 14, 30, 50, ui::withAlpha(ui::white, 0.7f));

    static const char* const tabs[5] = {"PLAY", "LOCKER", "ITEM SHOP", "KELMOR PASS", "CAREER"};
    float tabX = 318;
    for (int i = 0; i < 5; ++i) {
        bool tabClicked = false;
        tabX += ui::pill(dl, font, tabs[i], tabX, 16, 46, 21, lobbyTab == i, tabClicked, 22, 0) + 8;
        if (tabClicked) {
            lobbyTab = i;
            lockerChooser.clear();
            previewOutfit.clear();
            previewPet.clear();
            playUi("ui_tab", 0.5f);
        }
    }

    float x = ui::refWidth - 26;
    if (drawTopBarIcon(dl, x, "power", true))
        quitDialogOpen = true;
    x -= 10;
    if (drawTopBarIcon(dl, x, "gear", false)) {
        settingsOpen = true;
        settingsTab = 0;
    }

    x -= 10 + 52;
    ui::fillRect(dl, x, 16, 52, 46, ui::hovered(x, 16, 52, 46) ? grey(36, 0.95f) : grey(15, 0.9f), 10);
    drawIcon(*this, dl, settings.skin, x + 3, 19, x + 49, 59, 0.08f, 0, 0.92f, 0.8f);
    if (ui::clicked(x, 16, 52, 46)) {
        lobbyTab = 1;
        playUi("ui_click", 0.6f);
    }

    x -= 10;
    const std::string amount = Store::formatAmount(profile.wallet.balance);
    const float bw = 124 + ui::textWidth(font, amount, 24);
    x -= bw;
    ui::fillRect(dl, x, 16, bw, 46, ui::hovered(x, 16, bw, 46) ? grey(24, 0.9f) : grey(10, 0.78f), 23);
    drawIcon(*this, dl, "bucks", x + 14, 25, x + 42, 53);
    ui::textLeft(dl, font, amount, 24, x + 50, 26, ui::white);
    disc(dl, x + bw - 22, 39, 14, ui::gold, 24);
    ui::textCentred(dl, font, "+", 22, x + bw - 22, 27, ui::darkText);
    if (ui::clicked(x, 16, bw, 46)) {
        bucksStoreOpen = true;
        playUi("ui_click", 0.6f);
        notify("The Item Shop opens with the online servers", vec4Of(ui::gold));
    }

    x -= 10;
    const float fw = 44 + ui::textWidth(font, "FRIENDS", 19);
    x -= fw;
    const bool friendsHovered = ui::hovered(x, 16, fw, 46);
    ui::fillRect(dl, x, 16, fw, 46,
                 friendsHovered ? ui::Colour{58 / 255.0f, 166 / 255.0f, 74 / 255.0f, 0.95f}
                                : ui::Colour{46 / 255.0f, 138 / 255.0f, 60 / 255.0f, 0.9f},
                 23);
    ui::textCentred(dl, font, "FRIENDS", 19, x + fw / 2, 27, ui::white);
    if (ui::clicked(x, 16, fw, 46)) {
        friendsOpen = !friendsOpen;
        playUi("ui_click", 0.6f);
        if (friendsOpen)
            hubRefresh();
    }
    const int requests = friendRequestCount();
    if (requests > 0) {
        disc(dl, x + fw - 6, 20, 9, ui::gold, 16);
        ui::textCentred(dl, font, std::to_string(requests), 13, x + fw - 6, 12, ui::darkText);
    }
}

} // namespace tavrok
