// Fuzzes the IES (LM-63) reader: the input is the whole text of a file. A
// failure must say why; a successful read must give 256 samples in [0, 1] with a peak of exactly 1.

#include "render/lighting/LightProfiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    LightProfiles::Table samples;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    if (!LightProfiles::parseIes(text, samples, error)) {
        if (error.empty()) // every failure says why
            std::abort();
        return 0;
    }
    float peak = 0;
    for (float sample : samples) {
        if (!(sample >= 0.0f && sample <= 1.0f))
            std::abort();
        peak = sample > peak ? sample : peak;
    }
    if (peak != 1.0f)
        std::abort();
    return 0;
}
