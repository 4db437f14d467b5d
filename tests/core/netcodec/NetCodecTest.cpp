// The byte codec: exact layouts, and reads that run short, claim too much or
// follow an error.

#include "core/netcodec/NetCodec.h"
#include "core/netcodec/NetValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes positionBytes(glm::vec3 p) {
    Net::Writer w;
    w.position(p);
    return w.bytes;
}

Bytes rotationBytes(glm::quat q) {
    Net::Writer w;
    w.rotation(q);
    return w.bytes;
}

Bytes valueBytes(const Net::Value& v) {
    Net::Writer w;
    w.value(v);
    return w.bytes;
}

} // namespace

TEST(NetCodec, LayoutsAreLittleEndianAndRoundTrip) {
    Net::Writer w;
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.f32(1.0f);
    w.varint(300);
    w.varint(std::numeric_limits<std::uint64_t>::max());
    w.string("hi");
    const Bytes head = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x00, 0x00, 0x80, 0x3F, 0xAC, 0x02};
    ASSERT_GE(w.bytes.size(), head.size());
    EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + long(head.size())), head);
    EXPECT_EQ(w.bytes.size(), head.size() + 10 + 3);
    EXPECT_EQ(w.bytes[head.size() + 9], 0x01) << "2^64-1 ends in 01 after nine FF";

    Net::Reader r(w.bytes);
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.varint(), 300u);
    EXPECT_EQ(r.varint(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(r.string(), "hi");
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(r.u8(), 0);
    EXPECT_TRUE(r.error);
}

TEST(NetCodec, SignedVarintsUseZigzag) {
    const struct {
        std::int64_t value;
        std::uint64_t zigzag;
    } cases[] = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2, 4}, {2147483647, 4294967294u},
                 {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& c : cases) {
        Net::Writer w;
        w.signedVarint(c.value);
        Net::Reader plain(w.bytes);
        EXPECT_EQ(plain.varint(), c.zigzag) << c.value;
        Net::Reader back(w.bytes);
        EXPECT_EQ(back.signedVarint(), c.value);
        EXPECT_FALSE(back.error);
    }
}

TEST(NetCodec, ShortAndMalformedReads) {
    // Partial fixed-width reads keep the bytes that were there as low bytes.
    const Bytes three = {1, 2, 3};
    Net::Reader a(three);
    EXPECT_EQ(a.u32(), 0x030201u);
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.remaining(), 0u);

    // After an error, later reads still take the bytes that are there; a varint takes exactly one.
    const Bytes afterError = {0x80, 0x80, 0x05, 0x07};
    Net::Reader b(afterError.data(), afterError.size());
    b.fail();
    EXPECT_EQ(b.varint(), 0u);
    EXPECT_EQ(b.pos, 1u) << "a varint after an error consumes one byte";
    EXPECT_EQ(b.u16(), 0x0580);
    EXPECT_TRUE(b.error);

    // Ten 0x80 bytes read clean as a ten-byte varint; the eleventh byte stays for the next read.
    Bytes tenHigh(10, 0x80);
    tenHigh.push_back(0x2A);
    Net::Reader c(tenHigh);
    EXPECT_EQ(c.varint(), 0u);
    EXPECT_FALSE(c.error);
    EXPECT_EQ(c.u8(), 0x2A);
    Net::Reader d(tenHigh.data(), 9);
    d.varint();
    EXPECT_TRUE(d.error) << "a run of high bits that ends early";

    // A string claiming more than follows allocates nothing; the position stays after the prefix.
    Net::Writer w;
    w.varint(std::uint64_t(1) << 40);
    w.u8('x');
    Net::Reader e(w.bytes);
    EXPECT_EQ(e.string(), "");
    EXPECT_TRUE(e.error);
    EXPECT_EQ(e.pos, w.bytes.size() - 1);

    // An empty reader yields zeros everywhere.
    Net::Reader f(nullptr, 100);
    EXPECT_EQ(f.u16(), 0);
    EXPECT_EQ(f.position(), glm::vec3(0.0f));
    EXPECT_EQ(f.string(), "");
    EXPECT_TRUE(f.error);
}

