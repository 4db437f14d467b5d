// The game client's application object: construction, initialisation and shutdown.
//
// main builds the object in its own frame; the constructor only brings the members to their defaults and makes the
// match client (no file, window or device is touched). `init` then sets up, in order: the content roots, ImGui with
// its fonts and style, the OpenGL renderer, the catalogue, the settings (from the game folder, or the defaults in
// an automated run), the island with its props and the game world, the lobby stage and the profile; it ends in the
// lobby with its music. `shutdown` undoes it in the reverse order and saves the settings and the profile; an
// automated run saves them into its own folder, never into the game folder.
//
// The render-device road (Vulkan, DirectX 12) is not part of the game yet: main always hands over an OpenGL window,
// and an application given a device refuses to start.

#include "app/TavrokApp.h"

#include "app/automation/Automation.h"
#include "audio/engine/AudioVoices.h"
#include "audio/engine/SoundLibrary.h"
#include "core/Log.h"
#include "game/net/MatchClient.h"
#include "gpu/display/Display.h"
#include "render/renderer/GraphicsSettings.h"
#include "store/Store.h"
#include "game/bucks/BucksClient.h"
#include "game/data/GameServices.h"
#include "game/hub/Hub.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"

#include <glad/gl.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tavrok {

namespace {

bool fontFileExists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

/// Body font at 20 px and display font at 64 px from the asset root, each only when its file exists; a missing
/// body font is ImGui's default, a missing display font takes the body font.
void loadFonts(const std::string& assetRoot, ImFont*& bodyFont, ImFont*& displayFont) {
    ImGuiIO& io = ImGui::GetIO();
    const std::string body = assetRoot + "/fonts/Roboto-Medium.ttf";
    const std::string display = assetRoot + "/tavrok/fonts/LilitaOne-Regular.ttf";
    if (fontFileExists(body))
        bodyFont = io.Fonts->AddFontFromFileTTF(body.c_str(), 20.0f);
    if (fontFileExists(display))
        displayFont = io.Fonts->AddFontFromFileTTF(display.c_str(), 64.0f);
    if (!bodyFont)
        bodyFont = io.Fonts->AddFontDefault();
    if (!displayFont)
        displayFont = bodyFont;
}

void applyStyle() {
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 10.0f;
    style.FrameRounding = 8.0f;
    style.GrabRounding = 8.0f;
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.06f, 0.07f, 0.16f, 0.92f);
    style.Colors[ImGuiCol_FrameBg] = ImVec4(0.14f, 0.18f, 0.36f, 1.0f);
    style.Colors[ImGuiCol_CheckMark] = ImVec4(1.0f, 0.84f, 0.18f, 1.0f);
    style.Colors[ImGuiCol_SliderGrabActive] = ImVec4(1.0f, 0.84f, 0.18f, 1.0f);
}

/// What the game's records call back into the application for: the profile's save, notices, sounds and the web
/// browser.
class AppServices final : public GameServices {
public:
    explicit AppServices(TavrokApp& app) : app_(app) {}
    void saveProfile() override { app_.profile.save(app_.profilePath); }
    void notify(const std::string& text, const glm::vec4& colour, float /*seconds*/) override {
        app_.notify(text, colour);
    }
    void playSound(const std::string& name, float volume, float pitch) override {
        Audio::playSound(name, volume, pitch);
    }
    void openAddress(const std::string& address) override { openInBrowser(address); }

private:
    TavrokApp& app_;
};

} // namespace

void prepareIsland(Scene& island) {
    std::vector<entt::entity> characters;
    for (auto [entity, character] : island.registry.view<CharacterComponent>().each())
        characters.push_back(entity);
    for (entt::entity entity : characters)
        island.destroyEntity(entity);
    for (auto [entity, post] : island.registry.view<PostProcessComponent>().each())
        post.filmToe = 0.45f;
    for (auto [entity, instanced, name] : island.registry.view<InstancedMeshComponent, NameComponent>().each())
        if (name.name.rfind("KTCar_", 0) == 0)
            instanced.collision = 0;
}

TavrokApp::TavrokApp()
    : matchClient(std::make_unique<MatchClient>()), services(std::make_unique<AppServices>(*this)) {
    camera.position = glm::vec3(6.0f, 3.5f, 10.0f);
    camera.yaw = 30.0f;
    camera.pitch = -14.0f;
    camera.roll = 0.0f;
    camera.fov = 60.0f;
    camera.nearPlane = 0.05f;
    camera.farPlane = 1500.0f;
}

TavrokApp::~TavrokApp() = default;

