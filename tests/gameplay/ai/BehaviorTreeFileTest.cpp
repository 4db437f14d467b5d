// Behaviour tree files: every fault verbatim, the pre-order numbering, the shapes each kind accepts, the built-in
// combat-bot tree, and the cache on a real disk (same object while unchanged, a new one after a change, a missing
// file logged once).

#include "gameplay/ai/BehaviorTreeNode.h"

#include "core/Log.h"
#include "scene/gameplay/data/CombatBotTree.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using AI::BehaviorTree;
using nlohmann::json;

std::string faultOf(const std::string& text) {
    BehaviorTree tree;
    std::string error;
    const bool ok = BehaviorTree::parse(tree, json::parse(text), &error);
    if (ok) {
        return "ok";
    }
    EXPECT_EQ(tree.root, nullptr) << text;
    EXPECT_EQ(tree.nodeCount, 0) << text;
    return error;
}

TEST(BehaviorTreeFile, FaultsAreReportedVerbatimInOrder) {
    struct Case {
        const char* document;
        const char* fault;
    };
    const Case cases[] = {
        {R"([1])", "a node must be an object"},
        {R"({"root": 5})", "a node must be an object"},
        {R"({"type": 3})", R"("type" must be text (it is 3))"},
        {R"({"type": "action", "name": ["x"]})", R"("name" must be text (it is ["x"]))"},
        {R"({"type": "log", "text": {"a":1}, "key": false})", R"("key" must be text (it is false))"},
        {R"({"type": "wait", "seconds": "2"})", R"(wait: "seconds" must be a number (it is "2"))"},
        {R"({"type": "wait", "seconds": -1})", R"(wait: "seconds" cannot be below 0)"},
        {R"({"seconds": -1})", R"(a node: "seconds" cannot be below 0)"},
        {R"({"type": "", "below": null})", R"(a node: "below" must be a number (it is null))"},
        {R"({"type": "repeat", "times": 2.0, "child": {"type": "wait"}})",
         R"(repeat: "times" must be a whole number, 0 or more (it is 2.0))"},
        {R"({"type": "repeat", "times": -3, "child": {"type": "wait"}})",
         R"(repeat: "times" must be a whole number, 0 or more (it is -3))"},
        {R"({"type": "repeat", "times": 1e2, "child": {"type": "wait"}})",
         R"(repeat: "times" must be a whole number, 0 or more (it is 100.0))"},
        {R"({"type": "selector", "reactive": 1, "child": {"type": "wait"}})",
         R"(selector: "reactive" must be true or false (it is 1))"},
        {R"({"type": "wait", "need": 5})", R"("need" must be text (it is 5))"},
        {R"({"type": "wait", "need": "any"})", R"(wait: "need" must be "all" or "one" (it is "any"))"},
        {R"({"type": "condition", "key": "k", "equals": [1]})",
         R"(condition: "equals" must be text, a number or true / false (it is [1]))"},
        {R"({"type": "set", "key": "k", "value": [1, 2]})",
         R"(set: "value" must be null, true / false, a number, text or [x, y, z] (it is [1,2]))"},
        {R"({"type": "set", "key": "k", "value": [1, "2", 3]})",
         R"(set: "value" must be null, true / false, a number, text or [x, y, z] (it is [1,"2",3]))"},
        {R"({"type": "Sequence", "child": {"type": "wait"}})", R"(unknown node type "Sequence")"},
        {R"({"name": "x"})", R"(unknown node type "")"},
        {R"({"type": "sequence", "children": {"type": "wait"}})", R"(sequence: "children" must be a list)"},
        {R"({"type": "sequence"})", "sequence has no children"},
        {R"({"type": "parallel", "children": []})", "parallel has no children"},
        {R"({"type": "repeat", "children": [{"type": "wait"}, {"type": "wait"}]})", "repeat takes exactly one child"},
        {R"({"type": "inverter"})", "inverter takes exactly one child"},
        {R"({"type": "timeout", "child": {"type": "wait"}, "children": [{"type": "wait"}]})",
         "timeout takes exactly one child"},
        {R"({"type": "wait", "child": {"type": "wait"}})", "wait cannot have children"},
        {R"({"type": "wait", "children": [{"type": "bogus"}]})", R"(unknown node type "bogus")"},
        {R"({"type": "action"})", R"(an action needs a "name")"},
        {R"({"type": "action", "name": ""})", R"(an action needs a "name")"},
        {R"({"type": "condition"})", R"(condition needs a "key")"},
        {R"({"type": "set", "value": 1})", R"(set needs a "key")"},
        {R"({"type": "selector", "children": [{"type": "wait"}, {"type": "wait", "seconds": true}]})",
         R"(wait: "seconds" must be a number (it is true))"},
        // Accepted shapes.
        {R"({"type": "wait", "children": []})", "ok"},
        {R"({"type": "repeat", "times": 0, "children": [{"type": "wait"}]})", "ok"},
        {R"({"type": "set", "key": "k", "value": [1, 2.5, -3]})", "ok"},
        {R"({"type": "set", "key": "k"})", "ok"},
        {R"({"type": "set", "key": "k", "value": null})", "ok"},
        {R"({"type": "action", "name": "go", "range": [1, 2], "within": "far"})", "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(faultOf(c.document), c.fault) << c.document;
    }
}

TEST(BehaviorTreeFile, NodesAreNumberedInPreOrderAndKeepTheirObject) {
    BehaviorTree tree;
    const json document = json::parse(R"({"root": {"type": "selector", "reactive": true, "children": [
        {"type": "sequence", "child": {"type": "action", "name": "b", "radius": 3},
                             "children": [{"type": "condition", "key": "a"}]},
        {"type": "inverter", "children": [{"type": "wait", "seconds": 2}]}]}})");
    ASSERT_TRUE(BehaviorTree::parse(tree, document));
    EXPECT_EQ(tree.nodeCount, 6);
    const BehaviorTree::Node& root = *tree.root;
    ASSERT_EQ(root.children.size(), 2u);
    const BehaviorTree::Node& sequence = *root.children[0];
    const BehaviorTree::Node& inverter = *root.children[1];
    // "children" come before "child".
    EXPECT_EQ(sequence.children[0]->key, "a");
    EXPECT_EQ(sequence.children[1]->name, "b");
    const std::vector<std::int32_t> indices{root.index, sequence.index, sequence.children[0]->index,
                                            sequence.children[1]->index, inverter.index,
                                            inverter.children[0]->index};
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(sequence.children[1]->params, document["root"]["children"][0]["child"]);
    EXPECT_EQ(root.params, document["root"]);
    EXPECT_TRUE(root.reactive);
    EXPECT_FLOAT_EQ(inverter.children[0]->seconds, 2.0f);

    // A second read replaces the first; a failed read leaves the tree empty.
    ASSERT_TRUE(BehaviorTree::parse(tree, json::parse(R"({"type": "wait"})")));
    EXPECT_EQ(tree.nodeCount, 1);
    std::string error = "stale";
    EXPECT_FALSE(BehaviorTree::parse(tree, json::parse(R"({"type": "nope"})"), &error));
    EXPECT_EQ(error, R"(unknown node type "nope")");
    EXPECT_EQ(tree.root, nullptr);
    EXPECT_EQ(tree.nodeCount, 0);
}

