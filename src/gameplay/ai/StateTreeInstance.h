#pragma once
/// One AI actor's run of a linked state tree: the active path from a top state
/// down to a leaf, the run records of the active states' tasks, of the global
/// tasks and of the evaluators, the queue of named events, the transitions
/// waiting out a delay, and a readable history of every change of the path.
///
/// The game AI host owns one instance per actor: `start` when the actor's tree
/// is set, `tick` once per AI update, `stop` when the tree is replaced or play
/// ends, `sendEvent` for gameplay events. The world is reached only through
/// the host's callbacks and the actor's blackboard, both passed in on every
/// call. Host callbacks run synchronously and may call `sendEvent`, `stop` or
/// `start` on the same instance; `tick` then returns at once. One thread at a
/// time; instances are not copied.

#include "gameplay/ai/Blackboard.h"
#include "gameplay/ai/StateTree.h"
#include "gameplay/ai/Status.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AI {

/// The run record of one task.
struct StateTreeTaskRun {
    nlohmann::json memory;         ///< the task's private storage; null when the record is made
    bool started = false;          ///< set by the first run
    bool finished = false;         ///< ended; not run again in this record's life
    Status status = Status::Running; ///< how it ended; Running until then
};

/// What a task run receives (and the host with it).
struct StateTreeTaskContext {
    Blackboard& blackboard;
    StateTreeTaskRun& run;
    float timeInState = 0.0f; ///< seconds in the owning state (the instance's total time for global tasks)
    bool firstTick = false;   ///< true on the run that sets `started`
    std::int32_t stateIndex = -1; ///< the owning state; -1 for evaluators and global tasks
};

/// The host's callbacks; each may be empty.
struct StateTreeHost {
    /// One step of a task type that is not built in. True when the host knows the type and has set `status`.
    std::function<bool(const StateTreeTask&, StateTreeTaskContext&, float dt, Status& status)> task;
    /// A started task's state is left (or, at `stop`, a started global task ends).
    std::function<void(const StateTreeTask&, StateTreeTaskContext&)> exitTask;
    /// A condition type that is not built in. True when the host knows the type and has set `result`.
    std::function<bool(const StateTreeCondition&, const Blackboard&, bool& result)> condition;
    /// The "log" task's text.
    std::function<void(const std::string&)> log;
};

/// Writes a JSON value into the blackboard: null removes the entry, a boolean, number or text sets it, a list
/// of exactly three numbers sets a vector, anything else leaves the entry unchanged.
void setBlackboardValue(Blackboard& blackboard, const std::string& key, const nlohmann::json& value);

class StateTreeInstance {
public:
    enum Status : std::int32_t { Stopped = 0, Running = 1, Succeeded = 2, Failed = 3 };

    static constexpr std::size_t kMaxPendingEvents = 64;
    static constexpr std::size_t kMaxHistory = 256;
    static constexpr std::size_t kHistoryTrim = 64;
    static constexpr int kMaxSelectDepth = 48;

    struct ActiveState {
        std::int32_t state = -1;
        float time = 0.0f; ///< seconds in the state
        std::vector<StateTreeTaskRun> tasks;
    };

    struct DelayedTransition {
        std::int32_t state = -1;
        std::int32_t transition = -1;
        float remaining = 0.0f; ///< seconds still to wait
        std::string label;
    };

    struct HistoryEntry {
        double time = 0.0; ///< `totalTime` when recorded
        std::string from;
        std::string to;
        std::string reason;
    };

    /// A transition ready in the current tick.
    struct Candidate {
        std::int32_t pathIndex = -1;
        std::int32_t state = -1;
        std::int32_t transition = -1;
        std::int32_t priority = 0;
        std::string label;
        bool fromDelay = false;
    };

    std::shared_ptr<StateTree> tree;
    std::vector<std::int32_t> activePath;
    std::vector<ActiveState> activeStates;
    std::vector<StateTreeTaskRun> globalTaskRuns;
    std::vector<StateTreeTaskRun> evaluatorRuns;
    std::vector<std::string> pendingEvents;
    std::vector<DelayedTransition> delayedTransitions;
    std::vector<HistoryEntry> history;
    Status status = Stopped;
    double totalTime = 0.0;
    std::uint64_t keepDepth = 0;
    float pathTime = 0.0f;
    std::int32_t tickCount = 0;
    std::uint32_t randomState = 0x2545F491u;

    StateTreeInstance() = default;
    StateTreeInstance(const StateTreeInstance&) = delete;
    StateTreeInstance& operator=(const StateTreeInstance&) = delete;

    /// Leaves the old path, takes the tree, resets the run, applies the tree's parameters and then
    /// `parameterValues` (a JSON object, or null), runs the evaluators once and enters the first start state.
    void start(std::shared_ptr<StateTree> newTree, Blackboard& blackboard, const StateTreeHost& host,
               const nlohmann::json& parameterValues = nullptr);
    /// One update of `dt` seconds; returns the status afterwards.
    Status tick(float dt, Blackboard& blackboard, const StateTreeHost& host);
    /// Leaves the path, tells the started global tasks, records "Stopped" when running.
    void stop(Blackboard& blackboard, const StateTreeHost& host);
    /// Queues an event for the transitions (dropped when empty or when 64 are pending).
    void sendEvent(const std::string& event);

    std::string activeStateName() const;
    std::string activePathText() const;
    /// The states' names joined by "/".
    std::string pathText(const std::vector<std::int32_t>& path) const;

    // The built-in tasks and conditions (StateTreeTasks.cpp).

    AI::Status runTask(const StateTreeTask& task, StateTreeTaskRun& run, Blackboard& blackboard,
                       const StateTreeHost& host, float dt, float timeInState, std::int32_t stateIndex);
    bool checkCondition(const StateTreeCondition& condition, Blackboard& blackboard, const StateTreeHost& host,
                        float timeInState);
    bool checkAll(const std::vector<StateTreeCondition>& conditions, Blackboard& blackboard,
                  const StateTreeHost& host, float timeInState);
    /// The next draw of the instance's generator, in [0, 1).
    float draw();

private:
    bool selectState(std::int32_t index, Blackboard& blackboard, const StateTreeHost& host,
                     std::vector<std::int32_t>& path, int depth);
    bool selectChild(std::int32_t index, Blackboard& blackboard, const StateTreeHost& host,
                     std::vector<std::int32_t>& path, int depth);
    bool selectStart(Blackboard& blackboard, const StateTreeHost& host, std::vector<std::int32_t>& path);
    std::vector<std::int32_t> pathTo(std::int32_t target) const;
    void exitStates(std::size_t from, Blackboard& blackboard, const StateTreeHost& host);
    void enterPath(const std::vector<std::int32_t>& newPath, Blackboard& blackboard, const StateTreeHost& host,
                   const std::string& reason);
    bool takeTransition(std::int32_t state, std::int32_t transition, Blackboard& blackboard,
                        const StateTreeHost& host, const std::string& reason);
    void recordHistory(const std::string& from, const std::string& to, const std::string& reason);
    void collectCandidates(std::int32_t completedIndex, bool succeeded, std::size_t events, float dt,
                           Blackboard& blackboard, const StateTreeHost& host, std::vector<Candidate>& candidates);

    /// Grows with every `start` and `stop`: a tick that sees it change under a host callback returns at once.
    std::uint64_t generation_ = 0;
};

} // namespace AI
