// The screens around the lobby: loading, match over, the notice, the career
// panel and the credits. Each sets the reference system from the display
// first (the career panel draws inside the lobby frame, which has set it).

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include "game/data/GameRandom.h"
#include "game/match/Match.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

using namespace lobby;

void TavrokApp::drawLoading() {
    ImDrawList* dl = beginScreen();
    ImFont* font = fontOf(*this);
    const float c = ui::refWidth / 2;
    ui::fillRect(dl, 0, 0, ui::refWidth, ui::refHeight, {10 / 255.0f, 10 / 255.0f, 10 / 255.0f, 1}, 0);
    drawIcon(*this, dl, "__map", c - 320, 120, c + 320, 760, 0, 0, 1, 1, 14);
    ui::textCentred(dl, font, "LOADING THE ISLAND...", 54, c, 800, ui::white);
    ui::textCentred(dl, font, "Tip: chests glow gold and hum - press E to open them", 24, c, 880,
                    ui::withAlpha(ui::white, 0.75f));
}

void TavrokApp::drawMatchOver() {
    ImDrawList* dl = beginScreen();
    ImFont* font = fontOf(*this);
    const float c = ui::refWidth / 2;
    ui::fillRect(dl, 0, 0, ui::refWidth, ui::refHeight, {0.02f, 0.02f, 0.02f, 0.7f}, 0);
    if (!match || match->localIndex < 0 || match->localIndex >= static_cast<int>(match->fighters.size())) {
        ui::textCentred(dl, font, "MATCH OVER", 60, c, 300, ui::white);
        if (ui::button(dl, font, "RETURN TO LOBBY", c - 220, 600, 440, 72, 30, ui::gold, ui::darkText))
            returnToLobby();
        return;
    }
    const Fighter& f = match->fighters[static_cast<std::size_t>(match->localIndex)];
    const bool victory = f.state != StateEliminated && match->matchOver;
    const int place = victory ? 1 : std::max(1, f.placement);
    const ui::Colour colour = victory ? ui::gold : ui::white;
    ui::textCentred(dl, font, "#" + std::to_string(place), 120, c, 120, colour);
    ui::textCentred(dl, font, victory ? "VICTORY TAVROK" : "ELIMINATED", 60, c, 260, colour);
    if (!victory && f.killer >= 0 && f.killer < static_cast<int>(match->fighters.size()))
        ui::textCentred(dl, font, "by " + match->fighters[static_cast<std::size_t>(f.killer)].name, 26, c, 330,
                        ui::withAlpha(ui::white, 0.8f));

    const int xp = matchOverXp(victory, f.placement, f.eliminations);
    const float damage = std::isfinite(f.damageDealt) ? std::clamp(f.damageDealt, -2.1e9f, 2.1e9f) : 0.0f;
    const std::string labels[4] = {"ELIMINATIONS", "DAMAGE", "TIME ALIVE", "XP"};
    const std::string values[4] = {std::to_string(f.eliminations), ui::thousands(static_cast<std::int32_t>(damage)),
                                   formatClock(match->matchTime), "+" + ui::thousands(xp)};
    for (int i = 0; i < 4; ++i) {
        const float bx = static_cast<float>(i - 2) * 300 + c + 10;
        ui::fillRect(dl, bx, 420, 280, 140, ui::statBox, 12);
        ui::textCentred(dl, font, labels[i], 20, bx + 140, 440, ui::withAlpha(ui::white, 0.7f));
        ui::textCentred(dl, font, values[i], 52, bx + 140, 476, i == 3 ? ui::gold : ui::white);
    }
    if (ui::button(dl, font, "RETURN TO LOBBY", c - 450, 640, 430, 80, 32, ui::darkButton, ui::white)) {
        returnToLobby();
        return;
    }
    if (ui::button(dl, font, "PLAY AGAIN", c + 20, 640, 430, 80, 32, ui::gold, ui::darkText)) {
        returnToLobby();
        state = 4;
        loadingTimer = 0.0f;
    }
}

