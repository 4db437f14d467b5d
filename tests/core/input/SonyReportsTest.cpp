// Sony pad reports on byte tables: input layouts and their bounds, touch points, output reports of both pads on
// both buses, trigger effects, the Bluetooth checksum against zlib's, and report descriptors.

#include "core/input/SonyReports.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

using Gamepad::MotionSample;
using Gamepad::OutputState;
using Gamepad::TriggerEffect;

namespace {

void put16(std::vector<std::uint8_t>& r, std::size_t at, std::int16_t v) {
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
}

/// A touch point of raw coordinates; `down` false sets bit 7 of the first byte.
void putTouch(std::vector<std::uint8_t>& r, std::size_t at, bool down, int x, int y) {
    r[at] = down ? 0x05 : 0x85;
    r[at + 1] = static_cast<std::uint8_t>(x & 0xFF);
    r[at + 2] = static_cast<std::uint8_t>(((x >> 8) & 0x0F) | ((y & 0x0F) << 4));
    r[at + 3] = static_cast<std::uint8_t>((y >> 4) & 0xFF);
}

struct Layout {
    const char* name;
    bool dualSense;
    std::uint8_t id;
    std::size_t size, payload, gyro, accel, touch;
    float height;
};

const Layout kLayouts[] = {
    {"DualSense USB", true, 0x01, 64, 1, 15, 21, 32, 1080.0f},
    {"DualSense Bluetooth", true, 0x31, 78, 2, 15, 21, 32, 1080.0f},
    {"DualShock 4 USB", false, 0x01, 64, 1, 12, 18, 34, 942.0f},
    {"DualShock 4 Bluetooth", false, 0x11, 78, 3, 12, 18, 34, 942.0f},
};

std::vector<std::uint8_t> reportOf(const Layout& l) {
    std::vector<std::uint8_t> r(l.size, 0);
    r[0] = l.id;
    const std::size_t p = l.payload;
    put16(r, p + l.gyro, 16384);
    put16(r, p + l.gyro + 2, -1638);
    put16(r, p + l.gyro + 4, 0);
    put16(r, p + l.accel, 8192);
    put16(r, p + l.accel + 2, -4096);
    put16(r, p + l.accel + 4, 32767);
    putTouch(r, p + l.touch, true, 960, 540);
    putTouch(r, p + l.touch + 4, true, 4000, 100);
    return r;
}

} // namespace

TEST(SonyReports, EachLayoutDecodesMotionAndTouchAtItsOffsets) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        std::vector<std::uint8_t> r = reportOf(l);
        MotionSample s;
        ASSERT_TRUE(Gamepad::decodeInputReport(r.data(), r.size(), l.dualSense, s));
        EXPECT_FLOAT_EQ(s.gyro[0], 1000.0f);
        EXPECT_NEAR(s.gyro[1], -99.976f, 1e-3f);
        EXPECT_FLOAT_EQ(s.gyro[2], 0.0f);
        EXPECT_FLOAT_EQ(s.accel[0], 1.0f);
        EXPECT_FLOAT_EQ(s.accel[1], -0.5f);
        EXPECT_FLOAT_EQ(s.accel[2], 32767.0f / 8192.0f);
        ASSERT_EQ(s.touchCount, 2);
        EXPECT_FLOAT_EQ(s.touches[0][0], 0.5f);
        EXPECT_FLOAT_EQ(s.touches[0][1], 540.0f / l.height);
        EXPECT_FLOAT_EQ(s.touches[1][0], 1.0f); // 4000 / 1920 clamped
        EXPECT_FLOAT_EQ(s.touches[1][1], 100.0f / l.height);
    }
}

