#pragma once
/// `NetEmulation`: the settings with which a `NetDriver` makes a good network behave like a bad one (lag, jitter,
/// loss, duplication, reordering and incoming loss), and the named presets. All zero is off; a value of 0 or less
/// switches its effect off. A plain record; the preset list is built on first use and then only read.

#include <string>
#include <string_view>
#include <vector>

struct NetEmulation {
    float lag = 0.0f; ///< milliseconds of fixed delay on every outgoing packet
    float jitter = 0.0f; ///< milliseconds of random extra delay, uniform from 0 to this
    float loss = 0.0f; ///< percent: an outgoing packet is lost (unreliable dropped, reliable delivered late)
    float duplicate = 0.0f; ///< percent: an outgoing unreliable packet is sent twice
    float out_of_order = 0.0f; ///< percent: an outgoing unreliable packet is held back behind later ones
    float in_loss = 0.0f; ///< percent: an incoming unreliable packet is dropped

    /// Any setting above 0.
    bool any() const;
};

namespace Net {

/// Fills `settings` from a preset name in any letter case ("off", "none", "average", "bad"); false, with the
/// settings unchanged, for any other name.
bool emulationPreset(std::string_view name, NetEmulation& settings);

/// "Off", "Average", "Bad".
const std::vector<std::string>& emulationPresetNames();

} // namespace Net
