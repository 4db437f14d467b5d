// The in-match scenarios of automated runs, each switched on by a TAVROK_ variable: fixed view directions with a
// build test along them (TAVROK_LOOKS, TAVROK_BUILDTEST), a placement on the ground from the bus
// (TAVROK_GROUND), a given weapon (TAVROK_GUN), an emote (TAVROK_EMOTE), the open emote wheel (TAVROK_WHEEL) and
// a frame-rate benchmark (TAVROK_BENCH). They run in phase 6 of the driver: some from the landing of the local
// fighter, the others on every frame while their conditions hold. While a scenario aims the fighter, the match's
// aim lock keeps the bot brain from moving it. Main thread only.

#include "app/automation/Automation.h"

#include "app/TavrokApp.h"
#include "core/Log.h"
#include "render/renderer/GraphicsSettings.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavrok {


void TavrokApp::runLandingScenarios() {
    if (automation::isSet("TAVROK_EMOTE")) {
        scheduleShot(autoClock + 3.0f, "08x_dance_a.png");
        scheduleShot(autoClock + 5.0f, "08y_dance_b.png");
    }
    if (automation::isSet("TAVROK_BENCH")) {
        const float seconds = static_cast<float>(std::atof(std::getenv("TAVROK_BENCH")));
        settings.showFps = true;
        settings.showProfiler = true;
        renderer.profiler.enabled = true;
        scenes.benchWallStart = -1.0;
        benchEnd = autoClock + 2.0f + (std::isfinite(seconds) ? seconds : 0.0f);
        scenes.benchLength = std::isfinite(seconds) ? seconds : 0.0f;
        scheduleShot(benchEnd - 0.2f, "bench.png");
        if (automation::isSet("TAVROK_MAPTEST")) {
            mapAt = benchEnd;
            scheduleShot(benchEnd + 0.5f, "map.png");
        }
    }
    scheduleShot(autoClock + 20.0f, "09_looting.png");
    if (auto text = automation::variable("TAVROK_LOOKS")) {
        match->inputFrozen = 1;
        scenes.looks = automation::parseLooks(*text);
        scenes.looksStart = autoClock + 2.5f;
        for (size_t k = 0; k < scenes.looks.size(); ++k) {
            char name[32];
            std::snprintf(name, sizeof(name), "look_%d.png", static_cast<int>(k));
            scheduleShot(scenes.looksStart + 2.8f + 3.0f * static_cast<float>(k), name);
        }
    }
}

void TavrokApp::runFrameScenarios(Fighter& local) {
    const bool onFoot = local.state == StateOnFoot;
    if (scenes.looksStart >= 0.0f && autoClock >= scenes.looksStart && !scenes.looks.empty()) {
        const int n = static_cast<int>(scenes.looks.size());
        const int k = std::min(static_cast<int>((autoClock - scenes.looksStart) / 3.0f), n - 1);
        const glm::vec2 look = scenes.looks[static_cast<size_t>(k)];
        match->inputFrozen = 1;
        lookYaw = look.x;
        lookPitch = look.y;
        local.yaw = 180.0f + look.x;
        local.pitch = look.y;
        if (auto letters = automation::variable("TAVROK_BUILDTEST")) {
            const int piece = automation::buildPieceOf(*letters, k);
            const bool place = autoClock - scenes.looksStart - 3.0f * static_cast<float>(k) > 1.6f &&
                               k > scenes.lastBuildLook;
            const std::string report = match->buildTestReport(local, piece, place);
            if (place) {
                scenes.lastBuildLook = k;
                Log::print(0, "LogAutomation", "Build test, look %d (yaw %.0f pitch %.0f): %s", k, look.x, look.y,
                           report.c_str());
                char name[32];
                std::snprintf(name, sizeof(name), "build_%d_now.png", k);
                scheduleShot(autoClock + 0.04f, name);
            }
        }
    }
    if (onFoot) {
        if (auto emote = automation::variable("TAVROK_EMOTE")) {
            const int clip = catalog.cosmeticAnim(*emote);
            if (!scenes.emoteLogged) {
                scenes.emoteLogged = true;
                const std::string music = clip >= 0 && clip < static_cast<int>(catalog.emoteMusic.size())
                                              ? catalog.emoteMusic[static_cast<size_t>(clip)]
                                              : std::string();
                Log::print(0, "LogAutomation", "emote test: %s is clip %d of %zu, music '%s'", emote->c_str(), clip,
                           catalog.emotes.size(), music.c_str());
            }
            if (clip >= 0) {
                local.emote = clip;
                local.selectedSlot = -1;
            }
        }
        if (automation::isSet("TAVROK_WHEEL")) {
            emoteWheelOpen = true;
            emoteWheelOffset = glm::vec2(118.0f, 70.0f);
        }
        if (auto gun = automation::variable("TAVROK_GUN")) {
            if (!scenes.gunGiven) {
                scenes.gunGiven = true;
                match->giveWeapon(local, *gun, 3);
            }
            if (local.slots[0].kind == 1)
                local.selectedSlot = 0;
        }
    }
    if (local.state == StateBus && match->busTime > 0.5f)
        if (auto text = automation::variable("TAVROK_GROUND"))
            if (auto point = automation::parseGround(*text))
                match->placeFighter(point->x, point->z, point->top);
    if (benchEnd - scenes.benchLength < autoClock && autoClock < benchEnd)
        measureBenchmark();
}

