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

namespace automation {

/// The value of an environment variable, or none when it is unset.
std::optional<std::string> variable(const char* name);
/// True when the variable is set (to anything, also empty).
bool isSet(const char* name);
/// A TAVROK_ number: none when unset, not a number, or not finite ("nan", "inf").
std::optional<float> number(const char* name);
/// A TAVROK_ integer (`atoi`-like); none when unset or when its number is not finite.
std::optional<int> integer(const char* name);
/// Reads "x,z;x,z;..." into points; entries that are not two finite numbers are passed over.
std::vector<glm::vec2> parseProbeList(const std::string& text);

} // namespace automation

} // namespace tavrok