bool TavrokApp::init(GLFWwindow* mainWindow, const std::string& folder, const std::string& runFolder,
                     rhi::Device* renderDevice) {
    window = mainWindow;
    device = renderDevice;
    gameFolder = folder;
    autotestFolder = runFolder;
    if (device) {
        Log::print(2, "LogGame", "The game does not run on a render device yet; start it with -opengl");
        return false;
    }

    const std::string assetRoot = (fs::path(gameFolder) / "assets").string();
    Scene::setAssetRoot(assetRoot);
    Audio::addSoundFolder((fs::path(gameFolder) / "assets/tavrok/sounds").string(), true);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    loadFonts(assetRoot, bodyFont, displayFont);
    applyStyle();

    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 410 core");
    if (!renderer.init())
        return false;

    catalog.load(assetRoot);

    settingsPath = (fs::path(gameFolder) / "KelmorTavrok_settings.json").string();
    settings.load(settingsPath);
    if (automated()) {
        settings = Settings();
        settingsPath = (fs::path(autotestFolder) / "KelmorTavrok_settings.json").string();
        if (auto named = automation::variable("TAVROK_USESETTINGS"))
            settings.load(*named);
    }
    Audio::setMasterVolume(settings.master);
    startHub();

    if (const GLubyte* name = glGetString(GL_RENDERER))
        gpuName = reinterpret_cast<const char*>(name);
    if (settings.graphics.preset < 0) {
        const int preset = ::GraphicsSettings::qualityForGpu(gpuName);
        settings.graphics = storedValuesOf(::GraphicsSettings::forQuality(preset), preset);
        Log::print(0, "LogGame", "Graphics card \"%s\": starting on the %s preset", gpuName.c_str(),
                   ::GraphicsSettings::qualityName(preset));
    }
    if (automated()) {
        const int preset = automation::integer("TAVROK_PRESET").value_or(4);
        settings.graphics = storedValuesOf(::GraphicsSettings::forQuality(preset), preset);
        if (auto shadows = automation::integer("TAVROK_SHADOWS"))
            settings.graphics.shadows = *shadows;
        if (auto textures = automation::integer("TAVROK_TEXTURES"))
            settings.graphics.textureQuality = *textures;
        renderer.applySettings(renderValuesOf(settings.graphics));
        if (automation::isSet("TAVROK_FULLSCREEN"))
            Display::apply(window, displayOf(settings.display));
    } else {
        applySettings();
    }
    appliedSettings = settings;

    levelPath = (fs::path(gameFolder) / "Levels/KelmorTavrok_QX.klevel").string();
    if (auto level = automation::variable("TAVROK_LEVEL"))
        levelPath = *level;
    if (!island.loadLevel(levelPath)) {
        Log::print(2, "LogGame", "Could not load the island %s", levelPath.c_str());
        return false;
    }
    prepareIsland(island);
    if (!automation::isSet("TAVROK_NOWORLD"))
        world.begin(island);
    lobby.playEmoteMusic = [this](int emote) { setEmoteMusic(emote); };
    lobby.build(lobbyScene, assetRoot);

    profilePath = (fs::path(gameFolder) / "KelmorTavrok_profile.json").string();
    profile.load(profilePath);
    if (automated()) {
        // An automated run writes nothing into the game folder: its store sign-in file lives in its own folder.
        profilePath = (fs::path(autotestFolder) / "KelmorTavrok_profile.json").string();
        bucksLoadSession();
        if (automation::isSet("TAVROK_STORETEST")) {
            profile = Profile();
            settings.skin = "hero_vanguard";
        }
    } else {
        bucksLoadSession();
    }

    const bool keepOutfit = profile.wallet.owns(Store::catalogue(), settings.skin) ||
                            (automated() && automation::isSet("TAVROK_USESETTINGS"));
    if (!keepOutfit || !catalog.resolveCosmetic(settings.skin))
        settings.skin = "hero_vanguard";

    if (!profile.claimPassRewards(catalog.passRewards).empty() && !automated())
        profile.save(profilePath);
    profile.refreshDailyQuests();

    state = 0;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    lobbyMusic = Audio::playLoop("music_lobby", settings.music * 0.5f, false, origin, 4.0f, 60.0f);
    Log::print(0, "LogGame", "Kelmor Tavrok ready (%zu weapons, %zu items, %zu outfits)", catalog.weapons.size(),
               catalog.items.size(), catalog.outfits.size());
    return true;
}

void TavrokApp::bucksLoadSession() {
    bucks = std::make_unique<BucksClient>(*services, profile);
    bucks->profilePath = profilePath;
    bucks->load();
    bucksClient = bucks.get();
}

void TavrokApp::startHub() {
    HubHost host;
    host.settings = &settings;
    host.settingsPath = settingsPath;
    host.automatedRun = automated();
    host.inMatch = [this] { return state == 5; };
    host.inLobby = [this] { return state == 0; };
    host.matchClient = [this] { return matchClient.get(); };
    host.startOnline = [this] { startOnline(); };
    hub = std::make_unique<Hub>(std::move(host));
}

int TavrokApp::frameRateCap() const {
    if (automated())
        return 0;
    return Display::frameRateCap(window, displayOf(appliedSettings.display));
}

void TavrokApp::shutdown() {
    if (match) {
        match->clear();
        match.reset();
    }
    settings.save(settingsPath);
    world.stop();
    island.clear();
    lobbyScene.clear();
    profile.save(profilePath);
    hub.reset();
    renderer.releaseGpu();
    Scene::releaseCaches();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
}

} // namespace tavrok
