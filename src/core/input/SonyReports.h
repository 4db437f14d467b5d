#pragma once
/// The bytes Sony's DualShock 4 and DualSense pads speak over HID, without any device: decoding the motion and
/// touch fields of an input report, building the output report that carries the motors, the light bar and the
/// DualSense's adaptive triggers (with the Bluetooth checksum), and reading a HID report descriptor for the top
/// collection and the largest report of each kind. Every function is pure and thread-safe; every length read from
/// a device is checked against the bytes given before anything is read or sized from it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Gamepad {

/// The effect of one adaptive trigger. start, end and force are 0..1, frequency 1..255 (Hz) when encoded.
struct TriggerEffect {
    std::string mode = "off"; ///< "off", "resistance", "section" or "vibration"
    float start = 0.0f;
    float end = 1.0f;
    float force = 0.5f;
    float frequency = 20.0f;
};

/// What one input report tells: angular rates, accelerations and the touchpad points that are down.
struct MotionSample {
    float gyro[3] = {};  ///< raw / 16.384 (degrees per second)
    float accel[3] = {}; ///< raw / 8192 (g)
    float touches[2][2] = {}; ///< points (x, y) in 0..1; slots from touchCount on are left as they were
    std::int32_t touchCount = 0; ///< 0..2
};

/// What goes out in an output report; the values are clamped when encoded.
struct OutputState {
    float motorLow = 0.0f;  ///< low-frequency (left, strong) motor, 0..1
    float motorHigh = 0.0f; ///< high-frequency (right, weak) motor, 0..1
    float lightRed = 0.0f, lightGreen = 0.0f, lightBlue = 0.4f;
    bool lightSet = false;
    TriggerEffect triggerLeft;
    TriggerEffect triggerRight;
    bool triggersSet = false;
};

/// The largest output report: a Bluetooth one.
constexpr std::size_t kMaxOutputReport = 78;
/// The kernel's bound on one HID report; a device claiming more is not supported.
constexpr std::size_t kMaxHidReport = 16384;

/// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320), continuing from `state` (0xFFFFFFFF to start) and
/// complemented at the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t state = 0xFFFFFFFFu);

/// A 0..1 value as a byte: clamped, times 255, rounded half away from zero (NaN gives 0).
std::uint8_t unitByte(float value);

/// The 11 bytes of a trigger effect.
void encodeTriggerEffect(const TriggerEffect& effect, std::uint8_t out[11]);

/// Decodes one input report into `sample` (touch slots beyond the new count keep their values). False, with
/// `sample` untouched, for a report that is not one of the four known layouts or is too short for its layout.
bool decodeInputReport(const std::uint8_t* data, std::size_t size, bool dualSense, MotionSample& sample);

/// Builds the output report into `out` and gives its length (48 or 78 for a DualSense, 32 or 78 for a DualShock
/// 4). A DualSense on Bluetooth takes `sequence` into byte 1 and advances it.
std::size_t buildOutputReport(const OutputState& state, bool dualSense, bool bluetooth, std::uint8_t& sequence,
                              std::uint8_t out[kMaxOutputReport]);

/// What a report descriptor declares.
struct ReportDescriptorInfo {
    std::uint16_t usagePage = 0; ///< of the first top-level collection (0 when none)
    std::uint16_t usage = 0;
    std::size_t inputLength = 0;   ///< bytes of the largest input report, the report id byte included
    std::size_t outputLength = 0;  ///< likewise for output reports
    std::size_t featureLength = 0; ///< likewise for feature reports
};

/// Reads a HID report descriptor. False with `error` for a truncated item, an unbalanced collection, or a report
/// longer than kMaxHidReport; `info` is then unspecified.
bool parseReportDescriptor(const std::uint8_t* data, std::size_t size, ReportDescriptorInfo& info,
                           std::string* error = nullptr);

} // namespace Gamepad
