// Render settings and quality presets.
//
// Every path that hands settings to a renderer does the same: the reduced copy
// on OpenGL ES, then the environment overrides, then store. The overrides are
// read in a fixed order so that a later variable wins over an earlier one for
// the same field (KELMOR_RT, then KELMOR_RT_GI and KELMOR_RT_REFLECTIONS).
// Boolean values are taken exactly as written ("Off" is not "OFF"); words are
// lower-cased byte by byte; numbers are read with std::from_chars, so no
// locale can turn "0.5" into 0, and out-of-range values saturate before they
// are clamped.

#include "render/renderer/GraphicsSettings.h"
#include "core/AsciiText.h"

#include "render/lighting/LightingShared.h"
#include "render/renderer/RenderMath.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

using AsciiText::isOneOf;
using AsciiText::lowerCase;

/// The start of the number in a C-style text: blanks skipped, a plus sign dropped.
const char* numberStart(const char* text, const char* end) {
    while (text < end && (*text == ' ' || (*text >= '\t' && *text <= '\r'))) {
        ++text;
    }
    if (text < end && *text == '+') {
        ++text;
    }
    return text;
}

/// The leading decimal number of the text; 0 without one; saturating.
double leadingDouble(const std::string& text) {
    const char* end = text.data() + text.size();
    const char* start = numberStart(text.data(), end);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(start, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too small in magnitude reads as 0; too large saturates by its sign.
        const std::string_view digits(start, static_cast<size_t>(ptr - start));
        if (digits.find("e-") != std::string_view::npos || digits.find("E-") != std::string_view::npos) {
            return 0.0;
        }
        return *start == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    return ec == std::errc() ? value : 0.0;
}

/// The leading decimal integer of the text, saturated to 32 bits; 0 without one.
int leadingInt(const std::string& text) {
    const char* end = text.data() + text.size();
    const char* start = numberStart(text.data(), end);
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(start, end, value, 10);
    if (ec == std::errc::result_out_of_range) {
        return start < end && *start == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    if (ec != std::errc()) {
        return 0;
    }
    return static_cast<int>(
        std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/// The value of a variable that is set and not empty.
bool readNumberText(const char* name, std::string& value) {
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    value = text;
    return true;
}

bool readWord(const char* name, std::string& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return false;
    }
    value = lowerCase(text);
    return true;
}

/// The first run of 3 or 4 decimal digits, or 0.
int modelNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            ++j;
        }
        if (j - i == 3 || j - i == 4) {
            return std::stoi(text.substr(i, j - i));
        }
        i = j;
    }
    return 0;
}

int gtxTier(int number) {
    if (number >= 1000 && number <= 1999) {
        return number % 100 > 50 ? 2 : 1;
    }
    if (number >= 900 && number <= 999) {
        return number > 969 ? 2 : 1;
    }
    return number > 749 ? 1 : 0;
}

int rtxTier(int number) {
    return number % 100 > 50 ? 3 : 2;
}

int radeonTier(int number) {
    if (number > 8999) {
        return 3;
    }
    if (number >= 7000) {
        return number % 1000 >= 600 ? 3 : 2;
    }
    if (number >= 6000) {
        return number % 1000 >= 600 ? 3 : 1;
    }
    if (number >= 5000) {
        return 2;
    }
    if (number >= 400) {
        return number % 100 > 69 ? 2 : 1;
    }
    return 1;
}

} // namespace

const char* GraphicsSettings::qualityName(int preset) {
    switch (preset) {
    case 0:
        return "Performance Mode";
    case 1:
        return "Low";
    case 2:
        return "Medium";
    case 3:
        return "High";
    case 4:
        return "Epic";
    default:
        return "Custom";
    }
}

