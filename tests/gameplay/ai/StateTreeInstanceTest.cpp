// Running state trees with a fake host: the example tree's scenario and history texts, re-entering, priorities,
// delays, events, restarts, "$none" and "$next", the caps on history and events, stop and start, and two fresh
// instances choosing alike.

#include "gameplay/ai/StateTreeInstance.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using AI::StateTree;
using AI::StateTreeInstance;

std::shared_ptr<StateTree> linked(const json& document) {
    auto tree = std::make_shared<StateTree>();
    std::string error;
    EXPECT_TRUE(tree->parse(document, &error)) << error;
    tree->link(nullptr);
    return tree;
}

/// A host that knows the task types "move_to", "action" (running for ever) and "once" (succeeds), counts exits
/// and first ticks, and answers the condition type "flag" from a member.
struct FakeHost {
    AI::StateTreeHost host;
    std::vector<std::string> exits;
    std::vector<std::string> firstTicks;
    bool flag = false;

    FakeHost() {
        host.task = [this](const AI::StateTreeTask& task, AI::StateTreeTaskContext& context, float,
                           AI::Status& status) {
            if (context.firstTick) {
                firstTicks.push_back(task.type + "@" + std::to_string(context.stateIndex));
            }
            if (task.type == "move_to" || task.type == "action") {
                status = AI::Status::Running;
                return true;
            }
            if (task.type == "once") {
                status = AI::Status::Success;
                return true;
            }
            return false;
        };
        host.exitTask = [this](const AI::StateTreeTask& task, AI::StateTreeTaskContext& context) {
            exits.push_back(task.type + "@" + std::to_string(context.stateIndex));
        };
        host.condition = [this](const AI::StateTreeCondition& condition, const AI::Blackboard&, bool& result) {
            if (condition.type != "flag") {
                return false;
            }
            result = flag;
            return true;
        };
    }
};

struct TreeRun {
    std::shared_ptr<StateTree> tree;
    StateTreeInstance instance;
    AI::Blackboard board;
    FakeHost fake;

    explicit TreeRun(const json& document) : tree(linked(document)) {}
    void start() { instance.start(tree, board, fake.host); }
    StateTreeInstance::Status tick(float dt = 0.25f) { return instance.tick(dt, board, fake.host); }
    const StateTreeInstance::HistoryEntry& last() const { return instance.history.back(); }
};

TEST(StateTreeInstance, TheExampleTreeRunsItsScenario) {
    TreeRun run(StateTree::example());
    run.start();
    EXPECT_EQ(run.instance.status, StateTreeInstance::Running);
    EXPECT_EQ(run.instance.activePathText(), "Root/Idle");
    EXPECT_EQ(run.instance.activeStateName(), "Idle");
    ASSERT_EQ(run.instance.history.size(), 1u);
    EXPECT_EQ(run.last().from, "");
    EXPECT_EQ(run.last().to, "Root/Idle");
    EXPECT_EQ(run.last().reason, "Start");
    EXPECT_EQ(run.board.getNumber("wait_seconds"), 2.0); // the tree's parameter

    // The wait lasts 1 to 3 s; when it ends, the completed transition goes to Wander.
    int ticks = 0;
    while (run.instance.activePathText() == "Root/Idle" && ticks < 20) {
        run.tick(0.25f);
        ++ticks;
    }
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 12);
    EXPECT_EQ(run.instance.activePathText(), "Root/Wander");
    EXPECT_EQ(run.last().from, "Root/Idle");
    EXPECT_EQ(run.last().reason, "Succeeded in Idle");

    // Alarm with the target seen: the event transition enters Alert.
    run.board.setBool("sees_target", true);
    run.instance.sendEvent("Alarm.Fire");
    run.tick();
    EXPECT_EQ(run.instance.activePathText(), "Root/Alert");
    EXPECT_EQ(run.last().reason, "Event Alarm.Fire in Wander");
    EXPECT_EQ(run.fake.exits, (std::vector<std::string>{"wait@2", "action@3"})); // every started task hears
    EXPECT_TRUE(run.instance.pendingEvents.empty());

    // The target lost: the delayed tick transition waits 1 s and then goes back to Idle.
    run.board.setBool("sees_target", false);
    run.tick(0.25f); // scheduled
    ASSERT_EQ(run.instance.delayedTransitions.size(), 1u);
    for (int i = 0; i < 3; ++i) {
        run.tick(0.25f);
        EXPECT_EQ(run.instance.activePathText(), "Root/Alert");
        EXPECT_EQ(run.instance.delayedTransitions.size(), 1u); // not scheduled twice
    }
    run.board.setBool("sees_target", true); // taken even though the condition no longer holds
    run.tick(0.25f);
    EXPECT_EQ(run.instance.activePathText(), "Root/Idle");
    EXPECT_EQ(run.last().reason, "Tick (after 1000 ms) in Alert");
}

