// The ".kstatetree" file: the example tree, what the writer emits and in which bytes, and the reader's messages
// for bad documents and files, in order of its checks.

#include "gameplay/ai/StateTree.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using AI::StateTree;

std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(StateTreeFile, TheExampleReadsAndWritesItsOwnShape) {
    StateTree tree;
    std::string error;
    ASSERT_TRUE(tree.parse(StateTree::example(), &error)) << error;
    ASSERT_EQ(tree.states.size(), 4u);
    const char* names[] = {"Root", "Alert", "Idle", "Wander"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tree.states[std::size_t(i)].name, names[i]);
    }
    EXPECT_EQ(tree.states[0].children, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(tree.states[2].parent, 0);
    ASSERT_EQ(tree.parameters.size(), 1u);
    EXPECT_EQ(tree.parameters[0].name, "wait_seconds");
    EXPECT_FALSE(tree.isLinked);

    const json written = tree.toJson();
    EXPECT_EQ(keysOf(written), (std::vector<std::string>{"parameters", "states", "type", "version"}));
    const json& root = written["states"][0];
    EXPECT_EQ(keysOf(root), (std::vector<std::string>{"children", "name"}));
    const json& alert = root["children"][0];
    EXPECT_EQ(keysOf(alert["tasks"][0]), (std::vector<std::string>{"key", "run", "type", "within"}));
    EXPECT_EQ(keysOf(alert["transitions"][0]), (std::vector<std::string>{"conditions", "delay", "to", "trigger"}));
    EXPECT_EQ(alert["transitions"][0]["delay"].dump(), "1.0");
    EXPECT_EQ(alert["enter"][0], (json{{"type", "key"}, {"key", "sees_target"}}));
    EXPECT_EQ(written["version"].dump(), "1");
}

TEST(StateTreeFile, SaveLoadSaveGivesTheSameBytes) {
    TestSupport::TempDir dir;
    StateTree tree;
    ASSERT_TRUE(tree.parse(StateTree::example()));
    tree.states[2].transitions[0].delay = 0.1f;
    tree.states[2].description = "ruht sich aus \xC3\xA4"; // written as UTF-8, not escaped
    const std::string first = dir.file("first.kstatetree"), second = dir.file("second.kstatetree");
    std::string error;
    ASSERT_TRUE(tree.save(first, &error)) << error;
    StateTree loaded;
    ASSERT_TRUE(loaded.load(first, &error)) << error;
    EXPECT_EQ(loaded.path, first);
    ASSERT_TRUE(loaded.save(second, &error)) << error;
    const std::string bytes = TestSupport::readFile(first);
    EXPECT_EQ(TestSupport::readFile(second), bytes);
    EXPECT_NE(bytes.find("\"delay\": 0.10000000149011612"), std::string::npos);
    EXPECT_NE(bytes.find("\xC3\xA4"), std::string::npos);
    EXPECT_EQ(bytes.compare(0, 4, "{\n  "), 0);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "}\n");
}

