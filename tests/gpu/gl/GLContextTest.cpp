#include "gpu/gl/GLContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(GLContextRules, FlagIsOnForAnyValueButEmptyAndZero) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true},
                 {"yes", true},    {"2", true}, {"00", true}, {"false", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(GLContext::detail::flagValueOn(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(GLContextRules, ForcedVersionNeedsFourDotOneToSix) {
    const struct {
        const char* value;
        int minor;
    } cases[] = {{nullptr, 0}, {"4.7", 0}, {"4.0", 0}, {"4", 0},        {"5.1", 0},
                 {"4.", 0},    {"4.1", 1}, {"4.6", 6}, {"4.6 core", 6}, {"4.35", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(GLContext::detail::forcedMinorVersion(c.value), c.minor) << (c.value ? c.value : "(unset)");
    }
}

TEST(GLContextRules, HalfFloatConversion) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.1f, 0x2E66},
        {65504.0f, 0x7BFF}, // largest half
        {65520.0f, 0x7C00}, // rounds up past it: infinity
        {1e9f, 0x7C00},
        {-inf, 0xFC00},
        {std::ldexp(1.0f, -14), 0x0400}, // smallest normal
        {std::ldexp(1023.0f, -24), 0x03FF},
        {std::ldexp(1.0f, -24), 0x0001}, // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001}, // a tie rounds away from zero
        {std::ldexp(1.0f, -26), 0x0000},
        {-0.0f, 0x8000},
        {1.0009765625f + std::ldexp(1.0f, -11), 0x3C02}, // carry within the mantissa
        {std::ldexp(4095.0f, -12), 0x3C00}, // carry into the exponent
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GLContext::detail::floatToHalf(c.value), c.half) << c.value;
    }
    EXPECT_EQ(GLContext::detail::floatToHalf(std::nanf("")) & 0x7FFF, 0x7E00);
}

TEST(GLContextRules, ReportAndFlagsBeforeAnyContext) {
    EXPECT_EQ(GLContext::esReport(), "OpenGL ES not in use: (no context yet)");
    EXPECT_FALSE(GLContext::isES());
    EXPECT_TRUE(GLContext::textureReadbackOk());
    EXPECT_EQ(GLContext::esSupportTable().size(), 13u);
    GLContext::setESRequested(true);
    EXPECT_TRUE(GLContext::esRequested());
    GLContext::setESRequested(false);
    EXPECT_FALSE(GLContext::esRequested());
    GLContext::setHeadless(true);
    EXPECT_TRUE(GLContext::headless());
    GLContext::setHeadless(false);
    EXPECT_FALSE(GLContext::headless());
}

} // namespace