TEST(SonyReports, ReportsOfTheWrongIdOrTooShortAreIgnoredWhole) {
    struct Case {
        const char* name;
        bool dualSense;
        std::uint8_t id;
        std::size_t size;
        bool decoded;
    } cases[] = {
        {"63-byte USB DualSense", true, 0x01, 63, false},
        {"64-byte USB DualSense", true, 0x01, 64, true},
        {"77-byte Bluetooth DualSense", true, 0x31, 77, false},
        {"77-byte Bluetooth DualShock 4", false, 0x11, 77, false},
        {"78-byte Bluetooth DualShock 4", false, 0x11, 78, true},
        {"DualShock 4 id on a DualSense", true, 0x11, 78, false},
        {"DualSense id on a DualShock 4", false, 0x31, 78, false},
        {"one byte", true, 0x01, 1, false},
        {"empty", true, 0x01, 0, false},
        {"unknown id", false, 0x05, 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> r(c.size + 1, 0x11); // one spare byte so an empty report has a pointer
        r[0] = c.id;
        MotionSample s;
        s.gyro[0] = 7.0f;
        s.touchCount = 2;
        EXPECT_EQ(Gamepad::decodeInputReport(r.data(), c.size, c.dualSense, s), c.decoded);
        if (!c.decoded) {
            EXPECT_EQ(s.gyro[0], 7.0f);
            EXPECT_EQ(s.touchCount, 2);
        }
    }
}

TEST(SonyReports, ALoneSecondFingerBecomesPointZeroAndLaterSlotsKeepTheirValues) {
    const Layout& l = kLayouts[0];
    std::vector<std::uint8_t> r = reportOf(l);
    putTouch(r, l.payload + l.touch, false, 0, 0);
    putTouch(r, l.payload + l.touch + 4, true, 192, 108);
    MotionSample s;
    s.touches[1][0] = 0.25f;
    s.touches[1][1] = 0.75f;
    ASSERT_TRUE(Gamepad::decodeInputReport(r.data(), r.size(), true, s));
    EXPECT_EQ(s.touchCount, 1);
    EXPECT_FLOAT_EQ(s.touches[0][0], 0.1f);
    EXPECT_FLOAT_EQ(s.touches[0][1], 0.1f);
    EXPECT_FLOAT_EQ(s.touches[1][0], 0.25f);
    EXPECT_FLOAT_EQ(s.touches[1][1], 0.75f);
}

TEST(SonyReports, UnitValuesBecomeBytesClampedAndRoundedHalfAway) {
    struct Case {
        float value;
        int byte;
    } cases[] = {{1.0f, 255}, {0.5f, 128}, {1.7f, 255}, {-0.3f, 0}, {0.4f, 102}, {0.0f, 0}, {2.0f / 255.0f, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad::unitByte(c.value), c.byte) << c.value;
    }
    EXPECT_EQ(Gamepad::unitByte(std::nanf("")), 0);
}

TEST(SonyReports, TriggerEffectsEncodeByMode) {
    struct Case {
        TriggerEffect effect;
        std::uint8_t bytes[11];
    } cases[] = {
        {{"resistance", 0.5f, 1.0f, 1.0f, 20.0f}, {0x01, 128, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{"section", 0.2f, 0.6f, 1.0f, 20.0f}, {0x02, 51, 153, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{"vibration", 0.0f, 1.0f, 0.5f, 300.0f}, {0x26, 0, 0x02, 128, 128, 128, 255, 0, 0, 0, 0}},
        {{"vibration", 0.1f, 1.0f, 1.0f, 0.5f}, {0x26, 26, 0x02, 255, 255, 255, 1, 0, 0, 0, 0}},
        {{"vibration", 0.0f, 1.0f, 0.0f, 40.9f}, {0x26, 0, 0x02, 0, 0, 0, 40, 0, 0, 0, 0}},
        {{"off", 0.5f, 0.5f, 0.5f, 20.0f}, {}},
        {{"resistanc", 0.5f, 0.5f, 0.5f, 20.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect.mode + " " + std::to_string(c.effect.frequency));
        std::uint8_t out[11];
        std::memset(out, 0xEE, sizeof out);
        Gamepad::encodeTriggerEffect(c.effect, out);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + 11), std::vector<std::uint8_t>(c.bytes, c.bytes + 11));
    }
}

TEST(SonyReports, CrcEqualsZlibsWithTheBluetoothPrefix) {
    std::vector<std::uint8_t> bytes(200);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    for (std::size_t n : {0u, 1u, 74u, 200u}) {
        EXPECT_EQ(Gamepad::crc32(bytes.data(), n), ::crc32(0, bytes.data(), static_cast<uInt>(n))) << n;
    }
    const std::uint8_t prefix = 0xA2;
    EXPECT_EQ(~Gamepad::crc32(&prefix, 1), 0x1525D2B6u);
}

namespace {

std::vector<std::uint8_t> build(const OutputState& s, bool dualSense, bool bluetooth, std::uint8_t& sequence) {
    std::uint8_t out[Gamepad::kMaxOutputReport];
    const std::size_t n = Gamepad::buildOutputReport(s, dualSense, bluetooth, sequence, out);
    return std::vector<std::uint8_t>(out, out + n);
}

void expectBluetoothCrc(const std::vector<std::uint8_t>& r) {
    ASSERT_EQ(r.size(), 78u);
    std::vector<std::uint8_t> prefixed{0xA2};
    prefixed.insert(prefixed.end(), r.begin(), r.begin() + 74);
    const uLong crc = ::crc32(0, prefixed.data(), static_cast<uInt>(prefixed.size()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[74 + i], static_cast<std::uint8_t>(crc >> (8 * i))) << i;
    }
}

} // namespace

TEST(SonyReports, DualSenseReportsCarryMotorsLightAndTriggersAtTheirOffsets) {
    OutputState s;
    s.motorLow = 1.0f;
    s.motorHigh = 0.5f;
    s.lightSet = true;
    s.lightRed = 1.0f;
    s.lightGreen = 0.5f;
    s.lightBlue = 1.7f;
    s.triggersSet = true;
    s.triggerRight = {"resistance", 0.5f, 1.0f, 1.0f, 20.0f};
    s.triggerLeft = {"section", 0.2f, 0.6f, 1.0f, 20.0f};
    for (bool bluetooth : {false, true}) {
        SCOPED_TRACE(bluetooth ? "Bluetooth" : "USB");
        std::uint8_t sequence = 0;
        const std::vector<std::uint8_t> r = build(s, true, bluetooth, sequence);
        const std::size_t b = bluetooth ? 3 : 1;
        EXPECT_EQ(r.size(), bluetooth ? 78u : 48u);
        EXPECT_EQ(r[0], bluetooth ? 0x31 : 0x02);
        EXPECT_EQ(r[b + 0], 0x0F);
        EXPECT_EQ(r[b + 1], 0x04);
        EXPECT_EQ(r[b + 2], 128);
        EXPECT_EQ(r[b + 3], 255);
        EXPECT_EQ(r[b + 10], 0x01);
        EXPECT_EQ(r[b + 11], 128);
        EXPECT_EQ(r[b + 21], 0x02);
        EXPECT_EQ(r[b + 23], 153);
        EXPECT_EQ(r[b + 38], 0x02);
        EXPECT_EQ(r[b + 41], 0x02);
        EXPECT_EQ(r[b + 44], 255);
        EXPECT_EQ(r[b + 45], 128);
        EXPECT_EQ(r[b + 46], 255);
        if (bluetooth) {
            EXPECT_EQ(r[2], 0x10);
            expectBluetoothCrc(r);
        }
    }
    // Without light or triggers those bytes stay zero and the flags byte is 0x03.
    OutputState plain;
    std::uint8_t sequence = 0;
    const std::vector<std::uint8_t> r = build(plain, true, false, sequence);
    EXPECT_EQ(r[1], 0x03);
    EXPECT_EQ(r[2], 0x00);
    for (std::size_t i = 5; i < r.size(); ++i) {
        EXPECT_EQ(r[i], 0) << i;
    }
    EXPECT_EQ(sequence, 0) << "USB reports leave the sequence alone";
}

TEST(SonyReports, DualSenseBluetoothSequenceRisesInTheHighNibbleAndWraps) {
    OutputState s;
    std::uint8_t sequence = 0;
    for (int i = 0; i < 20; ++i) {
        const std::vector<std::uint8_t> r = build(s, true, true, sequence);
        EXPECT_EQ(r[1], static_cast<std::uint8_t>((i % 16) << 4)) << i;
        expectBluetoothCrc(r);
    }
}

TEST(SonyReports, DualShock4ReportsCarryTheStoredColourEvenUnset) {
    struct Case {
        bool bluetooth;
        bool lightSet;
        std::vector<std::uint8_t> head; // bytes 0 .. block + 7
    } cases[] = {
        {false, false, {0x05, 0x01, 0, 0, 77, 255, 0, 0, 102}},
        {false, true, {0x05, 0x03, 0, 0, 77, 255, 0, 0, 102}},
        {true, false, {0x11, 0xC0, 0x00, 0x01, 0, 0, 77, 255, 0, 0, 102}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bluetooth ? "Bluetooth" : "USB");
        OutputState s;
        s.motorLow = 2.0f;
        s.motorHigh = 0.3f;
        s.lightSet = c.lightSet;
        std::uint8_t sequence = 5;
        const std::vector<std::uint8_t> r = build(s, false, c.bluetooth, sequence);
        EXPECT_EQ(r.size(), c.bluetooth ? 78u : 32u);
        EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + c.head.size()), c.head);
        EXPECT_EQ(sequence, 5);
        if (c.bluetooth) {
            expectBluetoothCrc(r);
        }
    }
}

