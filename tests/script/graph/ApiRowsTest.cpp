// The description table of the script API's graph nodes: one row per script function, by table, with the counts
// and colours the editor relies on.

#include "script/graph/NodeCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace KGraph;

namespace {

TEST(ApiRows, CountsByTableFlagsAndColours) {
    const std::vector<ApiRow>& rows = apiDescriptionTable();
    ASSERT_EQ(rows.size(), 723u);
    std::vector<std::pair<std::string, int>> tables;
    std::set<std::string> keys;
    int pure = 0, empty = 0;
    std::map<uint32_t, int> colours;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ApiRow& row = rows[i];
        EXPECT_EQ(row.order, int32_t(i + 1));
        auto found = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == row.table; });
        if (found == tables.end()) {
            tables.emplace_back(row.table, 1);
        } else {
            ++found->second;
        }
        EXPECT_TRUE(keys.insert(std::string(row.table) + "." + row.function).second) << row.function;
        pure += row.pure;
        if (std::string(row.signature).empty()) {
            ++empty;
            EXPECT_FALSE(row.pure) << row.function;
        }
        EXPECT_FALSE(std::string(row.title).empty()) << row.function;
        EXPECT_FALSE(std::string(row.tooltip).empty()) << row.function;
        const NodeType* type = findNodeType("Api." + std::string(row.table) + "." + row.function);
        ASSERT_NE(type, nullptr) << row.function;
        ++colours[type->color];
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"Actor", 315},        {"Gameplay", 7},  {"Engine", 103},   {"Tween", 5},      {"Items", 3},
        {"Loot", 3},           {"Building", 8},  {"Zone", 4},       {"Perception", 1}, {"StateTree", 1},
        {"EQS", 2},            {"SmartObjects", 3}, {"Mass", 7},    {"Input", 35},     {"UI", 11},
        {"Save", 5},           {"Store", 20},    {"Audio", 16},     {"Data", 4},       {"Landscape", 7},
        {"Variants", 4},       {"Sprites", 11},  {"Physics2D", 9},  {"Navigation2D", 5}, {"Loc", 6},
        {"Online", 62},        {"Camera", 15},   {"Sequence", 6},   {"XR", 13},        {"Net", 32}};
    EXPECT_EQ(tables, expected);
    EXPECT_EQ(pure, 292);
    EXPECT_EQ(empty, 26);
    const std::map<uint32_t, int> expectedColours = {
        {0xff1e1e96u, 38}, {0xff964678u, 13}, {0xff286e96u, 25}, {0xff965528u, 647}};
    EXPECT_EQ(colours, expectedColours);
}

} // namespace
