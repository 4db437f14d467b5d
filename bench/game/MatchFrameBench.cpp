// Frames of an automated match that draw no scene (the application's frame: input, the match, the world, the sun
// and sound, the interface and the automated run's driver) beside a bare loop of the same match tick and world
// step at 1/30 s (the yardstick). Both step the one match of one application, started as an automated quick run
// from the generated game folder in a hidden window; run it under xvfb-run.

#include "BenchRatios.h"

#include "app/ClientStart.h"
#include "app/ProgramEntry.h"
#include "app/TavrokApp.h"
#include "assets/Assets.h"
#include "audio/engine/AudioEngine.h"
#include "render/lighting/LightProfiles.h"
#include "script/ScriptSystem.h"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr float kStep = 1.0f / 30.0f;

/// The application in a match, made once for the program; null when it cannot start.
tavrok::TavrokApp* application() {
    static std::unique_ptr<tavrok::TavrokApp> app = [] {
        static BenchRatios::ScratchFolder folder("kelmor_match_frame_bench");
        setenv("TAVROK_QUICK", "1", 1);
        App::registerSceneHooks();
        glfwInit();
        static App::ClientWindows windows;
        App::ClientOptions options;
        options.width = 640;
        options.height = 360;
        options.autotestFolder = folder.path().string();
        const std::string game = KELMOR_GAME_DIR;
        auto made = std::make_unique<tavrok::TavrokApp>();
        if (!App::startOpenGlWindow(windows, options, game)) {
            std::fprintf(stderr, "no OpenGL window (run it under xvfb-run)\n");
            return std::unique_ptr<tavrok::TavrokApp>();
        }
        ScriptSystem::setContentRoot(game);
        Assets::setContentRoot(game);
        LightProfiles::setContentRoot(game);
        Audio::init(game + "/assets/sounds", 1);
        if (!made->init(windows.window, game, options.autotestFolder, nullptr))
            return std::unique_ptr<tavrok::TavrokApp>();
        // Into the match, and on until the bus has left (fighters in the sky and on the ground).
        for (int frame = 0; frame < 20 * 30 && !made->autoQuit; ++frame) {
            made->frame(kStep);
            made->pendingShots.clear();
        }
        return made;
    }();
    return app.get();
}

void AutomatedMatchFrame(benchmark::State& state) {
    tavrok::TavrokApp* app = application();
    if (!app || !app->match) {
        state.SkipWithError("the game could not start");
        return;
    }
    for (auto _ : state) {
        app->pendingShots.clear(); // no screenshot due: the frame draws no scene
        app->frame(kStep);
    }
}
BENCHMARK(AutomatedMatchFrame)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(3);

void BareMatchTick(benchmark::State& state) {
    tavrok::TavrokApp* app = application();
    if (!app || !app->match) {
        state.SkipWithError("the game could not start");
        return;
    }
    const tavrok::FighterInput input = tavrok::neutralInput(app->lookYaw, app->lookPitch);
    GameInput none;
    for (auto _ : state) {
        app->match->tick(input, kStep);
        app->world.tick(app->island, none, kStep);
    }
}
BENCHMARK(BareMatchTick)->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter(
        {{"an automated match frame without a scene / a bare match tick and world step", "AutomatedMatchFrame",
          "BareMatchTick", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
