// The built-in tasks and conditions of a state tree instance, and blackboard writes from JSON.

#include "gameplay/ai/StateTreeInstance.h"

#include "core/Log.h"

#include "LogSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using AI::Status;
using AI::StateTreeInstance;

AI::StateTreeTask taskOf(const json& object) {
    AI::StateTreeTask task;
    task.type = object.value("type", "wait");
    task.name = object.value("name", "");
    task.params = object;
    return task;
}

AI::StateTreeCondition conditionOf(const json& object) {
    AI::StateTreeCondition condition;
    condition.params = object;
    condition.type = object.value("type", "key");
    condition.key = object.value("key", "");
    condition.op = object.value("op", "true");
    condition.value = object.value("value", json());
    condition.invert = object.value("invert", false);
    if (object.contains("conditions")) {
        for (const json& nested : object["conditions"]) {
            condition.conditions.push_back(conditionOf(nested));
        }
    }
    return condition;
}

TEST(StateTreeTasks, WaitCountsDownInSingleSteps) {
    StateTreeInstance instance;
    AI::Blackboard board;
    const AI::StateTreeHost host;
    struct Case {
        json task;
        float dt;
        std::vector<Status> statuses;
        std::vector<double> left;
    };
    const Case cases[] = {
        {{{"type", "wait"}, {"seconds", 2}}, 0.5f,
         {Status::Running, Status::Running, Status::Running, Status::Success}, {1.5, 1.0, 0.5, 0.0}},
        {{{"type", "wait"}, {"seconds", 0}}, 0.0f, {Status::Success}, {0.0}},
        {{{"type", "wait"}, {"seconds", 1}, {"random", 1000}}, 0.0f, {Status::Success}, {0.0}}, // negative: 0
        {{{"type", "wait"}, {"seconds", "2"}}, 0.5f, {Status::Failure}, {}},                     // wrong type
    };
    for (const Case& c : cases) {
        const AI::StateTreeTask task = taskOf(c.task);
        AI::StateTreeTaskRun run;
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            EXPECT_EQ(instance.runTask(task, run, board, host, c.dt, 0.0f, 0), c.statuses[i]) << c.task << " " << i;
            if (i < c.left.size()) {
                EXPECT_EQ(run.memory["left"].get<double>(), c.left[i]) << c.task << " " << i;
            }
        }
    }
    // The draw happens even without "random": two fresh instances draw alike, and each draw moves the state.
    StateTreeInstance a, b;
    AI::StateTreeTaskRun runA, runB;
    a.runTask(taskOf({{"type", "wait"}, {"random", 1}}), runA, board, host, 0.0f, 0.0f, 0);
    b.runTask(taskOf({{"type", "wait"}, {"random", 1}}), runB, board, host, 0.0f, 0.0f, 0);
    EXPECT_EQ(runA.memory, runB.memory);
    EXPECT_NE(a.randomState, 0x2545F491u);
    EXPECT_EQ(a.randomState, b.randomState);
}

