// The automated run's driver.
//
// An automated run plays the game without a person: started with "--autotest <folder>", it walks through the
// lobby's screens, starts a match, watches it, schedules screenshots into its folder, logs what it sees under
// "LogAutomation" and finally asks main to quit. It repeats exactly because main steps it by 1/30 s, the match
// starts from seed 1234 with the local fighter driven by the bot brain, and sound is mixed offline; no wall clock
// enters what it compares (the online run's waits aside). TAVROK_ switches choose further runs: QUICK goes
// straight to the match, CONNECT plays online. The driver's values live in the application for the whole process:
// one run per process. Main thread only, inside the application's frame.

#include "app/automation/Automation.h"

#include "app/TavrokApp.h"
#include "core/Log.h"
#include "game/hub/Hub.h"
#include "game/net/MatchClient.h"
#include "scene/MeshComponents.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavrok {


namespace {

void logAutomationLine(const char* text) {
    Log::print(0, "LogAutomation", "%s", text);
}

} // namespace

void TavrokApp::scheduleShot(float time, const std::string& name) {
    pendingShots.push_back(PendingShot{time, name});
}

void TavrokApp::startAutomatedMatch() {
    state = 4;
    loadingTimer = 0.0f;
    driver.enter(5);
}

void TavrokApp::runAutomation(float dt) {
    autoClock += dt;
    driver.phaseTimer += dt;
    switch (driver.phase) {
    case 0:
        if (automation::isSet("TAVROK_STORETEST")) {
            runStoreTest();
        } else if (automation::isSet("TAVROK_HUBTEST")) {
            driver.enter(60);
        } else if (automation::isSet("TAVROK_CONNECT")) {
            startOnline();
            scheduleShot(autoClock + 1.5f, "01_lobby_online.png");
            driver.enter(50);
        } else if (automation::isSet("TAVROK_QUICK")) {
            startAutomatedMatch();
        } else {
            scheduleShot(autoClock + 1.2f, "01_lobby.png");
            driver.enter(1);
        }
        break;
    case 1:
        if (driver.phaseTimer > 1.5f) {
            lobbyTab = 1;
            lockerChooser = automation::variable("TAVROK_LOCKER").value_or("skin");
            scheduleShot(autoClock + 1.2f, "02_locker.png");
            driver.enter(2);
        }
        break;
    case 2:
        if (driver.phaseTimer > 1.5f) {
            lobbyTab = 0;
            lockerChooser.clear();
            settingsOpen = true;
            settingsTab = 0;
            scheduleShot(autoClock + 0.5f, "03a_settings_display.png");
            driver.enter(3);
        }
        break;
    case 3:
        runSettingsPhase();
        break;
    case 4:
        if (driver.phaseTimer > 0.8f) {
            creditsOpen = false;
            startAutomatedMatch();
        }
        break;
    case 5:
        if (state == 5 && match) {
            driver.enter(6);
            scheduleShot(autoClock + 3.0f, "05_bus.png");
            driver.lastFighterState = 0;
            driver.nextMatchShot = 60.0f;
        }
        break;
    case 6:
        runMatchPhase(dt);
        break;
    case 7:
        if (driver.phaseTimer > 4.0f) {
            autoQuit = true;
            driver.enter(8);
        }
        break;
    case 50:
        runOnlinePhase();
        break;
    case 60:
    case 61:
        runHubPhase();
        break;
    default:
        break;
    }
}

void TavrokApp::runSettingsPhase() {
    if (driver.phaseTimer > 0.8f && settingsTab == 0) {
        settingsTab = 1;
        scheduleShot(autoClock + 0.5f, "03b_settings_graphics.png");
        return;
    }
    const bool menuTest = automation::isSet("TAVROK_MENUTEST");
    if (menuTest && settingsTab == 1) {
        runMenuTest();
        return;
    }
    if (driver.phaseTimer <= 1.6f)
        return;
    if (!menuTest && settingsTab == 1) {
        settingsTab = automation::isSet("TAVROK_SETTINGSTAB") ? automation::integer("TAVROK_SETTINGSTAB").value_or(0)
                                                               : 3;
        scheduleShot(autoClock + 0.5f, "03_settings.png");
        return;
    }
    if (driver.phaseTimer > 2.4f) {
        settingsOpen = false;
        creditsOpen = true;
        scheduleShot(autoClock + 0.5f, "04_credits.png");
        driver.enter(4);
    }
}

