#include "files/pak/RawDeflate.h"

#include "../SampleData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// zlib's raw DEFLATE (window bits -15) at a level and strategy.
std::string zlibDeflate(const std::string& input, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, uLong(input.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = uInt(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Runs the decoder on a padded copy of `stream` with `capacity` bytes of room,
// and checks that nothing past the capacity was touched.
int32_t decode(const std::string& stream, int32_t capacity, std::string* out = nullptr) {
    std::vector<uint8_t> input(stream.begin(), stream.end());
    input.resize(stream.size() + Pak::kInflateInputPadding, 0);
    std::vector<uint8_t> output(size_t(capacity) + 256, 0xA5);
    int32_t result = Pak::inflateRaw(output.data(), capacity, input.data(), int32_t(stream.size()));
    for (size_t i = size_t(capacity); i < output.size(); ++i) {
        if (output[i] != 0xA5) {
            ADD_FAILURE() << "wrote past the capacity at " << i;
            break;
        }
    }
    if (out && result >= 0)
        out->assign(reinterpret_cast<const char*>(output.data()), size_t(result));
    return result;
}

// Builds DEFLATE bit streams by hand: fields least significant bit first,
// Huffman codes most significant bit first.
struct Bits {
    std::string bytes;
    int used = 0;
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used % 8 == 0)
                bytes += '\0';
            if ((value >> i) & 1)
                bytes.back() = char(bytes.back() | (1 << (used % 8)));
            ++used;
        }
    }
    void code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i)
            put((code >> i) & 1, 1);
    }
    // Fixed-Huffman literal/length symbol.
    void fixed(int symbol) {
        if (symbol < 144)
            code(0x30 + symbol, 8);
        else if (symbol < 256)
            code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            code(symbol - 256, 7);
        else
            code(0xC0 + symbol - 280, 8);
    }
};

std::string storedBlock(const std::string& data, bool final) {
    std::string s;
    s += char(final ? 1 : 0);
    uint16_t len = uint16_t(data.size());
    uint16_t nlen = uint16_t(~len);
    s.append(reinterpret_cast<const char*>(&len), 2);
    s.append(reinterpret_cast<const char*>(&nlen), 2);
    return s + data;
}

std::vector<std::string> rawInputs() {
    return {"",
            "a",
            "abcd",
            std::string(1000, 'x'),
            SampleData::text(40000),
            SampleData::json(50000),
            SampleData::mesh(60000),
            SampleData::picture(65536),
            SampleData::noise(20000),
            SampleData::text(150000, 9) + SampleData::noise(120000, 3)};
}

TEST(RawDeflate, RoundTripsEveryLevel) {
    for (const std::string& input : rawInputs()) {
        for (int level = 0; level <= 8; ++level) {
            std::string packed;
            ASSERT_TRUE(Pak::deflate(input, packed, level));
            std::string unpacked = "junk";
            ASSERT_TRUE(Pak::inflate(packed.data(), packed.size(), input.size(), unpacked))
                << "size " << input.size() << " level " << level;
            EXPECT_TRUE(unpacked == input) << "size " << input.size() << " level " << level;
        }
    }
}

TEST(RawDeflate, LevelsAreClamped) {
    const std::string input = SampleData::text(20000);
    std::string a, b, c, d, e;
    ASSERT_TRUE(Pak::deflate(input, a, -1));
    ASSERT_TRUE(Pak::deflate(input, b, 0));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(Pak::deflate(input, c, 8));
    ASSERT_TRUE(Pak::deflate(input, d, 9));
    ASSERT_TRUE(Pak::deflate(input, e, 100));
    EXPECT_EQ(c, d);
    EXPECT_EQ(c, e);
}

TEST(RawDeflate, InflatesZlibStreams) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const std::string& input : rawInputs()) {
        if (input.empty())
            continue;
        for (int level = 0; level <= 9; ++level) {
            for (int strategy : strategies) {
                if (level != 6 && strategy != Z_DEFAULT_STRATEGY)
                    continue;
                std::string packed = zlibDeflate(input, level, strategy);
                std::string unpacked;
                ASSERT_TRUE(Pak::inflate(packed.data(), packed.size(), input.size(), unpacked))
                    << "size " << input.size() << " level " << level << " strategy " << strategy;
                EXPECT_TRUE(unpacked == input);
            }
        }
    }
}

