#include "scene/gameplay/data/Tags.h"

#include "scene/GameplayComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GameFramework::TagList;
using GameFramework::Tags::Query;

TEST(GameplayTags, HierarchyMatchFoldsAsciiCaseAlongSegments) {
    struct Case {
        const char* tag;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"Weapon.Rifle", "Weapon", true},
        {"Weapon.Rifle", "weapon.rifle", true},
        {"Weapon.Rifle", "WEAPON.rifle", true},
        {"Weapon.Rifle", "Weapon.Rifle", true},
        {"Weapon.Rifle", "Weapon.Rif", false},
        {"Weapon.Rifle", "Weapon.Rifle.Scoped", false},
        {"Weapon.Rifle", "Rifle", false},
        {"Weapon", "Weapon.Rifle", false},
        {"State.Deadly", "State.Dead", false},
        {"State.Dead.Falling", "State.Dead", true},
        {"Weapon.Rifle", "", false},
        {"", "", false},
        // Only ASCII letters fold: bytes above 127 compare as they are.
        {"\xC3\x84rger", "\xC3\xA4rger", false},
        {"\xC3\x84rger", "\xC3\x84RGER", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameFramework::tagMatches(c.tag, c.pattern), c.matches) << c.tag << " / " << c.pattern;
    }
}

TEST(GameplayTags, ListTests) {
    const TagList list = {"A.B"};
    EXPECT_FALSE(GameFramework::hasAllTags(list, {"A", ""}));
    EXPECT_TRUE(GameFramework::hasAnyTag(list, {"", "A"}));
    EXPECT_TRUE(GameFramework::hasAllTags({}, {}));
    EXPECT_FALSE(GameFramework::hasAnyTag(list, {}));
    EXPECT_FALSE(GameFramework::hasAnyTag({}, {"A"}));
    EXPECT_FALSE(GameFramework::hasAllTags({}, {"A"}));
    EXPECT_TRUE(GameFramework::hasAllTags({"Enemy.Bot", "Status.Burning"}, {"enemy", "Status"}));
    EXPECT_FALSE(GameFramework::hasAllTags({"Enemy.Bot"}, {"enemy", "Status"}));
    EXPECT_FALSE(GameFramework::containsTag({}, "A"));
    EXPECT_FALSE(GameFramework::containsTag(list, ""));
}

TEST(GameplayTags, CurrentTagsOfAnActorKeepDuplicates) {
    entt::registry registry;
    const entt::entity actor = registry.create();
    registry.emplace<TagsComponent>(actor).tags = {"Enemy"};
    registry.emplace<AbilitySystemComponent>(actor).grantedTags = {"Status.Burning", "Enemy"};
    EXPECT_EQ(GameFramework::actorTags(registry, actor), (TagList{"Enemy", "Status.Burning", "Enemy"}));
    EXPECT_TRUE(GameFramework::hasTag(registry, actor, "status"));
    EXPECT_FALSE(GameFramework::hasTag(registry, actor, ""));

    const entt::entity granted = registry.create();
    registry.emplace<AbilitySystemComponent>(granted).grantedTags = {"State.Dead"};
    EXPECT_EQ(GameFramework::actorTags(registry, granted), (TagList{"State.Dead"}));

    registry.destroy(actor);
    EXPECT_TRUE(GameFramework::actorTags(registry, actor).empty());
    EXPECT_TRUE(GameFramework::actorTags(registry, entt::null).empty());
}

TEST(GameplayTags, AddTagComparesWithCase) {
    entt::registry registry;
    const entt::entity actor = registry.create();
    GameFramework::addTag(&registry, actor, "Enemy");
    GameFramework::addTag(&registry, actor, "Enemy");
    GameFramework::addTag(&registry, actor, "enemy");
    GameFramework::addTag(&registry, actor, "");
    EXPECT_EQ(registry.get<TagsComponent>(actor).tags, (TagList{"Enemy", "enemy"}));
    GameFramework::addTag(nullptr, actor, "Bot");
    const entt::entity gone = registry.create();
    registry.destroy(gone);
    GameFramework::addTag(&registry, gone, "Bot");
    EXPECT_EQ(registry.get<TagsComponent>(actor).tags.size(), 2u);
}

TEST(GameplayTagQuery, ParsesOrEvaluatesEachCase) {
    struct Case {
        const char* text;
        TagList list;
        bool matches;
    };
    const Case cases[] = {
        {"Enemy & !State.Dead", {"Enemy.Bot"}, true},
        {"Enemy & !State.Dead", {"Enemy", "State.Dead.Falling"}, false},
        {"Enemy && !State.Dead", {"enemy"}, true},
        {"!!a", {"a"}, true},
        {"!!a", {"b"}, false},
        {"!(a | b)", {"c"}, true},
        {"!(a | b)", {"b"}, false},
        {"a || b && c", {"a"}, true}, // a | (b & c)
        {"a || b && c", {"b"}, false},
        {"a || b && c", {"b", "c"}, true},
        {"(a || b) && c", {"a"}, false},
        {" \t\n\v\f\ra\r\n", {"a"}, true},
        {"a..b & .a & a.", {"a..b", ".a", "a."}, true},
        {"x-y_z.9", {"X-Y_Z.9.q"}, true},
        {"", {}, true},
        {"   ", {"x"}, true},
        {"a", {}, false},
    };
    for (const Case& c : cases) {
        Query query;
        std::string error;
        ASSERT_TRUE(query.parse(c.text, &error)) << c.text << ": " << error;
        EXPECT_EQ(query.matches(c.list), c.matches) << c.text;
    }
}