TEST(NetCodec, PositionsInSixtyFourthsOfAMetre) {
    const struct {
        glm::vec3 in;
        Bytes out;
    } cases[] = {
        {{0.5f, -0.5f, 131072.0f}, {0x20, 0x00, 0x00, 0xE0, 0xFF, 0xFF, 0x00, 0xEE, 0x7F}},
        {{1.0f / 128.0f, -1.0f / 128.0f, 0.0f}, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
        {{std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
         {0x00, 0x00, 0x00, 0x00, 0xEE, 0x7F, 0x00, 0x12, 0x80}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(positionBytes(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
    Net::Reader r(cases[0].out);
    EXPECT_EQ(r.position(), glm::vec3(0.5f, -0.5f, 131000.0f));
    const Bytes lowest = {0x00, 0x00, 0x80, 0x40, 0x00};
    Net::Reader s(lowest);
    EXPECT_EQ(s.position(), glm::vec3(-131072.0f, 0x40 * 0.015625f, 0.0f)) << "a cut axis keeps its bytes unsigned";
    EXPECT_TRUE(s.error);
}

TEST(NetCodec, RotationsInSmallestThreeForm) {
    const struct {
        glm::quat in; // w, x, y, z
        Bytes out;
    } cases[] = {
        {glm::quat(1, 0, 0, 0), {0x00, 0x02, 0x08, 0xE0}},
        {glm::quat(-1, 0, 0, 0), {0x00, 0x02, 0x08, 0xE0}},
        {glm::quat(0.70710677f, 0, 0.70710677f, 0), {0xFF, 0x03, 0x08, 0x60}},
        {glm::quat(0.5f, 0.5f, 0.5f, 0.5f), {0x69, 0xA7, 0x9D, 0x36}},
        {glm::quat(0, 0, 0, 0), {0x00, 0x02, 0x08, 0xE0}},
        {glm::quat(std::nanf(""), 0, 1, 0), {0x00, 0x02, 0x08, 0xE0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotationBytes(c.in), c.out) << c.in.w << " " << c.in.x << " " << c.in.y << " " << c.in.z;
    }
    const glm::quat samples[] = {glm::quat(1, 0, 0, 0), glm::normalize(glm::quat(0.3f, -0.5f, 0.7f, 0.1f)),
                                 glm::quat(0.5f, 0.5f, 0.5f, 0.5f)};
    for (const glm::quat& q : samples) {
        const Bytes bytes = rotationBytes(q);
        Net::Reader r(bytes);
        const glm::quat back = r.rotation();
        EXPECT_GT(std::fabs(glm::dot(back, q)), 0.99999f - 0.0014f);
        EXPECT_NEAR(glm::length(back), 1.0f, 1e-5f);
    }
}

TEST(NetValue, WireFormsAndReadBack) {
    const struct {
        Net::Value value;
        Bytes bytes;
    } cases[] = {
        {Net::Value(), {0x00}},
        {Net::Value::makeBoolean(true), {0x01, 0x01}},
        {Net::Value::makeNumber(3), {0x02, 0x01, 0x06}},
        {Net::Value::makeNumber(-1), {0x02, 0x01, 0x01}},
        {Net::Value::makeNumber(0.5), {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
        {Net::Value::makeString("hi"), {0x03, 0x02, 0x68, 0x69}},
        {Net::Value::makeVector({1, 2, 3}), {0x04, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueBytes(c.value), c.bytes) << Net::valueText(c.value);
        Net::Reader r(c.bytes);
        const Net::Value back = r.value();
        EXPECT_FALSE(r.error);
        EXPECT_EQ(back.kind, c.value.kind);
        EXPECT_EQ(Net::valueText(back), Net::valueText(c.value));
    }
    // Big, fractional and non-finite numbers travel as doubles with their exact bits.
    const double doubles[] = {1e15, -1e15, 0.1, std::numeric_limits<double>::infinity(), std::nan("7")};
    for (double d : doubles) {
        const Bytes bytes = valueBytes(Net::Value::makeNumber(d));
        EXPECT_EQ(bytes.size(), 10u) << d;
        Net::Reader r(bytes);
        const double back = r.value().number;
        EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
    }
    EXPECT_EQ(valueBytes(Net::Value::makeNumber(999999999999999.0)).size(), 10u) << "1 + 1 + 8 varint bytes";
    const Bytes zero = valueBytes(Net::Value::makeNumber(-0.0));
    EXPECT_EQ(zero, (Bytes{0x02, 0x01, 0x00}));
    Net::Reader negativeZero(zero);
    EXPECT_FALSE(std::signbit(negativeZero.value().number));
}

TEST(NetValue, BadWireFormsAndTexts) {
    const Bytes boolTwo = {0x01, 0x02};
    Net::Reader a(boolTwo);
    EXPECT_TRUE(a.value().boolean);
    const Bytes kindFive = {0x05, 0x01};
    Net::Reader b(kindFive);
    EXPECT_EQ(b.value().kind, Net::Value::Kind::Nil);
    EXPECT_TRUE(b.error);
    EXPECT_EQ(b.pos, 1u);
    const Bytes cutNumber = {0x02};
    Net::Reader c(cutNumber);
    EXPECT_EQ(c.value().number, 0.0);
    EXPECT_TRUE(c.error);

    const struct {
        Net::Value value;
        const char* text;
    } texts[] = {{Net::Value::makeNumber(0.1), "0.1"},
                 {Net::Value::makeNumber(1e20), "1e+20"},
                 {Net::Value::makeVector({1, 2.5f, -3}), "(1, 2.5, -3)"},
                 {Net::Value::makeBoolean(false), "false"},
                 {Net::Value(), "nil"}};
    for (const auto& t : texts) {
        EXPECT_EQ(Net::valueText(t.value), t.text);
    }
}
