#pragma once
/// What the lobby's screen files share: the lobby font, the display size of
/// the frame, colour conversion between the game's records (glm) and the
/// toolkit, pictures by icon name and the interface sounds. Main thread only,
/// inside an ImGui frame.

#include "app/TavrokApp.h"
#include "audio/engine/AudioVoices.h"
#include "game/ui/UiToolkit.h"

#include <glm/vec4.hpp>
#include <imgui.h>

#include <string>

namespace tavrok::lobby {

/// The interface font of the app, or ImGui's own while none is loaded.
inline ImFont* fontOf(const TavrokApp& app) { return app.bodyFont ? app.bodyFont : ImGui::GetFont(); }

/// The display size of this frame in pixels.
inline ImVec2 displaySize() { return ImGui::GetIO().DisplaySize; }

/// Sets the reference system from this frame's display and returns the foreground draw list.
inline ImDrawList* beginScreen() {
    const ImVec2 size = displaySize();
    ui::setReference(size.x, size.y);
    return ImGui::GetForegroundDrawList();
}

inline ui::Colour uiColour(const glm::vec4& c) { return {c.r, c.g, c.b, c.a}; }
inline glm::vec4 vec4Of(const ui::Colour& c) { return {c.r, c.g, c.b, c.a}; }

/// A grey of an 8-bit level with an alpha.
inline ui::Colour grey(int level, float alpha) {
    const float v = static_cast<float>(level) / 255.0f;
    return {v, v, v, alpha};
}

inline void playUi(const char* name, float volume) { Audio::playSound(name, volume, 1.0f); }

/// A picture of the icon cache drawn from (x0, y0) to (x1, y1) in reference units with texture coordinates
/// (u0, v0) to (u1, v1) and rounded corners; nothing when the icon does not exist.
inline void drawIcon(TavrokApp& app, ImDrawList* dl, const std::string& name, float x0, float y0, float x1,
                     float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1, float rounding = 0) {
    const std::uint64_t texture = app.iconTexture(name);
    if (!texture || !dl)
        return;
    const float s = ui::scale;
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
    if (rounding > 0)
        dl->AddImageRounded(id, ImVec2(x0 * s, y0 * s), ImVec2(x1 * s, y1 * s), ImVec2(u0, v0), ImVec2(u1, v1),
                            IM_COL32_WHITE, rounding * s);
    else
        dl->AddImage(id, ImVec2(x0 * s, y0 * s), ImVec2(x1 * s, y1 * s), ImVec2(u0, v0), ImVec2(u1, v1));
}

/// A vertical gradient over a rectangle in reference units.
inline void verticalGradient(ImDrawList* dl, float x, float y, float w, float h, const ui::Colour& top,
                             const ui::Colour& bottom) {
    const float s = ui::scale;
    const ImU32 t = ui::rgba(top);
    const ImU32 b = ui::rgba(bottom);
    dl->AddRectFilledMultiColor(ImVec2(x * s, y * s), ImVec2((x + w) * s, (y + h) * s), t, t, b, b);
}

/// An outline of a rectangle in reference units.
inline void outline(ImDrawList* dl, float x, float y, float w, float h, const ui::Colour& colour, float rounding,
                    float thickness) {
    const float s = ui::scale;
    dl->AddRect(ImVec2(x * s, y * s), ImVec2((x + w) * s, (y + h) * s), ui::rgba(colour), rounding * s, 0,
                thickness * s);
}

/// A filled disc in reference units.
inline void disc(ImDrawList* dl, float x, float y, float radius, const ui::Colour& colour, int segments) {
    dl->AddCircleFilled(ImVec2(x * ui::scale, y * ui::scale), radius * ui::scale, ui::rgba(colour), segments);
}

/// Escape pressed this frame (no repeat).
inline bool escapePressed() {
    const int index = ImGui::GetKeyIndex(ImGuiKey_Escape);
    return index >= 0 && ImGui::IsKeyPressed(index, false);
}

/// After a loadout change: the previews end, the settings and the profile are saved and "equip" plays.
inline void saveLoadout(TavrokApp& app, float volume) {
    app.previewOutfit.clear();
    app.previewPet.clear();
    app.settings.save(app.settingsPath);
    app.profile.save(app.profilePath);
    playUi("equip", volume);
}

/// Upper case, byte by byte.
std::string upper(std::string text);

} // namespace tavrok::lobby
