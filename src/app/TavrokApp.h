#pragma once
/// The game client's application object. `main` constructs it in its own frame, calls `init` once, `frame` once per
/// pass of the main loop and, at the end, `shutdown`; it then destroys it. It owns the game's two scenes (the
/// island and the lobby stage), the OpenGL renderer, the game world, the match, the settings and the player
/// profile, the user-interface state of the lobby and the match, and the automated-run state.
///
/// The screens (lobby, HUD, overlays) are members too; they live in src/game/front/ (lobby/ and hud/) and call the
/// application back. Everything runs on the main thread; only the store inbox is shared with worker threads, under
/// its own mutex.

#include "app/automation/Automation.h"
#include "game/data/Catalog.h"
#include "game/data/Profile.h"
#include "game/data/Settings.h"
#include "game/lobby/Lobby.h"
#include "game/match/Match.h"
#include "gameplay/GameWorld.h"
#include "render/renderer/Camera.h"
#include "render/renderer/Renderer.h"
#include "scene/Scene.h"
#include "sequencer/camera/SpringArm.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

struct GLFWwindow;
struct GraphicsSettings;
namespace Display {
struct Settings;
} // namespace Display
struct ImFont;
struct ImDrawList;
namespace rhi {
class Device;
} // namespace rhi

namespace tavrok {

class Hub;
class MatchClient;

/// The unit view direction for a yaw and pitch in degrees: (-sin yaw cos pitch, sin pitch, -cos yaw cos pitch).
glm::vec3 viewDirection(float yawDegrees, float pitchDegrees);

/// The emote wheel's sector for a pointer offset in screen pixels (y down): -1 within 45 px of the centre; else 0
/// straight up (30 degrees either side), 1 to 5 clockwise.
int emoteWheelSector(float x, float y);

/// The in-match HUD's shrink into the safe zone: 1 - 2 z, 0.76 above 0.12; 1 (no change) for a negative zone.
float safeZoneScale(float safeZone);
/// The renderer's values of the stored graphics choices, and the stored choices of a preset's values.
::GraphicsSettings renderValuesOf(const GraphicsSettings& stored);
GraphicsSettings storedValuesOf(const ::GraphicsSettings& values, int preset);
/// The display's record of the stored display block.
Display::Settings displayOf(const DisplaySettings& stored);

/// Moves the list's vertices from `firstVertex` on toward the centre of a `width` x `height` screen by `scale`
/// (nothing when `scale` is not below 1).
void shrinkVertices(ImDrawList* list, int firstVertex, float scale, float width, float height);
/// The icon's file under the asset root: "tavrok/icons/" before "tavrok/ui/"; "__map" is the minimap picture or
/// the island's colour picture. Empty when none exists.
std::string iconFile(const std::string& assetRoot, const std::string& name);

/// A neutral match input that keeps the aim direction: yaw = look yaw + 180, pitch = look pitch.
FighterInput neutralInput(float lookYaw, float lookPitch);

/// The scene features a TAVROK_OFF text turns off (words anywhere in it: "gi" means "dgi" unless "ssgi" is there).
struct SceneFeatureOffs {
    bool dynamicGI = false;
    bool screenSpaceGI = false;
    bool ssao = false;
    bool capsuleShadows = false;
    bool ssr = false;
    bool taa = false;
    bool lightShafts = false;
    bool bloom = false;
    bool grade = false;
    bool fog = false;
    bool contactShadows = false;
    bool groundBounce = false;
};
SceneFeatureOffs featureOffsOf(const std::string& text);
/// Turns the features off on the scene's components (they stay off).
void applyFeatureOffs(Scene& scene, const SceneFeatureOffs& off);

/// A world point's pixel in a picture of `width` x `height` (columns from the left, rows from the bottom); not on
/// screen behind the camera or within 6 pixels of an edge.
struct ProbePixel {
    bool onScreen = false;
    int x = 0;
    int y = 0;
};
ProbePixel projectProbe(const Camera& camera, const glm::vec3& point, int width, int height);
/// The mean colour of the 9 x 9 pixels around (x, y) of packed RGB rows, 0..255.
glm::vec3 averageAround(const std::vector<unsigned char>& rgb, int width, int x, int y);

class TavrokApp {
public:
    /// Results of store requests, filled by the store client's worker threads (the store client defines it).
    struct BucksInbox;

