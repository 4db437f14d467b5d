#pragma once
/// The automated run's records: a screenshot waiting for its moment, the driver's phase values that last for the
/// whole process, and the readers of the TAVROK_ switches. An automated run plays the game without a person (see
/// TavrokApp::runAutomation); the switches are read only in such a run. Main thread only.

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavrok {

/// A screenshot to take at the first frame end at which the automated-run clock has reached `time`.
struct PendingShot {
    float time = 0.0f; ///< seconds on the automated-run clock
    std::string name; ///< file name inside the automated-run folder, with ".png"
};

/// The driver's values, made once per process with the application (one run per process).
struct AutomationDriver {
    int phase = 0; ///< 0 start ... 8 finished; 50 online; 60, 61 hub test
    float phaseTimer = 0.0f; ///< seconds since the last change of phase
    int lastFighterState = 0;
    float nextMatchShot = 60.0f; ///< match seconds of the next periodic screenshot
    float statusTimer = 0.0f;
    bool fightShotTaken = false;
    bool eliminatedShotsTaken = false;
    int onlineShots = 0;
    double onlineWaitStart = -1.0; ///< window-library clock seconds; negative: unset
    double onlineMatchStart = -1.0;
    /// TAVROK_EXP multiplies the exposure once: the product is remembered, and the factor applies again only when
    /// something else changed the exposure. Negative: not applied yet.
    float exposureProduct = -1.0f;

    /// Goes to `next` and restarts the phase timer.
    void enter(int next) {
        phase = next;
        phaseTimer = 0.0f;
    }
};

/// The in-match scenarios' values (the looks, the build test along them, the benchmark and the once-per-process
/// flags); made once per process with the application.
struct ScenarioState {
    std::vector<glm::vec2> looks; ///< (yaw, pitch) in degrees
    float looksStart = -1.0f; ///< on the automated-run clock; negative: no looks
    int lastBuildLook = -1;
    float benchLength = 0.0f; ///< seconds
    double benchWallStart = -1.0; ///< window-library clock at the start of the current one-second slice
    int benchFrames = 0;
    bool emoteLogged = false;
    bool gunGiven = false;
    int practiceShots = 0; ///< practice screenshots scheduled so far
};

/// A TAVROK_GROUND point: x and z, and the height the ground is searched down from (600: from high above).
struct GroundPoint {
    float x = 0.0f;
    float z = 0.0f;
    float top = 600.0f;
};

/// Where the client joins a game server: the settings' host and port plus the mode's offset ("nobuild" +1,
/// "arena" +2), unless `connect` (TAVROK_CONNECT, may be null) names "host:port" (after its last colon) or a host.
/// The port is as read; the caller clamps it to 1..65535.
struct OnlineTarget {
    std::string host;
    int port = 0;
};
OnlineTarget onlineTarget(const std::string& host, int port, const std::string& mode, const char* connect);

namespace automation {

/// The value of an environment variable, or none when it is unset.
std::optional<std::string> variable(const char* name);
/// True when the variable is set (to anything, also empty).
bool isSet(const char* name);
/// A number as `sscanf` "%f" reads it; none when the text does not start with one or it is not finite.
std::optional<float> parseNumber(const std::string& text);
/// A TAVROK_ number: none when unset, not a number, or not finite ("nan", "inf").
std::optional<float> number(const char* name);
/// A TAVROK_ integer as `atoi` reads it (0 for text without one); none when unset.
std::optional<int> integer(const char* name);
/// Reads "x,z;x,z;..." into points; entries that are not two finite numbers are passed over.
std::vector<glm::vec2> parseProbeList(const std::string& text);
/// Reads TAVROK_LOOKS, "yaw,pitch;yaw,pitch;..." in degrees; entries that are not two finite numbers are passed
/// over.
std::vector<glm::vec2> parseLooks(const std::string& text);
/// The build test's piece for look `look` from TAVROK_BUILDTEST's letters (the last one reused): F floor (1),
/// S stairs (2), R roof (3), any other letter a wall (0).
int buildPieceOf(const std::string& letters, int look);
/// Reads TAVROK_GROUND, "x,z" or "x,z,h"; none with fewer than two finite numbers.
std::optional<GroundPoint> parseGround(const std::string& text);
/// How long the driver watches a match before it shows the results, in seconds of match time: 600, or less
/// with TAVROK_MATCHTIME's text (a short watch for tests that need the whole walk but not the whole match). Text
/// that is no number, not above 0 or not below 600 keeps 600.
float watchSeconds(const std::optional<std::string>& text);

} // namespace automation

} // namespace tavrok
