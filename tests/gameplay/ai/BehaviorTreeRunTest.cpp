// Behaviour tree evaluation: each node type as a table of ticks (status, running labels, hook calls), conditions
// against every blackboard kind, sets, the state's rebuild, and resets that clear what lies below.

#include "gameplay/ai/BehaviorTreeNode.h"

#include "core/Log.h"

#include "LogSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using AI::BehaviorTree;
using AI::Blackboard;
using AI::Status;
using nlohmann::json;

constexpr Status F = Status::Failure;
constexpr Status S = Status::Success;
constexpr Status R = Status::Running;

/// A test agent: a tree, its state and blackboard, and hooks whose answers the test sets per name.
struct Agent {
    BehaviorTree tree;
    BehaviorTree::AgentState state;
    Blackboard board;
    std::map<std::string, Status> actions;  ///< known actions and what they return
    std::map<std::string, bool> conditions; ///< known conditions
    std::map<std::string, int> asked;       ///< hook calls by name
    BehaviorTree::Hooks hooks;

    explicit Agent(const char* document) {
        std::string error;
        EXPECT_TRUE(BehaviorTree::parse(tree, json::parse(document), &error)) << error;
        hooks.action = [this](const std::string& name, const json&, float, Status& status) {
            ++asked[name];
            const auto it = actions.find(name);
            if (it == actions.end()) {
                return false;
            }
            status = it->second;
            return true;
        };
        hooks.condition = [this](const std::string& key, bool& value) {
            ++asked[key];
            const auto it = conditions.find(key);
            if (it == conditions.end()) {
                return false;
            }
            value = it->second;
            return true;
        };
    }
    Status tick(float dt) { return tree.tick(board, state, dt, hooks); }
    std::string running() const {
        std::string text;
        for (const std::string& label : tree.running) {
            text += (text.empty() ? "" : ",") + label;
        }
        return text;
    }
};

std::vector<Status> ticks(Agent& agent, int count, float dt) {
    std::vector<Status> statuses;
    for (int i = 0; i < count; ++i) {
        statuses.push_back(agent.tick(dt));
    }
    return statuses;
}

TEST(BehaviorTreeRun, TimedNodesAndRepeatsFollowTheirTables) {
    struct Case {
        const char* document;
        float dt;
        std::map<std::string, Status> actions;
        std::vector<Status> expected;
    };
    const Case cases[] = {
        {R"({"type": "wait"})", 0.5f, {}, {R, S, R, S}},
        {R"({"type": "wait", "seconds": 0})", 0.5f, {}, {S, S}},
        {R"({"type": "timeout", "child": {"type": "action", "name": "go"}})", 0.5f, {{"go", R}}, {R, R, F, R}},
        {R"({"type": "cooldown", "child": {"type": "action", "name": "go"}})", 0.25f, {{"go", S}},
         {S, F, F, F, S, F}},
        {R"({"type": "repeat", "times": 3, "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", S}},
         {R, R, S, R, R, S}},
        {R"({"type": "repeat", "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", S}}, {R, R, R, R}},
        {R"({"type": "repeat", "times": 9999999999, "child": {"type": "action", "name": "go"}})", 0.1f,
         {{"go", S}}, {R, R}},
        {R"({"type": "repeat", "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", F}}, {F}},
        {R"({"type": "inverter", "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", S}}, {F}},
        {R"({"type": "inverter", "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", R}}, {R}},
        {R"({"type": "inverter", "child": {"type": "action", "name": "go"}})", 0.1f, {}, {S}},
        {R"({"type": "succeeder", "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", F}}, {S}},
        {R"({"type": "succeeder", "child": {"type": "action", "name": "go"}})", 0.1f, {{"go", R}}, {R}},
        {R"({"type": "parallel", "need": "one", "children": [{"type": "action", "name": "go"},
            {"type": "condition", "key": "c"}]})", 0.1f, {{"go", R}}, {R, R, R}},
        {R"({"type": "parallel", "children": [{"type": "action", "name": "go"},
            {"type": "condition", "key": "c"}]})", 0.1f, {{"go", R}}, {F}},
        {R"({"type": "parallel", "children": [{"type": "action", "name": "go"}, {"type": "wait"}]})", 0.5f,
         {{"go", S}}, {R, S, R}},
        {R"({"type": "sequence", "children": [{"type": "wait"}, {"type": "action", "name": "go"}]})", 0.5f,
         {{"go", S}}, {R, S, R, S}},
        {R"({"type": "selector", "children": [{"type": "action", "name": "x"}, {"type": "action", "name": "go"}]})",
         0.5f, {{"go", F}}, {F}},
    };
    for (const Case& c : cases) {
        Agent agent(c.document);
        agent.actions = c.actions;
        EXPECT_EQ(ticks(agent, int(c.expected.size()), c.dt), c.expected) << c.document;
    }
}

TEST(BehaviorTreeRun, RunningLabelsAndHookCalls) {
    Agent wait(R"({"type": "wait"})");
    EXPECT_EQ(wait.tick(0.5f), R);
    EXPECT_EQ(wait.running(), "wait");
    EXPECT_EQ(wait.tick(0.5f), S);
    EXPECT_EQ(wait.running(), "");
    EXPECT_EQ(wait.state.timer[0], 0.0f);

    Agent timeout(R"({"type": "timeout", "child": {"type": "action", "name": "go"}})");
    timeout.actions["go"] = R;
    ticks(timeout, 3, 0.5f);
    EXPECT_EQ(timeout.asked["go"], 2); // the third tick fails without asking
    EXPECT_EQ(timeout.running(), "");

    Agent parallel(R"({"type": "parallel", "need": "one", "children": [{"type": "action", "name": "go"},
        {"type": "condition", "key": "c"}]})");
    parallel.actions["go"] = R;
    ticks(parallel, 3, 0.1f);
    EXPECT_EQ(parallel.asked["c"], 1);
    EXPECT_EQ(parallel.asked["go"], 3);
    EXPECT_EQ(parallel.running(), "go");

    Agent cooldown(R"({"type": "sequence", "children": [{"type": "cooldown", "child": {"type": "action",
        "name": "go"}}, {"type": "action", "name": "after"}]})");
    cooldown.actions = {{"go", S}, {"after", S}};
    EXPECT_EQ(ticks(cooldown, 2, 0.25f), (std::vector<Status>{S, F}));
    EXPECT_EQ(cooldown.state.timer[1], 1.25f); // the sequence's resets keep the ready time
}

