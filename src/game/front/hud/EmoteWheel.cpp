// The emote wheel: the six emote slots of the player's loadout on a ring in the middle of the screen, the slot
// under the pointer highlighted in gold, and the pointer dot.

#include "app/TavrokApp.h"
#include "game/data/Catalog.h"
#include "game/ui/HudPainter.h"
#include "game/ui/HudRules.h"

#include <imgui.h>

#include <cmath>
#include <string>

namespace tavrok {

void TavrokApp::drawEmoteWheel(ImDrawList* dl, float width, float height) {
    if (!dl)
        return;
    const float s = hudScale(width, height);
    const ImVec2 C{width / 2, height / 2};
    ImFont* font = bodyFont ? bodyFont : ImGui::GetFont();
    const ImU32 gold = IM_COL32(255, 216, 74, 255), shadow = IM_COL32(0, 0, 0, 153);
    auto centred = [&](float size, float x, float y, ImU32 colour, const std::string& text, bool shadowed) {
        float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
        if (shadowed)
            dl->AddText(font, size, {x - w / 2 + 2, y + 2}, shadow, text.c_str());
        dl->AddText(font, size, {x - w / 2, y}, colour, text.c_str());
    };

    dl->AddCircleFilled(C, 250 * s, IM_COL32(10, 10, 14, 170), 64);
    dl->AddCircle(C, 250 * s, IM_COL32(255, 255, 255, 60), 64, 2 * s);
    int selected = emoteWheelSector(emoteWheelOffset.x, emoteWheelOffset.y);
    for (int i = 0; i < 6; ++i) {
        float t = i * 2 * 3.14159265f / 6;
        ImVec2 P{C.x + std::sin(t) * 165 * s, C.y - std::cos(t) * 165 * s};
        const std::string& id = profile.emotes[static_cast<size_t>(i)];
        bool highlighted = i == selected && !id.empty();
        if (highlighted) {
            dl->AddCircleFilled(P, 70 * s, IM_COL32(120, 60, 190, 240), 40);
            dl->AddCircle(P, 70 * s, gold, 40, 4 * s);
        } else {
            dl->AddCircleFilled(P, 62 * s, id.empty() ? IM_COL32(40, 40, 46, 200) : IM_COL32(74, 20, 120, 220), 40);
        }
        if (!id.empty()) {
            if (std::uint64_t icon = iconTexture(id))
                dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(icon)),
                             {P.x - 46 * s, P.y - 52 * s}, {P.x + 46 * s, P.y + 40 * s});
            centred(14 * s, P.x, P.y + 40 * s, highlighted ? gold : IM_COL32_WHITE, emoteLabel(displayNameOf(id)), true);
        } else {
            centred(14 * s, P.x, P.y - 8 * s, IM_COL32(255, 255, 255, 120), "EMPTY", false);
        }
        dl->AddText(font, 13 * s, {P.x - 50 * s, P.y - 60 * s}, IM_COL32(255, 255, 255, 170),
                    std::to_string(i + 1).c_str());
    }
    centred(20 * s, C.x, C.y - 24 * s, IM_COL32_WHITE, "EMOTE", true);
    centred(13 * s, C.x, C.y + 4 * s, IM_COL32(255, 255, 255, 180), "let go of B to play", false);
    dl->AddCircleFilled({C.x + emoteWheelOffset.x * s, C.y + emoteWheelOffset.y * s}, 7 * s, gold, 16);
}

} // namespace tavrok