TEST(StateTreeFile, DefaultsAndUnknownKeysAreDroppedButTaskAndConditionKeysStay) {
    StateTree tree;
    ASSERT_TRUE(tree.parse(json::parse(R"({
        "extra": 1, "parameters": {"b": 1, "a": 2},
        "root": {"name": "A", "type": "state", "selection": "children", "completion": "any", "enabled": true,
                 "mystery": 3, "asset": "ignored for a plain state",
                 "enter": [5, "text", {"type": "key", "op": "true", "invert": false, "mine": [1]}],
                 "tasks": [{"type": "wait", "name": "", "complete": true, "seconds": 2, "own": {"x": 1}}],
                 "transitions": [{"to": "A", "event": "E", "delay": -1, "priority": 0, "enabled": true,
                                  "conditions": "not a list", "other": 1}]}
    })")));
    const json written = tree.toJson();
    EXPECT_EQ(written, json::parse(R"({
        "type": "StateTree", "version": 1,
        "parameters": [{"name": "a", "value": 2}, {"name": "b", "value": 1}],
        "states": [{"name": "A",
                    "enter": [{"type": "key"}, {"type": "key"}, {"type": "key", "mine": [1]}],
                    "tasks": [{"type": "wait", "seconds": 2, "own": {"x": 1}}],
                    "transitions": [{"trigger": "completed", "to": "A"}]}]
    })"));
}

TEST(StateTreeFile, LinkedStatesWriteTheirLinkUnderTheirKind) {
    StateTree tree;
    ASSERT_TRUE(tree.parse(json::parse(R"({"states": [
        {"name": "L", "type": "linked", "asset": "Sub"},
        {"name": "F", "type": "linked_asset", "linked": "a.kstatetree", "asset": "b.kstatetree"},
        {"name": "Sub", "type": "subtree", "selection": "random", "completion": "all", "enabled": false}]})")));
    EXPECT_EQ(tree.states[0].link, "Sub");
    EXPECT_EQ(tree.states[1].link, "b.kstatetree");
    const json written = tree.toJson()["states"];
    EXPECT_EQ(written[0], (json{{"name", "L"}, {"type", "linked"}, {"linked", "Sub"}}));
    EXPECT_EQ(written[1], (json{{"name", "F"}, {"type", "linked_asset"}, {"asset", "b.kstatetree"}}));
    EXPECT_EQ(written[2], json::parse(R"({"name": "Sub", "type": "subtree", "selection": "random",
                                          "completion": "all", "enabled": false})"));
}

std::string nested(int depth) {
    std::string text = R"({"name": "S"})";
    for (int i = 0; i < depth; ++i) {
        text = R"({"name": "S", "children": [)" + text + "]}";
    }
    return R"({"states": [)" + text + "]}";
}

TEST(StateTreeFile, BadDocumentsFailWithTheFirstProblem) {
    struct Case {
        std::string document;
        std::string message;
    };
    const Case cases[] = {
        {"{}", "a State Tree needs at least one state"},
        {R"({"states": []})", "a State Tree needs at least one state"},
        {"[1]", "a State Tree must be a JSON object"},
        {R"({"type": 5, "states": [{}]})", "\"type\" must be \"StateTree\""},
        {R"({"type": "Statetree", "states": [{}]})", "\"type\" must be \"StateTree\""},
        {R"({"parameters": [{"value": 1}], "states": [{}]})", "a parameter needs a \"name\""},
        {R"({"parameters": [{"name": 1}], "states": [{}]})", "a parameter needs a \"name\""},
        {R"({"parameters": 3, "states": [{}]})", "\"parameters\" must be a list or an object"},
        {R"({"states": {}})", "\"states\" must be a list"},
        {R"({"states": [3]})", "a state must be an object"},
        {nested(65), "states are nested too deep"},
        {R"({"states": [{"type": "linked"}]})", "state \"?\": a linked state names its subtree (\"linked\")"},
        {R"({"states": [{"name": "F", "type": "linked_asset"}]})",
         "state \"F\": a linked asset state names its file (\"asset\")"},
        {R"({"states": [{"name": "A", "type": "State"}]})",
         "state \"A\": unknown type \"State\" (state, group, linked, linked_asset, subtree)"},
        {R"({"states": [{"name": "A", "selection": "first"}]})",
         "state \"A\": unknown selection \"first\" (children, enter, random)"},
        {R"({"states": [{"name": "A", "completion": "some"}]})", "state \"A\": \"completion\" is \"any\" or \"all\""},
        {R"({"states": [{"name": "A", "enter": {}}]})", "state \"A\": \"enter\" must be a list of conditions"},
        {R"({"states": [{"name": "A", "transitions": {}}]})", "state \"A\": \"transitions\" must be a list"},
        {R"({"states": [{"name": "A", "transitions": [1]}]})", "state \"A\": a transition must be an object"},
        {R"({"states": [{"name": "A", "transitions": [{"trigger": "Tick"}]}]})",
         "state \"A\": unknown trigger \"Tick\" (completed, succeeded, failed, tick, event)"},
        {R"({"states": [{"name": "A", "transitions": [{"trigger": "event", "to": "B"}]}]})",
         "state \"A\": an event transition names its \"event\""},
        {R"({"states": [{"name": "A", "transitions": [{"delay": "1"}]}]})",
         "state \"A\": \"delay\" must be a number (it is \"1\")"},
        {R"({"states": [{"name": "A", "transitions": [{"delay": true}]}]})",
         "state \"A\": \"delay\" must be a number (it is true)"},
        {R"({"states": [{"name": "A", "transitions": [{"to": ["x", 1]}]}]})",
         "state \"A\": \"to\" must be text (it is [\"x\",1])"},
        {R"({"states": [{"name": "A", "description": {"a": 1}}]})",
         "state \"A\": \"description\" must be text (it is {\"a\":1})"},
        {R"({"states": [{"name": "A", "children": 1}]})", "state \"A\": \"children\" must be a list"},
        {R"({"evaluators": [{"type": 5}], "states": [{}]})", "evaluators: \"type\" must be text (it is 5)"},
        {R"({"globalTasks": {}, "states": [{}]})", "globalTasks must be a list"},
        {R"({"globalTasks": [1], "states": [{}]})", "globalTasks: a task must be an object"},
        {R"({"states": [{"name": "Idle", "tasks": [{"seconds": "2"}]}]})",
         "state \"Idle\" tasks: \"seconds\" must be a number (it is \"2\")"},
        {R"({"states": [{"name": "Idle", "tasks": [{"random": null}]}]})",
         "state \"Idle\" tasks: \"random\" must be a number (it is null)"},
        // Values taken with the JSON library's typed reads fail with its own words.
        {R"({"states": [{"name": 5}]})", "type must be string, but is number"},
        {R"({"states": [{"name": "A", "enabled": "yes"}]})", "type must be boolean, but is string"},
        {R"({"states": [{"enter": [{"invert": "x"}]}]})", "type must be boolean, but is string"},
        {R"({"states": [{"enter": [{"key": 1}]}]})", "type must be string, but is number"},
        {R"({"states": [{"transitions": [{"priority": "1"}]}]})", "type must be number, but is string"},
        {R"({"states": [{"tasks": [{"complete": 0}]}]})", "type must be boolean, but is number"},
        // The first problem is the one reported, even when a later one is found.
        {R"({"states": [{"name": "A", "type": "linked", "completion": "x"}]})",
         "state \"A\": \"completion\" is \"any\" or \"all\""},
    };
    for (const Case& c : cases) {
        StateTree tree;
        std::string error = "stale";
        EXPECT_FALSE(tree.parse(json::parse(c.document), &error)) << c.document;
        EXPECT_EQ(error, c.message) << c.document;
        EXPECT_FALSE(tree.parse(json::parse(c.document))) << c.document; // no error text: false only
    }
    StateTree deepest;
    std::string error;
    EXPECT_TRUE(deepest.parse(json::parse(nested(64)), &error)) << error;
    EXPECT_EQ(deepest.states.size(), 65u);
    // A non-object at depth 65 gets the depth message.
    std::string deep = nested(64);
    deep.replace(deep.find(R"({"name": "S"})"), 13, R"({"name": "S", "children": [3]})");
    EXPECT_FALSE(deepest.parse(json::parse(deep), &error));
    EXPECT_EQ(error, "states are nested too deep");
}

TEST(StateTreeFile, SmallReadsFollowTheirRules) {
    StateTree tree;
    ASSERT_TRUE(tree.parse(json::parse(R"({"root": {"name": "R"}, "states": [{"name": "S"}]})")));
    ASSERT_EQ(tree.states.size(), 1u);
    EXPECT_EQ(tree.states[0].name, "S"); // "root" only without "states"
    ASSERT_TRUE(tree.parse(json::parse(R"({"states": [{"transitions": [{"to": "B", "priority": 1e30},
        {"priority": -2.9}, {"priority": true}]}]})")));
    EXPECT_EQ(tree.states[0].name, "State");
    EXPECT_EQ(tree.states[0].transitions[0].trigger, StateTree::Trigger::completed);
    EXPECT_EQ(tree.states[0].transitions[0].priority, INT32_MAX);
    EXPECT_EQ(tree.states[0].transitions[1].priority, -2);
    EXPECT_EQ(tree.states[0].transitions[2].priority, 1);
    EXPECT_EQ(StateTree::stateTypeName(5), std::string("state"));
    EXPECT_EQ(StateTree::stateTypeName(255), std::string("state"));
    EXPECT_EQ(StateTree::stateTypeName(-1), std::string("state"));
    EXPECT_EQ(StateTree::stateTypeName(3), std::string("linked_asset"));
    EXPECT_EQ(StateTree::selectionName(3), std::string("children"));
    EXPECT_EQ(StateTree::triggerName(5), std::string("completed"));
}

