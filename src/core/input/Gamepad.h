#pragma once
/// The gamepad services: what the joystick layer lacks. Vibration (Sony pads directly, other pads through the
/// system's force feedback), the light bar and the DualSense's adaptive triggers, motion and touch of a Sony pad,
/// the family of the connected pad, and names of pad controls as that family prints them.
///
/// All functions belong to the main thread; only the Sony pad's reader thread runs beside them, sharing the pad
/// record's motion and touch fields under its lock. `shutdown` must run before the process ends whenever a pad is
/// open, so that the reader thread is joined before the record goes away.

#include "core/input/SonyReports.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace Hid {
class Device;
}

namespace Gamepad {

enum class Family : std::int32_t {
    None = 0,         ///< "none"
    Xbox = 1,         ///< "xbox"
    PlayStation4 = 2, ///< "playstation4"
    PlayStation5 = 3, ///< "playstation5"
    Switch = 4,       ///< "switch"
    Generic = 5,      ///< "generic"
};

/// The one process-wide Sony pad record. The output fields (motors, light, triggers) outlive a connection, so a
/// pad connected later takes them over.
struct Sony {
    bool connected = false;
    bool bluetooth = false;
    bool dualSense = false;
    Hid::Device* device = nullptr; ///< the open node while connected by the system's HID layer, else null
    std::uint64_t outputReportLength = 0; ///< bytes, from the report descriptor
    std::uint64_t inputReportLength = 0;
    std::uint64_t featureReportLength = 0;
    std::thread reader;
    std::atomic<bool> stop{false};
    std::mutex lock; ///< guards `motion` and `motionValid`
    MotionSample motion;
    bool motionValid = false;
    OutputState output;
};

/// The pad record.
Sony& sony();

/// The joystick and device layer under the services; tests put a stand-in in its place. Every member is set.
struct Backend {
    std::function<bool(int joystick)> isGamepad;
    std::function<std::string(int joystick)> guid; ///< empty when none
    std::function<std::string(int joystick)> name; ///< empty when none
    std::function<void(const char* mappings)> addMappings;
    /// Finds and opens the first supported Sony pad into the record (connected set); false when none.
    std::function<bool(Sony& pad)> openSony;
    /// Writes one output report to the open pad; the outcome is not reported.
    std::function<void(Sony& pad, const std::uint8_t* report, std::size_t size)> write;
    /// Sets the motors of the pads the system drives (0..65535 each); whether any took them.
    std::function<bool(std::uint16_t left, std::uint16_t right)> systemRumble;
    /// Releases the system rumble pads.
    std::function<void()> closeSystemRumble;
};

/// The backend on GLFW's joysticks, raw HID nodes and the system's force feedback.
Backend systemBackend();
/// Replaces the backend (shut the services down first). Main thread.
void setBackend(Backend backend);

void init();
void tick(float dt);
bool setMotors(float low, float high);
bool rumble(float low, float high, float duration, std::string* error = nullptr);
bool setLightBar(float red, float green, float blue, std::string* error = nullptr);
bool setTrigger(int trigger, const TriggerEffect& effect, std::string* error = nullptr);
void stopEffects();
void shutdown();

/// Gyro (x, y, z) and acceleration of the open Sony pad; false when none is open or no report came yet.
bool motion(float gyro[3], float accel[3]);
/// The touchpad points that are down (0..2), copied into `points`.
int touches(float points[2][2]);

/// A motor strength 0..1 as a system motor speed: 0 below 0, 65535 above 1, else 65535 × value truncated.
std::uint16_t motorSpeed(float value);

Family family();
/// The family of a pad by its joystick GUID text and name.
Family familyOf(const std::string& guid, const std::string& name);
const char* familyName(Family family);
/// The name a family prints for a control text ("PadStart" "Options" on a PlayStation pad).
std::string buttonName(const std::string& control, Family family);
std::string controlLabel(const std::string& control);
/// The control of an action as the player's last device prints it.
std::string actionLabel(const std::string& action);

/// Reads reports of the pad until its stop flag is set (the reader thread's body).
void readerLoop(Sony& pad);
/// Opens the first supported Sony pad among the raw HID nodes; false when none.
bool openSony();
/// Builds the output report from the record and writes it; nothing when not connected.
void sendOutputReport();

} // namespace Gamepad
