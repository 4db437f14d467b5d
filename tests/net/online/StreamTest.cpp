// The frame encoder, the incremental decoder with its latched error texts, and the JSON object reader.

#include "net/online/Stream.h"

#include <gtest/gtest.h>

using namespace KelmorOnline;

namespace {

std::string header(std::uint8_t version, std::uint8_t flags, std::uint32_t body, std::uint32_t json) {
    std::string bytes = "KS";
    bytes += char(version);
    bytes += char(flags);
    for (std::uint32_t value : {body, json})
        for (int i = 0; i < 4; ++i)
            bytes += char(value >> (8 * i));
    return bytes;
}

/// A frame with the given JSON text (as raw bytes) and tail.
std::string rawFrame(const std::string& text, const std::string& tail = {}) {
    return header(1, 0, std::uint32_t(4 + text.size() + tail.size()), std::uint32_t(text.size())) + text + tail;
}

/// The error a decoder latches for the bytes fed in one chunk ("" when none), after taking every frame.
std::string latched(const std::string& bytes) {
    FrameDecoder decoder;
    Frame frame;
    decoder.append(bytes.data(), bytes.size());
    while (decoder.next(frame)) {
    }
    return decoder.error();
}

} // namespace

TEST(OnlineStream, KeepAliveIsTheWorkedExample) {
    std::string frame = encodeFrame({{"op", "ping"}, {"rid", 0}});
    std::string expected = std::string("KS\x01\x00\x19\x00\x00\x00\x15\x00\x00\x00", 12) + "{\"op\":\"ping\",\"rid\":0}";
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(frame.size(), 33u);
}

TEST(OnlineStream, EncoderWritesSortedCompactUtf8AndReplacesBadBytes) {
    nlohmann::json json = {{"z", 1}, {"a", "caf\xc3\xa9"}, {"bad", std::string("x\xff") + "y"}};
    std::string frame = encodeFrame(json, "TAIL");
    std::string text = "{\"a\":\"caf\xc3\xa9\",\"bad\":\"x\xef\xbf\xbdy\",\"z\":1}";
    EXPECT_EQ(frame, rawFrame(text, "TAIL"));
}

TEST(OnlineStream, BodyLimitsOfTheLengthField) {
    EXPECT_TRUE(frameFits(10, 0xFFFFFFFFull - 14));
    EXPECT_FALSE(frameFits(10, 0xFFFFFFFFull - 13));
    EXPECT_FALSE(frameFits(0, 4ull << 30));
}

TEST(OnlineStream, FrameByteByByteComesOutOnceWhole) {
    std::string bytes = encodeFrame({{"rid", 5}, {"ok", true}}, std::string("\0\1\2", 3));
    FrameDecoder decoder;
    Frame frame;
    int taken = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_TRUE(decoder.append(&bytes[i], 1));
        while (decoder.next(frame)) {
            ++taken;
            EXPECT_EQ(i, bytes.size() - 1);
        }
    }
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(frame.json, nlohmann::json({{"rid", 5}, {"ok", true}}));
    EXPECT_EQ(frame.binary, std::string("\0\1\2", 3));
    EXPECT_FALSE(decoder.failed());
}

TEST(OnlineStream, TwoFramesInOneChunkThenEmpty) {
    std::string bytes = encodeFrame({{"n", 1}}) + encodeFrame({{"n", 2}}, "t");
    FrameDecoder decoder;
    Frame frame;
    ASSERT_TRUE(decoder.append(bytes.data(), bytes.size()));
    ASSERT_TRUE(decoder.next(frame));
    EXPECT_EQ(frame.json["n"], 1);
    ASSERT_TRUE(decoder.next(frame));
    EXPECT_EQ(frame.json["n"], 2);
    EXPECT_EQ(frame.binary, "t");
    EXPECT_FALSE(decoder.next(frame));
    EXPECT_FALSE(decoder.failed());
    EXPECT_EQ(decoder.pending(), 0u);
}

TEST(OnlineStream, EveryErrorText) {
    std::string object = "{}";
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"magic", "XS" + rawFrame(object).substr(2), "not a Kelmor Online Services stream"},
        {"version 2", header(2, 0, 6, 2) + object, "another version of the wire"},
        {"flags 1", header(1, 1, 6, 2) + object, "unknown frame flags"},
        {"body 0", header(1, 0, 0, 0), "a frame over the size limit"},
        {"body 3", header(1, 0, 3, 0), "a frame over the size limit"},
        {"body 67,108,865", header(1, 0, 67108865, 0), "a frame over the size limit"},
        {"J = B - 3", header(1, 0, 5, 2) + object, "a frame that does not add up"},
        {"J = B - 4", header(1, 0, 6, 2) + object, ""},
        {"an array", rawFrame("[1,2]"), "a frame that is not one JSON object"},
        {"two values", rawFrame("{} {}"), "a frame that is not one JSON object"},
        {"trailing space", rawFrame("{} \n\t"), ""},
        {"comment", rawFrame("{} // x"), "a frame that is not one JSON object"},
        {"empty text", rawFrame(""), "a frame that is not one JSON object"},
        {"depth 24", rawFrame("{\"a\":" + std::string(23, '[') + std::string(23, ']') + "}"), ""},
        {"depth 25", rawFrame("{\"a\":" + std::string(24, '[') + std::string(24, ']') + "}"),
         "a frame that is not one JSON object"},
        {"brackets in strings", rawFrame("{\"a\":\"" + std::string(30, '[') + "\\\"" + std::string(30, '{') + "\"}"),
         ""},
        {"closing first", rawFrame("}{"), "a frame that is not one JSON object"},
        // `append` looks at the first unread frame only: a bad second frame is caught by `next`.
        {"second frame version", rawFrame(object) + header(2, 0, 6, 2) + object,
         "not a Kelmor Online Services stream"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(latched(c.bytes), c.error) << c.what;
}

TEST(OnlineStream, LimitIsAcceptedAndFailureLatchesUntilReset) {
    FrameDecoder decoder;
    std::string head = header(1, 0, 67108864, 2);
    EXPECT_TRUE(decoder.append(head.data(), head.size()));
    EXPECT_FALSE(decoder.failed());

    decoder.reset();
    std::string bad = header(2, 0, 6, 2) + "{}";
    EXPECT_FALSE(decoder.append(bad.data(), bad.size()));
    std::string good = rawFrame("{}");
    EXPECT_FALSE(decoder.append(good.data(), good.size()));
    Frame frame;
    EXPECT_FALSE(decoder.next(frame));
    EXPECT_EQ(decoder.error(), "another version of the wire");
    decoder.reset();
    EXPECT_TRUE(decoder.append(good.data(), good.size()));
    EXPECT_TRUE(decoder.next(frame));
}

TEST(OnlineStream, ParseJsonObjectAlone) {
    nlohmann::json out;
    EXPECT_FALSE(parseJsonObject("", 0, out, 24));
    EXPECT_FALSE(parseJsonObject("true", 4, out, 24));
    EXPECT_TRUE(parseJsonObject("{\"k\":[1]}", 9, out, 2));
    EXPECT_FALSE(parseJsonObject("{\"k\":[1]}", 9, out, 1));
    EXPECT_EQ(out, nlohmann::json({{"k", {1}}}));
}
