// The application's side of the interface: which screens and overlays a state shows, the HUD's fit into the
// screen's safe zone, the frame-rate text, and the cache of icon textures that every screen draws with. The screens
// themselves live in src/game/front/. Main thread only, inside an ImGui frame.

#include "app/TavrokApp.h"

#include "assets/Assets.h"
#include "game/hub/Hub.h"
#include "files/media/Picture.h"

#include <glad/gl.h>

#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tavrok {

float safeZoneScale(float safeZone) {
    if (safeZone < 0.0f)
        return 1.0f;
    return safeZone > 0.12f ? 0.76f : 1.0f - 2.0f * safeZone;
}

void shrinkVertices(ImDrawList* list, int firstVertex, float scale, float width, float height) {
    if (scale >= 1.0f)
        return;
    const ImVec2 centre(width * 0.5f, height * 0.5f);
    for (int i = firstVertex; i < list->VtxBuffer.Size; ++i) {
        ImVec2& p = list->VtxBuffer[i].pos;
        p.x = (p.x - centre.x) * scale + centre.x;
        p.y = (p.y - centre.y) * scale + centre.y;
    }
}

void TavrokApp::drawScreens(float dt) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float w = display.x;
    const float h = display.y;
    if (state >= 0 && state <= 3) {
        drawLobby(dt);
    } else if (state == 4) {
        drawLoading();
    } else if (state == 6) {
        drawMatchOver();
    } else if (state == 5 && match) {
        ImDrawList* background = ImGui::GetBackgroundDrawList();
        const int firstVertex = background->VtxBuffer.Size;
        drawHud(background, dt);
        if (hub && (match->isClient() || hub->client))
            hub->drawChatWindow(background, w, h, true);
        shrinkVertices(background, firstVertex, safeZoneScale(settings.safeZone), w, h);
        if (mapOpen)
            drawMap(ImGui::GetForegroundDrawList(), w, h, true);
        if (inventoryOpen)
            drawInventory();
        if (menuOpen && !settingsOpen && !creditsOpen) {
            drawPauseMenu();
            if (friendsOpen)
                drawFriendsPanel(ImGui::GetForegroundDrawList());
        } else if (match->matchOver && matchOverTimer > 2.5f) {
            drawMatchOver();
        }
    }
    if (settingsOpen)
        drawSettings();
    else if (creditsOpen)
        drawCredits();
    drawNotice(dt);
    if (settings.showProfiler && !settingsOpen)
        drawProfiler(ImGui::GetForegroundDrawList(), w, h, dt);
    if (settings.showFps && state == 4) {
        char text[32];
        std::snprintf(text, sizeof(text), "%d FPS", static_cast<int>(fpsAverage + 0.5f));
        ImFont* font = bodyFont ? bodyFont : ImGui::GetFont();
        ImGui::GetForegroundDrawList()->AddText(font, 16.0f, ImVec2(8.0f, h - 22.0f), IM_COL32(255, 255, 255, 150),
                                                text);
    }
}

std::string iconFile(const std::string& assetRoot, const std::string& name) {
    std::error_code error;
    if (name == "__map") {
        const std::string minimap = assetRoot + "/tavrok/ui/minimap.png";
        if (fs::exists(minimap, error))
            return minimap;
        return Assets::resolvePath("Imports/KelmorTavrok_QX/T_Island_Color.png");
    }
    for (const char* prefix : {"tavrok/icons/", "tavrok/ui/"}) {
        const std::string path = assetRoot + "/" + prefix + name + ".png";
        if (fs::exists(path, error))
            return path;
    }
    return {};
}

std::uint64_t TavrokApp::iconTexture(const std::string& name) {
    auto found = icons.find(name);
    if (found != icons.end())
        return found->second;
    std::uint64_t handle = 0;
    const std::string path = iconFile(Scene::assetRoot(), name);
    int width = 0;
    int height = 0;
    unsigned char* pixels = path.empty() ? nullptr : Picture::load(path, &width, &height, 4);
    if (pixels) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        Picture::free(pixels);
        handle = texture;
    }
    icons[name] = handle;
    return handle;
}

} // namespace tavrok
