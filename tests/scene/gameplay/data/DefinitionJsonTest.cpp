#include "scene/gameplay/data/DefinitionJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <limits>

namespace {

using GameFramework::TagList;
using nlohmann::json;

TEST(DefinitionJson, TagListsFromTextOrLists) {
    struct Case {
        json value;
        TagList tags;
    };
    const Case cases[] = {
        {"Status.Burning, State.Dead;Status.Haste", {"Status.Burning", "State.Dead", "Status.Haste"}},
        {"a,,  b", {"a", "b"}},
        {" ,;\t\n", {}},
        {"a\r\nb", {"a\r", "b"}},
        {json::array({"with space", 3, "b", nullptr, json::array({"x"})}), {"with space", "b"}},
        {nullptr, {}},
        {true, {}},
        {4, {}},
        {json::object({{"a", "b"}}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameFramework::readTagList(json{{"tags", c.value}}, "tags"), c.tags) << c.value.dump();
    }
    EXPECT_TRUE(GameFramework::readTagList(json{{"other", "a"}}, "tags").empty());
    EXPECT_TRUE(GameFramework::readTagList(json::array({"a"}), "tags").empty());
}

TEST(DefinitionJson, NameTablesIgnoreCase) {
    const GameFramework::NameTable durations = {"instant", "duration", "infinite"};
    EXPECT_EQ(GameFramework::indexOfName(durations, "InStAnT"), 0);
    EXPECT_EQ(GameFramework::indexOfName(durations, "INFINITE"), 2);
    EXPECT_EQ(GameFramework::indexOfName(durations, ""), -1);
    EXPECT_EQ(GameFramework::indexOfName(durations, "instant "), -1);
    EXPECT_EQ(GameFramework::toLower("A\xC3\x84z"), "a\xC3\x84z");
}

TEST(DefinitionJson, KeysReadLikeTheLibrarysValueWithDefault) {
    using namespace GameFramework::JsonRead;
    const json object = {{"whole", 2.9}, {"flag", true}, {"huge", 1e30},    {"low", -1e30},
                         {"big", 1e39},  {"text", "9"},  {"none", nullptr}, {"u", 18446744073709551615u},
                         {"neg", -5}};
    EXPECT_EQ(valueInt(object, "whole", 0), 2);
    EXPECT_EQ(valueInt(object, "flag", 0), 1);
    EXPECT_EQ(valueFloat(object, "flag", 0.0f), 1.0f);
    EXPECT_EQ(valueInt(object, "huge", 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(valueInt(object, "low", 0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(valueInt(object, "u", 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(valueFloat(object, "big", 0.0f), FLT_MAX);
    EXPECT_EQ(valueFloat(object, "missing", 7.5f), 7.5f);
    EXPECT_EQ(toUint32(object["huge"]), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(toUint32(object["neg"]), 0u);
    EXPECT_EQ(toUint64(object["u"]), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(toUint64(object["whole"]), 2u);
    EXPECT_EQ(toUint32(object["flag"]), 1u);

    // A present null is a value of the wrong type, as a string under a number key and a number under a text one.
    EXPECT_THROW(valueFloat(object, "none", 0.0f), json::type_error);
    EXPECT_THROW(valueInt(object, "text", 0), json::type_error);
    EXPECT_THROW(valueText(object, "whole", ""), json::type_error);
    EXPECT_THROW(valueBool(object, "whole", false), json::type_error);
    EXPECT_THROW(valueInt(json::array(), "whole", 0), json::type_error);
}

TEST(DefinitionJson, FloatsBeyondSinglePrecisionWriteWhatReadsBack) {
    using namespace GameFramework::JsonRead;
    for (const float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), FLT_MAX, FLT_TRUE_MIN, 0.3f}) {
        const json written = floatJson(value);
        ASSERT_TRUE(written.is_number_float()) << value;
        const float back = toFloat(json::parse(written.dump()));
        EXPECT_EQ(floatJson(back), written) << value;
    }
    EXPECT_EQ(floatJson(0.3f).get<double>(), double(0.3f));
}

TEST(DefinitionJson, VectorsFromANumberOrThreeElements) {
    const glm::vec3 current(1.0f, 2.0f, 3.0f);
    struct Case {
        json value;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {2, glm::vec3(2.0f)},
        {2.5, glm::vec3(2.5f)},
        {json::array({1, 2}), current},
        {json::array({4, 5, 6, 7}), glm::vec3(4, 5, 6)},
        {json::array({true, false, 1}), glm::vec3(1, 0, 1)},
        {"1 2 3", current},
        {true, current},
        {nullptr, current},
        {json::object({{"x", 1}}), current},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameFramework::readVec3(json{{"v", c.value}}, "v", current), c.expected) << c.value.dump();
    }
    EXPECT_EQ(GameFramework::readVec3(json{{"w", 1}}, "v", current), current);
    EXPECT_EQ(GameFramework::readVec3(json(5), "v", current), current);
    EXPECT_THROW(GameFramework::readVec3(json{{"v", json::array({1, "2", 3})}}, "v", current), json::type_error);

    std::array<float, 3> three = {150.0f, 300.0f, 450.0f};
    GameFramework::readFloat3(json{{"h", json::array({200})}}, "h", three);
    EXPECT_EQ(three, (std::array<float, 3>{200.0f, 300.0f, 450.0f}));
    GameFramework::readFloat3(json{{"h", 5}}, "h", three);
    EXPECT_EQ(three[0], 200.0f);
    EXPECT_EQ(GameFramework::vec3ToJson(glm::vec3(0.1f, 0, 1)), json::array({double(0.1f), 0.0, 1.0}));
}

} // namespace