void TavrokApp::runMatchPhase(float dt) {
    if (!match || match->localIndex < 0 || match->localIndex >= static_cast<int>(match->fighters.size()))
        return;
    Fighter& local = match->fighters[static_cast<size_t>(match->localIndex)];
    if (match->setup.mode == "builder") {
        runPracticeScript(local, dt);
        return;
    }
    runFrameScenarios(local);

    if (local.state != driver.lastFighterState) {
        if (local.state == StateSkydive) {
            scheduleShot(autoClock + 2.0f, "06_skydive.png");
        } else if (local.state == StateGlide) {
            scheduleShot(autoClock + 2.5f, "07_glide.png");
        } else if (local.state == StateOnFoot && driver.lastFighterState != StateEliminated) {
            scheduleShot(autoClock + 1.5f, "08_landed.png");
            runLandingScenarios();
        }
        driver.lastFighterState = local.state;
    }

    if (!driver.fightShotTaken && local.state != StateEliminated && local.botBrain.botMode == 3 &&
        local.selectedSlot >= 0 && local.selectedSlot < 5 && local.slots[local.selectedSlot].kind == 1) {
        scheduleShot(autoClock + 0.6f, "10_fight.png");
        driver.fightShotTaken = true;
    }
    if (!driver.eliminatedShotsTaken && local.state == StateEliminated) {
        scheduleShot(autoClock + 1.0f, "12_eliminated.png");
        scheduleShot(autoClock + 4.0f, "12_spectate.png");
        driver.eliminatedShotsTaken = true;
    }
    if (driver.nextMatchShot < match->matchTime) {
        char name[32];
        std::snprintf(name, sizeof(name), "11_match_%03d.png", static_cast<int>(driver.nextMatchShot));
        scheduleShot(autoClock + 0.3f, name);
        driver.nextMatchShot += 60.0f;
    }
    if (driver.statusTimer + dt > 10.0f) {
        driver.statusTimer = 0.0f;
        logStatusLine(local);
    } else {
        driver.statusTimer += dt;
    }

    if (match->matchOver) {
        scheduleShot(autoClock + 3.2f, "13_results.png");
        driver.enter(7);
    } else if (match->matchTime > automation::watchSeconds(automation::variable("TAVROK_MATCHTIME")) ||
               (local.state == StateEliminated && match->spectateTime > 8.0f && match->matchTime > 420.0f)) {
        state = 6;
        scheduleShot(autoClock + 0.5f, "13_results.png");
        driver.enter(7);
    }
}

void TavrokApp::logStatusLine(const Fighter& local) {
    int guns = 0;
    for (const ItemSlot& slot : local.slots)
        guns += slot.kind == 1 ? 1 : 0;
    const char* where = local.state == StateEliminated ? "dead" : (local.state == StateOnFoot ? "ground" : "air");
    char line[320];
    std::snprintf(line, sizeof(line),
                  "t=%.0f alive=%d storm phase %d r=%.0f | player %s hp %.0f sh %.0f kills %d guns %d at (%.0f %.0f "
                  "%.0f)",
                  match->matchTime, match->aliveCount(), match->stormPhase, match->stormRadius, where, local.health,
                  local.shield, local.eliminations, guns, local.position.x, local.position.y, local.position.z);
    logAutomationLine(line);
}

void TavrokApp::runHubPhase() {
    if (driver.phase == 60) {
        if (driver.phaseTimer > 2.0f && driver.phaseTimer < 2.1f)
            scheduleShot(autoClock + 0.1f, "h01_lobby.png");
        if (hub && hub->hubTest(driver.phaseTimer)) {
            friendsOpen = true;
            scheduleShot(autoClock + 0.5f, "h02_friends.png");
            driver.enter(61);
        }
        return;
    }
    if (driver.phaseTimer <= 1.0f)
        return;
    if (driver.phaseTimer < 1.1f) {
        friendsOpen = false;
        chatOpen = true;
        if (hub)
            hub->chatOpen = true;
        scheduleShot(autoClock + 0.5f, "h03_chat.png");
    }
    if (driver.phaseTimer > 2.5f) {
        chatOpen = false;
        if (hub)
            hub->chatOpen = false;
        autoQuit = true;
    }
}

void TavrokApp::runOnlinePhase() {
    const double now = glfwGetTime();
    if (driver.onlineWaitStart < 0.0)
        driver.onlineWaitStart = now;
    if (state != 5 || !match) {
        if (now - driver.onlineWaitStart > 150.0) {
            Log::print(0, "LogAutomation", "online: no match started (%s)", matchClient->status.c_str());
            autoQuit = true;
        }
        return;
    }
    if (driver.onlineMatchStart < 0.0)
        driver.onlineMatchStart = now;
    const double elapsed = now - driver.onlineMatchStart;
    const int k = driver.onlineShots;
    if (k == 0) {
        if (elapsed > 3.0) {
            scheduleShot(autoClock + 0.1f, "o02_bus.png");
            driver.onlineShots = 1;
        }
        return;
    }
    if (elapsed <= 20.0 * k + 3.0)
        return;
    if (k > 10) {
        autoQuit = true;
        return;
    }
    char name[48];
    std::snprintf(name, sizeof(name), "o%02d_match_%03d.png", k + 2, 20 * k);
    scheduleShot(autoClock + 0.1f, name);
    int moving = 0;
    int visible = 0;
    for (const Fighter& fighter : match->fighters) {
        if (std::sqrt(fighter.velocity.x * fighter.velocity.x + fighter.velocity.y * fighter.velocity.y +
                      fighter.velocity.z * fighter.velocity.z) > 0.5f)
            ++moving;
        const auto* mesh = island.registry.try_get<SkeletalMeshComponent>(fighter.modelEntity);
        if (mesh && mesh->visible)
            ++visible;
    }
    const Fighter* local = match->localIndex >= 0 && match->localIndex < static_cast<int>(match->fighters.size())
                               ? &match->fighters[static_cast<size_t>(match->localIndex)]
                               : nullptr;
    const std::string& phase = match->setup.mode;
    Log::print(0, "LogAutomation",
               "online: t %.0f s (%s %.0f), me %s at %.0f %.0f %.0f hp %.0f, %d moving, %d visible, %zu fighters; %s",
               elapsed, phase.c_str(), match->matchTime, local ? local->name.c_str() : "",
               local ? local->position.x : 0.0f, local ? local->position.y : 0.0f, local ? local->position.z : 0.0f,
               local ? local->health : 0.0f, moving, visible, match->fighters.size(), match->statusLine().c_str());
    driver.onlineShots += 1;
}

} // namespace tavrok
