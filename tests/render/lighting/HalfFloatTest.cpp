#include "render/lighting/HalfFloat.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(HalfFloatTest, NamedValues) {
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {65504.0f, 0x7BFF}, // largest finite half
        {65520.0f, 0x7C00}, // rounds up to infinity
        {1.0e9f, 0x7C00}, //
        {-70000.0f, 0xFC00}, //
        {1.0f + std::ldexp(1.0f, -11), 0x3C01}, // a tie goes away from zero
        {-1.0f - std::ldexp(1.0f, -11), 0xBC01}, //
        {std::ldexp(1.0f, -24), 0x0001}, // smallest subnormal
        {std::ldexp(1.0f, -25), 0x0001}, // a subnormal tie, away from zero
        {std::ldexp(1.0f, -26), 0x0000}, //
        {-0.0f, 0x8000}, //
        {std::ldexp(1.0f, -14), 0x0400}, // smallest normal
        {std::ldexp(1023.0f, -24), 0x03FF}, // largest subnormal
        {std::ldexp(2047.0f, -25), 0x0400}, // rounds from subnormal up into the normal range
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HalfFloat::fromFloat(c.value), c.half) << c.value;
    }
    // A NaN whose payload lies only in the low fraction bits stays a NaN.
    const uint16_t lowNaN = HalfFloat::fromFloat(floatOf(0x7F800001u));
    EXPECT_EQ(lowNaN & 0x7C00, 0x7C00);
    EXPECT_NE(lowNaN & 0x03FF, 0);
    EXPECT_EQ(HalfFloat::fromFloat(floatOf(0xFFC00000u)), 0xFE00);
    EXPECT_TRUE(std::isnan(HalfFloat::toFloat(lowNaN)));
}

TEST(HalfFloatTest, EveryHalfRoundTripsAndMatchesTheReference) {
    for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        const uint16_t half = static_cast<uint16_t>(bits);
        const float value = HalfFloat::toFloat(half);
        Imath::half reference;
        reference.setBits(half);
        const float expected = static_cast<float>(reference);
        if (std::isnan(expected)) {
            ASSERT_TRUE(std::isnan(value)) << bits;
            ASSERT_EQ(bitsOf(value) & 0x807FE000u, bitsOf(expected) & 0x807FE000u) << bits; // sign and payload
        } else {
            ASSERT_EQ(bitsOf(value), bitsOf(expected)) << bits;
        }
        ASSERT_EQ(HalfFloat::fromFloat(value), half) << bits;
    }
}

// The array conversion takes its own branch-free path: every half, NaN payloads and subnormals included, must come
// out as the exact bits of the single conversion, from any start and with any tail.
TEST(HalfFloatTest, ArrayConversionGivesTheSingleConversionsBits) {
    std::vector<uint16_t> halves(65536);
    std::iota(halves.begin(), halves.end(), uint16_t{0});
    for (size_t skip : {0, 1, 7}) {
        std::vector<float> values(halves.size() - skip, 42.0f);
        HalfFloat::toFloats(halves.data() + skip, values.data(), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(bitsOf(values[i]), bitsOf(HalfFloat::toFloat(halves[skip + i]))) << std::hex << halves[skip + i];
    }
}

// Every float whose top 19 bits vary (and a spread of low bits) against the reference, which rounds ties to even:
// results may differ only on an exact tie, and then ours is the one away from zero.
TEST(HalfFloatTest, ConversionsAgreeWithTheReferenceExceptTies) {
    const uint32_t lows[] = {0x0000, 0x0001, 0x0FFF, 0x1000, 0x1001, 0x1FFF, 0x2000, 0x3000};
    int ties = 0;
    for (uint32_t high = 0; high < (1u << 19); ++high) {
        for (uint32_t low : lows) {
            const uint32_t bits = (high << 13) | low;
            const float value = floatOf(bits);
            const uint16_t ours = HalfFloat::fromFloat(value);
            const uint16_t theirs = Imath::half(value).bits();
            if (std::isnan(value)) {
                ASSERT_EQ(ours & 0xFC00, theirs & 0xFC00) << std::hex << bits;
                ASSERT_NE(ours & 0x3FF, 0) << std::hex << bits;
                continue;
            }
            if (ours == theirs) {
                continue;
            }
            // A tie: the value lies exactly halfway between two neighbouring halves.
            const double a = HalfFloat::toFloat(ours);
            const double b = HalfFloat::toFloat(theirs);
            ASSERT_EQ(std::abs(static_cast<int>(ours) - static_cast<int>(theirs)), 1) << std::hex << bits;
            ASSERT_EQ(std::abs(value - a), std::abs(value - b)) << std::hex << bits;
            ASSERT_GT(std::abs(a), std::abs(b)) << std::hex << bits;
            ++ties;
        }
    }
    EXPECT_GT(ties, 0);
}

TEST(HalfFloatTest, ArraysRoundTripThroughAStream) {
    const std::vector<float> values = {0.0f, -0.0f, 1.0f, -2.5f, 65504.0f, 1.0e6f, std::ldexp(1.0f, -24), 0.1f};
    std::stringstream stream;
    HalfFloat::writeArray(stream, values);
    const std::string bytes = stream.str();
    ASSERT_EQ(bytes.size(), values.size() * 2);
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0x00); // 1.0 = 0x3C00, little-endian
    EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0x3C);

    std::vector<float> read = {42.0f};
    ASSERT_TRUE(HalfFloat::readArray(stream, read, values.size()));
    ASSERT_EQ(read.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(bitsOf(read[i]), bitsOf(HalfFloat::toFloat(HalfFloat::fromFloat(values[i])))) << i;
    }

    std::stringstream empty;
    HalfFloat::writeArray(empty, {});
    EXPECT_TRUE(empty.str().empty());
    EXPECT_TRUE(HalfFloat::readArray(empty, read, 0));
    EXPECT_TRUE(read.empty());
}

TEST(HalfFloatTest, ShortOrHugeReadsLeaveTheValues) {
    std::stringstream stream;
    HalfFloat::writeArray(stream, std::vector<float>(8, 3.0f));
    const std::vector<float> before = {7.0f, 8.0f};
    const size_t counts[] = {10, size_t{1} << 40, std::numeric_limits<size_t>::max()};
    for (size_t count : counts) {
        std::stringstream copy(stream.str());
        std::vector<float> values = before;
        EXPECT_FALSE(HalfFloat::readArray(copy, values, count)) << count;
        EXPECT_EQ(values, before) << count;
    }
    // A count larger than one chunk reads across chunk borders.
    std::vector<float> many(200000);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<float>(i % 2048);
    }
    std::stringstream big;
    HalfFloat::writeArray(big, many);
    std::vector<float> read;
    ASSERT_TRUE(HalfFloat::readArray(big, read, many.size()));
    EXPECT_EQ(read, many);
}

} // namespace
