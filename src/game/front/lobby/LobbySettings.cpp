// The settings screen: six tabs of rows, a help panel beside them, and the
// bottom bar that resets, reverts, applies and closes.
//
// Settings fall in two groups. The video settings (display record, preset,
// render options, field of view, safe zone, Show FPS) are edited at once but
// reach the window and the renderer only on APPLY; a video change not yet
// applied is pending, and closing with one pending asks "Apply the changes?".
// Every other setting takes effect at once. `appliedSettings` is the record
// as last applied: pending means the video fields of the two differ.

#include "game/front/lobby/LobbyCommon.h"

#include "game/ui/UiSettingsRows.h"
#include "gpu/display/Display.h"
#include "render/renderer/GraphicsSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tavrok {

using namespace lobby;

namespace {

struct TabText {
    const char* label;
    const char* title;
    const char* help;
};
const TabText tabs[6] = {
    {"DISPLAY", "Display",
     "The monitor, window mode, resolution, refresh rate, V-Sync, the frame rate limit and the brightness. Move the "
     "mouse over a setting to see what it does."},
    {"GRAPHICS", "Graphics",
     "How the island is drawn. Epic is Kelmor Engine's full lighting; Low keeps the frame rate up on a weak graphics "
     "card."},
    {"GAME", "Game", "Mouse sensitivity, aiming, sprint and the number of bots in an offline match."},
    {"KEYBINDS", "Keybinds", "These are the default keys, laid out the way most shooters on PC lay them out."},
    {"AUDIO", "Audio", "The volume of everything you hear, the music and the effects."},
    {"CONTROLLER", "Controller",
     "Xbox, PlayStation 4 and PlayStation 5 controllers work out of the box with the usual shooter layout; set the "
     "look sensitivity and vibration here."},
};

const int frameCaps[20] = {-1, 30, 45, 60, 75, 90, 100, 120, 144, 160, 165, 180, 200, 240, 250, 300, 333, 360, 480, 0};
const float viewDistances[4] = {0.6f, 0.8f, 1.0f, 1.3f};
const char* const backEndIds[3] = {"vulkan", "dx12", "opengl"};

bool pending(const Settings& a, const Settings& b) { return !DisplaySettings::equals(a, b); }

/// The render-settings part of a preset, keeping the brightness and sharpening.
void takePreset(GraphicsSettings& graphics, int preset, bool keepSharpening) {
    const GraphicsSettings fresh = storedValuesOf(::GraphicsSettings::forQuality(preset), preset);
    const float brightness = graphics.brightness;
    const float sharpening = graphics.sharpening;
    graphics = fresh;
    graphics.brightness = brightness;
    if (keepSharpening)
        graphics.sharpening = sharpening;
}

/// Draws the help text word-wrapped at size 24 inside `width`.
void drawWrapped(ImDrawList* dl, ImFont* font, const std::string& text, float x, float y, float width) {
    std::string line;
    const ui::Colour ink{0.9f, 0.93f, 1, 1};
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (ui::textWidth(font, candidate, 24) > width && !line.empty()) {
            ui::textLeft(dl, font, line, 24, x, y, ink);
            y += 32;
            line = word;
        } else {
            line = candidate;
        }
        start = end + 1;
    }
    ui::textLeft(dl, font, line, 24, x, y, ink);
}

} // namespace

void TavrokApp::closeSettings() {
    if (pending(settings, appliedSettings)) {
        applyDialogOpen = true;
        return;
    }
    settingsOpen = false;
    settings.save(settingsPath);
    Audio::setMasterVolume(settings.master);
}

void TavrokApp::confirmSettings() {
    if (DisplaySettings::equals(settings, appliedSettings)) {
        settingsOpen = false;
        settings.save(settingsPath);
        Audio::setMasterVolume(settings.master);
        return;
    }
    displayChangeRequested = true;
}

void TavrokApp::applyVideoAndRemember() {
    if (window)
        applySettings();
    appliedSettings = settings;
    settings.save(settingsPath);
}