void TavrokApp::runPracticeScript(Fighter& local, float dt) {
    const float c = autoClock;
    const float t = c - 10.0f;
    FighterInput input = neutralInput(lookYaw, lookPitch);
    input.yaw = local.yaw + 60.0f * dt;
    input.pitch = -12.0f;
    if (t < 0.0f) {
        match->autoInputActive = 0;
    } else if (t < 6.0f) {
        match->autoInputActive = 1;
        input.fire = 1;
        input.firePressed = t - dt < 0.0f ? 1 : 0;
        input.buildPiece = static_cast<int>(2.0f * t) % 3;
        lookYaw = input.yaw - 180.0f;
        lookPitch = -12.0f;
        if (t >= 3.0f && t - dt < 3.0f)
            Log::print(0, "LogAutomation", "practice: building %d kind %d why '%s' state %d grounded %d",
                       local.building, local.buildKind, local.buildReason.c_str(), local.state, local.onGround);
    } else {
        match->autoInputActive = t < 6.5f ? 1 : 0;
        if (t < 6.5f) {
            lookYaw = input.yaw - 180.0f;
            lookPitch = -12.0f;
        }
    }
    match->autoInput = input;

    int& n = scenes.practiceShots;
    if (n < 6) {
        if (c <= 10.0f * static_cast<float>(n) + 8.0f)
            return;
        char name[40];
        std::snprintf(name, sizeof(name), "p%02d_practice.png", n);
        scheduleShot(c + 0.1f, name);
        if ((n == 0 || n == 2) && automation::isSet("TAVROK_BURST"))
            for (int k = 1; k <= 6; ++k) {
                std::snprintf(name, sizeof(name), "p%02d_burst%d.png", n, k);
                scheduleShot(c + 0.1f + 0.0334f * static_cast<float>(k), name);
            }
        Log::print(0, "LogAutomation",
                   "practice: t %.0f, me at %.0f %.0f %.0f hp %.0f, wood %d, %zu fighters, %zu pieces, over %d",
                   match->matchTime, local.position.x, local.position.y, local.position.z, local.health, local.wood,
                   match->fighters.size(), match->pieces.size(), match->matchOver);
        if (n == 4) {
            match->placeOnFoot(local, local.position - glm::vec3(0.0f, 30.0f, 0.0f));
            Log::print(0, "LogAutomation", "practice: dropped into the sea at y %.0f", local.position.y);
        }
        n += 1;
        return;
    }
    Log::print(0, "LogAutomation", "practice: after the sea, me at %.0f %.0f %.0f (deck %.0f)", local.position.x,
               local.position.y, local.position.z, match->platformSpot.y);
    autoQuit = true;
}

void TavrokApp::measureBenchmark() {
    const double now = glfwGetTime();
    if (scenes.benchWallStart < 0.0) {
        scenes.benchWallStart = now;
        scenes.benchFrames = 1;
        return;
    }
    scenes.benchFrames += 1;
    const double slice = now - scenes.benchWallStart;
    if (slice < 1.0)
        return;
    const int preset = std::clamp(settings.graphics.preset, 0, 5);
    Log::print(0, "LogAutomation",
               "Benchmark: %.1f FPS (%.2f ms) at %d x %d, %s, %d draws (%d materials sent), %.2f M tris | GPU/CPU "
               "ms: %s | outside the scopes %.2f",
               scenes.benchFrames / slice, slice * 1000.0 / scenes.benchFrames, renderer.outputWidth,
               renderer.outputHeight, ::GraphicsSettings::qualityName(preset), renderer.stats.drawCalls,
               renderer.stats.drawCalls, (renderer.stats.triangles[0] + renderer.stats.triangles[1]) / 1e6,
               renderer.profiler.summary().c_str(), renderer.profiler.untrackedMs());
    scenes.benchFrames = 0;
    scenes.benchWallStart = now;
}

} // namespace tavrok