TEST(StateTreeInstance, AnEventThatCannotEnterItsTargetIsConsumed) {
    TreeRun run(StateTree::example());
    run.start();
    while (run.instance.activePathText() != "Root/Wander") {
        run.tick();
    }
    run.instance.sendEvent("ALARM");
    run.tick();
    EXPECT_EQ(run.instance.activePathText(), "Root/Wander"); // Alert's enter condition fails
    EXPECT_TRUE(run.instance.pendingEvents.empty());
}

TEST(StateTreeInstance, TheTickTransitionWinsWhenTheWaitEndsInTheSameTick) {
    TreeRun run(StateTree::example());
    run.start();
    // Finish the wait in one step while the target becomes visible.
    run.board.setBool("sees_target", true);
    run.tick(10.0f);
    EXPECT_EQ(run.instance.activePathText(), "Root/Alert");
    EXPECT_EQ(run.last().reason, "Tick in Idle");
}

TEST(StateTreeInstance, EventMatchingByNameAndDot) {
    const json tree = json::parse(R"({"states": [{"name": "Root", "children": [
        {"name": "Wait", "tasks": [{"type": "run_forever"}], "transitions": [{"trigger": "event", "event": "Alarm",
         "to": "Hit"}]}, {"name": "Hit", "tasks": [{"type": "run_forever"}]}]}]})");
    struct Case {
        std::vector<std::string> events;
        bool taken;
        std::string reason;
    };
    const Case cases[] = {
        {{"Alarm"}, true, "Event Alarm in Wait"},
        {{"aLaRm.Fire"}, true, "Event aLaRm.Fire in Wait"},
        {{"AlarmBell", "Ala", "Alarm-1"}, false, ""},
        {{"Noise", "alarm.a", "ALARM"}, true, "Event alarm.a in Wait"}, // the oldest match labels it
    };
    for (const Case& c : cases) {
        TreeRun run(tree);
        run.start();
        for (const std::string& event : c.events) {
            run.instance.sendEvent(event);
        }
        run.tick();
        EXPECT_EQ(run.instance.activeStateName(), c.taken ? "Hit" : "Wait") << c.events[0];
        if (c.taken) {
            EXPECT_EQ(run.last().reason, c.reason);
        }
        EXPECT_TRUE(run.instance.pendingEvents.empty()); // consumed whether used or not
    }
}

