#include "scene/gameplay/data/Loot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using GameFramework::LootStack;
using GameFramework::LootTable;
using nlohmann::json;

LootTable readTableOk(const json& source) {
    LootTable table;
    std::string error;
    EXPECT_TRUE(GameFramework::readLootTable(source, table, &error)) << source.dump() << ": " << error;
    return table;
}

const LootTable& builtinTable(const std::string& id) {
    static const std::map<std::string, LootTable> tables = [] {
        std::map<std::string, LootTable> made;
        GameFramework::builtinLootTables(made);
        return made;
    }();
    return tables.at(id);
}

TEST(LootTables, RefusalsWordForWord) {
    struct Case {
        json source;
        const char* message;
    };
    const Case cases[] = {
        {"Chest", "a loot table is a JSON object"},
        {json::object(), "a loot table needs \"entries\": a list of {item, weight, min, max}"},
        {{{"entries", json::object()}}, "a loot table needs \"entries\": a list of {item, weight, min, max}"},
        {{{"entries", json::array({json::object({{"weight", 2}})})}}, "an entry has no \"item\""},
        {{{"entries", json::array({json::object({{"item", ""}})})}}, "an entry has no \"item\""},
        {{{"entries", json::array({3})}}, "[json.exception.type_error.306] cannot use value() with number"},
        {{{"rolls", "3"}, {"entries", json::array()}},
         "[json.exception.type_error.302] type must be number, but is string"},
    };
    for (const Case& c : cases) {
        LootTable table;
        std::string error;
        EXPECT_FALSE(GameFramework::readLootTable(c.source, table, &error)) << c.source.dump();
        EXPECT_EQ(error, c.message) << c.source.dump();
    }
}

TEST(LootTables, ReadingClampsAndDefaults) {
    const LootTable table = readTableOk({{"rolls", -3},
                                         {"nothing_weight", -2},
                                         {"entries", json::array({json::object({{"item", "A"}, {"min", 0}}),
                                                                  json::object({{"item", "B"}, {"min", 5}, {"max", 2}}),
                                                                  json::object({{"item", "C"}, {"weight", -1}})})}});
    EXPECT_EQ(table.rolls, 0);
    EXPECT_EQ(table.nothing_weight, 0.0f);
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries[0].min, 1);
    EXPECT_EQ(table.entries[0].max, 1);
    EXPECT_EQ(table.entries[1].max, 5);
    EXPECT_EQ(table.entries[2].weight, 0.0f);
    EXPECT_EQ(readTableOk({{"rolls", 1e30}, {"entries", json::array()}}).rolls,
              std::numeric_limits<std::int32_t>::max());
}

TEST(LootTables, OneWordAndTableGiveOneList) {
    std::uint32_t a = 12345;
    std::uint32_t b = 12345;
    const std::vector<LootStack> first = GameFramework::rollLoot(builtinTable("Floor"), a, 8);
    EXPECT_EQ(first, GameFramework::rollLoot(builtinTable("Floor"), b, 8));
    EXPECT_EQ(a, b);

    // The generator's first value from 1: x = 1 ^ (1 << 13) = 8193, ^ (x >> 17) = 8193, ^ (x << 5) = 270369.
    std::uint32_t word = 1;
    EXPECT_EQ(GameFramework::random01(word), float(270369u >> 8) / 16777216.0f);
    EXPECT_EQ(word, 270369u);
}

TEST(LootTables, WordZeroPicksTheFirstWeightedEntryAtItsMinimum) {
    const LootTable table =
        readTableOk({{"rolls", 2},
                     {"entries", json::array({json::object({{"item", "None"}, {"weight", 0}}),
                                              json::object({{"item", "Ammo"}, {"min", 3}, {"max", 9}}),
                                              json::object({{"item", "Gun"}})})}});
    std::uint32_t word = 0;
    EXPECT_EQ(GameFramework::rollLoot(table, word), (std::vector<LootStack>{{"Ammo", 6}}));
    EXPECT_EQ(word, 0u);

    LootTable unique = table;
    unique.unique = true;
    EXPECT_EQ(GameFramework::rollLoot(unique, word), (std::vector<LootStack>{{"Ammo", 3}, {"Gun", 1}}));
    unique.nothing_weight = 1.0f;
    EXPECT_TRUE(GameFramework::rollLoot(unique, word).empty());
}

TEST(LootTables, ChestGivesAtMostThreeDistinctStacks) {
    for (std::uint32_t seed = 1; seed < 400; ++seed) {
        std::uint32_t word = seed;
        const std::vector<LootStack> stacks = GameFramework::rollLoot(builtinTable("Chest"), word);
        ASSERT_LE(stacks.size(), 3u);
        std::set<std::string> items;
        for (const LootStack& stack : stacks) {
            items.insert(stack.item);
            EXPECT_GE(stack.count, 1);
        }
        EXPECT_EQ(items.size(), stacks.size());
    }
}

TEST(LootTables, RollsStopEarlyOrAreBounded) {
    // A unique table stops once every entry is taken; an empty table rolls nothing and draws nothing.
    const LootTable two = readTableOk(
        {{"unique", true}, {"entries", json::array({json::object({{"item", "A"}}), json::object({{"item", "B"}})})}});
    std::uint32_t word = 99;
    EXPECT_EQ(GameFramework::rollLoot(two, word, 50).size(), 2u);
    const LootTable empty = readTableOk({{"entries", json::array()}});
    const std::uint32_t before = word;
    EXPECT_TRUE(GameFramework::rollLoot(empty, word, 10).empty());
    EXPECT_EQ(word, before);

    // Two entries of one item give one stack; a table that asks for two thousand million rolls makes at most
    // the cap, each adding at least one.
    const LootTable same =
        readTableOk({{"rolls", 2000000000},
                     {"entries", json::array({json::object({{"item", "A"}}), json::object({{"item", "A"}})})}});
    const std::vector<LootStack> stacks = GameFramework::rollLoot(same, word);
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].count, GameFramework::kMaxLootRolls);

    // Counts near the largest integers stay in range.
    const LootTable wide =
        readTableOk({{"entries", json::array({json::object({{"item", "A"}, {"min", 1}, {"max", 2147483647}})})}});
    word = 7;
    const std::vector<LootStack> widest = GameFramework::rollLoot(wide, word, 3);
    ASSERT_EQ(widest.size(), 1u);
    EXPECT_GE(widest[0].count, 1);
}

TEST(LootTables, WriterOmitsDefaultsAndReadsBack) {
    const json floor = GameFramework::writeLootTable(builtinTable("Floor"));
    EXPECT_FALSE(floor.contains("unique"));
    EXPECT_EQ(floor["nothing_weight"], 2.0);
    EXPECT_EQ(floor["entries"][2], json::parse(R"({"item": "Shotgun", "max": 1, "min": 1, "weight": 1.5})"));
    const json chest = GameFramework::writeLootTable(builtinTable("Chest"));
    EXPECT_EQ(chest["unique"], true);
    EXPECT_FALSE(chest.contains("nothing_weight"));
    for (const json& written : {floor, chest}) {
        EXPECT_EQ(GameFramework::writeLootTable(readTableOk(json::parse(written.dump()))).dump(), written.dump());
    }
}

} // namespace