void TavrokApp::drawSettings() {
    ImDrawList* dl = beginScreen();
    ImFont* font = fontOf(*this);
    const float W = ui::refWidth;
    const float H = ui::refHeight;
    const float s = ui::scale;
    dl->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(W * s, H * s), ui::rgba(grey(7, 1)), ui::rgba(grey(11, 1)),
                                ui::rgba(grey(17, 1)), ui::rgba(grey(13, 1)));
    ui::textLeft(dl, font, "SETTINGS", 54, 56, 26, ui::white);

    float total = 0;
    for (const TabText& tab : tabs)
        total += ui::textWidth(font, tab.label, 24) + 44 + 6;
    float tabX = ((W - 56) + 376 - 70) / 2 - total / 2;
    for (int i = 0; i < 6; ++i) {
        bool tabClicked = false;
        tabX += ui::pill(dl, font, tabs[i].label, tabX, 32, 52, 24, settingsTab == i, tabClicked, 22, 0) + 6;
        if (tabClicked)
            settingsTab = i;
    }
    settingsTab = std::clamp(settingsTab, 0, 5);

    if (!applyDialogOpen &&
        (ui::button(dl, font, "X", W - 116, 32, 60, 52, 30, ui::darkButton, ui::white) || escapePressed())) {
        closeSettings();
        if (!settingsOpen)
            return;
    }
    ui::fillRect(dl, 56, 98, W - 112, 2, ui::withAlpha(ui::white, 0.14f), 0);

    const float column = (W - 112 - 30) * 1.75f / 2.75f;
    const float panelX = 56 + column + 30;
    const float panelW = (W - 56) - panelX;
    ui::fillRect(dl, panelX, 112, panelW, H - 26 - 72 - 112, {0.0398f, 0.0398f, 0.0398f, 0.75f}, 16);
    ui::helpTitle = tabs[settingsTab].title;
    ui::helpText = tabs[settingsTab].help;

    ui::SettingsLayout row;
    row.dl = dl;
    row.font = font;
    row.x = 56;
    row.w = column;
    row.y = 112;
    row.h = settingsTab == 1 ? 50 : 58;
    row.p = settingsTab == 1 ? 55 : 64;
    ui::settingsHeader(row, tabs[settingsTab].label);
    switch (settingsTab) {
    case 0:
        drawDisplayTab(row);
        break;
    case 1:
        drawGraphicsTab(row);
        break;
    case 2: {
        ui::settingsSlider(row, "Mouse Sensitivity", settings.sensitivity, 0.02f, 0.5f, "%.2f", 1,
                           "Degrees the camera turns per mouse count (default 0.10).");
        ui::settingsSlider(row, "Aim Sensitivity (ADS)", settings.adsMult, 0.1f, 1.0f, "x %.2f", 1,
                           "How much slower the camera turns while aiming (default 0.38).");
        ui::settingsToggle(row, "Invert Mouse Y", settings.invertY, "Moving the mouse up looks down.");
        ui::settingsToggle(row, "Sprint by Default", settings.sprintByDefault,
                           "Run at full speed without holding Shift (Shift walks).");
        ui::settingsToggle(row, "Toggle Aim", settings.aimToggle,
                           "Press the aim button once to aim, again to stop (default: hold).");
        float bots = static_cast<float>(settings.bots);
        ui::settingsSlider(row, "Bots", bots, 1, 99, "%.0f", 1, "Opponents in an offline match.");
        settings.bots = static_cast<int>(std::lround(bots));
        break;
    }
    case 3:
        drawKeybindsTab(row);
        break;
    case 4:
        ui::settingsSlider(row, "Master Volume", settings.master, 0, 1, "%.0f %%", 100, "Everything you hear.");
        Audio::setMasterVolume(settings.master);
        ui::settingsSlider(row, "Music", settings.music, 0, 1, "%.0f %%", 100, "The lobby and the Vuroda Zur music.");
        if (lobbyMusic)
            Audio::setVoiceParams(lobbyMusic, settings.music * 0.5f, 1, nullptr);
        ui::settingsSlider(row, "Effects", settings.sfx, 0, 1, "%.0f %%", 100, "Shots, footsteps, the storm, the menus.");
        break;
    default:
        ui::settingsSlider(row, "Look Sensitivity", settings.padSens, 0.2f, 3.0f, "x %.2f", 1,
                           "How fast the right stick turns the camera (default 1.00).");
        ui::settingsSlider(row, "Aim Look Sensitivity", settings.padAdsMult, 0.1f, 1.0f, "x %.2f", 1,
                           "How much slower the right stick turns while aiming (default 0.55).");
        ui::settingsToggle(row, "Invert Look", settings.invertY, "Pushing the right stick up looks down.");
        ui::settingsToggle(row, "Vibration", settings.padVibration, "The controller rumbles on hits and shots.");
        break;
    }

    if (!ui::helpTitle.empty()) {
        ui::textLeft(dl, font, ui::helpTitle, 34, panelX + 24, 132, ui::white);
        drawWrapped(dl, font, ui::helpText, panelX + 24, 182, panelW - 48);
    }

    const float barY = H - 26 - 58;
    const bool isPending = pending(settings, appliedSettings);
    if (ui::button(dl, font, "RESET TAB TO DEFAULTS", 56, barY, 310, 58, 22, ui::darkButton, ui::white))
        resetSettingsTab();
    if (isPending)
        ui::goldText(dl, font, "Changes not applied yet", 22, 386, barY + 16, ui::AlignLeft);
    else
        ui::textLeft(dl, font, "All settings are saved", 22, 386, barY + 16, ui::withAlpha(ui::white, 0.7f));
    if (ui::button(dl, font, "CREDITS", (W - 56) - 600 - 36 - 170, barY, 170, 58, 24, ui::darkButton, ui::white) &&
        !isPending) {
        creditsScroll = 0;
        settingsOpen = false;
        creditsOpen = true;
    }
    if (ui::enabledButton(dl, font, "REVERT", (W - 56) - 624, barY, 200, 58, 26, ui::darkButton, isPending, ui::white)) {
        const Settings kept = settings;
        settings = appliedSettings;
        settings.sensitivity = kept.sensitivity;
        settings.adsMult = kept.adsMult;
        settings.invertY = kept.invertY;
        settings.sprintByDefault = kept.sprintByDefault;
        settings.aimToggle = kept.aimToggle;
        settings.master = kept.master;
        settings.music = kept.music;
        settings.sfx = kept.sfx;
        settings.showProfiler = kept.showProfiler;
        settings.bots = kept.bots;
        settings.skin = kept.skin;
        settings.name = kept.name;
    }
    if (ui::enabledButton(dl, font, "APPLY", (W - 56) - 412, barY, 200, 58, 28, ui::gold, isPending, ui::darkText))
        applyVideoAndRemember();
    if (ui::button(dl, font, "CLOSE", (W - 56) - 200, barY, 200, 58, 28, ui::darkButton, ui::white)) {
        closeSettings();
        if (!settingsOpen)
            return;
    }

    if (!applyDialogOpen)
        return;
    ui::fillRect(dl, 0, 0, W, H, {0, 0, 0, 0.6f}, 0);
    const float px = (W - 760) / 2;
    const float py = (H - 250) / 2;
    ui::fillRect(dl, px, py, 760, 250, {0.06f, 0.06f, 0.06f, 0.98f}, 18);
    ui::textCentred(dl, font, "Apply the changes?", 38, W / 2, py + 34, ui::white);
    ui::textCentred(dl, font, "Some display or graphics settings were changed and not applied.", 22, W / 2, py + 96,
                    ui::withAlpha(ui::white, 0.8f));
    const float by = py + 250 - 88;
    if (ui::button(dl, font, "APPLY", px + 40, by, 210, 58, 28, ui::gold, ui::darkText)) {
        if (window)
            applySettings();
        appliedSettings = settings;
        applyDialogOpen = false;
        closeSettings();
    } else if (ui::button(dl, font, "DISCARD", px + 275, by, 210, 58, 28, ui::darkButton, ui::white)) {
        settings.display = appliedSettings.display;
        settings.graphics = appliedSettings.graphics;
        settings.fov = appliedSettings.fov;
        settings.showFps = appliedSettings.showFps;
        settings.safeZone = appliedSettings.safeZone;
        applyDialogOpen = false;
        closeSettings();
    } else if (ui::button(dl, font, "CANCEL", px + 510, by, 210, 58, 28, ui::darkButton, ui::white)) {
        applyDialogOpen = false;
    }
}

