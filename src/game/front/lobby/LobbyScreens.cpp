// The lobby's screens: the lobby itself, the loading screen, the match-over screen, the settings and credits
// screens and the friends panel. This is the least lobby: a title with PLAY and QUIT, a loading line and a
// RETURN TO LOBBY button; the full lobby replaces it.

#include "app/TavrokApp.h"

#include "core/Log.h"

#include <imgui.h>

namespace tavrok {

namespace {

/// A centred button on the foreground of the lobby's full-screen window; true when clicked.
bool centredButton(const char* label, float y) {
    const ImVec2 size(260.0f, 56.0f);
    ImGui::SetCursorPos(ImVec2((ImGui::GetIO().DisplaySize.x - size.x) * 0.5f, y));
    return ImGui::Button(label, size);
}

/// Opens a borderless full-screen window for one screen.
bool beginScreen(const char* name) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                   ImGuiWindowFlags_NoBringToFrontOnFocus;
    return ImGui::Begin(name, nullptr, flags);
}

void centredText(ImFont* font, float size, const char* text, float y, ImU32 colour) {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* face = font ? font : ImGui::GetFont();
    const ImVec2 extent = face->CalcTextSizeA(size, 1e9f, 0.0f, text);
    list->AddText(face, size, ImVec2((ImGui::GetIO().DisplaySize.x - extent.x) * 0.5f, y), colour, text);
}

} // namespace

void TavrokApp::drawLobby(float /*dt*/) {
    const float height = ImGui::GetIO().DisplaySize.y;
    centredText(displayFont, 72.0f, "KELMOR TAVROK", height * 0.25f, IM_COL32(255, 216, 74, 255));
    if (beginScreen("##lobby")) {
        if (centredButton("PLAY", height * 0.55f)) {
            state = 4;
            loadingTimer = 0.0f;
        }
        if (centredButton("QUIT", height * 0.55f + 72.0f))
            quitRequested = true;
    }
    ImGui::End();
}

void TavrokApp::drawLoading() {
    centredText(displayFont, 56.0f, "LOADING...", ImGui::GetIO().DisplaySize.y * 0.45f, IM_COL32_WHITE);
}

void TavrokApp::drawMatchOver() {
    const float height = ImGui::GetIO().DisplaySize.y;
    centredText(displayFont, 64.0f, "MATCH OVER", height * 0.3f, IM_COL32(255, 216, 74, 255));
    if (beginScreen("##matchover")) {
        if (centredButton("RETURN TO LOBBY", height * 0.6f))
            returnToLobby();
    }
    ImGui::End();
}

void TavrokApp::drawSettings() {}

void TavrokApp::drawCredits() {}

void TavrokApp::drawFriendsPanel(ImDrawList* /*list*/) {}

void TavrokApp::drawNotice(float /*dt*/) {}

void TavrokApp::runStoreTest() {
    Log::print(0, "LogAutomation", "store test: FAILED (the item store screens are not built)");
    autoQuit = true;
}

void TavrokApp::runMenuTest() {
    Log::print(0, "LogAutomation", "menu test: FAILED (the settings screen is not built)");
    settingsTab = 3;
}

} // namespace tavrok
