// The combat-bot tree ticked for 1,000 agents, each with its own blackboard and run state, through hooks that
// answer at once, against a hand-written function doing the same 25-node logic with the same answers.

#include "BenchRatios.h"

#include "gameplay/ai/BehaviorTreeNode.h"
#include "scene/gameplay/data/CombatBotTree.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kAgents = 1000;
constexpr std::array<const char*, 8> kConditions{"is_dead",    "low_health", "has_healing", "needs_reload",
                                                 "sees_target", "has_target", "has_weapon",  "unused"};

/// Agent a's answer for a condition: a fixed pattern, so the agents spread over the branches.
bool answer(int agent, const std::string& key) {
    std::size_t slot = 0;
    while (slot < kConditions.size() && key != kConditions[slot]) {
        ++slot;
    }
    return ((agent * 2654435761u) >> (slot * 3 + 5) & 3u) == 0;
}

AI::Status actionStatus(const std::string& name) {
    return name == "wander" || name == "chase" ? AI::Status::Running : AI::Status::Success;
}

void treeTick(benchmark::State& state) {
    AI::BehaviorTree tree;
    AI::BehaviorTree::parse(tree, GameFramework::combatBotTree());
    std::vector<AI::Blackboard> boards(kAgents);
    std::vector<AI::BehaviorTree::AgentState> states(kAgents);
    int agent = 0;
    AI::BehaviorTree::Hooks hooks;
    hooks.action = [](const std::string& name, const nlohmann::json&, float, AI::Status& status) {
        status = actionStatus(name);
        return true;
    };
    hooks.condition = [&agent](const std::string& key, bool& value) {
        value = answer(agent, key);
        return true;
    };
    std::size_t running = 0;
    for (auto _ : state) {
        for (agent = 0; agent < kAgents; ++agent) {
            tree.tick(boards[std::size_t(agent)], states[std::size_t(agent)], 0.1f, hooks);
            running += tree.running.size();
        }
    }
    benchmark::DoNotOptimize(running);
    state.SetItemsProcessed(state.iterations() * kAgents);
}

/// The same tree written by hand: a reactive selector of guarded sequences.
AI::Status handTick(int agent, std::vector<std::string>& running) {
    running.clear();
    const auto act = [&running](const std::string& name) {
        const AI::Status status = actionStatus(name);
        if (status == AI::Status::Running) {
            running.push_back(name);
        }
        return status;
    };
    const auto holds = [agent](const std::string& key) { return answer(agent, key); };
    if (holds("is_dead")) {
        return act("stop");
    }
    if (holds("low_health") && holds("has_healing")) {
        const AI::Status cover = act("take_cover");
        if (cover != AI::Status::Success) {
            return cover;
        }
        return act("heal");
    }
    if (holds("needs_reload")) {
        return act("reload");
    }
    if (holds("sees_target") && holds("has_weapon")) {
        return act("attack");
    }
    if (holds("has_target") && holds("has_weapon")) {
        return act("chase");
    }
    if (!holds("has_weapon")) {
        return act("pick_up");
    }
    return act("wander");
}

void handWritten(benchmark::State& state) {
    std::vector<std::string> running;
    std::size_t count = 0;
    for (auto _ : state) {
        for (int agent = 0; agent < kAgents; ++agent) {
            benchmark::DoNotOptimize(handTick(agent, running));
            count += running.size();
        }
    }
    benchmark::DoNotOptimize(count);
    state.SetItemsProcessed(state.iterations() * kAgents);
}

BENCHMARK(treeTick)->Name("CombatBotTree")->Unit(benchmark::kMicrosecond);
BENCHMARK(handWritten)->Name("HandWritten")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter({{"combat-bot tree / hand-written logic, 1,000 agents", "CombatBotTree",
                                     "HandWritten", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