TEST(StateTreeFile, FilesReadWithCommentsAndSayWhyTheyDoNot) {
    TestSupport::TempDir dir;
    const std::string commented = dir.file("commented.kstatetree");
    TestSupport::writeFile(commented, "\xEF\xBB\xBF// a tree\n{/* type */ \"type\": \"StateTree\",\n"
                                      "  \"states\": [{\"name\": \"A\"}] // one\n}\n");
    StateTree tree;
    std::string error;
    ASSERT_TRUE(tree.load(commented, &error)) << error;
    EXPECT_EQ(tree.states[0].name, "A");

    struct Case {
        std::string name;
        std::string bytes;
        std::string message; // with {path} for the file's path
    };
    const Case cases[] = {
        {"empty.kstatetree", "", "{path} is not valid JSON"},
        {"comment.kstatetree", "// only a comment\n", "{path} is not valid JSON"},
        {"trailing.kstatetree", "{\"a\": 1}x", "{path} is not valid JSON"},
        {"list.kstatetree", "[]", "a State Tree must be a JSON object"},
        {"missing.kstatetree", "", "cannot open {path}"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        if (c.name != "missing.kstatetree") {
            TestSupport::writeFile(path, c.bytes);
        }
        std::string message = c.message;
        if (const std::size_t at = message.find("{path}"); at != std::string::npos) {
            message.replace(at, 6, path);
        }
        StateTree kept;
        kept.path = "before";
        EXPECT_FALSE(kept.load(path, &error)) << c.name;
        EXPECT_EQ(error, message);
        if (c.name != "list.kstatetree") {
            EXPECT_EQ(kept.path, "before") << c.name; // unchanged by a read failure
        }
    }
}

TEST(StateTreeFile, CopiesOfRecordsAreDeep) {
    StateTree tree;
    ASSERT_TRUE(tree.parse(StateTree::example()));
    StateTree::State copy = tree.states[1];
    copy.tasks[0].params["key"] = "elsewhere";
    copy.enter[0].key = "other";
    copy.transitions.clear();
    EXPECT_EQ(tree.states[1].tasks[0].params["key"], "target_pos");
    EXPECT_EQ(tree.states[1].enter[0].key, "sees_target");
    EXPECT_EQ(tree.states[1].transitions.size(), 2u);
    const StateTree::State fresh;
    EXPECT_EQ(fresh.name, "State");
    EXPECT_EQ(fresh.type, StateTree::StateType::state);
    EXPECT_EQ(fresh.parent, -1);
    EXPECT_EQ(fresh.linkedState, -1);
    EXPECT_TRUE(fresh.enabled);
}

} // namespace
