// One frame of the game client.
//
// Order: statistics, the ImGui frame, the pad and the store, the automated run's driver, the statistics key, the
// server's match start, the loading step, then either the lobby or the match (keys, cursor, input, the match's
// tick or the online client's, the world step and the camera), the sun and the sound listener, the picture and
// the interface, and in automated runs the screenshots. The pause is the in-match menu itself: an offline match
// and the game world stand still while it is open; an online match goes on. Main thread only.

#include "app/TavrokApp.h"

#include "app/automation/Automation.h"
#include "audio/engine/AudioVoices.h"
#include "audio/scene/SceneAudio.h"
#include "game/bucks/BucksClient.h"
#include "game/hub/Hub.h"
#include "game/net/MatchClient.h"
#include "gpu/display/Display.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"

#include <glad/gl.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

bool keyPressedOnce(int key) {
    return ImGui::IsKeyPressed(key, false);
}

} // namespace

SceneFeatureOffs featureOffsOf(const std::string& text) {
    SceneFeatureOffs off;
    const auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
    off.screenSpaceGI = has("ssgi");
    off.dynamicGI = has("dgi") || (has("gi") && !has("ssgi"));
    off.ssao = has("ssao");
    off.capsuleShadows = has("caps");
    off.ssr = has("ssr");
    off.taa = has("taa");
    off.lightShafts = has("shafts");
    off.bloom = has("bloom");
    off.grade = has("grade");
    off.fog = has("fog");
    off.contactShadows = has("contact");
    off.groundBounce = has("bounce");
    return off;
}

void applyFeatureOffs(Scene& scene, const SceneFeatureOffs& off) {
    for (auto [entity, post] : scene.registry.view<PostProcessComponent>().each()) {
        if (off.dynamicGI)
            post.dynamicGI = false;
        if (off.screenSpaceGI)
            post.screenSpaceGI = false;
        if (off.ssao)
            post.ssao = false;
        if (off.capsuleShadows)
            post.capsuleShadows = false;
        if (off.ssr)
            post.ssr = false;
        if (off.taa)
            post.taa = false;
        if (off.lightShafts)
            post.lightShafts = 0.0f;
        if (off.bloom)
            post.bloomIntensity = 0.0f;
        if (off.grade) {
            post.saturation = 1.0f;
            post.contrast = 1.0f;
            post.shadowsGain = glm::vec3(1.0f);
            post.highlightsGain = glm::vec3(1.0f);
            post.sceneColorTint = glm::vec3(1.0f);
        }
    }
    if (off.fog)
        for (auto [entity, fog] : scene.registry.view<HeightFogComponent>().each())
            fog.density = 0.0f;
    if (off.contactShadows)
        for (auto [entity, light] : scene.registry.view<DirectionalLightComponent>().each())
            light.contactShadows = false;
    if (off.groundBounce)
        for (auto [entity, sky] : scene.registry.view<SkyAtmosphereComponent>().each())
            sky.groundBounce = false;
}

