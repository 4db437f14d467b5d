// The profiler overlay: the frame profiler's stages with their card and processor milliseconds, the renderer's
// totals, the time left to the game and waiting, the whole frame, the slowest frames, the draw counts, the render
// size with the quality preset and the frame rate, and the card's name; one summary line in the log every five
// seconds of shown time.

#include "app/TavrokApp.h"
#include "core/Log.h"
#include "game/ui/HudPainter.h"
#include "render/renderer/GraphicsSettings.h"

#include <imgui.h>

#include <algorithm>

namespace tavrok {

void TavrokApp::drawProfiler(ImDrawList* dl, float width, float height, float dt) {
    if (!dl)
        return;
    const Profiler& profiler = renderer.profiler;
    const float s = hudScale(width, height);
    const int n = static_cast<int>(profiler.stages.size());
    const ImU32 header = IM_COL32(160, 180, 232, 255), amber = IM_COL32(255, 196, 74, 255), white = IM_COL32_WHITE;
    dl->AddRectFilled({16 * s, 56 * s}, {446 * s, 56 * s + 20 * s * (n + 8.6f)}, IM_COL32(12, 12, 12, 200), 10 * s);
    OverlayPrinter out{*dl, bodyFont, s, 16 * s, 64 * s, 20 * s};
    out.line(header, "%-26s %8s %8s", "PASS", "GPU ms", "CPU ms");
    for (const Profiler::Stage& stage : profiler.stages)
        out.line(stage.gpuMs > 2 || stage.cpuMs > 2 ? amber : white, "%-26s %8.2f %8.2f", stage.name.c_str(),
                 double(stage.gpuMs), double(stage.cpuMs));
    out.line(header, "%-26s %8.2f %8.2f", "RENDERER TOTAL", double(profiler.gpuTotalMs()),
             double(profiler.cpuTotalMs()));
    float untracked = profiler.untrackedMs();
    out.line(untracked > 4 ? amber : white, "%-26s %8s %8.2f", "GAME + WAIT", "", double(untracked));
    out.line(header, "%-26s %8s %8.2f", "WHOLE FRAME", "", double(profiler.frameMs));
    if (profiler.slowFramesMs > 0)
        out.line(white, "1%% low %.0f FPS (slowest frames %.1f ms)", double(1000 / profiler.slowFramesMs),
                 double(profiler.slowFramesMs));
    const Renderer::FrameStats& stats = renderer.stats;
    const int shadowDraws = 0; // the renderer does not count its shadow draws apart
    const double triangles = double(stats.triangles[0] + stats.triangles[1]) * 0.000001;
    out.line(white, "%d draw calls (%d shadow), %.2f M triangles", stats.drawCalls, shadowDraws, triangles);
    const char* preset = ::GraphicsSettings::qualityName(std::clamp(int(appliedSettings.graphics.preset), 0, 5));
    out.line(white, "%d x %d, %s, %.0f FPS", renderer.renderWidth, renderer.renderHeight, preset,
             double(fpsAverage));
    out.line(header, "%s", gpuName.c_str());

    float t = profileLogTimer + dt;
    if (t > 5) {
        profileLogTimer = 0;
        Log::print(0, "LogGame", "Profile (GPU/CPU ms) %.0f FPS, %d x %d, %s, %d draws, %.2f M tris: %s",
                   double(fpsAverage), renderer.renderWidth, renderer.renderHeight, preset, stats.drawCalls,
                   triangles, profiler.summary().c_str());
    } else {
        profileLogTimer = t;
    }
}

} // namespace tavrok
