#include "scene/gameplay/data/CombatBotTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

/// The nodes of a tree in pre-order, each as its type and its key or name.
void preorder(const json& node, std::vector<std::string>& out) {
    std::string label = node.at("type").get<std::string>();
    if (node.contains("key")) {
        label += ":" + node["key"].get<std::string>();
    }
    if (node.contains("name")) {
        label += ":" + node["name"].get<std::string>();
    }
    out.push_back(label);
    if (node.contains("child")) {
        preorder(node["child"], out);
    }
    if (node.contains("children")) {
        for (const json& child : node["children"]) {
            preorder(child, out);
        }
    }
}

TEST(CombatBotTree, TheDocumentNodeByNode) {
    const json document = GameFramework::combatBotTree();
    ASSERT_EQ(document.size(), 1u);
    const json& root = document.at("root");
    EXPECT_EQ(root.at("reactive"), true);
    EXPECT_EQ(root.at("children").size(), 7u);

    std::vector<std::string> nodes;
    preorder(root, nodes);
    const std::vector<std::string> expected = {
        "selector",
        "sequence",
        "condition:is_dead",
        "action:stop",
        "sequence",
        "condition:low_health",
        "condition:has_healing",
        "action:take_cover",
        "action:heal",
        "sequence",
        "condition:needs_reload",
        "action:reload",
        "sequence",
        "condition:sees_target",
        "condition:has_weapon",
        "action:attack",
        "sequence",
        "condition:has_target",
        "condition:has_weapon",
        "action:chase",
        "sequence",
        "inverter",
        "condition:has_weapon",
        "action:pick_up",
        "action:wander",
    };
    EXPECT_EQ(nodes, expected);
    EXPECT_EQ(nodes.size(), 25u);

    // Conditions and actions carry nothing but their type and key or name.
    EXPECT_EQ(root["children"][0]["children"][0], json::parse(R"({"type": "condition", "key": "is_dead"})"));
    EXPECT_EQ(root["children"][6], json::parse(R"({"type": "action", "name": "wander"})"));
    EXPECT_EQ(GameFramework::botTreeSequence({}), json::parse(R"({"type": "sequence", "children": []})"));
    EXPECT_EQ(GameFramework::combatBotTree(), document);
}

} // namespace