TEST(BehaviorTreeRun, ReactiveCompositesCheckAgainAndClearTheBranch) {
    Agent selector(R"({"type": "selector", "reactive": true, "children": [{"type": "condition", "key": "c"},
        {"type": "timeout", "seconds": 10, "child": {"type": "action", "name": "go"}}]})");
    selector.actions["go"] = R;
    EXPECT_EQ(ticks(selector, 2, 0.5f), (std::vector<Status>{R, R}));
    EXPECT_FLOAT_EQ(selector.state.timer[2], 1.0f);
    selector.board.setBool("c", true);
    EXPECT_EQ(selector.tick(0.5f), S);
    EXPECT_EQ(selector.asked["go"], 2);
    EXPECT_EQ(selector.state.timer[2], 0.0f);
    EXPECT_EQ(selector.state.cursor[0], 0);

    const char* guarded = R"({"type": "sequence", "reactive": %s, "children": [{"type": "condition", "key": "c"},
        {"type": "wait", "seconds": 2}]})";
    for (const bool reactive : {true, false}) {
        char document[256];
        std::snprintf(document, sizeof document, guarded, reactive ? "true" : "false");
        Agent sequence(document);
        sequence.board.setBool("c", true);
        EXPECT_EQ(sequence.tick(0.5f), R);
        sequence.board.setBool("c", false);
        EXPECT_EQ(sequence.tick(0.5f), reactive ? F : R) << reactive;
        EXPECT_EQ(sequence.state.timer[2], reactive ? 0.0f : 1.0f) << reactive;
    }

    // A running branch passed over by an earlier child that now runs loses its state.
    Agent branches(R"({"type": "selector", "reactive": true, "children": [
        {"type": "sequence", "children": [{"type": "condition", "key": "alarm"}, {"type": "wait", "seconds": 5}]},
        {"type": "wait", "seconds": 5}]})");
    ticks(branches, 2, 1.0f);
    EXPECT_FLOAT_EQ(branches.state.timer[4], 2.0f);
    branches.board.setBool("alarm", true);
    EXPECT_EQ(branches.tick(1.0f), R);
    EXPECT_EQ(branches.state.timer[4], 0.0f);
    EXPECT_EQ(branches.state.cursor[0], 0);
}

