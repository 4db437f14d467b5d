// The application's states and the moves between them: the lobby (0..3), a match starting (4), a match (5) and
// the match-over screen (6). Joining a game server only connects; the server's match start arrives later through
// the match client, which `pollMatchStart` checks every frame. A match object exists from `startMatch` until
// `returnToLobby` or the next start, and is always cleared before it is destroyed. The lobby music plays while no
// match music does; at most one emote loop plays. Main thread only.

#include "app/TavrokApp.h"

#include "app/automation/Automation.h"
#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "game/data/MatchResult.h"
#include "game/net/MatchClient.h"
#include "gpu/display/Display.h"
#include "render/renderer/GraphicsSettings.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>

namespace tavrok {

namespace {

constexpr float kMusicOrigin[3] = {0.0f, 0.0f, 0.0f};

int playMusicLoop(const std::string& name, float volume) {
    return Audio::playLoop(name, volume, false, kMusicOrigin, 4.0f, 60.0f);
}

void stopMusicVoice(int& voice) {
    if (voice != 0)
        Audio::stop(voice);
    voice = 0;
}

} // namespace

::GraphicsSettings renderValuesOf(const GraphicsSettings& stored) {
    ::GraphicsSettings values;
    values.shadowQuality = stored.shadows;
    values.ambientOcclusion = stored.ambientOcclusion;
    values.bloom = stored.bloom;
    values.antiAliasing = stored.antiAliasing;
    values.brightness = stored.brightness;
    values.effects = stored.effects;
    values.giMethod = stored.globalIllumination;
    values.viewDistance = stored.viewDistance;
    values.sharpening = stored.sharpening;
    values.textureQuality = stored.textureQuality;
    values.outlines = stored.outlines;
    return values;
}

GraphicsSettings storedValuesOf(const ::GraphicsSettings& values, int preset) {
    GraphicsSettings stored;
    stored.preset = preset;
    stored.shadows = values.shadowQuality;
    stored.ambientOcclusion = values.ambientOcclusion;
    stored.bloom = values.bloom;
    stored.antiAliasing = values.antiAliasing;
    stored.brightness = values.brightness;
    stored.effects = values.effects;
    stored.globalIllumination = values.giMethod;
    stored.viewDistance = values.viewDistance;
    stored.sharpening = values.sharpening;
    stored.textureQuality = values.textureQuality;
    stored.outlines = values.outlines;
    return stored;
}

Display::Settings displayOf(const DisplaySettings& stored) {
    Display::Settings display;
    display.monitor = stored.monitor;
    display.windowMode = stored.windowMode;
    display.width = stored.width;
    display.height = stored.height;
    display.refreshRate = stored.refreshRate;
    display.vsync = stored.vsync;
    display.maxFps = stored.maxFps;
    display.renderScale = stored.renderScale;
    return display;
}

void TavrokApp::creditMatch() {
    if (!match || matchCredited || automated())
        return;
    if (match->localIndex < 0 || match->localIndex >= static_cast<int>(match->fighters.size()))
        return;
    matchCredited = true;
    const Fighter& local = match->fighters[static_cast<size_t>(match->localIndex)];
    MatchResult result;
    result.won = match->matchOver && local.state != StateEliminated;
    result.place = local.placement;
    result.eliminations = local.eliminations;
    result.damageDealt = local.damageDealt;
    result.chests = local.chestsOpened;
    result.ammoBoxes = local.ammoBoxesOpened;
    result.materials = local.materialsHarvested;
    result.healed = local.healed;
    result.emotes = local.emoteCount;
    recordMatchResult(result, profile, catalog, *services, dayNumber());
}

void TavrokApp::startOnline() {
    FighterEntry join;
    join.name = automation::variable("TAVROK_NAME").value_or(settings.name);
    join.hero = settings.skin;
    join.pickaxe = profile.pickaxe;
    join.glider = profile.glider;
    join.human = 0;
    join.peer = 0;
    join.autoplay = automated() && !automation::isSet("TAVROK_IDLE") ? 1 : 0;
    if (auto mode = automation::variable("TAVROK_MODE"))
        settings.mode = *mode;
    const std::optional<std::string> connect = automation::variable("TAVROK_CONNECT");
    const OnlineTarget target =
        onlineTarget(settings.server, settings.serverPort, settings.mode, connect ? connect->c_str() : nullptr);
    matchClient->connect(target.host, std::clamp(target.port, 1, 65535), join);
    Log::print(0, "LogNet", "Online: %s:%d as %s", target.host.c_str(), target.port, join.name.c_str());
}

void TavrokApp::pollMatchStart() {
    if (!matchClient || matchClient->state == MatchClient::State::Idle)
        return;
    MatchSetup arrived;
    if (matchClient->update(arrived)) {
        matchSetup = arrived;
        matchSetupFromServer = true;
        if (state != 4) {
            if (match)
                returnToLobby();
            state = 4;
            loadingTimer = 0.0f;
        }
        Log::print(0, "LogNet", "A match starts: %zu fighters, this one is %d", arrived.entries.size(),
                   arrived.localEntry);
    }
    if (matchClient->matchOverReceived && match && match->isClient() && match->localIndex >= 0 &&
        match->localIndex < static_cast<int>(match->fighters.size())) {
        Fighter& local = match->fighters[static_cast<size_t>(match->localIndex)];
        local.placement = matchClient->placement;
        local.eliminations = matchClient->eliminations;
    }
}

void TavrokApp::startMatch() {
    if (match) {
        match->clear();
        match.reset();
    }
    stopMusicVoice(lobbyMusic);
    world.stop();
    world.begin(island);
    match = std::make_unique<Match>(&island, &world, &catalog);

    MatchSetup setup;
    if (matchSetupFromServer) {
        setup = matchSetup;
        matchSetupFromServer = false;
    }
    setup.bots = settings.bots;
    if (automated())
        if (auto mode = automation::variable("TAVROK_MODE"))
            settings.mode = *mode;
    if (setup.entries.empty() && settings.mode == "builder") {
        setup.mode = "builder";
        setup.bots = 0;
    }
    setup.hero = settings.skin;
    setup.pickaxe = profile.pickaxe;
    setup.glider = profile.glider;
    setup.wrap = catalog.wrapOf(profile.wrap);
    const tavrok::PetLook pet = catalog.petOf(profile.pet);
    setup.pet = pet.model;
    setup.petScale = pet.scale;
    setup.petFlies = pet.flies;
    if (automated()) {
        if (auto id = automation::variable("TAVROK_PET")) {
            const PetLook chosen = catalog.petOf(*id);
            setup.pet = chosen.model;
            setup.petScale = chosen.scale;
            setup.petFlies = chosen.flies;
        }
        if (auto id = automation::variable("TAVROK_WRAP"))
            setup.wrap = catalog.wrapOf(*id);
        if (auto id = automation::variable("TAVROK_PICK"))
            setup.pickaxe = *id;
        if (auto id = automation::variable("TAVROK_GLIDER"))
            setup.glider = *id;
    }
    setup.name = settings.name;
    if (setup.role == RoleOffline) {
        setup.fixedSeed = automated() ? 1 : 0;
        setup.seed = automated() ? 1234u : 0u;
    }
    match->start(setup);
    if (setup.role == RoleClient)
        matchClient->applyStartEvents(match.get());

    mapOpen = inventoryOpen = settingsOpen = creditsOpen = menuOpen = false;
    state = 5;
    matchCredited = false;
    lookYaw = 0.0f;
    lookPitch = -5.729578f;
    orbitAngle = 0.0f;
    cameraArm.length = 22.0f;
    cameraArm.fov = settings.fov;
    busMusic = playMusicLoop("music_bus", 0.45f * settings.music);
    Audio::playSound("match_start", 0.8f, 1.0f);
    glfwSetInputMode(window, GLFW_CURSOR, automated() ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_DISABLED);
    mouseKnown = false;
}

void TavrokApp::returnToLobby() {
    creditMatch();
    matchClient->match = nullptr;
    if (match) {
        match->clear();
        match.reset();
    }
    stopMusicVoice(busMusic);
    menuOpen = settingsOpen = creditsOpen = false;
    state = 0;
    lobbyTab = 0;
    Display::setCursorCaptured(window, false);
    if (emoteMusicIndex != -1) {
        stopMusicVoice(emoteMusicVoice);
        emoteMusicIndex = -1;
    }
    lobbyMusic = playMusicLoop("music_lobby", 0.5f * settings.music);
}

void TavrokApp::setEmoteMusic(int emote) {
    if (emote == emoteMusicIndex)
        return;
    stopMusicVoice(emoteMusicVoice);
    emoteMusicIndex = emote;
    const std::vector<std::string>& names = catalog.emoteMusic;
    if (emote < 0 || emote >= static_cast<int>(names.size()))
        return;
    if (!names[static_cast<size_t>(emote)].empty())
        emoteMusicVoice = playMusicLoop(names[static_cast<size_t>(emote)], 0.7f * settings.music);
}

void TavrokApp::applySettings() {
    Display::apply(window, displayOf(settings.display));
    // The renderer reduces the values on a weak card and applies the KELMOR_* overrides itself.
    renderer.applySettings(renderValuesOf(settings.graphics));
    renderer.profiler.enabled = settings.showProfiler;
}

} // namespace tavrok
