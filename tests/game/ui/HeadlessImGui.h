#pragma once
/// A Dear ImGui context without a window for drawing tests: the default font
/// in a built atlas, a display of the given size and one begun frame whose
/// background draw list the code under test draws into. Tests read the
/// list's vertices back. The context is current from construction on; keep
/// one alive at a time when the code under test uses ImGui's current context.

#include <imgui.h>

#include <vector>

namespace TestSupport {

class HeadlessImGui {
public:
    explicit HeadlessImGui(float width = 1920, float height = 1080) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {width, height};
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
    }
    ~HeadlessImGui() {
        ImGui::SetCurrentContext(context_);
        ImGui::EndFrame();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    ImDrawList& list() { return *ImGui::GetBackgroundDrawList(); }
    ImFont* font() { return ImGui::GetFont(); }

    /// Vertices drawn so far in exactly this colour.
    std::vector<ImDrawVert> verticesOf(ImU32 colour) {
        std::vector<ImDrawVert> found;
        for (const ImDrawVert& v : list().VtxBuffer)
            if (v.col == colour)
                found.push_back(v);
        return found;
    }
    /// Smallest x (or y) of the vertices of a colour; a huge value when none.
    float minX(ImU32 colour) {
        float x = 1e30f;
        for (const ImDrawVert& v : verticesOf(colour))
            x = v.pos.x < x ? v.pos.x : x;
        return x;
    }
    float maxX(ImU32 colour) {
        float x = -1e30f;
        for (const ImDrawVert& v : verticesOf(colour))
            x = v.pos.x > x ? v.pos.x : x;
        return x;
    }
    float minY(ImU32 colour) {
        float y = 1e30f;
        for (const ImDrawVert& v : verticesOf(colour))
            y = v.pos.y < y ? v.pos.y : y;
        return y;
    }
    /// Forgets what was drawn.
    void clear() {
        list()._ResetForNewFrame();
        list().PushClipRectFullScreen();
        list().PushTextureID(ImGui::GetIO().Fonts->TexID);
    }

private:
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr; ///< the context current before this one, current again after it
};

} // namespace TestSupport
