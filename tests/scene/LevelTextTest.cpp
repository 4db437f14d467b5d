#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using nlohmann::json;

namespace {

TEST(LevelText, WorkedLayout) {
    json document;
    document["name"] = "Untitled";
    document["version"] = 1;
    document["entities"] =
        json::array({{{"uid", 7}, {"name", "Cube"}, {"transform", {{"position", json::array({0.0, 2.5, -1.0})}}}}});
    EXPECT_EQ(Scene::levelJsonText(document), "{\n"
                                              "  \"entities\": [\n"
                                              "    {\n"
                                              "      \"name\": \"Cube\",\n"
                                              "      \"transform\": {\n"
                                              "        \"position\": [0.0,2.5,-1.0]\n"
                                              "      },\n"
                                              "      \"uid\": 7\n"
                                              "    }\n"
                                              "  ],\n"
                                              "  \"name\": \"Untitled\",\n"
                                              "  \"version\": 1\n"
                                              "}\n");
}

TEST(LevelText, ContainersAndStrings) {
    const struct {
        json value;
        const char* text;
    } cases[] = {
        {json::object(), "{}\n"},
        {json::array(), "[]\n"},
        {json::parse(R"({"a": {}, "b": []})"), "{\n  \"a\": {},\n  \"b\": []\n}\n"},
        {json::parse(R"([{"a": 1}, 2, 3])"), "[\n  {\n    \"a\": 1\n  },\n  2,\n  3\n]\n"},
        {json::parse("[[1, 2], [3]]"), "[\n  [1,2],\n  [3]\n]\n"},
        {json::parse(R"([true, null, "x", 1.5])"), "[true,null,\"x\",1.5]\n"},
        {json("tab\there\x01"), "\"tab\\there\\u0001\"\n"},
        {json("\xc3\xa9/\"\\\n"), "\"\xc3\xa9/\\\"\\\\\\n\"\n"},
        {json::object({{"k\tey", 1}}), "{\n  \"k\\tey\": 1\n}\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scene::levelJsonText(c.value), c.text);
    }
}

TEST(LevelText, Numbers) {
    const struct {
        json value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {double(0.1f), "0.1"},
        {0.1, "0.1"},
        {100000.0, "1e+05"},
        {123456.0, "123456.0"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {1e300, "1e+300"},
        {double(0.78f), "0.78"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::infinity(), "3.4028235e+38"}, // the largest float: a saved level reads back
        {-std::numeric_limits<double>::infinity(), "-3.4028235e+38"},
        {std::nan(""), "0.0"},
        {double(1e-40f), "1e-40"},
        {1, "1"},
        {-12, "-12"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        std::string out;
        Scene::formatNumber(c.value, out);
        EXPECT_EQ(out, c.text) << c.value.dump();
    }
}

TEST(LevelText, InvalidUtf8IsTheLibrarysError) {
    json document = {{"name", std::string("bad\xff")}};
    try {
        Scene::levelJsonText(document);
        FAIL();
    } catch (const json::type_error& error) {
        EXPECT_EQ(error.id, 316);
    }
}

} // namespace
