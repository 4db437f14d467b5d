#pragma once
/// Vibration of the game pads the operating system drives itself (the Xbox family and other pads with a force
/// feedback driver): up to four pads, each with a strong (low-frequency) and a weak (high-frequency) motor.
/// Sony pads are left out here, because the game talks to them directly. Main thread only.

#include <cstdint>

namespace PadRumble {

/// Sets both motors (0..65535) on every reachable pad; false when no pad took the values. The pads are looked
/// for again when none is open.
bool set(std::uint16_t strong, std::uint16_t weak);
/// Stops and closes every pad.
void close();

} // namespace PadRumble
