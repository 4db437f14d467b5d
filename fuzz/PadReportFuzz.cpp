// Fuzzes the Sony pad's input-report decoder: the input is one report as read from the device, its first byte
// also choosing the pad (odd: DualSense). A report is decoded or ignored whole; whatever it holds, the decoded
// values are finite, at most two touch points are down and their coordinates lie in 0..1; the output report built
// from decoded values keeps its length and checksum.

#include "core/input/SonyReports.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool dualSense = (data[0] & 1) != 0;
    Gamepad::MotionSample sample;
    if (!Gamepad::decodeInputReport(data + 1, size - 1, dualSense, sample)) {
        return 0;
    }
    if (sample.touchCount < 0 || sample.touchCount > 2) {
        std::abort();
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(sample.gyro[axis]) || !std::isfinite(sample.accel[axis])) {
            std::abort();
        }
    }
    for (int i = 0; i < sample.touchCount; ++i) {
        for (float v : sample.touches[i]) {
            if (!(v >= 0.0f && v <= 1.0f)) {
                std::abort();
            }
        }
    }
    Gamepad::OutputState state;
    state.motorLow = sample.accel[0];
    state.motorHigh = sample.gyro[1];
    state.lightSet = true;
    state.lightRed = sample.touches[0][0];
    std::uint8_t sequence = data[0];
    std::uint8_t out[Gamepad::kMaxOutputReport];
    const bool bluetooth = size > 65;
    const std::size_t n = Gamepad::buildOutputReport(state, dualSense, bluetooth, sequence, out);
    if (n > Gamepad::kMaxOutputReport || (bluetooth && n != 78)) {
        std::abort();
    }
    if (bluetooth) {
        const std::uint8_t prefix = 0xA2;
        const std::uint32_t crc = Gamepad::crc32(out, 74, ~Gamepad::crc32(&prefix, 1));
        const std::uint32_t stored = out[74] | (out[75] << 8) | (out[76] << 16) | (static_cast<std::uint32_t>(out[77]) << 24);
        if (crc != stored) {
            std::abort();
        }
    }
    return 0;
}