GraphicsSettings GraphicsSettings::forQuality(int preset) {
    GraphicsSettings s;
    s.occlusion = false;
    const unsigned index = static_cast<unsigned>(preset);
    if (index > 5) {
        return s;
    }
    static constexpr int kShadows[6] = {0, 1, 1, 2, 3, 3};
    static constexpr bool kAo[6] = {false, false, false, true, true, true};
    static constexpr bool kBloom[6] = {false, false, true, true, true, true};
    static constexpr int kAa[6] = {1, 1, 1, 2, 2, 2};
    static constexpr int kEffects[6] = {0, 0, 0, 1, 1, 1};
    static constexpr int kGi[6] = {0, 0, 0, 1, 4, 2};
    static constexpr float kView[6] = {0.6f, 0.8f, 1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr int kTextures[6] = {0, 1, 2, 2, 3, 3};
    static constexpr bool kMotionBlur[6] = {false, true, true, true, true, true};
    static constexpr int kUpscaler[6] = {2, 2, 0, 0, 0, 0};
    static constexpr float kPercent[6] = {67.0f, 77.0f, 100.0f, 100.0f, 100.0f, 100.0f};
    static constexpr int kBudget[6] = {512, 768, 1024, 1536, 2560, 2560};
    static constexpr bool kFarShadows[6] = {false, false, false, true, true, true};
    static constexpr bool kRt[6] = {false, false, false, false, true, false};
    s.shadowQuality = kShadows[index];
    s.ambientOcclusion = kAo[index];
    s.bloom = kBloom[index];
    s.antiAliasing = kAa[index];
    s.effects = kEffects[index];
    s.giMethod = kGi[index];
    s.viewDistance = kView[index];
    s.textureQuality = kTextures[index];
    s.motionBlur = kMotionBlur[index];
    s.upscaler = kUpscaler[index];
    s.screenPercentage = kPercent[index];
    s.textureBudgetMB = kBudget[index];
    s.farShadows = kFarShadows[index];
    s.rtGI = kRt[index];
    s.rtReflections = kRt[index];
    return s;
}

GraphicsSettings GraphicsSettings::weakGpuFallback(const GraphicsSettings& in) {
    GraphicsSettings out;
    out.shadowQuality = in.shadowQuality > 1 ? 1 : in.shadowQuality;
    out.antiAliasing = in.antiAliasing > 1 ? 1 : in.antiAliasing;
    out.textureQuality = in.textureQuality > 1 ? 1 : in.textureQuality;
    out.viewDistance = std::min(in.viewDistance, 0.8f);
    out.brightness = in.brightness;
    out.sharpening = in.sharpening;
    out.outlines = in.outlines;
    out.ambientOcclusion = false;
    out.bloom = false;
    out.motionBlur = false;
    out.occlusion = false;
    out.frameGeneration = false;
    out.farShadows = false;
    out.rtGI = false;
    out.rtReflections = false;
    out.effects = 0;
    out.giMethod = 0;
    out.shadowMethod = 0;
    out.motionVectors = true;
    out.textureStreaming = true;
    out.lightmaps = true;
    out.upscaler = 2;
    out.screenPercentage = 77.0f;
    out.textureBudgetMB = 768;
    return out;
}

void GraphicsSettings::readEnvFlag(const char* name, bool& field) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return;
    }
    const std::string_view value(text);
    if (value == "0" || value == "off" || value == "OFF") {
        field = false;
    } else if (value == "1" || value == "on" || value == "ON") {
        field = true;
    }
}

