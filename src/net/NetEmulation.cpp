// Network emulation settings and presets. The queue that applies them lives
// in the driver (NetDriverEmulation.cpp).

#include "net/NetEmulation.h"

#include <cctype>

bool NetEmulation::any() const {
    return lag > 0.0f || jitter > 0.0f || loss > 0.0f || duplicate > 0.0f || out_of_order > 0.0f || in_loss > 0.0f;
}

namespace Net {

bool emulationPreset(std::string_view name, NetEmulation& settings) {
    std::string lower;
    for (char c : name) {
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "off" || lower == "none") {
        settings = NetEmulation();
    } else if (lower == "average") {
        settings = NetEmulation{30, 30, 1, 0, 0, 1};
    } else if (lower == "bad") {
        settings = NetEmulation{100, 100, 5, 0, 0, 5};
    } else {
        return false;
    }
    return true;
}

const std::vector<std::string>& emulationPresetNames() {
    static const std::vector<std::string> names = {"Off", "Average", "Bad"};
    return names;
}

} // namespace Net