void TavrokApp::notify(const std::string& text, const glm::vec4& colour) {
    noticeText = text;
    noticeColour = colour;
    noticeTime = 2.6f;
}

void TavrokApp::drawNotice(float dt) {
    if (!(noticeTime > 0))
        return;
    ImDrawList* dl = beginScreen();
    noticeTime -= std::isfinite(dt) ? dt : 0.0f;
    const float fade = std::max(0.0f, std::min(3 * noticeTime, 1.0f));
    ImFont* font = fontOf(*this);
    const float c = ui::refWidth / 2;
    const float tw = ui::textWidth(font, noticeText, 30);
    ui::fillRect(dl, c - (tw + 60) / 2, 120, tw + 60, 60, {0.04f, 0.04f, 0.04f, 0.9f * fade}, 12);
    ui::textCentred(dl, font, noticeText, 30, c, 132, {noticeColour.r, noticeColour.g, noticeColour.b, fade});
}

void TavrokApp::drawCareer(float /*width*/, float /*height*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    ui::textLeft(dl, font, "CAREER", 46, 30, 92, ui::white);
    const std::string labels[6] = {"MATCHES", "VICTORY TAVROKS", "ELIMINATIONS", "TOP 10", "LEVEL", "RANK"};
    const std::string values[6] = {std::to_string(profile.matches), std::to_string(profile.wins),
                                   std::to_string(profile.kills),   std::to_string(profile.top10),
                                   std::to_string(profile.level),   rankedTierName(profile)};
    for (int i = 0; i < 6; ++i) {
        const float x = 30 + 310.0f * static_cast<float>(i % 3);
        const float y = 170 + 150.0f * static_cast<float>(i / 3);
        ui::fillRect(dl, x, y, 296, 136, ui::statBox, 12);
        ui::textCentred(dl, font, labels[i], 18, x + 148, y + 18, ui::withAlpha(ui::white, 0.7f));
        ui::textCentred(dl, font, values[i], 44, x + 148, y + 54, i == 5 ? uiColour(rankColour(profile)) : ui::white);
    }
    if (ui::button(dl, font, "CREDITS", 30, 480, 300, 64, 26, ui::darkButton, ui::white)) {
        creditsOpen = true;
        creditsScroll = 0.0f;
    }
}

void TavrokApp::drawCredits() {
    ImDrawList* dl = beginScreen();
    ImFont* font = fontOf(*this);
    const float s = ui::scale;
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(ui::refWidth * s, ui::refHeight * s), ui::rgba(grey(7, 1)),
                                ui::rgba(grey(11, 1)), ui::rgba(grey(17, 1)), ui::rgba(grey(13, 1)));
    ui::textLeft(dl, font, "CREDITS", 54, 56, 26, ui::white);
    if (ui::button(dl, font, "X", ui::refWidth - 116, 32, 60, 52, 30, ui::darkButton, ui::white) ||
        escapePressed()) {
        creditsOpen = false;
        return;
    }
    ui::fillRect(dl, 56, 98, ui::refWidth - 112, 2, ui::withAlpha(ui::white, 0.14f), 0);
    const float wheel = ImGui::GetIO().MouseWheel;
    if (std::isfinite(wheel))
        creditsScroll = std::max(0.0f, creditsScroll - 60 * wheel);
    dl->PushClipRect(ImVec2(0, 104 * s), ImVec2(ui::refWidth * s, ui::refHeight * s), true);
    float y = 130 - creditsScroll;
    for (const std::string& line : creditsLines()) {
        if (!line.empty() && line[0] == '#') {
            ui::goldText(dl, font, line.substr(1), 32, ui::refWidth / 2, y + 18, ui::AlignCentre);
            y += 66;
        } else {
            ui::textCentred(dl, font, line, 22, ui::refWidth / 2, y, ui::withAlpha(ui::white, 0.92f));
            y += 32;
        }
    }
    dl->PopClipRect();
}

} // namespace tavrok