    TavrokApp();
    ~TavrokApp();
    TavrokApp(const TavrokApp&) = delete;
    TavrokApp& operator=(const TavrokApp&) = delete;

    // --- life (main thread) -------------------------------------------------------------------------------------

    /// Fonts, style, renderer, catalogue, settings, the island, the lobby stage and the profile. False when the
    /// game cannot run (logged). `device` is null on the OpenGL road.
    bool init(GLFWwindow* window, const std::string& gameFolder, const std::string& autotestFolder,
              rhi::Device* device);
    /// One frame of `dt` seconds (at most 0.1; exactly 1/30 in automated runs).
    void frame(float dt);
    /// Frames per second for main's limiter; 0 = no cap (always in automated runs).
    int frameRateCap() const;
    /// Ends the game: the match, the settings and profile files, the world, the scenes, GPU objects and ImGui.
    void shutdown();
    /// True in an automated run.
    bool automated() const { return !autotestFolder.empty(); }

    // --- state changes --------------------------------------------------------------------------------------------

    /// The lobby's frame: its stage and camera (no match running).
    void lobbyFrame(float dt);
    void startOnline();
    void pollMatchStart();
    void startMatch();
    void returnToLobby();
    /// Adds the match to the profile once (never in automated runs) and saves it.
    void creditMatch();
    void setEmoteMusic(int emote);
    void applySettings();

    // --- match input and camera ---------------------------------------------------------------------------------

    /// Keyboard and mouse into the match input record (also kept in `lastInput`), with the look and the emote
    /// wheel.
    FighterInput readMatchInput(float dt);
    void updateCamera(float dt);

    // --- screens --------------------------------------------------------------------------------------------------

    void drawScreens(float dt);
    /// The icon's texture for ImGui images (cached; 0 when the icon cannot be read).
    std::uint64_t iconTexture(const std::string& name);

    // The screens of the front end (src/game/front/lobby/ and src/game/front/hud/).
    void drawLobby(float dt);
    void drawLoading();
    void drawMatchOver();
    void drawHud(ImDrawList* list, float dt);
    /// The island map: the minimap, or the full-screen map with `full`.
    void drawMap(ImDrawList* list, float width, float height, bool full);
    void drawInventory();
    void drawPauseMenu();
    void drawFriendsPanel(ImDrawList* list);
    void drawSettings();
    void drawCredits();
    void drawNotice(float dt);
    void drawProfiler(ImDrawList* list, float width, float height, float dt);
    void pollGamepads(float dt);
    /// Adds the gamepad's share to a match input record.
    void gamepadToInput(FighterInput& input, float dt);
    /// The next equipped emote's clip index to play (-1 none), in turn.
    int nextEmoteClip();

    // --- automated runs (main thread) -------------------------------------------------------------------------

    void runAutomation(float dt);
    void scheduleShot(float time, const std::string& name);
    void takeScreenshots();
    /// The lobby's store test and settings-menu test of automated runs (TAVROK_STORETEST, TAVROK_MENUTEST).
    void runStoreTest();
    void runMenuTest();

    // --- members ------------------------------------------------------------------------------------------------

    std::unique_ptr<Hub> hub; ///< friends, party, chat and presence through the online services
    bool friendsOpen = false; ///< the friends panel is shown
    bool chatOpen = false; ///< the chat window is shown
    bool chatTyping = false; ///< the chat's text entry has the keyboard
    bool leaveAsked = false; ///< the in-match menu's leave confirmation is shown
    std::unique_ptr<MatchClient> matchClient; ///< the online match connection, for the application's whole life
    MatchSetup matchSetup; ///< a match set-up received from the game server and not yet started
    bool matchSetupFromServer = false; ///< a set-up from the game server waits in `matchSetup`
    float sendTimer = 0.0f; ///< seconds since the last input message
    std::shared_ptr<BucksInbox> bucksInbox;