void TavrokApp::resetSettingsTab() {
    const Settings defaults;
    switch (settingsTab) {
    case 0:
        settings.display = defaults.display;
        settings.graphics.brightness = defaults.graphics.brightness;
        settings.showFps = defaults.showFps;
        settings.safeZone = defaults.safeZone;
        break;
    case 1: {
        const int preset = ::GraphicsSettings::qualityForGpu(gpuName);
        takePreset(settings.graphics, preset, false);
        settings.graphics.preset = preset;
        settings.fov = defaults.fov;
        break;
    }
    case 2:
        settings.sensitivity = defaults.sensitivity;
        settings.adsMult = defaults.adsMult;
        settings.invertY = defaults.invertY;
        settings.sprintByDefault = defaults.sprintByDefault;
        settings.aimToggle = defaults.aimToggle;
        settings.bots = defaults.bots;
        break;
    case 4:
        settings.master = defaults.master;
        settings.music = defaults.music;
        settings.sfx = defaults.sfx;
        break;
    case 5:
        settings.padSens = defaults.padSens;
        settings.padAdsMult = defaults.padAdsMult;
        settings.invertY = defaults.invertY;
        settings.padVibration = defaults.padVibration;
        break;
    default:
        break;
    }
}

void TavrokApp::drawDisplayTab(ui::SettingsLayout& row) {
    std::vector<Display::Monitor> monitors = Display::monitors();
    if (monitors.empty()) {
        Display::Monitor standBy;
        standBy.name = "Monitor";
        standBy.width = 1920;
        standBy.height = 1080;
        standBy.refreshRate = 60;
        standBy.refreshRates = {60};
        monitors.push_back(standBy);
    }
    DisplaySettings& d = settings.display;
    int shown = d.monitor >= 0 ? d.monitor : (window ? Display::currentMonitor(window) : 0);
    shown = std::clamp(shown, 0, static_cast<int>(monitors.size()) - 1);
    if (monitors.size() >= 2) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            char label[96];
            std::snprintf(label, sizeof label, "%zu: %d x %d  %d Hz", i + 1, monitors[i].width, monitors[i].height,
                          monitors[i].refreshRate);
            names.emplace_back(label);
        }
        int chosen = shown;
        ui::settingsChoice(row, "Monitor", names, chosen, "The monitor the game is shown on.");
        if (chosen != shown) {
            d.monitor = chosen;
            d.width = d.height = d.refreshRate = 0;
            shown = chosen;
        }
    }
    const Display::Monitor& monitor = monitors[static_cast<std::size_t>(shown)];
    int mode = std::clamp(d.windowMode, 0, 2);
    ui::settingsChoice(row, "Window Mode", {"Windowed", "Windowed Fullscreen", "Fullscreen"}, mode,
                       "Fullscreen gives the game the whole monitor and the lowest input delay. Windowed Fullscreen is "
                       "a borderless window: Alt-Tab is instant.");
    d.windowMode = mode;

    const std::vector<Display::Resolution> sizes = Display::resolutionChoices(monitor);
    std::vector<std::string> sizeNames{"Native  " + std::to_string(monitor.width) + " x " + std::to_string(monitor.height)};
    std::vector<std::pair<int, int>> sizeValues{{0, 0}};
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        sizeNames.emplace_back(sizes[i].label ? sizes[i].label : "");
        sizeValues.emplace_back(sizes[i].width, sizes[i].height);
    }
    int size = 0;
    for (std::size_t i = 0; i < sizeValues.size(); ++i)
        if (sizeValues[i].first == d.width && sizeValues[i].second == d.height)
            size = static_cast<int>(i);
    ui::settingsChoice(row, "Resolution", sizeNames, size,
                       "The size of the picture in Fullscreen and of the window in Windowed. Native is the monitor's "
                       "own resolution: the sharpest.");
    d.width = sizeValues[static_cast<std::size_t>(size)].first;
    d.height = sizeValues[static_cast<std::size_t>(size)].second;

    std::vector<int> rates{0};
    std::vector<std::string> rateNames{monitor.refreshRate >= 1
                                           ? "Automatic  " + std::to_string(monitor.refreshRate) + " Hz"
                                           : std::string("Automatic")};
    for (int rate : monitor.refreshRates)
        if (rate >= 1) {
            rates.push_back(rate);
            rateNames.push_back(std::to_string(rate) + " Hz");
        }
    int rate = static_cast<int>(std::find(rates.begin(), rates.end(), d.refreshRate) - rates.begin());
    if (rate >= static_cast<int>(rates.size()))
        rate = 0;
    ui::settingsChoice(row, "Refresh Rate", rateNames, rate,
                       "How many times a second the monitor redraws in Fullscreen. Automatic uses the highest it "
                       "offers.");
    d.refreshRate = rates[static_cast<std::size_t>(rate)];

    int vsync = std::clamp(d.vsync, 0, 2);
    ui::settingsChoice(row, "V-Sync", {"OFF", "ON", "Adaptive"}, vsync,
                       "OFF: frames are shown the moment they are ready (lowest delay, the picture can tear). ON: "
                       "waits for the monitor. Adaptive: waits only while the game is faster than the monitor.");
    d.vsync = vsync;

    std::vector<std::string> capNames;
    for (int cap : frameCaps)
        capNames.push_back(cap < 0 ? "Match refresh rate" : cap == 0 ? "Unlimited" : std::to_string(cap) + " FPS");
    int cap = static_cast<int>(std::find(std::begin(frameCaps), std::end(frameCaps), d.maxFps) - std::begin(frameCaps));
    if (cap >= 20)
        cap = 0;
    ui::settingsChoice(row, "Frame Rate Limit", capNames, cap,
                       "The most frames a second the game draws. Unlimited keeps the graphics card at 100 %. Default: "
                       "250.");
    d.maxFps = frameCaps[cap];

    ui::settingsSlider(row, "3D Resolution", d.renderScale, 0.5f, 1.0f, "%.0f %%", 100,
                       "The size the island is drawn at before it is stretched to the screen. Lower is faster and "
                       "softer; menus and the HUD stay sharp.");
    ui::settingsSlider(row, "Brightness", settings.graphics.brightness, 0.6f, 1.5f, "%.0f %%", 100,
                       "How bright the picture is (the exposure of the camera). Default: 100 %.");
    ui::settingsToggle(row, "Show FPS (F10)", settings.showFps,
                       "The frame rate in the corner of the screen. F10 a second time shows where the frame's time "
                       "goes.");
    ui::settingsSlider(row, "HUD Safe Zone", settings.safeZone, 0, 0.12f, "%.0f %%", 100,
                       "Moves the HUD in from the edges of the screen (for TVs that cut the border off).");
}