TEST(StateTreeTasks, SetLogSendEventAndTheRest) {
    StateTreeInstance instance;
    AI::Blackboard board;
    std::vector<std::string> logged;
    AI::StateTreeHost host;
    host.log = [&](const std::string& text) { logged.push_back(text); };
    auto run = [&](const json& object) {
        AI::StateTreeTaskRun record;
        return instance.runTask(taskOf(object), record, board, host, 0.1f, 0.0f, 0);
    };
    EXPECT_EQ(run({{"type", "set"}, {"key", "a"}}), Status::Success);
    EXPECT_TRUE(board.getBool("a"));
    run({{"type", "set"}, {"key", "v"}, {"value", {1, 2, 3}}});
    EXPECT_EQ(board.getVec3("v"), glm::vec3(1, 2, 3));
    run({{"type", "set"}, {"key", "v"}, {"value", {1, 2}}});
    EXPECT_EQ(board.getVec3("v"), glm::vec3(1, 2, 3));
    run({{"type", "set"}, {"key", "a"}, {"value", nullptr}});
    EXPECT_FALSE(board.has("a"));
    run({{"type", "set"}, {"value", "x"}});
    EXPECT_EQ(board.getText(""), "x");
    EXPECT_EQ(run({{"type", "set"}, {"key", 5}}), Status::Failure);

    EXPECT_EQ(run({{"type", "log"}, {"name", "named"}}), Status::Success);
    run({{"type", "log"}, {"text", "said"}});
    run({{"type", "log"}});
    EXPECT_EQ(logged, (std::vector<std::string>{"named", "said", ""}));
    EXPECT_EQ(run({{"type", "log"}, {"text", 1}}), Status::Failure);
    Log::clear();
    AI::StateTreeTaskRun record;
    instance.runTask(taskOf({{"type", "log"}, {"text", "to the engine"}}), record, board, AI::StateTreeHost{}, 0.0f,
                     0.0f, 0);
    EXPECT_EQ(TestSupport::countLogged("State Tree: to the engine"), 1);

    AI::StateTreeTaskRun sender;
    const AI::StateTreeTask send = taskOf({{"type", "send_event"}, {"name", "Ping"}});
    EXPECT_EQ(instance.runTask(send, sender, board, host, 0.0f, 0.0f, 0), Status::Success);
    EXPECT_EQ(instance.runTask(send, sender, board, host, 0.0f, 0.0f, 0), Status::Success);
    EXPECT_EQ(instance.pendingEvents, (std::vector<std::string>{"Ping"})); // once

    EXPECT_EQ(run({{"type", "succeed"}}), Status::Success);
    EXPECT_EQ(run({{"type", "fail"}}), Status::Failure);
    EXPECT_EQ(run({{"type", "idle"}}), Status::Running);
    EXPECT_EQ(run({{"type", "run_forever"}}), Status::Running);
    EXPECT_EQ(run({{"type", "dance"}}), Status::Failure); // no host task callback
    host.task = [](const AI::StateTreeTask& task, AI::StateTreeTaskContext& context, float, Status& status) {
        status = Status::Running;
        context.run.memory = "host";
        return task.type == "dance";
    };
    EXPECT_EQ(run({{"type", "dance"}}), Status::Running);
    EXPECT_EQ(run({{"type", "sing"}}), Status::Failure);
}

TEST(StateTreeTasks, ConditionsOnTheBlackboard) {
    AI::Blackboard board;
    board.setBool("yes", true);
    board.setNumber("one", 1.0000000001);
    board.setNumber("two", 2.0);
    board.setText("word", "1");
    board.setVec3("where", glm::vec3(1));
    struct Case {
        json condition;
        bool expected;
    };
    const Case cases[] = {
        {{{"key", "yes"}}, true},
        {{{"key", "missing"}}, false},
        {{{"key", "missing"}, {"op", "false"}}, true},
        {{{"key", "where"}, {"op", "exists"}}, true},
        {{{"key", "one"}, {"op", "=="}, {"value", 1}}, true},
        {{{"key", "yes"}, {"op", "=="}, {"value", 1}}, true},
        {{{"key", "word"}, {"op", "=="}, {"value", 1}}, false},
        {{{"key", "word"}, {"op", "=="}, {"value", "1"}}, true},
        {{{"key", "one"}, {"op", "=="}, {"value", "1"}}, false},
        {{{"key", "yes"}, {"op", "=="}, {"value", true}}, true},
        {{{"key", "missing"}, {"op", "=="}, {"value", false}}, true},
        {{{"key", "missing"}, {"op", "=="}}, true},
        {{{"key", "yes"}, {"op", "=="}}, false},
        {{{"key", "yes"}, {"op", "!="}}, true},
        {{{"key", "one"}, {"op", "!="}, {"value", 2}}, true},
        {{{"key", "one"}, {"op", "=="}, {"value", {1}}}, false},
        {{{"key", "one"}, {"op", "!="}, {"value", {{"a", 1}}}}, true},
        {{{"key", "two"}, {"op", ">"}, {"value", 1}}, true},
        {{{"key", "two"}, {"op", "<="}, {"value", 2}}, true},
        {{{"key", "two"}, {"op", "<"}, {"value", "3"}}, false},
        {{{"key", "word"}, {"op", "<"}, {"value", 3}}, false},
        {{{"key", "two"}, {"op", "~"}, {"value", 2}}, false},
        {{{"key", "two"}, {"op", ">="}, {"value_key", "one"}}, true},
        {{{"key", "one"}, {"op", ">="}, {"value_key", "two"}}, false},
        {{{"key", "missing"}, {"op", "=="}, {"value", 3}, {"value_key", "nothing"}}, true},
        {{{"key", "word"}, {"op", "=="}, {"value_key", "word"}}, true},
        {{{"key", "two"}, {"op", ">="}, {"value_key", 5}}, false}, // wrong type: false before inversion
        {{{"key", "two"}, {"op", ">="}, {"value_key", 5}, {"invert", true}}, true},
        {{{"key", "yes"}, {"invert", true}}, false},
        {{{"type", "always"}}, true},
        {{{"type", "never"}, {"invert", true}}, true},
        {{{"type", "time_in_state"}, {"seconds", 0}}, true},
        {{{"type", "time_in_state"}}, false},
        {{{"type", "time_in_state"}, {"seconds", "0"}}, false},
        {{{"type", "all"}}, true},
        {{{"type", "any"}}, false},
        {{{"type", "not"}}, false},
        {{{"type", "not"}, {"invert", true}}, true},
        {{{"type", "all"}, {"conditions", {{{"key", "yes"}}, {{"key", "two"}, {"op", ">"}, {"value", 1}}}}}, true},
        {{{"type", "not"}, {"conditions", {{{"key", "yes"}}, {{"type", "never"}}}}}, true},
        {{{"type", "unknown"}}, false},
        {{{"type", "unknown"}, {"invert", true}}, true},
    };
    StateTreeInstance instance;
    const AI::StateTreeHost host;
    for (const Case& c : cases) {
        EXPECT_EQ(instance.checkCondition(conditionOf(c.condition), board, host, 0.0f), c.expected) << c.condition;
    }
    EXPECT_EQ(instance.randomState, 0x2545F491u); // none of these drew
}

