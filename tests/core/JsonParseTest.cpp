#include "core/JsonParse.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

std::string nested(int depth, const std::string& inner = "1") {
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

TEST(JsonParse, DepthIsBoundedBeforeTheLibraryReads) {
    nlohmann::json document;
    std::string error;
    EXPECT_TRUE(Json::parse(nested(512), document, error)) << error;
    EXPECT_FALSE(Json::parse(nested(513), document, error));
    EXPECT_EQ(error, "the document is nested deeper than 512 levels");
    error.clear();
    EXPECT_FALSE(Json::parse("{\"a\":" + nested(100000) + "}", document, error));
    EXPECT_EQ(error, "the document is nested deeper than 512 levels");

    // Brackets inside strings, escaped quotes among them, do not count.
    const std::string text = "{\"s\": \"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"}";
    ASSERT_TRUE(Json::parse(text, document, error)) << error;
    EXPECT_EQ(document["s"].get<std::string>().size(), 2001u);
}

TEST(JsonParse, BadTextGivesTheLibrarysMessage) {
    nlohmann::json document;
    std::string error;
    EXPECT_FALSE(Json::parse("{\"a\": ", document, error));
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
    EXPECT_FALSE(Json::parse("", document, error));
    EXPECT_TRUE(Json::parse(" {\"a\": [1, 2.5, \"x\"]} ", document, error));
    EXPECT_EQ(document["a"][1], 2.5);
}

TEST(JsonParse, CommentsAreSkippedOnlyWhenAsked) {
    nlohmann::json document;
    std::string error;
    const std::string text = "// settings\n{\"a\": /* one */ 1, // the first\n \"b\": \"// not /* a comment\"}";
    EXPECT_FALSE(Json::parse(text, document, error));
    ASSERT_TRUE(Json::parse(text, document, error, Json::Comments::Skipped)) << error;
    EXPECT_EQ(document, nlohmann::json::parse(R"({"a": 1, "b": "// not /* a comment"})"));
    EXPECT_FALSE(Json::parse("{\"a\": 1} /* open", document, error, Json::Comments::Skipped));
}

TEST(JsonParse, DepthScanEndsCommentsWhereTheParserDoes) {
    // Brackets in a comment do not count; brackets after the end of a comment do, whichever byte ends it (the
    // parser ends a line comment at a line feed, a carriage return or a zero byte).
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    EXPECT_TRUE(Json::depthWithin("/* " + deep + " */ 1", Json::kMaxDepth, Json::Comments::Skipped));
    EXPECT_TRUE(Json::depthWithin("// " + deep + "\n1", Json::kMaxDepth, Json::Comments::Skipped));
    for (const std::string& end : {std::string("\n"), std::string("\r"), std::string(1, '\0')}) {
        EXPECT_FALSE(Json::depthWithin("// x" + end + deep, Json::kMaxDepth, Json::Comments::Skipped));
    }
    EXPECT_FALSE(Json::depthWithin("/* x */" + deep, Json::kMaxDepth, Json::Comments::Skipped));
    // Without the switch a comment is text like any other: its brackets count.
    EXPECT_FALSE(Json::depthWithin("/* " + deep + " */ 1"));

    nlohmann::json document;
    std::string error;
    EXPECT_FALSE(Json::parse("// x\r" + std::string(100000, '['), document, error, Json::Comments::Skipped));
    EXPECT_EQ(error, "the document is nested deeper than 512 levels");
}

} // namespace
