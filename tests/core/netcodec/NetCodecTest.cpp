// The byte codec: exact layouts, and reads that run short or claim too much.

#include "core/netcodec/NetCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(NetCodec, LayoutsAreLittleEndianAndRoundTrip) {
    Net::Writer w;
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.f32(1.0f);
    w.varint(300);
    w.varint(std::numeric_limits<std::uint64_t>::max());
    w.string("hi");
    const std::vector<std::uint8_t> head = {0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE,
                                            0x00, 0x00, 0x80, 0x3F, 0xAC, 0x02};
    ASSERT_GE(w.bytes.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(w.bytes.begin(), w.bytes.begin() + long(head.size())), head);
    EXPECT_EQ(w.bytes.size(), head.size() + 10 + 3);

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

TEST(NetCodec, BadMessagesSetTheStickyFlag) {
    // (bytes, what to read) -> the flag is set and the value is 0 or empty
    const std::vector<std::uint8_t> shortU32 = {1, 2, 3};
    Net::Reader a(shortU32);
    EXPECT_EQ(a.u32(), 0u);
    EXPECT_TRUE(a.error);
    EXPECT_EQ(a.u8(), 0) << "sticky: later reads answer 0 even with bytes left";

    std::vector<std::uint8_t> longVarint(10, 0x80); // an eleventh byte would be needed: too long
    longVarint.push_back(0x00);
    Net::Reader b(longVarint);
    EXPECT_EQ(b.varint(), 0u);
    EXPECT_TRUE(b.error);

    // A string claiming far more bytes than follow allocates nothing and fails.
    Net::Writer w;
    w.varint(std::uint64_t(1) << 40);
    w.u8('x');
    Net::Reader c(w.bytes);
    EXPECT_EQ(c.string(), "");
    EXPECT_TRUE(c.error);

    Net::Reader d(nullptr, 100);
    EXPECT_EQ(d.u16(), 0);
    EXPECT_TRUE(d.error);
}