TEST(RawDeflate, InflatesHandMadeBlocks) {
    // Stored blocks, the empty one included, then a final fixed block that
    // copies across them.
    Bits fixed;
    fixed.put(1, 1);
    fixed.put(1, 2);
    fixed.fixed('!');
    fixed.fixed(257 + 2); // length 5
    fixed.code(4, 5); // distance code 4: 5..6, one extra bit
    fixed.put(1, 1); // distance 6
    fixed.fixed(256);
    std::string stream =
        storedBlock("hello ", false) + storedBlock("", false) + storedBlock("world", false) + fixed.bytes;
    std::string out;
    EXPECT_EQ(decode(stream, 100, &out), 17);
    EXPECT_EQ(out, "hello world!world");

    // A dynamic block with one distance code (a single one-bit code) and a
    // literal/length code of four symbols: 'a' 2 bits, 256 2 bits, 257 (length
    // 3) 2 bits, 'b' 2 bits.
    Bits dynamic;
    dynamic.put(1, 1);
    dynamic.put(2, 2);
    dynamic.put(258 - 257, 5); // HLIT: 258 lengths
    dynamic.put(0, 5); // HDIST: 1 length
    dynamic.put(18 - 4, 4); // HCLEN: all 18 of the order up to "1"
    // Code-length code: symbols 0, 1, 2 and 18 with lengths 2, 2, 2, 2 (order
    // 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1).
    const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int symbol : order)
        dynamic.put(symbol == 0 || symbol == 1 || symbol == 2 || symbol == 18 ? 2 : 0, 3);
    // Canonical code-length codes: 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11.
    auto zeros = [&](int count) {
        while (count > 0) {
            int n = count > 138 ? 138 : count;
            if (n < 11) {
                for (int i = 0; i < n; ++i)
                    dynamic.code(0, 2);
            } else {
                dynamic.code(3, 2);
                dynamic.put(uint32_t(n - 11), 7);
            }
            count -= n;
        }
    };
    zeros('a'); // 0..96
    dynamic.code(2, 2); // 'a': 2
    dynamic.code(2, 2); // 'b': 2
    zeros(256 - 'c'); // 99..255
    dynamic.code(2, 2); // 256: 2
    dynamic.code(2, 2); // 257: 2
    dynamic.code(1, 2); // distance code 0: 1 bit
    // Literal/length codes: 'a' 00, 'b' 01, 256 10, 257 11.
    dynamic.code(0, 2); // a
    dynamic.code(1, 2); // b
    dynamic.code(3, 2); // length 3
    dynamic.code(0, 1); // distance code 0 (distance 1)
    dynamic.code(2, 2); // end of block
    out.clear();
    EXPECT_EQ(decode(dynamic.bytes, 100, &out), 5);
    EXPECT_EQ(out, "abbbb");
}