TEST(BehaviorTreeRun, ConditionsReadEveryKind) {
    Blackboard board;
    board.setBool("yes", true);
    board.setNumber("zero", 0.0);
    board.setNumber("two", 2.0);
    board.setText("empty", "");
    board.setText("word", "go");
    board.setVec3("where", glm::vec3(1.0f));
    struct Case {
        const char* settings;
        const char* key;
        Status expected;
        int hookCalls;
    };
    const Case cases[] = {
        {R"("equals": false)", "absent", S, 0}, {R"("equals": 0)", "absent", F, 0},
        {R"("equals": 1)", "yes", S, 0},        {R"("equals": 2)", "two", S, 0},
        {R"("equals": "go")", "word", S, 0},    {R"("equals": "go")", "yes", F, 0},
        {R"("equals": "")", "absent", F, 0},    {R"("equals": true)", "where", S, 0},
        {R"("above": 0.5)", "yes", S, 0},       {R"("above": 2)", "two", F, 0},
        {R"("above": -1)", "word", F, 0},       {R"("below": 2.5)", "two", S, 0},
        {R"("below": 1, "equals": 2)", "two", S, 0},
        {R"("seconds": 1)", "zero", F, 0},      {R"("seconds": 1)", "empty", F, 0},
        {R"("seconds": 1)", "where", S, 0},     {R"("seconds": 1)", "hooked", S, 1},
        {R"("seconds": 1)", "unknown", F, 1},   {R"("seconds": 1)", "refused", F, 1},
    };
    for (const Case& c : cases) {
        const std::string document =
            std::string(R"({"type": "condition", "key": ")") + c.key + "\", " + c.settings + "}";
        Agent agent(document.c_str());
        agent.board = board;
        agent.conditions = {{"hooked", true}, {"refused", false}};
        EXPECT_EQ(agent.tick(0.1f), c.expected) << document;
        EXPECT_EQ(agent.asked[c.key], c.hookCalls) << document;
    }
    Agent hookless(R"({"type": "condition", "key": "hooked"})");
    hookless.hooks = {};
    EXPECT_EQ(hookless.tick(0.1f), F);
    EXPECT_EQ(hookless.tick(0.1f), F);
}

TEST(BehaviorTreeRun, SetsLogsAndActionsWithoutHooks) {
    Agent agent(R"({"type": "sequence", "children": [
        {"type": "set", "key": "flag"}, {"type": "set", "key": "n", "value": 2.5},
        {"type": "set", "key": "t", "value": "hi"}, {"type": "set", "key": "v", "value": [1, 2, 3]},
        {"type": "set", "key": "off", "value": false}, {"type": "set", "key": "gone", "value": null},
        {"type": "set", "key": "absent", "value": null}, {"type": "log", "text": "made it"}]})");
    agent.board.setNumber("gone", 4.0);
    Log::clear();
    EXPECT_EQ(agent.tick(0.1f), S);
    const Blackboard& board = agent.board;
    EXPECT_EQ(board.get("flag").kind, Blackboard::Value::Bool);
    EXPECT_TRUE(board.getBool("flag"));
    EXPECT_EQ(board.getNumber("n"), 2.5);
    EXPECT_EQ(board.getText("t"), "hi");
    EXPECT_EQ(board.getVec3("v"), glm::vec3(1, 2, 3));
    EXPECT_EQ(board.get("off").kind, Blackboard::Value::Bool);
    EXPECT_FALSE(board.has("gone"));
    EXPECT_FALSE(board.has("absent"));
    EXPECT_EQ(TestSupport::countLogged("Behaviour tree: made it"), 1);

    Agent action(R"({"type": "action", "name": "go", "within": 2})");
    json seen;
    action.hooks.action = [&](const std::string&, const json& params, float dt, Status& status) {
        EXPECT_EQ(status, F);
        EXPECT_FLOAT_EQ(dt, 0.2f);
        seen = params;
        status = R;
        return true;
    };
    EXPECT_EQ(action.tick(0.2f), R);
    EXPECT_EQ(seen, json::parse(R"({"type": "action", "name": "go", "within": 2})"));
    action.hooks.action = nullptr;
    EXPECT_EQ(action.tick(0.2f), F);
    EXPECT_EQ(action.running(), "");
}

TEST(BehaviorTreeRun, StateIsRebuiltWhenTheNodeCountChanges) {
    BehaviorTree empty;
    BehaviorTree::AgentState state;
    Blackboard board;
    EXPECT_EQ(empty.tick(board, state, 0.1f, {}), F);
    EXPECT_TRUE(state.cursor.empty());

    Agent agent(R"({"type": "cooldown", "child": {"type": "wait", "seconds": 0}})");
    ticks(agent, 3, 0.25f);
    EXPECT_DOUBLE_EQ(agent.state.clock, 0.75);
    // Same count: the state is kept (the cooldown still waits).
    ASSERT_TRUE(BehaviorTree::parse(agent.tree, json::parse(R"({"type": "cooldown", "child": {"type": "log"}})")));
    EXPECT_EQ(agent.tick(0.25f), F);
    EXPECT_DOUBLE_EQ(agent.state.clock, 1.0);
    // Another count: a fresh state whose clock is this tick's dt.
    ASSERT_TRUE(BehaviorTree::parse(agent.tree, json::parse(R"({"type": "cooldown", "child": {"type": "sequence",
        "child": {"type": "log"}}})")));
    EXPECT_EQ(agent.tick(0.25f), S);
    EXPECT_DOUBLE_EQ(agent.state.clock, 0.25);
    EXPECT_EQ(agent.state.cursor.size(), 3u);
}

} // namespace