TEST(StateTreeInstance, PrioritiesDepthAndReEntering) {
    // Leaf and parent both complete-triggered: the leaf's wins at equal priority; a priority on the parent wins.
    for (int parentPriority : {0, 1}) {
        json document = json::parse(R"({"states": [{"name": "Root", "children": [
            {"name": "P", "transitions": [{"to": "Other"}], "children": [
                {"name": "Leaf", "tasks": [{"type": "succeed"}], "transitions": [{"to": "Leaf"}]}]},
            {"name": "Other", "tasks": [{"type": "run_forever"}]}]}]})");
        document["states"][0]["children"][0]["transitions"][0]["priority"] = parentPriority;
        TreeRun run(document);
        run.start();
        run.tick();
        EXPECT_EQ(run.instance.activePathText(), parentPriority ? "Root/Other" : "Root/P/Leaf");
        if (!parentPriority) {
            EXPECT_EQ(run.last().from, "Root/P/Leaf"); // re-entered: equal texts
            EXPECT_EQ(run.last().reason, "Succeeded in Leaf");
        }
    }
    // A transition to the active leaf re-enters it: exit told, fresh records, first tick again.
    TreeRun run(json::parse(R"({"states": [{"name": "Root", "children": [{"name": "A",
        "tasks": [{"type": "action"}], "transitions": [{"trigger": "tick", "to": "A",
        "conditions": [{"type": "flag"}]}]}]}]})"));
    run.start();
    run.tick();
    run.fake.flag = true;
    run.tick();
    EXPECT_EQ(run.fake.exits, (std::vector<std::string>{"action@1"}));
    EXPECT_EQ(run.last().reason, "Tick in A");
    EXPECT_EQ(run.last().from, run.last().to);
    run.tick();
    EXPECT_EQ(run.fake.firstTicks, (std::vector<std::string>{"action@1", "action@1"}));
}

TEST(StateTreeInstance, ATransitionToTheParentSelectsAChildAnew) {
    TreeRun run(json::parse(R"({"states": [{"name": "Root", "children": [
        {"name": "First", "enter": [{"type": "flag", "invert": true}], "tasks": [{"type": "once"}],
         "transitions": [{"to": "Root"}]},
        {"name": "Second", "tasks": [{"type": "run_forever"}]}]}]})"));
    run.start();
    EXPECT_EQ(run.instance.activePathText(), "Root/First");
    run.fake.flag = true;
    run.tick();
    EXPECT_EQ(run.instance.activePathText(), "Root/Second");
    EXPECT_EQ(run.last().reason, "Succeeded in First");
}

TEST(StateTreeInstance, CompletionWithoutATransitionRestartsUnlessADelayWaits) {
    TreeRun restart(json::parse(R"({"states": [{"name": "Root", "children": [{"name": "A",
        "tasks": [{"type": "fail"}]}]}]})"));
    restart.start();
    restart.tick();
    EXPECT_EQ(restart.last().reason, "Failed in A (no transition: from the root)");
    EXPECT_EQ(restart.last().to, "Root/A");

    TreeRun waiting(json::parse(R"({"states": [{"name": "Root", "children": [{"name": "A",
        "tasks": [{"type": "succeed"}], "transitions": [{"to": "B", "delay": 0.5}]}, {"name": "B"}]}]})"));
    waiting.start();
    waiting.tick(0.25f);
    EXPECT_EQ(waiting.instance.history.size(), 1u); // scheduled, no restart
    waiting.tick(0.25f);
    waiting.tick(0.25f);
    EXPECT_EQ(waiting.instance.activePathText(), "Root/B");
    EXPECT_EQ(waiting.last().reason, "Succeeded (after 500 ms) in A");

    TreeRun nothing(json::parse(R"({"states": [{"name": "Root", "enter": [{"type": "flag", "invert": true}],
        "tasks": [{"type": "succeed"}]}]})"));
    nothing.start();
    nothing.fake.flag = true;
    nothing.tick();
    EXPECT_EQ(nothing.last().to, "(nothing to enter)");
    EXPECT_EQ(nothing.last().reason, "Succeeded in Root (no transition: from the root)");
    EXPECT_EQ(nothing.instance.status, StateTreeInstance::Running);
    nothing.fake.flag = false;
    nothing.tick();
    EXPECT_EQ(nothing.instance.history[nothing.instance.history.size() - 2].reason, "Start");
    EXPECT_EQ(nothing.last().to, "Root"); // entered, ran its task in the same tick and restarted
}

