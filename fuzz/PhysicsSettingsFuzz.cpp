// The project physics settings readers and writers on arbitrary JSON: they
// never throw, and a written value reads back.

#include "files/project/PhysicsSettings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::json settings = nlohmann::json::parse(data, data + size, nullptr, false);
    if (settings.is_discarded()) {
        return 0;
    }
    for (int index = -1; index <= 8; ++index) {
        (void)PhysicsSettings::layerNameIn(settings, index);
    }
    (void)PhysicsSettings::gravityIn(settings);
    const float gravity = size > 0 ? -float(data[0]) / 8.0f : -1.0f;
    PhysicsSettings::setGravity(settings, gravity);
    if (PhysicsSettings::gravityIn(settings) != gravity) {
        std::abort();
    }
    const int index = size > 1 ? data[1] % 10 - 1 : 0;
    PhysicsSettings::setLayerName(settings, index, "Name");
    if (index >= 0 && index < 8 && PhysicsSettings::layerNameIn(settings, index) != "Name") {
        std::abort();
    }
    return 0;
}