void TavrokApp::frame(float dt) {
    frameCount += 1;
    fpsAverage = 0.95f * fpsAverage + 0.05f * (dt < 0.0001f ? 500.0f : 1.0f / dt);
    secondsSinceStart += dt;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (!automated())
        pollGamepads(dt);
    if (bucks && (!automated() || automation::isSet("KELMOR_STORE_SERVER")))
        bucks->poll(dt);
    ImGui::NewFrame();
    if (automated())
        runAutomation(dt);

    if (keyPressedOnce(GLFW_KEY_F10)) {
        if (!settings.showFps) {
            settings.showFps = true;
        } else if (!settings.showProfiler) {
            settings.showProfiler = true;
        } else {
            settings.showFps = false;
            settings.showProfiler = false;
        }
        renderer.profiler.enabled = settings.showProfiler;
    }

    pollMatchStart();
    if (hub)
        hub->updatePresence(dt);
    chatTyping = hub && hub->chatOpen;

    if (state == 4) {
        loadingTimer += dt;
        if (loadingTimer > 0.05f && frameCount % 2 == 0)
            startMatch();
    }

    Scene* shown = &lobbyScene;
    if (state == 5 && match) {
        runMatchSteps(dt);
        shown = &island;
    } else {
        lobbyFrame(dt);
    }

    {
        Profiler::Scope scope(renderer.profiler, "Game: sun, sound");
        shown->tickTimeOfDay(dt, true);
        const glm::vec3 forward = viewDirection(camera.yaw, camera.pitch);
        const glm::vec3 up = camera.up();
        Audio::setListener(&camera.position.x, &forward.x, &up.x);
        Audio::updateScene(*shown, true, world.physics.get());
    }

    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    bool drawScene = true;
    if (automated() && state == 5)
        drawScene = autoClock < benchEnd || shotDueWithin(1.0f);
    if (width > 0 && height > 0) {
        const float scale = std::clamp(appliedSettings.display.renderScale, 0.5f, 1.0f);
        renderer.resize(std::max(1, static_cast<int>(std::lround(width * scale))),
                        std::max(1, static_cast<int>(std::lround(height * scale))));
        if (drawScene)
            this->drawScene(dt, *shown, width, height);
    }
    glViewport(0, 0, width, height);

    {
        Profiler::Scope scope(renderer.profiler, "Game: interface");
        drawScreens(dt);
        ImGui::Render();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    if (automated())
        takeScreenshots();
}

void TavrokApp::lobbyFrame(float dt) {
    lobby.tab = lobbyTab;
    lobby.frame(lobbyScene, dt, catalog, settings.skin, profile.pet);
    const LobbyCamera& view = lobby.camera;
    camera.position = view.position;
    camera.yaw = view.yaw;
    camera.pitch = view.pitch;
    camera.roll = 0.0f;
    camera.fov = view.fov;
    camera.nearPlane = view.nearPlane;
    camera.farPlane = view.farPlane;
    camera.orthographic = false;
}

bool TavrokApp::shotDueWithin(float seconds) const {
    for (const PendingShot& shot : pendingShots)
        if (shot.time - autoClock < seconds)
            return true;
    return false;
}

void TavrokApp::runMatchSteps(float dt) {
    if (!automated() && keyPressedOnce(GLFW_KEY_ESCAPE)) {
        if (mapOpen || inventoryOpen)
            mapOpen = inventoryOpen = false;
        else if (friendsOpen)
            friendsOpen = false;
        else if (leaveAsked)
            leaveAsked = false;
        else
            menuOpen = !menuOpen;
    }
    if (keyPressedOnce(GLFW_KEY_M) && !menuOpen)
        mapOpen = !mapOpen;
    if (keyPressedOnce(GLFW_KEY_TAB) && !menuOpen)
        inventoryOpen = !inventoryOpen;

    const bool cursorFree = menuOpen || inventoryOpen || match->matchOver || automated();
    const bool captured = glfwGetInputMode(window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED;
    if (captured == cursorFree) {
        Display::setCursorCaptured(window, !cursorFree);
        mouseKnown = false;
    }

    const FighterInput input = readMatchInput(dt);
    float worldStep = dt;
    if (match->isClient()) {
        Profiler::Scope scope(renderer.profiler, "Game: match (online)");
        sendTimer += dt;
        if (sendTimer >= 1.0f / 30.0f || input.firePressed || input.interact) {
            sendTimer = 0.0f;
            const glm::vec3 direction = viewDirection(camera.yaw, camera.pitch);
            if (menuOpen)
                matchClient->sendInput(neutralInput(lookYaw, lookPitch), camera.position, direction);
            else
                matchClient->sendInput(input, camera.position, direction);
        }
        match->clientTick(dt, input);
        if (menuOpen)
            worldStep = 0.0f;
    } else if (menuOpen) {
        worldStep = 0.0f;
    } else if (dt > 0.0f) {
        Profiler::Scope scope(renderer.profiler, "Game: match, bots, animation");
        match->tick(input, dt);
    }

    if (busMusic != 0 && match->localIndex >= 0 && match->localIndex < static_cast<int>(match->fighters.size()) &&
        match->fighters[static_cast<size_t>(match->localIndex)].state != StateBus) {
        Audio::stop(busMusic);
        busMusic = 0;
    }
    {
        Profiler::Scope scope(renderer.profiler, "Game: world, physics");
        GameInput none;
        none.aspect = 16.0f / 9.0f;
        world.tick(island, none, worldStep);
    }
    updateCamera(dt);
    matchOverTimer = match->matchOver ? matchOverTimer + dt : 0.0f;
}

void TavrokApp::drawScene(float dt, Scene& scene, int width, int height) {
    ViewOptions options;
    options.viewMode = DebugViewLit;
    options.deltaSeconds = automation::isSet("TAVROK_DT0") ? 0.0f : dt;
    options.noMotionBlur = !automation::isSet("TAVROK_MB");
    options.gameView = true;
    options.showGrid = false;
    options.timeStep = -1.0f;
    options.viewerEntity = -1;
    if (auto mode = automation::integer("TAVROK_VIEW"))
        options.viewMode = static_cast<uint32_t>(*mode);
    if (auto off = automation::variable("TAVROK_OFF"))
        applyFeatureOffs(scene, featureOffsOf(*off));
    if (automated()) {
        for (auto [entity, post] : scene.registry.view<PostProcessComponent>().each()) {
            if (auto toe = automation::number("TAVROK_TOE"))
                post.filmToe = *toe;
            if (auto slope = automation::number("TAVROK_SLOPE"))
                post.filmSlope = *slope;
            if (automation::isSet("TAVROK_AUTOEXP"))
                post.autoExposure = true;
            if (auto factor = automation::number("TAVROK_EXP")) {
                if (post.exposure != driver.exposureProduct) {
                    post.exposure *= *factor;
                    driver.exposureProduct = post.exposure;
                }
            }
        }
    }
    if (&scene != lastRenderedScene) {
        renderer.forgetScene();
        lastRenderedScene = &scene;
    }
    if (!match)
        renderer.fogOverride = Renderer::FogOverride{};
    renderer.render(scene, camera, options);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer.presentedFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, renderer.outputWidth, renderer.outputHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
}

} // namespace tavrok