TEST(StateTreeTasks, RandomConditionsDrawEveryTime) {
    AI::Blackboard board;
    const AI::StateTreeHost host;
    StateTreeInstance instance;
    for (int i = 0; i < 50; ++i) {
        const std::uint32_t before = instance.randomState;
        EXPECT_FALSE(instance.checkCondition(conditionOf({{"type", "random"}, {"chance", 0}}), board, host, 0.0f));
        EXPECT_TRUE(instance.checkCondition(conditionOf({{"type", "random"}, {"chance", 1}}), board, host, 0.0f));
        EXPECT_FALSE(instance.checkCondition(conditionOf({{"type", "random"}, {"chance", "x"}}), board, host, 0.0f));
        EXPECT_NE(instance.randomState, before);
    }
    // "any" stops at its first true member: the random one after it draws nothing.
    const std::uint32_t before = instance.randomState;
    EXPECT_TRUE(instance.checkCondition(conditionOf({{"type", "any"}, {"conditions", {{{"type", "always"}},
                                                                                      {{"type", "random"}}}}}),
                                        board, host, 0.0f));
    EXPECT_EQ(instance.randomState, before);
    EXPECT_FALSE(instance.checkCondition(conditionOf({{"type", "all"}, {"conditions", {{{"type", "never"}},
                                                                                       {{"type", "random"}}}}}),
                                         board, host, 0.0f));
    EXPECT_EQ(instance.randomState, before);
}

TEST(StateTreeTasks, BlackboardValuesFromJson) {
    AI::Blackboard board;
    board.setText("keep", "old");
    struct Case {
        json value;
        AI::Blackboard::Value::Kind kind;
    };
    const Case cases[] = {
        {true, AI::Blackboard::Value::Bool},    {-3, AI::Blackboard::Value::Number},
        {18446744073709551615u, AI::Blackboard::Value::Number}, {0.5, AI::Blackboard::Value::Number},
        {"t", AI::Blackboard::Value::Text},     {{1, 2.5, -3}, AI::Blackboard::Value::Vec3},
    };
    for (const Case& c : cases) {
        AI::setBlackboardValue(board, "k", c.value);
        EXPECT_EQ(board.get("k").kind, c.kind) << c.value;
    }
    EXPECT_EQ(board.getVec3("k"), glm::vec3(1, 2.5f, -3));
    for (const json& ignored : {json::object(), json{1, 2}, json{1, "2", 3}, json{1, 2, 3, 4}}) {
        AI::setBlackboardValue(board, "keep", ignored);
        EXPECT_EQ(board.getText("keep"), "old") << ignored;
    }
    AI::setBlackboardValue(board, "keep", nullptr);
    EXPECT_FALSE(board.has("keep"));
}

} // namespace