TEST(RawDeflate, MalformedStreamsStopWithTheBytesMadeSoFar) {
    auto fixedThen = [](auto&& tail) {
        Bits b;
        b.put(1, 1);
        b.put(1, 2);
        b.fixed('x');
        b.fixed('y');
        tail(b);
        return b.bytes;
    };
    struct Case {
        const char* name;
        std::string stream;
    };
    std::string badNlen = storedBlock("abc", true);
    badNlen[3] ^= 1;
    const Case cases[] = {
        {"block type 3", std::string(1, char(0x07))},
        {"stored LEN and NLEN disagree", badNlen},
        {"stored block longer than the input", storedBlock("abcdef", true).substr(0, 8)},
        {"literal/length symbol 286", fixedThen([](Bits& b) { b.fixed(286); })},
        {"literal/length symbol 287", fixedThen([](Bits& b) { b.fixed(287); })},
        {"distance before the output", fixedThen([](Bits& b) {
             b.fixed(257);
             b.code(3, 5); // distance 4, only 2 bytes out
         })},
        {"distance code 30", fixedThen([](Bits& b) {
             b.fixed(257);
             b.code(30, 5);
         })},
        {"ends before the expected size", fixedThen([](Bits& b) { b.fixed(256); })},
    };
    for (const Case& c : cases) {
        int32_t result = decode(c.stream, 100);
        EXPECT_GE(result, -1) << c.name; // -1: it needs bits past its input
        EXPECT_LE(result, 2) << c.name;
        std::string out = "junk";
        EXPECT_FALSE(Pak::inflate(c.stream.data(), c.stream.size(), 100, out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }

    // Bad Huffman headers of dynamic blocks.
    auto dynamicHeader = [](std::vector<int> codeLengthLengths, auto&& body) {
        Bits b;
        b.put(1, 1);
        b.put(2, 2);
        b.put(0, 5);
        b.put(0, 5);
        b.put(19 - 4, 4);
        for (int v : codeLengthLengths)
            b.put(uint32_t(v), 3);
        body(b);
        return b.bytes;
    };
    // In the RFC order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15.
    std::vector<int> overFull(19, 1);
    std::vector<int> underFull(19, 0);
    underFull[3] = 2; // only symbol 0, two bits long
    underFull[4] = 2; // and symbol 8
    std::vector<int> sixteenFirst(19, 0);
    sixteenFirst[0] = 1; // 16 -> 0
    sixteenFirst[3] = 1; // 0 -> 1
    std::vector<int> longRepeat(19, 0);
    longRepeat[2] = 1; // 18 -> 1 ("1" in canonical order after 0)
    longRepeat[3] = 1; // 0 -> 0
    const Case headers[] = {
        {"over-full code-length code", dynamicHeader(overFull, [](Bits&) {})},
        {"incomplete code-length code", dynamicHeader(underFull, [](Bits&) {})},
        {"repeat with no previous length", dynamicHeader(sixteenFirst,
                                                         [](Bits& b) {
                                                             b.code(1, 1);
                                                             b.put(0, 2);
                                                         })},
        {"repeat past the declared lengths", dynamicHeader(longRepeat,
                                                           [](Bits& b) {
                                                               b.code(1, 1);
                                                               b.put(127, 7); // 138 zeros
                                                               b.code(1, 1);
                                                               b.put(127, 7); // 138 more: 276 > 258
                                                           })},
    };
    for (const Case& c : headers)
        EXPECT_EQ(decode(c.stream, 100), 0) << c.name;
}

TEST(RawDeflate, OutputPastCapacityGivesMinusTwo) {
    const std::string input = SampleData::text(5000) + std::string(3000, 'z');
    for (int level : {0, 6}) {
        std::string packed;
        ASSERT_TRUE(Pak::deflate(input, packed, level));
        for (int32_t capacity : {0, 1, 100, 4999, 5000, 7990, 7999})
            EXPECT_EQ(decode(packed, capacity), -2) << capacity;
        EXPECT_EQ(decode(packed, 8000), 8000);
    }
    std::string out = "junk";
    std::string packed;
    ASSERT_TRUE(Pak::deflate(input, packed, 6));
    EXPECT_FALSE(Pak::inflate(packed.data(), packed.size(), input.size() + 1, out));
    EXPECT_TRUE(out.empty());
    // Bytes after the final block do not matter.
    packed += "trailing bytes";
    EXPECT_TRUE(Pak::inflate(packed.data(), packed.size(), input.size(), out));
}

TEST(RawDeflate, SizeLimits) {
    std::string out = "untouched";
    EXPECT_FALSE(Pak::inflate("", 0x40000000, 10, out));
    EXPECT_FALSE(Pak::inflate("", 0, 0x40000000, out));
    EXPECT_EQ(out, "untouched");
    // Beyond DEFLATE's largest ratio: refused before any allocation.
    std::string packed;
    ASSERT_TRUE(Pak::deflate(std::string(100000, 'a'), packed, 6));
    EXPECT_FALSE(Pak::inflate(packed.data(), packed.size(), packed.size() * Pak::kMaxDeflateRatio + 1, out));
    EXPECT_FALSE(Pak::inflate(packed.data(), 3, 0x3FFFFFFF, out));
    EXPECT_EQ(out, "untouched");

    // An empty input is one empty final block, which zlib reads too; no bytes
    // at all are no stream.
    for (int level : {0, 6}) {
        packed = "untouched";
        EXPECT_TRUE(Pak::deflate("", packed, level));
        EXPECT_EQ(packed, std::string("\x03\x00", 2)) << level;
        EXPECT_TRUE(Pak::inflate(packed.data(), packed.size(), 0, out));
        EXPECT_EQ(out, "");
        z_stream z{};
        ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
        char sink[4];
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(sink);
        z.avail_out = sizeof sink;
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(z.total_out, 0u);
        inflateEnd(&z);
    }
    EXPECT_FALSE(Pak::inflate("", 0, 0, out));
}

// A stream cut short is refused even where the zero padding behind it would
// complete its final block: the decoding may not use bits past the input.
TEST(RawDeflate, CutStreamsAreRefused) {
    const std::string input = SampleData::text(4000);
    for (const std::string& packed : {zlibDeflate(input, 9), zlibDeflate(input, 1, Z_FIXED)}) {
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            std::string out;
            EXPECT_FALSE(Pak::inflate(packed.data(), cut, input.size(), out)) << cut << " of " << packed.size();
            EXPECT_NE(decode(packed.substr(0, cut), int32_t(input.size())), int32_t(input.size())) << cut;
        }
    }
}

// Cut-off, bit-flipped and size-lying streams never read or write outside
// their buffers (the sanitizer build checks) and never give bytes of another
// size than the one expected.
TEST(RawDeflate, DamagedStreamsAreRefused) {
    const std::string input = SampleData::json(3000) + SampleData::mesh(3000);
    std::string packed;
    ASSERT_TRUE(Pak::deflate(input, packed, 6));
    std::string out;
    for (size_t cut = 0; cut < packed.size(); ++cut)
        EXPECT_FALSE(Pak::inflate(packed.data(), cut, input.size(), out)) << cut;
    for (size_t bit = 0; bit < packed.size() * 8; bit += 7) {
        std::string flipped = packed;
        flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
        if (Pak::inflate(flipped.data(), flipped.size(), input.size(), out)) {
            EXPECT_EQ(out.size(), input.size());
        }
    }
    for (uint64_t expected : {uint64_t(0), uint64_t(1), uint64_t(input.size() - 1), uint64_t(input.size() + 1),
                              uint64_t(input.size() * 3)}) {
        EXPECT_FALSE(Pak::inflate(packed.data(), packed.size(), expected, out));
        EXPECT_TRUE(out.empty());
    }
}

} // namespace