namespace {

// A DualSense-like USB descriptor: game pad application, report 1 in (63 bytes), 2 out (47), 5 feature (40).
const std::vector<std::uint8_t> kPadDescriptor = {
    0x05, 0x01,       // usage page generic desktop
    0x09, 0x05,       // usage game pad
    0xA1, 0x01,       // collection application
    0x85, 0x01,       //   report id 1
    0x75, 0x08,       //   report size 8
    0x95, 0x3F,       //   report count 63
    0x81, 0x02,       //   input
    0x85, 0x02,       //   report id 2
    0x95, 0x2F,       //   report count 47
    0x91, 0x02,       //   output
    0x85, 0x05,       //   report id 5
    0x96, 0x28, 0x00, //   report count 40 (two bytes)
    0xB1, 0x02,       //   feature
    0xA1, 0x02,       //   collection logical
    0x85, 0x03,       //     report id 3
    0x75, 0x01, 0x95, 0x04, 0x81, 0x02, // 4 bits in
    0xC0,             //   end
    0xC0,             // end
};

} // namespace

TEST(SonyReports, DescriptorsGiveTheTopCollectionAndLargestReports) {
    Gamepad::ReportDescriptorInfo info;
    std::string error;
    ASSERT_TRUE(Gamepad::parseReportDescriptor(kPadDescriptor.data(), kPadDescriptor.size(), info, &error)) << error;
    EXPECT_EQ(info.usagePage, 0x01);
    EXPECT_EQ(info.usage, 0x05);
    EXPECT_EQ(info.inputLength, 64u);
    EXPECT_EQ(info.outputLength, 48u);
    EXPECT_EQ(info.featureLength, 41u);
}

