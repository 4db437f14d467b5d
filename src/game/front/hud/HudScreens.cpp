// The in-match interface: the HUD, the island map, the inventory, the in-match menu, the profiler overlay and the
// gamepad. This is the least HUD: the number of fighters alive and the local fighter's health and shield; the
// other screens and the pad do nothing until the full interface replaces them.

#include "app/TavrokApp.h"

#include <imgui.h>

#include <cstdio>

namespace tavrok {

void TavrokApp::drawHud(ImDrawList* list, float /*dt*/) {
    if (!match || match->localIndex < 0 || match->localIndex >= static_cast<int>(match->fighters.size()))
        return;
    const Fighter& fighter = match->fighters[static_cast<size_t>(match->localIndex)];
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImFont* font = bodyFont ? bodyFont : ImGui::GetFont();
    char text[96];
    std::snprintf(text, sizeof(text), "%d ALIVE", match->aliveCount());
    list->AddText(font, 28.0f, ImVec2(display.x - 180.0f, 20.0f), IM_COL32_WHITE, text);
    std::snprintf(text, sizeof(text), "HEALTH %.0f", fighter.health);
    list->AddText(font, 28.0f, ImVec2(24.0f, display.y - 96.0f), IM_COL32(123, 214, 90, 255), text);
    std::snprintf(text, sizeof(text), "SHIELD %.0f", fighter.shield);
    list->AddText(font, 28.0f, ImVec2(24.0f, display.y - 60.0f), IM_COL32(47, 156, 240, 255), text);
}

void TavrokApp::drawMap(ImDrawList* /*list*/, float /*width*/, float /*height*/, bool /*full*/) {}

void TavrokApp::drawInventory() {}

void TavrokApp::drawPauseMenu() {}

void TavrokApp::drawProfiler(ImDrawList* /*list*/, float /*width*/, float /*height*/, float /*dt*/) {}

void TavrokApp::pollGamepads(float /*dt*/) {}

void TavrokApp::gamepadToInput(FighterInput& /*input*/, float /*dt*/) {}

int TavrokApp::nextEmoteClip() {
    return -1;
}

} // namespace tavrok
