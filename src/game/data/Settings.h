#pragma once
/// The player's settings: controls, audio, HUD, display, graphics, outfit, name, bot count, game server, mode,
/// the hub's device id and port, and the chosen graphics back end; and their file "KelmorTavrok_settings.json".
///
/// The application holds one record for its whole run, loads it at start-up and saves it whenever a change is
/// confirmed; `main` reads "rhiChosen" and "rhi" of the same file before the application exists. Loading reads
/// key by key over the current values and stops at the first value of a wrong type; neither load nor save
/// reports anything. Main thread.

#include <cstdint>
#include <string>

namespace tavrok {

struct Settings;

/// The display block: what the display's apply step takes.
struct DisplaySettings {
    int32_t monitor = -1; ///< negative: the monitor that holds the window
    int32_t windowMode = 2; ///< 0 windowed, 1 borderless over the monitor, 2 fullscreen
    int32_t width = 0; ///< 0: the monitor's own size
    int32_t height = 0;
    int32_t refreshRate = 0; ///< Hz; 0 automatic
    int32_t vsync = 0; ///< 0 off, 1 on, 2 adaptive
    int32_t maxFps = 250; ///< 0 no cap; negative: the refresh rate in use
    float renderScale = 1.0f; ///< 0.5 to 1.0 of the screen size

    /// Whether the display and graphics options of two settings records agree (floats compared exactly, so a
    /// NaN never equals anything). Controls, audio, name and network options are not compared.
    static bool equals(const Settings& a, const Settings& b);
};

/// The stored graphics choices: the quality preset and the single options it sets.
struct GraphicsSettings {
    int32_t preset = -1; ///< 0 Performance Mode .. 4 Epic; negative: none chosen yet
    int32_t shadows = 3; ///< 0 off .. 3 high
    bool ambientOcclusion = true;
    bool bloom = true;
    int32_t antiAliasing = 2; ///< 0 off, 1 FXAA, 2 TAA
    float brightness = 1.0f; ///< 0.6 to 1.5
    int32_t effects = 1; ///< 0 low, 1 high
    int32_t globalIllumination = 2; ///< 0 sky light, 1 probes, 2 full
    float viewDistance = 1.0f;
    float sharpening = 0.6f; ///< 0 to 1
    int32_t textureQuality = 2; ///< 0 to 3
    bool outlines = false;
};

/// The default game server's host name: none, so a fresh installation plays offline against bots and starts no
/// hub until the player names a server (no public game server exists for it to reach).
inline constexpr char kDefaultServer[] = "";

struct Settings {
    float sensitivity = 0.1f; ///< degrees per mouse count
    float padSens = 1.0f;
    float padAdsMult = 0.55f;
    bool padVibration = true;
    float adsMult = 0.38f;
    float fov = 70.0f; ///< degrees
    bool invertY = false;
    bool sprintByDefault = false;
    bool aimToggle = false;
    float master = 0.8f; ///< volumes 0 to 1
    float music = 0.6f;
    float sfx = 1.0f;
    bool showFps = true;
    bool showProfiler = false;
    DisplaySettings display;
    GraphicsSettings graphics;
    float safeZone = 0.0f; ///< share of the screen the HUD moves in from the edges
    std::string skin = "hero_vanguard";
    int32_t bots = 39;
    std::string name = "Kelmor";
    std::string server = kDefaultServer; ///< empty: offline matches, no hub
    int32_t serverPort = 7790;
    std::string mode = "bt"; ///< "bt", "nobuild", "arena" or "builder"
    std::string deviceId;
    int32_t hubPort = 7780;
    std::string rhi = "vulkan"; ///< "vulkan", "dx12" or "opengl"
    bool rhiChosen = false; ///< only then does rhi count

    /// The file text: every field, keys sorted, two blanks per level, no final line end.
    std::string toText() const;
    /// Applies a file text over the record (the load's rules); false when the text is not JSON at all.
    bool applyText(const std::string& text);
    /// Writes the whole record through a safe whole-file write; a failure leaves the old file and is silent.
    void save(const std::string& path) const;
    /// Reads the file over the record; a missing or unreadable file changes nothing.
    void load(const std::string& path);
};

} // namespace tavrok