void TavrokApp::drawGraphicsTab(ui::SettingsLayout& row) {
    GraphicsSettings& g = settings.graphics;
    const int recommended = ::GraphicsSettings::qualityForGpu(gpuName);
    std::vector<std::string> presets;
    for (int i = 0; i < 6; ++i)
        presets.push_back(std::string(::GraphicsSettings::qualityName(i)) + (i == recommended ? "  (Recommended)" : ""));
    int preset = std::clamp(g.preset, 0, 5);
    const int before = preset;
    ui::settingsChoice(row, "Quality Preset", presets, preset,
                       "Sets every option below at once. Epic is Kelmor Engine's full lighting (sun shadows, ambient "
                       "occlusion, global illumination, reflections). Performance Mode and Low keep the frame rate up "
                       "on a weak graphics card.");
    if (preset != before) {
        if (preset <= 4)
            takePreset(g, preset, true);
        g.preset = preset;
    }

    ui::settingsRow(row, "Graphics Card", "The graphics card the game is drawn with, and the renderer.");
    ui::textRight(row.dl, row.font, gpuName.empty() ? std::string("Unknown") : gpuName, 20, row.x + row.w - 14, row.y + 17,
                  ui::withAlpha(ui::white, 0.85f));
    row.y += 64;

    int backEnd = 0;
    for (int i = 0; i < 3; ++i)
        if (settings.rhi == backEndIds[i])
            backEnd = i;
    const int backEndBefore = backEnd;
    ui::settingsChoice(row, "Rendering Mode", {"Vulkan", "DirectX 12", "OpenGL"}, backEnd,
                       "The graphics API the game is drawn with. Vulkan is the default and the fastest; DirectX 12 is "
                       "the other modern choice; OpenGL is the oldest. Takes effect the next time the game starts.");
    if (backEnd != backEndBefore) {
        settings.rhi = backEndIds[backEnd];
        settings.rhiChosen = true;
        settings.save(settingsPath);
        notify("Rendering Mode: restart the game to use it", vec4Of(ui::gold));
    }

    const GraphicsSettings copy = g;
    ui::settingsChoice(row, "Anti-Aliasing", {"OFF", "FXAA", "TAA"}, g.antiAliasing,
                       "Smooths jagged edges. FXAA is almost free. TAA is the cleanest in motion and costs a little "
                       "more.");
    ui::settingsChoice(row, "Shadows",
                       {"OFF", "Low  (1 cascade, 60 m)", "Medium  (2 cascades, 130 m)", "High  (4 cascades, soft)"},
                       g.shadows, "Shadows of the sun. The most expensive option: the island is drawn again for every "
                                  "cascade.");
    int distance = 0;
    for (int i = 1; i < 4; ++i)
        if (std::fabs(viewDistances[i] - g.viewDistance) < std::fabs(viewDistances[distance] - g.viewDistance))
            distance = i;
    const int distanceBefore = distance;
    ui::settingsChoice(row, "View Distance", {"Near", "Medium", "Far", "Epic"}, distance,
                       "How far trees, props and details are drawn before they are simplified or hidden.");
    if (distance != distanceBefore)
        g.viewDistance = viewDistances[distance];
    ui::settingsChoice(row, "Textures",
                       {"Low", "Medium  (4x filtering)", "High  (8x filtering)", "Epic  (16x filtering)"},
                       g.textureQuality,
                       "How sharp surfaces stay far away and at flat angles (anisotropic filtering). Low also blurs "
                       "them a step.");
    ui::settingsChoice(row, "Effects", {"Low", "High"}, g.effects,
                       "High adds volumetric fog, light shafts and screen-space reflections.");
    ui::settingsToggle(row, "Ambient Occlusion", g.ambientOcclusion,
                       "Soft shading in corners, under roofs and inside tree crowns.");
    ui::settingsToggle(row, "Bloom", g.bloom, "The glow around the sun, lamps and bright surfaces.");
    ui::settingsChoice(row, "Global Illumination", {"Sky Light", "Light Probes", "Full  (probes + screen space)"},
                       g.globalIllumination,
                       "Light that bounces between surfaces: a red wall tints the floor beside it. Sky Light is the "
                       "cheapest.");
    ui::settingsSlider(row, "Sharpening", g.sharpening, 0, 1, "%.0f %%", 100,
                       "Gives back the fine detail anti-aliasing softens. Default: 60 %.");
    ui::settingsToggle(row, "Outlines", g.outlines,
                       "Cartoon ink lines along the edges of characters, buildings and props. OFF keeps the clean "
                       "look.");
    ui::settingsSlider(row, "Brightness", g.brightness, 0.6f, 1.5f, "%.0f %%", 100,
                       "How bright the picture is (the exposure of the camera). Default: 100 %.");
    ui::settingsSlider(row, "Field of View", settings.fov, 70, 110, "%.0f", 1, "How wide the camera sees. Default: 70.");
    if (g.antiAliasing != copy.antiAliasing || g.shadows != copy.shadows || g.viewDistance != copy.viewDistance ||
        g.effects != copy.effects || g.ambientOcclusion != copy.ambientOcclusion || g.bloom != copy.bloom ||
        g.globalIllumination != copy.globalIllumination || g.textureQuality != copy.textureQuality ||
        g.outlines != copy.outlines)
        g.preset = 5;
}

