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

} // namespace