TEST(SonyReports, BrokenOrHugeDescriptorsAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"truncated item", {0x05, 0x01, 0x09}, "the report descriptor ends inside an item"},
        {"truncated long item", {0xFE, 0x10, 0x01, 0x00}, "the report descriptor ends inside a long item"},
        {"open collection", {0xA1, 0x01}, "the report descriptor leaves a collection open"},
        {"stray end", {0xC0}, "the report descriptor ends a collection it never began"},
        {"report id 0", {0x85, 0x00}, "the report descriptor names a report id outside 1..255"},
        {"pop without push", {0xB4}, "the report descriptor pops more than it pushed"},
        {"a 4-gigabit report", {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02},
         "the report descriptor declares a report larger than 16384 bytes"},
        {"16384 data bytes plus the id", {0x75, 0x08, 0x96, 0x00, 0x40, 0x81, 0x02},
         "the report descriptor declares a report larger than 16384 bytes"},
        {"many small inputs adding up", {0x75, 0x08, 0x96, 0x00, 0x30, 0x81, 0x02, 0x81, 0x02},
         "the report descriptor declares a report larger than 16384 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gamepad::ReportDescriptorInfo info;
        std::string error;
        EXPECT_FALSE(Gamepad::parseReportDescriptor(c.bytes.data(), c.bytes.size(), info, &error));
        EXPECT_EQ(error, c.error);
    }
    // Exactly at the bound is fine: 16383 data bytes and the id byte.
    const std::vector<std::uint8_t> edge = {0x75, 0x08, 0x96, 0xFF, 0x3F, 0x81, 0x02};
    Gamepad::ReportDescriptorInfo info;
    EXPECT_TRUE(Gamepad::parseReportDescriptor(edge.data(), edge.size(), info));
    EXPECT_EQ(info.inputLength, 16384u);
}