void TavrokApp::drawKeybindsTab(ui::SettingsLayout& row) {
    static const char* const keys[][2] = {
        {"Move", "W A S D"},          {"Jump / Glider", "Space"},
        {"Sprint", "Shift"},          {"Crouch / Slide", "Ctrl"},
        {"Auto-Run (toggle)", "="},   {"Fire / Swing", "Left Mouse"},
        {"Aim Down Sights", "Right Mouse"}, {"Reload", "R"},
        {"Use / Pick Up / Open", "E"}, {"Harvesting Tool", "F"},
        {"Weapon Slots", "1 2 3 4 5"}, {"Inventory", "Tab"},
        {"Map", "M"},                 {"Emote", "B"},
        {"Build: Wall / Floor / Stairs / Roof", "Q  X  C  V"}, {"Build Mode (toggle)", "F5"},
    };
    const float half = (row.w - 12) / 2;
    const float top = row.y;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const float x = row.x + (i % 2 ? half + 12 : 0);
        const float y = top + 44.0f * static_cast<float>(i / 2);
        ui::fillRect(row.dl, x, y, half, 38, ui::withAlpha(ui::white, 0.04f), 8);
        ui::textLeft(row.dl, row.font, keys[i][0], 20, x + 12, y + 8, ui::white);
        ui::goldText(row.dl, row.font, keys[i][1], 20, x + half - 12, y + 8, ui::AlignRight);
    }
    row.y = top + 44.0f * static_cast<float>((std::size(keys) + 1) / 2);
}

} // namespace tavrok