TEST(BehaviorTreeFile, CombatBotTreeReadsAsTwentyFiveNodes) {
    BehaviorTree tree;
    std::string error;
    ASSERT_TRUE(BehaviorTree::parse(tree, GameFramework::combatBotTree(), &error)) << error;
    EXPECT_EQ(tree.nodeCount, 25);
    // Pre-order: the selector, then each branch with its leaves before the next branch.
    const BehaviorTree::Node& root = *tree.root;
    EXPECT_EQ(root.type, "selector");
    EXPECT_TRUE(root.reactive);
    ASSERT_EQ(root.children.size(), 7u);
    const std::vector<std::int32_t> branchIndices{1, 4, 9, 12, 16, 20, 24};
    for (std::size_t b = 0; b < branchIndices.size(); ++b) {
        EXPECT_EQ(root.children[b]->index, branchIndices[b]) << b;
    }
    EXPECT_EQ(root.children[5]->children[0]->type, "inverter");
    EXPECT_EQ(root.children[5]->children[0]->children[0]->index, 22);
    EXPECT_EQ(root.children[6]->name, "wander");
}

struct Folder {
    TestSupport::TempDir dir;
    Folder() { Log::clear(); }
    std::string file(const std::string& name) const { return dir.file(name); }
};

TEST(BehaviorTreeFile, FilesAreStrictJson) {
    Folder folder;
    const std::string comment = folder.file("comment.kbt"), comma = folder.file("comma.kbt"),
                      wrapped = folder.file("wrapped.kbt"), bare = folder.file("bare.kbt");
    ASSERT_TRUE(TestSupport::writeFile(comment, "{\"type\": \"wait\"} // one\n"));
    ASSERT_TRUE(TestSupport::writeFile(comma, "{\"type\": \"wait\",}"));
    ASSERT_TRUE(TestSupport::writeFile(wrapped, R"({"root": {"type": "wait"}})"));
    ASSERT_TRUE(TestSupport::writeFile(bare, R"({"type": "wait"})"));
    for (const std::string& path : {comment, comma}) {
        BehaviorTree tree;
        std::string error;
        EXPECT_FALSE(BehaviorTree::loadFile(tree, path, &error));
        EXPECT_EQ(error, path + " is not valid JSON");
    }
    BehaviorTree tree;
    std::string error;
    EXPECT_FALSE(BehaviorTree::loadFile(tree, folder.file("none.kbt"), &error));
    EXPECT_EQ(error, "cannot open " + folder.file("none.kbt"));
    EXPECT_FALSE(BehaviorTree::loadFile(tree, folder.dir.path().string(), nullptr));
    for (const std::string& path : {wrapped, bare}) {
        const auto loaded = BehaviorTree::load(path);
        ASSERT_NE(loaded, nullptr) << path;
        EXPECT_EQ(loaded->nodeCount, 1);
        EXPECT_EQ(loaded->root->type, "wait");
        EXPECT_EQ(TestSupport::countLogged("Behaviour tree " + path + ": 1 nodes"), 1);
    }
}

