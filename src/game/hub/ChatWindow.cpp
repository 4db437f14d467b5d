// The chat window: the newest chat lines in the lower left of the screen, fading out 10 to 12 s after they came
// while the chat is closed, and, while it is open, a one-line input whose label says where the text will go.
// Every length scales with the screen against 1920 x 1080.

#include "game/hub/Hub.h"

#include "game/net/MatchClient.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace tavrok {

namespace {

constexpr int kLinesShown = 6;

} // namespace

std::string Hub::chatLabel(bool inMatch) const {
    std::string target;
    if (chatTarget != 0) {
        for (const Friend& entry : friends)
            if (entry.user == chatTarget)
                target = entry.name;
    } else {
        MatchClient* match = host.matchClient ? host.matchClient() : nullptr;
        if (inMatch && match && match->state == MatchClient::State::InMatch)
            target = "MATCH";
        else
            target = partyId != 0 ? "PARTY" : "NOBODY";
    }
    return "To " + target + ":";
}

void Hub::drawChatWindow(ImDrawList* drawList, float width, float height, bool inMatch) {
    if (!chatOpen && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) &&
        !ImGui::GetIO().WantTextInput) {
        chatOpen = true;
        chatFocus = true;
    }
    const float s = std::min(width / 1920.0f, height / 1080.0f);
    const float base = height - (inMatch ? 330.0f : 150.0f) * s;
    int drawn = 0;
    if (drawList) {
        for (const ChatEntry& line : chatLog) {
            if (drawn >= kLinesShown)
                break;
            float t = chatOpen ? 1.0f : std::min(1.0f, 1.0f - (line.age - 10.0f) * 0.5f);
            if (t <= 0.0f)
                continue;
            ++drawn;
            const ImVec2 from(24.0f * s, base - 26.0f * s * static_cast<float>(drawn));
            const ImVec2 to(544.0f * s, from.y + 24.0f * s);
            const int boxAlpha = t >= 1.0f ? 110 : static_cast<int>(110.0f * t);
            const int textAlpha = static_cast<int>(235.0f * t);
            drawList->AddRectFilled(from, to, IM_COL32(0, 0, 0, boxAlpha), 4.0f * s);
            drawList->AddText(ImGui::GetFont(), 18.0f * s, ImVec2(from.x + 8.0f * s, from.y + 3.0f * s),
                              IM_COL32(255, 255, 255, textAlpha), line.text.c_str());
        }
    }
    if (!chatOpen)
        return;
    ImGui::SetNextWindowPos(ImVec2(24.0f * s, base + 6.0f * s));
    ImGui::SetNextWindowSize(ImVec2(520.0f * s, 40.0f * s));
    ImGui::SetNextWindowBgAlpha(0.75f);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("##chat", nullptr, flags)) {
        ImGui::TextUnformatted(chatLabel(inMatch).c_str());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        if (chatFocus) {
            ImGui::SetKeyboardFocusHere();
            chatFocus = false;
        }
        if (ImGui::InputText("##line", chatInput, sizeof chatInput, ImGuiInputTextFlags_EnterReturnsTrue)) {
            const std::string text = chatInput;
            chatInput[0] = '\0';
            chatOpen = false;
            sendChat(text);
        } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
            chatOpen = false;
            chatInput[0] = '\0';
        }
    }
    ImGui::End();
}

} // namespace tavrok