TEST(GameplayTagQuery, NodesComeAfterTheirOperands) {
    Query query;
    ASSERT_TRUE(query.parse("a | b & !c"));
    ASSERT_EQ(query.nodes.size(), 6u);
    // a, b, c, !c, b & !c, a | (...)
    EXPECT_EQ(query.nodes[3].op, '!');
    EXPECT_EQ(query.nodes[3].left, 2);
    EXPECT_EQ(query.nodes[4].op, '&');
    EXPECT_EQ(query.nodes[4].left, 1);
    EXPECT_EQ(query.nodes[4].right, 3);
    EXPECT_EQ(query.nodes[5].op, '|');
    EXPECT_EQ(query.root, 5);
    ASSERT_TRUE(query.parse("a & b & c"));
    // a, b, a & b, c, (a & b) & c
    EXPECT_EQ(query.nodes[2].op, '&');
    EXPECT_EQ(query.nodes[2].left, 0);
    EXPECT_EQ(query.nodes[2].right, 1);
    EXPECT_EQ(query.nodes[4].left, 2);
    EXPECT_EQ(query.nodes[4].right, 3);
}

TEST(GameplayTagQuery, RefusalsGiveTheirMessageAndLeaveAQueryThatMatchesAll) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"a &", "a tag is missing at the end"},
        {"!", "a tag is missing at the end"},
        {"a | ", "a tag is missing at the end"},
        {"& a", "unexpected '&'"},
        {"a & )", "unexpected ')'"},
        {"a | #b", "unexpected '#'"},
        {"a b", "unexpected 'b'"},
        {"a)", "unexpected ')'"},
        {"a ! b", "unexpected '!'"},
        {"a &&& b", "unexpected '&'"},
        {"Team:Red", "unexpected ':'"},
        {"(a", "a ( is not closed"},
        {"(a | b", "a ( is not closed"},
        {"(", "a ( is not closed"},
        {"(a &", "a ( is not closed"},
        {"(a & )", "unexpected ')'"},
    };
    for (const Case& c : cases) {
        Query query;
        ASSERT_TRUE(query.parse("z"));
        std::string error = "untouched";
        EXPECT_FALSE(query.parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        EXPECT_TRUE(query.nodes.empty());
        EXPECT_EQ(query.root, -1);
        EXPECT_TRUE(query.matches({}));
        EXPECT_TRUE(query.matches({"anything"}));
        EXPECT_FALSE(query.parse(c.text)); // no error text asked for
    }
    Query query;
    std::string error = "untouched";
    EXPECT_TRUE(query.parse("a", &error));
    EXPECT_EQ(error, "untouched");
}

TEST(GameplayTagQuery, DeepNestingIsRefusedAndLongChainsAreFine) {
    Query query;
    std::string error;
    const std::string deepest = std::string(256, '(') + "a" + std::string(256, ')');
    ASSERT_TRUE(query.parse(deepest, &error)) << error;
    EXPECT_TRUE(query.matches({"a"}));
    EXPECT_TRUE(query.parse(std::string(256, '!') + "a"));
    EXPECT_TRUE(query.matches({"a"}));

    for (const std::string& text : {std::string(257, '(') + "a" + std::string(257, ')'),
                                    std::string(1 << 20, '!') + "a", std::string(1 << 20, '(')}) {
        EXPECT_FALSE(query.parse(text, &error));
        EXPECT_EQ(error, "the query nests deeper than 256 levels");
    }

    // A chain is not nesting: 300,000 operands make a tree 300,000 nodes tall, evaluated without recursion.
    std::string chain = "a";
    for (int i = 0; i < 300000; ++i) {
        chain += i % 2 ? " & a" : " | !b";
    }
    ASSERT_TRUE(query.parse(chain, &error)) << error;
    EXPECT_TRUE(query.matches({"a"}));
    EXPECT_FALSE(query.matches({"b"}));
}

TEST(GameplayTagQuery, EvaluateTakesAnyNode) {
    Query query;
    ASSERT_TRUE(query.parse("a & !b"));
    EXPECT_TRUE(query.evaluate(0, {"a", "b"}));
    EXPECT_FALSE(query.evaluate(2, {"a", "b"}));
    EXPECT_FALSE(query.evaluate(-1, {"a"}));
    EXPECT_FALSE(query.evaluate(4, {"a"}));
    // A hand-made list whose operand does not come before its node evaluates that operand as false.
    Query made;
    made.nodes = {{'!', "", 0, -1}, {'?', "", -1, -1}};
    made.root = 0;
    EXPECT_TRUE(made.matches({}));
    EXPECT_FALSE(made.evaluate(1, {}));
}

} // namespace