GraphicsSettings GraphicsSettings::withEnvironment(GraphicsSettings s) {
    readEnvFlag("KELMOR_MOTION_VECTORS", s.motionVectors);
    readEnvFlag("KELMOR_OCCLUSION", s.occlusion);
    readEnvFlag("KELMOR_TEXTURE_STREAMING", s.textureStreaming);
    readEnvFlag("KELMOR_RT", s.rtGI);
    readEnvFlag("KELMOR_RT", s.rtReflections);
    readEnvFlag("KELMOR_RT_GI", s.rtGI);
    readEnvFlag("KELMOR_RT_REFLECTIONS", s.rtReflections);
    std::string value;
    if (readWord("KELMOR_UPSCALER", value)) {
        if (isOneOf(value, {"off", "0"})) {
            s.upscaler = 0;
        } else if (isOneOf(value, {"temporal", "tsr", "ksr", "taau", "1"})) {
            s.upscaler = 1;
        } else if (isOneOf(value, {"fsr", "fsr1", "2"})) {
            s.upscaler = 2;
        }
    }
    if (readNumberText("KELMOR_SCREEN_PERCENTAGE", value)) {
        s.screenPercentage = static_cast<float>(std::clamp(leadingDouble(value), 33.0, 100.0));
    }
    readEnvFlag("KELMOR_FRAME_GENERATION", s.frameGeneration);
    if (readNumberText("KELMOR_TEXTURE_BUDGET_MB", value)) {
        s.textureBudgetMB = std::max(0, leadingInt(value));
    }
    if (readNumberText("KELMOR_SHARPENING", value)) {
        s.sharpening = static_cast<float>(std::clamp(leadingDouble(value), 0.0, 1.0));
    }
    if (readWord("KELMOR_AA", value)) {
        if (isOneOf(value, {"off", "0"})) {
            s.antiAliasing = 0;
        } else if (isOneOf(value, {"fxaa", "1"})) {
            s.antiAliasing = 1;
        } else if (isOneOf(value, {"taa", "2"})) {
            s.antiAliasing = 2;
        }
    }
    const Lighting::EnvironmentOverrides lighting = Lighting::environmentOverrides();
    if (lighting.giLevel >= 0) {
        s.giMethod = lighting.giLevel;
    }
    if (lighting.shadowLevel >= 0) {
        s.shadowQuality = lighting.shadowLevel;
    }
    if (lighting.farShadowsFlag >= 0) {
        s.farShadows = lighting.farShadowsFlag != 0;
    }
    if (lighting.lightmapsFlag >= 0) {
        s.lightmaps = lighting.lightmapsFlag != 0;
    }
    if (readWord("KELMOR_SHADOW_METHOD", value)) {
        if (isOneOf(value, {"cascades", "0"})) {
            s.shadowMethod = 0;
        } else if (isOneOf(value, {"virtual", "vsm", "1"})) {
            s.shadowMethod = 1;
        }
    }
    return s;
}

int GraphicsSettings::qualityForGpu(std::string_view gpuName) {
    const std::string name = lowerCase(gpuName);
    const int number = modelNumber(name);
    const auto has = [&name](const char* word) { return containsWord(name, word); };
    if (has("llvmpipe") || has("swiftshader") || has("microsoft basic")) {
        return 0;
    }
    if (has("nvidia") || has("geforce")) {
        if (has("rtx")) {
            return rtxTier(number);
        }
        if (has("gtx")) {
            return gtxTier(number);
        }
        if (has("mx") || has(" gt ")) {
            return 0;
        }
        return 1;
    }
    if (has("rtx")) {
        return rtxTier(number);
    }
    if (has("gtx")) {
        return gtxTier(number);
    }
    if (has("intel")) {
        if (has("arc")) {
            return number >= 1 && number <= 499 ? 1 : 2;
        }
        return 0;
    }
    if (has("amd") || has("radeon") || has("ati")) {
        return has("rx") ? radeonTier(number) : 0;
    }
    return 1;
}

GraphicsSettings GraphicsSettings::forScalabilityName(std::string_view name) {
    GraphicsSettings s;
    if (name == "Maximum") {
        s.giMethod = 4;
        s.textureQuality = 3;
        s.textureBudgetMB = 2560;
        s.rtGI = true;
        s.rtReflections = true;
        s.occlusion = false;
    } else if (name == "Scalable") {
        s.shadowQuality = 1;
        s.ambientOcclusion = false;
        s.antiAliasing = 1;
        s.effects = 0;
        s.giMethod = 0;
        s.textureQuality = 2;
        s.occlusion = false;
        s.textureBudgetMB = 1024;
        s.farShadows = false;
    }
    return s;
}