    GLFWwindow* window = nullptr; ///< not owned
    std::string gameFolder;
    std::string autotestFolder; ///< empty: a normal run
    Scene island; ///< the island level
    Catalog catalog;
    Settings settings;
    Settings appliedSettings; ///< the settings as last applied
    Profile profile;
    Renderer renderer; ///< the OpenGL renderer; also holds the frame profiler
    rhi::Device* device = nullptr; ///< not owned; null on the OpenGL road
    GameWorld world;
    std::unique_ptr<Match> match;
    int state = 0; ///< 0..3 lobby screens, 4 loading a match, 5 in a match, 6 match over
    Camera camera;

    // Match camera and look.
    float lookYaw = 0.0f; ///< degrees
    float lookPitch = -8.0f; ///< degrees
    float orbitAngle = 0.0f; ///< radians: a turn around the fighter while it dances
    float autoYawOffset = 0.0f; ///< radians; 0 = none (automated runs)
    float shake = 0.0f; ///< camera shake amount
    bool firstPerson = false; ///< the local fighter's model is hidden for a scope view
    SpringArm cameraArm;

    bool menuOpen = false;
    bool quitRequested = false; ///< main ends its loop after this frame
    bool mapOpen = false;
    bool inventoryOpen = false;
    bool settingsOpen = false; ///< the settings screen
    bool creditsOpen = false;
    int lobbyTab = 0; ///< 0 PLAY, 1 LOCKER, 2 ITEM SHOP, 3 the pass, 4 CAREER
    int settingsTab = 0; ///< 0 display, 1 graphics, ...
    std::string lockerTab; ///< the locker's chosen category
    float fpsAverage = 60.0f;
    float secondsSinceStart = 0.0f;
    float loadingTimer = 0.0f; ///< seconds in state 4
    float matchOverTimer = 0.0f; ///< seconds since the match ended
    ImFont* displayFont = nullptr;
    ImFont* bodyFont = nullptr; ///< the interface's, HUD's and overlays' font
    int lobbyMusic = 0; ///< audio voice ids; 0 none
    int busMusic = 0;
    int emoteMusicVoice = 0;
    int emoteMusicIndex = -1;
    bool matchCredited = false;
    std::string gpuName;
    int frameCount = 0;

    // Match input.
    bool mouseKnown = false; ///< `lastCursor` is a baseline for mouse motion
    glm::dvec2 lastCursor{0.0};
    bool autoRun = false;
    bool aimToggled = false;
    float emoteWheelTimer = 0.0f; ///< seconds B has been held
    bool emoteWheelOpen = false;
    glm::vec2 emoteWheelOffset{0.0f}; ///< pixels
    int pendingEmote = -1; ///< an emote clip to send with the next input; -1 none
    FighterInput lastInput; ///< the latest match input record
    bool padActive = false; ///< the gamepad is the device in use

    // Automated runs (src/app/automation/).
    bool autoQuit = false; ///< main ends its loop after this frame
    float autoClock = 0.0f; ///< seconds: the sum of the automated run's frame steps
    float benchEnd = -1.0f; ///< the benchmark's end on `autoClock`; -1 none
    std::vector<PendingShot> pendingShots;
    std::vector<glm::vec3> probePoints;
    bool probesPlaced = false;
    float mapAt = -1.0f; ///< `autoClock` at which the full map opens; negative none
    AutomationDriver driver;
    ScenarioState scenes;

    std::string settingsPath;
    std::string levelPath;
    std::string profilePath;
    Scene lobbyScene; ///< the lobby's 3D stage
    Lobby lobby; ///< the stage's hero, pads and camera
    Scene* lastRenderedScene = nullptr;
    std::mt19937 random{12345};
    std::map<std::string, std::uint64_t> icons; ///< icon name to texture; 0 = could not be read (looked for once)

private:
    void runMatchSteps(float dt);
    void drawScene(float dt, Scene& scene, int width, int height);
    bool shotDueWithin(float seconds) const;
    int keySlot() const;
    void turnLook(const glm::vec2& motion, const Fighter* local);
    void resetEmoteWheel();
    void startAutomatedMatch();
    void runSettingsPhase();
    void runMatchPhase(float dt);
    void logStatusLine(const Fighter& local);
    void runOnlinePhase();
    void runHubPhase();
    void startHub();
    void runLandingScenarios();
    void runFrameScenarios(Fighter& local);
    void measureBenchmark();
    void placeProbes();
    void sampleProbes(const std::string& name, const std::vector<unsigned char>& rgb, int width, int height);
};

} // namespace tavrok