TEST(BehaviorTreeFile, TheCacheReadsAgainOnlyWhenTheFileChanges) {
    Folder folder;
    const std::string path = folder.file("tree.kbt");
    ASSERT_TRUE(TestSupport::writeFile(path, R"({"type": "wait"})"));
    const auto first = BehaviorTree::load(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BehaviorTree::load(path), first);

    // Same size and write time, other content: the content hash tells.
    const auto time = std::filesystem::last_write_time(path);
    ASSERT_TRUE(TestSupport::writeFile(path, R"({"type": "log"})"));
    std::filesystem::last_write_time(path, time);
    const auto second = BehaviorTree::load(path);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->root->type, "log");
    EXPECT_EQ(first->root->type, "wait"); // a holder keeps the old tree

    ASSERT_TRUE(TestSupport::writeFile(path, R"({"type": "sequence", "child": {"type": "wait"}})"));
    const auto third = BehaviorTree::load(path);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->nodeCount, 2);

    const std::string missing = folder.file("missing.kbt");
    const std::string line = "Behaviour tree " + missing + ": cannot open " + missing;
    EXPECT_EQ(BehaviorTree::load(missing), nullptr);
    EXPECT_EQ(BehaviorTree::load(missing), nullptr);
    EXPECT_EQ(TestSupport::countLogged(line), 1);
    ASSERT_TRUE(TestSupport::writeFile(missing, R"({"type": "wait", "seconds": -2})"));
    EXPECT_EQ(BehaviorTree::load(missing), nullptr);
    EXPECT_EQ(BehaviorTree::load(missing), nullptr);
    EXPECT_EQ(TestSupport::countLogged(R"(: wait: "seconds" cannot be below 0)"), 1);
    ASSERT_TRUE(TestSupport::writeFile(missing, R"({"type": "wait", "seconds": 2})"));
    EXPECT_NE(BehaviorTree::load(missing), nullptr);
}

} // namespace
