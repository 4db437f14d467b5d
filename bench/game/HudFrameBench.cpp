// One in-match HUD frame (100 fighters, 60 floating texts, a full kill feed, the minimap) beside one frame of
// Dear ImGui's own demo window (the peer), both headless: a new ImGui frame, the drawing, and the frame's end.

#include "BenchRatios.h"

#include "app/TavrokApp.h"
#include "game/match/Match.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>

namespace {

/// The one ImGui context of the program, with a built font atlas and a 1920 x 1080 display.
void ensureContext() {
    static ImGuiContext* context = [] {
        ImGuiContext* made = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = {1920, 1080};
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        return made;
    }();
    ImGui::SetCurrentContext(context);
}

void HudFrame(benchmark::State& state) {
    ensureContext();
    tavrok::TavrokApp app;
    app.match = std::make_unique<tavrok::Match>(nullptr, nullptr, nullptr);
    tavrok::Match& m = *app.match;
    m.fighters.resize(100);
    for (int i = 0; i < 100; ++i) {
        tavrok::Fighter& f = m.fighters[static_cast<size_t>(i)];
        f.id = i;
        f.state = tavrok::StateOnFoot;
        f.position = {float(i % 10) * 8, 0, float(i / 10) * 8};
        f.ammo = {{"light", 60}, {"shells", 12}};
    }
    m.stormPhase = 1;
    m.stormRadius = 300;
    m.stormTargetRadius = 120;
    m.stormTargetCentre = {400, 0};
    for (int i = 0; i < 6; ++i)
        m.addFeed("Fighter " + std::to_string(i) + " eliminated Fighter " + std::to_string(i + 10), i == 5);
    app.camera.position = {0, 2, -10};
    app.camera.yaw = 180;
    for (int i = 0; i < 60; ++i)
        m.damageTexts.push_back({{float(i % 12) - 6, 1.5f + float(i / 12) * 0.5f, 0}, std::to_string(20 + i),
                                 {1, 1, 1, 1}, 0.1f * float(i % 10), 1});
    app.settings.showFps = true;
    for (auto _ : state) {
        ImGui::NewFrame();
        app.drawHudFrame(ImGui::GetBackgroundDrawList(), 1920, 1080, 1.0f / 60);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(HudFrame);

void DemoWindow(benchmark::State& state) {
    ensureContext();
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::ShowDemoWindow();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}
BENCHMARK(DemoWindow);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter({{"one HUD frame / one frame of ImGui's demo window", "HudFrame", "DemoWindow", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
