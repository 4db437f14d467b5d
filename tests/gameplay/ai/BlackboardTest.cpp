// Blackboard reads of every kind against every read, and writes that replace a value's kind.

#include "gameplay/ai/Blackboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using AI::Blackboard;

TEST(Blackboard, ReadsFallBackByKind) {
    Blackboard board;
    board.setBool("yes", true);
    board.setBool("no", false);
    board.setNumber("zero", 0.0);
    board.setNumber("two", 2.5);
    board.setNumber("nan", std::numeric_limits<double>::quiet_NaN());
    board.setText("empty", "");
    board.setText("word", "hi");
    board.setVec3("where", glm::vec3(1, 2, 3));
    board.set("none", Blackboard::Value{});

    struct Case {
        const char* key;
        bool asBool;
        bool isNumber;
        double number; // with fallback -1
        bool isText;
    };
    const Case cases[] = {
        {"yes", true, true, 1.0, false},    {"no", false, true, 0.0, false},   {"zero", false, true, 0.0, false},
        {"two", true, true, 2.5, false},    {"empty", false, false, -1.0, true}, {"word", true, false, -1.0, true},
        {"where", true, false, -1.0, false}, {"none", false, false, -1.0, false}, {"absent", false, false, -1.0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board.getBool(c.key), c.asBool) << c.key;
        EXPECT_EQ(board.isNumber(c.key), c.isNumber) << c.key;
        EXPECT_EQ(board.getNumber(c.key, -1.0), c.number) << c.key;
        EXPECT_EQ(board.isText(c.key), c.isText) << c.key;
        EXPECT_EQ(board.getText(c.key, "fallback"), c.isText ? board.get(c.key).text : "fallback") << c.key;
    }
    EXPECT_TRUE(board.getBool("nan")); // NaN is not 0
    EXPECT_EQ(board.getVec3("where"), glm::vec3(1, 2, 3));
    EXPECT_EQ(board.getVec3("word", glm::vec3(7)), glm::vec3(7));
    EXPECT_TRUE(board.has("none"));
    EXPECT_EQ(board.find("absent"), board.end());
}

TEST(Blackboard, AssigningReplacesKindAndPayload) {
    Blackboard board;
    board.setText("k", "words");
    board.setNumber("k", 3.0);
    EXPECT_FALSE(board.isText("k"));
    EXPECT_TRUE(board.get("k").text.empty());
    EXPECT_EQ(board.getNumber("k"), 3.0);
    board.setBool("k", true);
    EXPECT_EQ(board.get("k").kind, Blackboard::Value::Bool);
    EXPECT_EQ(board.get("k").number, 0.0);
    board.remove("k");
    board.remove("k");
    EXPECT_FALSE(board.has("k"));
    EXPECT_EQ(board.size(), 0u);
}

} // namespace