TEST(StateTreeInstance, SpecialTargets) {
    TreeRun run(json::parse(R"({"states": [{"name": "Root", "children": [
        {"name": "A", "tasks": [{"type": "succeed"}], "transitions": [{"to": "$none", "priority": 2},
                                                                         {"to": "$next", "priority": 1}]},
        {"name": "B", "tasks": [{"type": "succeed"}], "transitions": [{"to": "$next", "priority": 1},
                                                                         {"to": "$succeeded"}]},
        {"name": "S", "type": "subtree"}]}]})"));
    run.start();
    run.tick();
    EXPECT_EQ(run.instance.activePathText(), "Root/A"); // "$none" taken: path kept, no restart
    EXPECT_EQ(run.instance.history.size(), 1u);
    run.tree->states[1].transitions[0].enabled = false;
    run.tick(); // A stays complete; "$next" enters B
    EXPECT_EQ(run.instance.activePathText(), "Root/B");
    EXPECT_EQ(run.last().reason, "Succeeded in A");
    run.tick(); // "$next" of the last enterable child is not taken; "$succeeded" is
    EXPECT_EQ(run.instance.status, StateTreeInstance::Succeeded);
    EXPECT_EQ(run.last().to, "(Succeeded)");
    EXPECT_EQ(run.last().reason, "Succeeded in B");
    EXPECT_TRUE(run.instance.activePath.empty());
    const std::size_t entries = run.instance.history.size();
    EXPECT_EQ(run.tick(), StateTreeInstance::Succeeded);
    EXPECT_EQ(run.instance.history.size(), entries);
}

TEST(StateTreeInstance, HistoryAndEventsAreCapped) {
    TreeRun run(json::parse(R"({"states": [{"name": "Root", "tasks": [{"type": "succeed"}]}]})"));
    run.start();
    for (int i = 0; i < 255; ++i) {
        run.tick();
    }
    EXPECT_EQ(run.instance.history.size(), 256u);
    const double oldest = run.instance.history[64].time;
    run.tick();
    EXPECT_EQ(run.instance.history.size(), 193u);
    EXPECT_EQ(run.instance.history.front().time, oldest);

    StateTreeInstance instance;
    instance.sendEvent("");
    for (int i = 0; i < 65; ++i) {
        instance.sendEvent("e" + std::to_string(i));
    }
    EXPECT_EQ(instance.pendingEvents.size(), 64u);
    EXPECT_EQ(instance.pendingEvents.back(), "e63");
}

TEST(StateTreeInstance, GlobalTasksStopAndStart) {
    TreeRun run(json::parse(R"({"globalTasks": [{"type": "action"}, {"type": "fail", "name": "guard"}],
        "evaluators": [{"type": "send_event", "event": "Ready"}],
        "states": [{"name": "Root", "tasks": [{"type": "action"}]}]})"));
    run.start();
    EXPECT_EQ(run.instance.pendingEvents, (std::vector<std::string>{"Ready"})); // evaluators run once at start
    EXPECT_EQ(run.tick(), StateTreeInstance::Failed);
    EXPECT_EQ(run.last().to, "(Failed)");
    EXPECT_EQ(run.last().reason, "Global task fail guard failed");
    EXPECT_TRUE(run.fake.exits.empty()); // Root's task had not run yet
    const std::size_t entries = run.instance.history.size();
    run.instance.stop(run.board, run.fake.host);
    EXPECT_EQ(run.instance.history.size(), entries); // not running: no entry
    EXPECT_EQ(run.fake.exits, (std::vector<std::string>{"action@-1", "fail@-1"})); // the started global tasks

    const std::int32_t ticks = run.instance.tickCount;
    const std::uint32_t random = run.instance.randomState;
    run.start();
    EXPECT_EQ(run.instance.status, StateTreeInstance::Running);
    EXPECT_EQ(run.instance.tickCount, ticks);
    EXPECT_EQ(run.instance.randomState, random);
    EXPECT_EQ(run.last().reason, "Start");
    run.instance.stop(run.board, run.fake.host);
    EXPECT_EQ(run.last().to, "(Stopped)");
    EXPECT_EQ(run.last().reason, "Stopped");
    EXPECT_EQ(run.instance.status, StateTreeInstance::Stopped);

    StateTreeInstance empty;
    AI::Blackboard board;
    empty.start(nullptr, board, run.fake.host);
    EXPECT_EQ(empty.tick(1.0f, board, run.fake.host), StateTreeInstance::Stopped);
    EXPECT_EQ(empty.randomState, 0x2545F491u);
}

