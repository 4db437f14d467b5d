// Fuzzes the list text of timed presses: the input is the list. A failure says why; every press scheduled has finite
// times and ends after it starts (at least 0.02 s later where a float can tell); advancing the clock drops them all.

#include "core/input/InputMap.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    InputMap::stopSimulating();
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    std::string error;
    if (!InputMap::simulate(text, &error) && error.empty()) {
        std::abort();
    }
    for (const InputMap::SimulatedPress& press : InputMap::simulatedPresses()) {
        if (!std::isfinite(press.start) || !std::isfinite(press.end) || !(press.end >= press.start) ||
            (press.end - press.start < 0.019f && press.end < 1000.0f)) {
            std::abort();
        }
    }
    InputSnapshot snapshot;
    InputMap::applySimulation(snapshot);
    InputMap::update(snapshot);
    InputMap::tickSimulation(1e31f);
    if (InputMap::isSimulating()) {
        std::abort();
    }
    return 0;
}
