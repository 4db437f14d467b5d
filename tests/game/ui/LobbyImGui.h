#pragma once
/// Test helper for the lobby toolkit: an ImGui context without a renderer.
/// The font atlas is built (the default font), frames are begun and ended on
/// demand with the mouse placed in reference units, and the foreground draw
/// list of the current frame is read back: the colours and the extent of
/// what was drawn. Filled shapes have no anti-aliasing fringe, so geometry
/// is exact.

#include "game/ui/UiToolkit.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace UiTesting {

class LobbyImGui {
public:
    explicit LobbyImGui(float width = 1920, float height = 1080) {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
        font = io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        for (int key = 0; key < ImGuiKey_COUNT; ++key)
            io.KeyMap[key] = key;
        resetToolkit();
        tavrok::ui::setReference(width, height);
    }
    ~LobbyImGui() {
        if (inFrame)
            ImGui::EndFrame();
        ImGui::DestroyContext(context);
        resetToolkit();
    }
    LobbyImGui(const LobbyImGui&) = delete;
    LobbyImGui& operator=(const LobbyImGui&) = delete;

    /// The toolkit's shared state back to its start values.
    static void resetToolkit() {
        tavrok::ui::setReference(1920, 1080);
        tavrok::ui::hoverBlocked = false;
        tavrok::ui::panelRect = {};
        tavrok::ui::insidePanel = false;
        tavrok::ui::focusedField.clear();
        tavrok::ui::lastHovered.clear();
    }

    ImGuiIO& io() { return ImGui::GetIO(); }

    /// Ends the frame in progress (if any) and begins the next with the mouse at a point in reference units.
    ImDrawList* frame(float refX = -1000, float refY = -1000, bool down = false) {
        if (inFrame)
            ImGui::EndFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(refX * tavrok::ui::scale, refY * tavrok::ui::scale);
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        inFrame = true;
        return ImGui::GetForegroundDrawList();
    }
    /// A frame with the mouse up, then one with it pressed at the point: `clicked` holds in the returned frame.
    ImDrawList* clickFrame(float refX, float refY) {
        frame(refX, refY, false);
        return frame(refX, refY, true);
    }
    void setKey(ImGuiKey key, bool down) { ImGui::GetIO().KeysDown[key] = down; }

    static bool hasColour(const ImDrawList* dl, ImU32 colour) {
        for (const ImDrawVert& v : dl->VtxBuffer)
            if (v.col == colour)
                return true;
        return false;
    }
    /// Bounding box (pixels) of the vertices of one colour; false when none has it.
    static bool bounds(const ImDrawList* dl, ImU32 colour, ImVec2& min, ImVec2& max) {
        bool any = false;
        for (const ImDrawVert& v : dl->VtxBuffer) {
            if (v.col != colour)
                continue;
            if (!any) {
                min = max = v.pos;
                any = true;
            }
            min.x = std::min(min.x, v.pos.x);
            min.y = std::min(min.y, v.pos.y);
            max.x = std::max(max.x, v.pos.x);
            max.y = std::max(max.y, v.pos.y);
        }
        return any;
    }

    ImFont* font = nullptr;

private:
    ImGuiContext* context = nullptr;
    bool inFrame = false;
};

} // namespace UiTesting