TEST(StateTreeInstance, ParametersAndCallerValues) {
    TreeRun run(json::parse(R"({"parameters": {"speed": 3, "mood": "calm", "gone": 1},
        "states": [{"name": "Root", "tasks": [{"type": "run_forever"}]}]})"));
    run.board.setText("mood", "angry");
    run.board.setBool("gone", true);
    run.instance.start(run.tree, run.board, run.fake.host, json{{"speed", 5}, {"gone", nullptr}});
    EXPECT_EQ(run.board.getNumber("speed"), 5.0);
    EXPECT_EQ(run.board.getText("mood"), "angry");
    EXPECT_FALSE(run.board.has("gone"));
}

TEST(StateTreeInstance, RandomSelectionIsTheSameForTwoFreshInstances) {
    const json document = json::parse(R"({"states": [{"name": "Root", "selection": "random", "children": [
        {"name": "A", "tasks": [{"type": "succeed"}]}, {"name": "B", "tasks": [{"type": "succeed"}]},
        {"name": "C", "tasks": [{"type": "succeed"}]}]}]})");
    TreeRun first(document), second(document);
    first.start();
    second.start();
    std::vector<std::string> chosen;
    for (int i = 0; i < 20; ++i) {
        first.tick();
        second.tick();
        EXPECT_EQ(first.instance.activePathText(), second.instance.activePathText());
        chosen.push_back(first.instance.activeStateName());
    }
    for (const char* name : {"A", "B", "C"}) {
        EXPECT_NE(std::find(chosen.begin(), chosen.end(), name), chosen.end()) << name;
    }
}

TEST(StateTreeInstance, LinkedStatesRunTheirSubtree) {
    TreeRun run(json::parse(R"({"states": [{"name": "Root", "children": [
        {"name": "Use", "type": "linked", "linked": "Shared"}]},
        {"name": "Shared", "type": "subtree", "children": [{"name": "Step", "tasks": [{"type": "once"}],
          "transitions": [{"to": "Step2"}]}, {"name": "Step2", "tasks": [{"type": "run_forever"}]}]}]})"));
    run.start();
    EXPECT_EQ(run.instance.activePathText(), "Root/Use/Shared/Step");
    run.tick();
    EXPECT_EQ(run.instance.activePathText(), "Root/Use/Shared/Step2");

    // A chain of linked states that leads back to itself ends at depth 48.
    TreeRun loop(json::parse(R"({"states": [{"name": "Root", "children": [{"name": "L", "type": "linked",
        "linked": "Loop"}]}, {"name": "Loop", "type": "subtree", "children": [{"name": "Again", "type": "linked",
        "linked": "L"}]}]})"));
    EXPECT_EQ(loop.tree->states[3].linkedState, 1);
    loop.start();
    EXPECT_TRUE(loop.instance.activePath.empty());
    EXPECT_EQ(loop.instance.status, StateTreeInstance::Running);
}

TEST(StateTreeInstance, AHostThatRestartsDuringATickEndsIt) {
    TreeRun run(json::parse(R"({"states": [{"name": "Root", "tasks": [{"type": "restart"}, {"type": "action"}]}]})"));
    int restarts = 0;
    run.fake.host.task = [&](const AI::StateTreeTask& task, AI::StateTreeTaskContext&, float, AI::Status& status) {
        if (task.type == "restart" && restarts++ == 0) {
            run.instance.start(run.tree, run.board, run.fake.host);
        }
        status = AI::Status::Running;
        return true;
    };
    run.start();
    EXPECT_EQ(run.tick(), StateTreeInstance::Running);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(run.instance.activePathText(), "Root");
    EXPECT_FALSE(run.instance.activeStates[0].tasks[0].started); // the fresh run's records are untouched
    run.tick();
    EXPECT_TRUE(run.instance.activeStates[0].tasks[1].started);
}

} // namespace
