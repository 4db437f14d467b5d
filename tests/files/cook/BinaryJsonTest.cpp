// Binary JSON and the JSON reading every cooked-or-not file goes through.

#include "TestSupport.h"
#include "files/cook/CookJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values)
        out.push_back(char(v));
    return out;
}

/// The binary form of `depth` nested one-element arrays around a null.
std::string deepArrays(size_t depth) {
    std::string out = "KJSB";
    out.append(depth, char(0x91));
    out.push_back(char(0xc0));
    return out;
}

TEST(BinaryJson, EncodesTagThenMessagePack) {
    EXPECT_EQ(Cook::toBinaryJson(json::object()), bytes({'K', 'J', 'S', 'B', 0x80}));
    EXPECT_EQ(Cook::toBinaryJson(json{{"a", 1}}), bytes({'K', 'J', 'S', 'B', 0x81, 0xA1, 0x61, 0x01}));
}

TEST(BinaryJson, RoundTripsEveryValueKind) {
    const json document = {{"object", {{"b", true}, {"n", nullptr}}},
                           {"array", {1, -2, 3000000000LL, 2.5, "text"}},
                           {"float", 0.1},
                           {"negative", -123456789012LL},
                           {"string", "\xc3\xa9t\xc3\xa9"},
                           {"empty", json::array()}};
    json read = "unchanged";
    std::string error;
    ASSERT_TRUE(Cook::parseJson(Cook::toBinaryJson(document), read, &error)) << error;
    EXPECT_EQ(read, document);
    // The text form reads to the same value through the same call.
    ASSERT_TRUE(Cook::parseJson(document.dump(), read, &error)) << error;
    EXPECT_EQ(read, document);
}

TEST(BinaryJson, RefusesMalformedInputAndKeepsTheCallersValue) {
    struct Case {
        std::string input;
        const char* messagePart; // in the library's own message
    };
    const Case cases[] = {
        {"KJSB", "MessagePack"}, // the tag alone: the value is missing
        {bytes({'K', 'J', 'S', 'B', 0x80, 0x00}), "MessagePack"}, // a byte after the value
        {"", "unexpected end of input"},
        {"KJS", "syntax error"}, // three bytes are text
        {"{\"a\": 1} // note", "syntax error"}, // no comments
        {"{\"a\": 1} {\"b\": 2}", "syntax error"}, // a second value
        {deepArrays(600), "nested deeper"},
    };
    for (const Case& c : cases) {
        json value = {{"kept", true}};
        std::string error;
        EXPECT_FALSE(Cook::parseJson(c.input, value, &error)) << c.messagePart;
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
        EXPECT_EQ(value, (json{{"kept", true}}));
        EXPECT_FALSE(Cook::parseJson(c.input, value)); // no error text asked for
    }
    json value;
    EXPECT_TRUE(Cook::parseJson("{\"a\": 1}  \n\t ", value));
}

TEST(BinaryJson, ReadsFilesInEitherForm) {
    TestSupport::TempDir dir;
    const json level = {{"entities", {{{"name", "Crate"}}}}};
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "cooked.klevel", Cook::toBinaryJson(level)));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "text.klevel", level.dump(1)));
    for (const char* name : {"cooked.klevel", "text.klevel"}) {
        json read;
        std::string error;
        EXPECT_TRUE(Cook::readJsonFile(dir.file(name), read, &error)) << error;
        EXPECT_EQ(read, level);
    }
    json read;
    std::string error = "untouched";
    const std::string missing = dir.file("missing.klevel");
    EXPECT_FALSE(Cook::readJsonFile(missing, read, &error));
    EXPECT_EQ(error, "cannot open " + missing);
    EXPECT_FALSE(Cook::readJsonFile(missing, read, nullptr));
}

} // namespace
