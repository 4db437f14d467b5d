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
#include "game/ui/HudGamepad.h"
#include "game/ui/HudState.h"
#include "gameplay/GameWorld.h"
#include "render/renderer/Camera.h"
#include "render/renderer/Renderer.h"
#include "scene/Scene.h"
#include "sequencer/camera/SpringArm.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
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

namespace KelmorOnline {
struct Result;
} // namespace KelmorOnline

namespace tavrok {
class BucksClient;
namespace ui {
struct SettingsLayout;
} // namespace ui

class GameServices;
class Hub;
class MatchClient;

/// The unit view direction for a yaw and pitch in degrees: (-sin yaw cos pitch, sin pitch, -cos yaw cos pitch).
glm::vec3 viewDirection(float yawDegrees, float pitchDegrees);

/// The emote wheel's sector for a pointer offset in screen pixels (y down): -1 within 45 px of the centre; else 0
/// straight up (30 degrees either side), 1 to 5 clockwise.
int emoteWheelSector(float x, float y);

/// The in-match HUD's shrink into the safe zone: 1 - 2 z, 0.76 above 0.12; 1 (no change) for a negative zone.
float safeZoneScale(float safeZone);
/// The island as the game plays it: the level's player characters removed, the film toe at 0.45, and no collision
/// on the instanced meshes of actors named "KTCar_..." (the cars are the match's own bodies).
void prepareIsland(Scene& island);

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
    /// Makes the K-Bucks store client and restores its sign-in from the file beside the profile.
    void bucksLoadSession();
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
    /// One HUD frame on a display of width x height pixels (drawHud's body).
    void drawHudFrame(ImDrawList* list, float width, float height, float dt);
    /// The emote wheel in the middle of a width x height display.
    void drawEmoteWheel(ImDrawList* list, float width, float height);
    /// Throws the local fighter's inventory slot out in front of it (nothing on an online client).
    void dropInventorySlot(int index);
    /// A prompt text with its key tags naming the pad's buttons while the pad is in use.
    std::string gamepadPromptText(const std::string& text) const;

    // --- automated runs (main thread) -------------------------------------------------------------------------

    void runAutomation(float dt);
    void scheduleShot(float time, const std::string& name);
    void takeScreenshots();
    /// The lobby's store test and settings-menu test of automated runs (TAVROK_STORETEST, TAVROK_MENUTEST).
    void runStoreTest();
    void runMenuTest();

    // --- the lobby's screens and their state (src/game/front/lobby/) -------------------------------------------

    void drawTopBar(float width);
    /// One round icon button of the top bar ("power" or "gear") left of the running x, which moves 46 units
    /// left; true when clicked.
    bool drawTopBarIcon(ImDrawList* list, float& x, const char* name, bool danger);
    void drawControlsHint(ImDrawList* list);
    void drawQuitDialog(ImDrawList* list, ImFont* font);
    void drawNews(float width, float height);
    void drawCareer(float width, float height);
    void drawLocker(float width, float height);
    void drawItemShop(float width, float height);
    void drawPass(float width, float height);
    void drawBucksStore(float width, float height);
    /// Buys the premium pass, with the bundle's levels when `withLevels`; opens the K-Bucks store when short.
    void buyPass(bool withLevels);
    /// One item of the store catalogue as a shop card (reference units); nothing for an unknown id.
    void drawShopCard(ImDrawList* list, const std::string& id, float x, float y, float w, float h);
    /// The K-Bucks icon and an amount centred on `centreX`, with a struck-out old amount when `oldAmount` > 0.
    void drawPrice(ImDrawList* list, float centreX, float y, std::int64_t amount, float size,
                   const glm::vec4& colour, std::int64_t oldAmount);
    /// Whether an owned cosmetic is in the loadout (an emote: in any of the six slots).
    bool isEquipped(const std::string& id) const;
    /// Puts an owned cosmetic into the loadout and saves the settings and the profile.
    void equipCosmetic(const std::string& id);
    /// The loadout text the open locker chooser edits.
    std::string& equippedSlot();
    /// Shows a short message near the top of the display for 2.6 seconds.
    void notify(const std::string& text, const glm::vec4& colour);
    /// Pending party invitations and incoming friend requests (the top bar's badge); 0 while no hub lists exist.
    int friendRequestCount() const;
    /// Closes the settings screen (saving them) or, with video changes pending, asks whether to apply them.
    void closeSettings();
    void resetSettingsTab();
    /// Applies the video settings and makes them the applied ones, then saves.
    void applyVideoAndRemember();
    void drawDisplayTab(ui::SettingsLayout& row);
    void drawGraphicsTab(ui::SettingsLayout& row);
    void drawKeybindsTab(ui::SettingsLayout& row);
    /// Asks the hub for the friends list and the party again (nothing without a hub).
    void hubRefresh();
    /// The answer to a friend request or a party invitation of the friends panel: a notice, then a refresh.
    void onFriendAnswer(const KelmorOnline::Result& result, const std::string& name, bool invite);
    /// Saves and closes the settings, or asks the frame for a display change when the display part changed.
    void confirmSettings();

    bool bucksStoreOpen = false; ///< the K-Bucks store overlay
    BucksClient* bucksClient = nullptr; ///< the K-Bucks store client the overlay drives (not owned); null: none
    int storeStep = 0; ///< the automated store test's step
    int menuStep = 0; ///< the automated settings-menu test's step
    bool applyDialogOpen = false; ///< the settings screen asks "Apply the changes?"
    bool displayChangeRequested = false; ///< the frame applies the new display mode
    bool quitDialogOpen = false;
    std::string pendingPurchase; ///< item whose purchase confirmation is open in the item shop
    std::string lockerChooser; ///< kind whose chooser the locker has open; empty none
    std::string lockerSelection; ///< item selected in the locker's chooser; empty the equipped one
    std::string previewOutfit; ///< outfit shown on the lobby character instead of the equipped one
    std::string previewPet;
    std::string shopSelected; ///< the shop card last clicked
    int lockerScroll = 0; ///< first visible row of the chooser
    int lockerEmoteSlot = 0; ///< 0..5
    int nextEmoteSlot = 0; ///< where the lobby's emote key starts looking
    int emoteRotation = 0; ///< where the match's quick emote starts looking
    int shopTab = 0;
    int newsIndex = 0; ///< 0..2
    std::int64_t passPage = -1; ///< page of ten levels; negative until the pass first draws
    int lobbyEmoteClip = -1; ///< the clip the lobby character is to play; -1 none
    float shopScroll = 0.0f;
    float newsTimer = 0.0f; ///< seconds the news tile has shown
    float heroYaw = 8.0f; ///< degrees
    float heroZoom = 1.0f; ///< 0.5..1.3
    bool heroDragging = false;
    glm::vec2 heroDragStart{0.0f}; ///< pixels
    int scriptedClickFrames = 0; ///< frames left of an automated click
    glm::vec2 scriptedClickPos{0.0f}; ///< reference units
    int teamSize = 1; ///< 1, 2 or 4
    std::int64_t partyPlayTime = 0; ///< Unix seconds of this leader's latest PLAY
    std::string noticeText;
    glm::vec4 noticeColour{1.0f};
    float noticeTime = 0.0f; ///< seconds left
    float creditsScroll = 0.0f; ///< reference units, never below 0
    char addFriendName[24] = {}; ///< the friends panel's player-name field

    // --- members ------------------------------------------------------------------------------------------------

    std::unique_ptr<GameServices> services; ///< the application as the game records' callbacks see it
    std::unique_ptr<BucksClient> bucks; ///< the K-Bucks store client (`bucksClient` points at it)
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
    PadState pad; ///< the gamepad's state between frames (`padActive` above is the device-in-use flag)
    /// Reads the gamepad for `pollGamepads`; empty: the first GLFW gamepad. Tests put their readings in.
    std::function<bool(PadReading&)> padReader;

    // In-match interface state kept for the program's life (src/game/front/hud/).
    StormFade stormFade;
    FrameRateMeter frameMeter;
    float profileLogTimer = 0.0f; ///< seconds of shown profiler overlay since its last log line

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
    void runPracticeScript(Fighter& local, float dt);
    void placeProbes();
    void sampleProbes(const std::string& name, const std::vector<unsigned char>& rgb, int width, int height);
};

} // namespace tavrok
