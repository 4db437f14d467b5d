// Running a state tree for one actor.
//
// The model. The instance keeps the active path: state indices from a top state (or a chain of linked states)
// down to a leaf, with one run record per task of each active state. Selecting a path walks down from a state:
// a state is entered when it is enabled and its enter conditions hold; a `linked` state continues into its
// resolved subtree, a `linked_asset` state into its copied asset roots, any other state into the first child
// that can be entered (in a random order for `random` selection) unless its selection is `enter` or it has no
// children. Selection stops at depth 48, which also ends a chain of linked states that leads back to itself.
//
// One tick, in this order: evaluators; global tasks (a failing one fails the run); a fresh start when nothing
// is active; the active states' tasks from top to leaf, noting the deepest complete state; the transitions of
// the active states from leaf to top (completion, tick and event triggers, then their conditions), plus the
// delayed transitions whose time ran out; a stable sort by priority; the first candidate that can be taken
// (candidates with a delay are scheduled instead); a restart from the start states when a state completed and
// no transition was taken or scheduled; and last, the events that were pending when the transitions were
// gathered are consumed. At most one transition is taken per tick.
//
// `keepDepth` decides what a path change keeps: a transition to a state keeps only the prefix above its target,
// so the target and everything below it is left and entered again, even when it was active.
//
// Host callbacks run inside these steps and may stop or restart the instance: every step that calls out checks
// the generation counter afterwards and returns at once when it moved. Each public call holds the tree it
// started with, so records read from it stay valid whatever a callback does.

#include "gameplay/ai/StateTreeInstance.h"

#include "core/JsonNumbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace AI {
namespace {

using json = nlohmann::json;

std::vector<StateTreeTaskRun> freshRuns(std::size_t count) {
    return std::vector<StateTreeTaskRun>(count);
}

bool contains(const std::vector<std::int32_t>& list, std::int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

/// Whether a pending event answers a transition waiting for `wanted`: the same letters without regard to
/// ASCII case, either whole or followed by ".".
bool eventMatches(const std::string& pending, const std::string& wanted) {
    const std::size_t n = wanted.size();
    if (n == 0 || pending.size() < n) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(pending[i]) != lower(wanted[i])) {
            return false;
        }
    }
    return pending.size() == n || pending[n] == '.';
}

} // namespace

float StateTreeInstance::draw() {
    std::uint32_t x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return float(x >> 8) * (1.0f / 16777216.0f);
}

void StateTreeInstance::sendEvent(const std::string& event) {
    if (!event.empty() && pendingEvents.size() < kMaxPendingEvents) {
        pendingEvents.push_back(event);
    }
}

std::string StateTreeInstance::pathText(const std::vector<std::int32_t>& path) const {
    std::string text;
    if (!tree) {
        return text;
    }
    for (const std::int32_t index : path) {
        if (index < 0 || std::size_t(index) >= tree->states.size()) {
            continue;
        }
        if (!text.empty()) {
            text += '/';
        }
        text += tree->states[std::size_t(index)].name;
    }
    return text;
}

std::string StateTreeInstance::activePathText() const {
    return pathText(activePath);
}

std::string StateTreeInstance::activeStateName() const {
    if (!tree || activePath.empty()) {
        return {};
    }
    const std::int32_t leaf = activePath.back();
    return leaf >= 0 && std::size_t(leaf) < tree->states.size() ? tree->states[std::size_t(leaf)].name : "";
}

void StateTreeInstance::recordHistory(const std::string& from, const std::string& to, const std::string& reason) {
    history.push_back({totalTime, from, to, reason});
    if (history.size() > kMaxHistory) {
        history.erase(history.begin(), history.begin() + std::ptrdiff_t(kHistoryTrim));
    }
}

bool StateTreeInstance::selectState(std::int32_t index, Blackboard& blackboard, const StateTreeHost& host,
                                    std::vector<std::int32_t>& path, int depth) {
    const std::shared_ptr<StateTree> keep = tree;
    if (!keep || depth > kMaxSelectDepth || index < 0 || std::size_t(index) >= keep->states.size()) {
        return false;
    }
    const StateTree::State& state = keep->states[std::size_t(index)];
    if (!state.enabled || !checkAll(state.enter, blackboard, host, 0.0f)) {
        return false;
    }
    const std::size_t before = path.size();
    path.push_back(index);
    bool entered = false;
    if (state.type == StateTree::StateType::linked) {
        entered = state.linkedState >= 0 && selectState(state.linkedState, blackboard, host, path, depth + 1);
    } else if (state.type == StateTree::StateType::linked_asset) {
        entered = selectChild(index, blackboard, host, path, depth);
    } else {
        entered = state.selection == StateTree::Selection::enter || state.children.empty() ||
                  selectChild(index, blackboard, host, path, depth);
    }
    if (!entered) {
        path.resize(before);
    }
    return entered;
}

bool StateTreeInstance::selectChild(std::int32_t index, Blackboard& blackboard, const StateTreeHost& host,
                                    std::vector<std::int32_t>& path, int depth) {
    const std::shared_ptr<StateTree> keep = tree;
    const StateTree::State& state = keep->states[std::size_t(index)];
    const std::vector<std::int32_t>& list =
        state.type == StateTree::StateType::linked_asset ? state.assetRoots : state.children;
    std::vector<std::int32_t> candidates;
    for (const std::int32_t child : list) {
        if (child >= 0 && std::size_t(child) < keep->states.size() &&
            keep->states[std::size_t(child)].type != StateTree::StateType::subtree) {
            candidates.push_back(child);
        }
    }
    if (state.selection == StateTree::Selection::random && candidates.size() > 1) {
        for (std::size_t b = candidates.size(); b >= 2; --b) {
            const float u = draw();
            // In single precision, as drawn; the remainder folds a product that rounds up to b back to 0.
            const std::size_t j = std::size_t(std::floor(u * float(b))) % b;
            std::swap(candidates[b - 1], candidates[j]);
        }
    }
    for (const std::int32_t candidate : candidates) {
        const std::size_t before = path.size();
        if (selectState(candidate, blackboard, host, path, depth + 1)) {
            return true;
        }
        path.resize(before);
    }
    return false;
}

bool StateTreeInstance::selectStart(Blackboard& blackboard, const StateTreeHost& host,
                                    std::vector<std::int32_t>& path) {
    if (!tree) {
        return false;
    }
    for (const std::int32_t start : tree->startStates()) {
        path.clear();
        if (selectState(start, blackboard, host, path, 0)) {
            return true;
        }
    }
    path.clear();
    return false;
}

std::vector<std::int32_t> StateTreeInstance::pathTo(std::int32_t target) const {
    const StateTree& t = *tree;
    std::vector<std::int32_t> ancestors;
    std::int32_t walk = t.states[std::size_t(target)].parent;
    while (walk >= 0 && std::size_t(walk) < t.states.size() && ancestors.size() <= t.states.size()) {
        ancestors.push_back(walk);
        walk = t.states[std::size_t(walk)].parent;
    }
    std::reverse(ancestors.begin(), ancestors.end());
    const std::int32_t top = ancestors.empty() ? target : ancestors.front();
    const StateTree::State& topState = t.states[std::size_t(top)];
    std::vector<std::int32_t> path;
    if (topState.type == StateTree::StateType::subtree || topState.origin != 0) {
        // It runs only below a state that links to it: keep the active path down to the first such state.
        for (std::size_t k = 0; k < activePath.size(); ++k) {
            const std::int32_t index = activePath[k];
            if (index < 0 || std::size_t(index) >= t.states.size()) {
                continue;
            }
            const StateTree::State& active = t.states[std::size_t(index)];
            if ((active.type == StateTree::StateType::linked && active.linkedState == top) ||
                (active.type == StateTree::StateType::linked_asset && contains(active.assetRoots, top))) {
                path.assign(activePath.begin(), activePath.begin() + std::ptrdiff_t(k) + 1);
                break;
            }
        }
    }
    path.insert(path.end(), ancestors.begin(), ancestors.end());
    return path;
}

void StateTreeInstance::exitStates(std::size_t from, Blackboard& blackboard, const StateTreeHost& host) {
    const std::shared_ptr<StateTree> keep = tree;
    while (activeStates.size() > from) {
        // The record leaves the list before the host hears of it, so a callback that restarts the instance
        // cannot pull it from under the call.
        ActiveState record = std::move(activeStates.back());
        activeStates.pop_back();
        if (activePath.size() > activeStates.size()) {
            activePath.resize(activeStates.size());
        }
        if (!keep || record.state < 0 || std::size_t(record.state) >= keep->states.size() || !host.exitTask) {
            continue;
        }
        const StateTree::State& state = keep->states[std::size_t(record.state)];
        const std::size_t count = std::min(state.tasks.size(), record.tasks.size());
        for (std::size_t t = 0; t < count; ++t) {
            if (record.tasks[t].started) {
                StateTreeTaskContext context{blackboard, record.tasks[t], record.time, false, record.state};
                host.exitTask(state.tasks[t], context);
            }
        }
    }
    if (activePath.size() > from) {
        activePath.resize(from);
    }
}

void StateTreeInstance::enterPath(const std::vector<std::int32_t>& newPath, Blackboard& blackboard,
                                  const StateTreeHost& host, const std::string& reason) {
    std::size_t keepCount = 0;
    while (keepCount < newPath.size() && keepCount < keepDepth && keepCount < activePath.size() &&
           newPath[keepCount] == activePath[keepCount]) {
        ++keepCount;
    }
    const std::string from = activePathText();
    const std::uint64_t generation = generation_;
    exitStates(keepCount, blackboard, host);
    if (generation != generation_ || !tree) {
        return;
    }
    for (std::size_t i = keepCount; i < newPath.size(); ++i) {
        const std::int32_t index = newPath[i];
        const std::size_t taskCount =
            index >= 0 && std::size_t(index) < tree->states.size() ? tree->states[std::size_t(index)].tasks.size() : 0;
        activeStates.push_back({index, 0.0f, freshRuns(taskCount)});
    }
    activePath = newPath;
    activeStates.resize(activePath.size());
    pathTime = 0.0f;
    delayedTransitions.erase(std::remove_if(delayedTransitions.begin(), delayedTransitions.end(),
                                            [&](const DelayedTransition& delayed) {
                                                return !contains(activePath, delayed.state);
                                            }),
                             delayedTransitions.end());
    recordHistory(from, activePathText(), reason);
}

bool StateTreeInstance::takeTransition(std::int32_t stateIndex, std::int32_t transition, Blackboard& blackboard,
                                       const StateTreeHost& host, const std::string& reason) {
    const std::shared_ptr<StateTree> keep = tree;
    if (!keep || stateIndex < 0 || std::size_t(stateIndex) >= keep->states.size()) {
        return false;
    }
    const StateTree::State& state = keep->states[std::size_t(stateIndex)];
    if (transition < 0 || std::size_t(transition) >= state.targets.size()) {
        return false; // never linked
    }
    const std::int32_t code = state.targets[std::size_t(transition)];
    auto enterState = [&](std::int32_t target) {
        std::vector<std::int32_t> path = pathTo(target);
        keepDepth = path.size();
        if (!selectState(target, blackboard, host, path, int(path.size()))) {
            return false;
        }
        enterPath(path, blackboard, host, reason);
        return true;
    };
    switch (code) {
    case StateTree::kTargetUnresolved:
        return false;
    case StateTree::kTargetNone:
        return true;
    case StateTree::kTargetSucceeded:
    case StateTree::kTargetFailed: {
        const std::string from = activePathText();
        exitStates(0, blackboard, host);
        const bool succeeded = code == StateTree::kTargetSucceeded;
        status = succeeded ? Succeeded : Failed;
        recordHistory(from, succeeded ? "(Succeeded)" : "(Failed)", reason);
        return true;
    }
    case StateTree::kTargetRoot: {
        keepDepth = 0;
        std::vector<std::int32_t> path;
        if (!selectStart(blackboard, host, path)) {
            return false;
        }
        enterPath(path, blackboard, host, reason);
        return true;
    }
    case StateTree::kTargetNext: {
        std::vector<std::int32_t> siblings;
        if (state.parent >= 0 && std::size_t(state.parent) < keep->states.size()) {
            siblings = keep->states[std::size_t(state.parent)].children;
        } else {
            for (std::size_t i = 0; i < keep->states.size(); ++i) {
                if (keep->states[i].parent == -1 && keep->states[i].origin == state.origin) {
                    siblings.push_back(std::int32_t(i));
                }
            }
        }
        const auto own = std::find(siblings.begin(), siblings.end(), stateIndex);
        if (own == siblings.end()) {
            return false;
        }
        for (auto it = own + 1; it != siblings.end(); ++it) {
            if (*it >= 0 && std::size_t(*it) < keep->states.size() &&
                keep->states[std::size_t(*it)].type != StateTree::StateType::subtree && enterState(*it)) {
                return true;
            }
        }
        return false;
    }
    default:
        return code >= 0 && std::size_t(code) < keep->states.size() && enterState(code);
    }
}

void StateTreeInstance::start(std::shared_ptr<StateTree> newTree, Blackboard& blackboard, const StateTreeHost& host,
                              const json& parameterValues) {
    ++generation_;
    if (tree && !activePath.empty()) {
        exitStates(0, blackboard, host);
    }
    tree = std::move(newTree);
    const std::uint64_t generation = ++generation_;
    const std::shared_ptr<StateTree> keep = tree;
    activePath.clear();
    activeStates.clear();
    delayedTransitions.clear();
    pendingEvents.clear();
    status = Stopped;
    pathTime = 0.0f;
    if (!keep || keep->states.empty()) {
        return;
    }
    for (const StateTree::Parameter& parameter : keep->parameters) {
        if (!blackboard.has(parameter.name)) {
            setBlackboardValue(blackboard, parameter.name, parameter.value);
        }
    }
    if (parameterValues.is_object()) {
        for (const auto& [name, value] : parameterValues.items()) {
            setBlackboardValue(blackboard, name, value);
        }
    }
    globalTaskRuns = freshRuns(keep->globalTasks.size());
    evaluatorRuns = freshRuns(keep->evaluators.size());
    status = Running;
    for (std::size_t i = 0; i < keep->evaluators.size() && i < evaluatorRuns.size(); ++i) {
        runTask(keep->evaluators[i], evaluatorRuns[i], blackboard, host, 0.0f, 0.0f, -1);
        if (generation != generation_) {
            return;
        }
    }
    keepDepth = 0;
    std::vector<std::int32_t> path;
    if (selectStart(blackboard, host, path) && generation == generation_) {
        enterPath(path, blackboard, host, "Start");
    }
}

void StateTreeInstance::stop(Blackboard& blackboard, const StateTreeHost& host) {
    if (!tree) {
        return;
    }
    const std::shared_ptr<StateTree> keep = tree;
    ++generation_;
    const bool wasRunning = status == Running;
    const std::string from = activePathText();
    exitStates(0, blackboard, host);
    for (std::size_t i = 0; i < keep->globalTasks.size() && i < globalTaskRuns.size(); ++i) {
        if (globalTaskRuns[i].started && host.exitTask) {
            StateTreeTaskRun run = globalTaskRuns[i];
            StateTreeTaskContext context{blackboard, run, 0.0f, false, -1};
            host.exitTask(keep->globalTasks[i], context);
        }
    }
    if (wasRunning) {
        recordHistory(from, "(Stopped)", "Stopped");
    }
    status = Stopped;
}

void StateTreeInstance::collectCandidates(std::int32_t completedIndex, bool succeeded, std::size_t events,
                                          float dt, Blackboard& blackboard, const StateTreeHost& host,
                                          std::vector<Candidate>& candidates) {
    const std::shared_ptr<StateTree> keep = tree;
    const std::uint64_t generation = generation_;
    for (std::int32_t k = std::int32_t(activePath.size()) - 1; k >= 0; --k) {
        if (generation != generation_ || std::size_t(k) >= activePath.size() ||
            std::size_t(k) >= activeStates.size()) {
            return;
        }
        const std::int32_t index = activePath[std::size_t(k)];
        if (index < 0 || std::size_t(index) >= keep->states.size()) {
            continue;
        }
        const float time = activeStates[std::size_t(k)].time;
        const StateTree::State& state = keep->states[std::size_t(index)];
        for (std::size_t t = 0; t < state.transitions.size(); ++t) {
            const StateTree::Transition& transition = state.transitions[t];
            if (!transition.enabled) {
                continue;
            }
            const bool completed = completedIndex >= k;
            std::string label;
            switch (transition.trigger) {
            case StateTree::Trigger::completed:
                if (!completed) {
                    continue;
                }
                label = succeeded ? "Succeeded" : "Failed";
                break;
            case StateTree::Trigger::succeeded:
                if (!completed || !succeeded) {
                    continue;
                }
                label = "Succeeded";
                break;
            case StateTree::Trigger::failed:
                if (!completed || succeeded) {
                    continue;
                }
                label = "Failed";
                break;
            case StateTree::Trigger::tick:
                label = "Tick";
                break;
            case StateTree::Trigger::event: {
                const std::size_t count = std::min(events, pendingEvents.size());
                for (std::size_t e = 0; e < count && label.empty(); ++e) {
                    if (eventMatches(pendingEvents[e], transition.event)) {
                        label = "Event " + pendingEvents[e];
                    }
                }
                if (label.empty()) {
                    continue;
                }
                break;
            }
            default:
                continue;
            }
            if (!checkAll(transition.conditions, blackboard, host, time)) {
                continue;
            }
            if (generation != generation_) {
                return;
            }
            if (transition.trigger == StateTree::Trigger::tick && transition.conditions.empty() &&
                transition.delay <= 0.0f) {
                label = "Tick (no conditions)";
            }
            candidates.push_back({k, index, std::int32_t(t), transition.priority, std::move(label), false});
        }
    }
    // Delayed transitions whose time ran out join after the fresh candidates, with their priority raised.
    for (std::size_t d = 0; d < delayedTransitions.size();) {
        DelayedTransition& delayed = delayedTransitions[d];
        delayed.remaining -= dt;
        if (delayed.remaining > 0.0f) {
            ++d;
            continue;
        }
        const DelayedTransition expired = std::move(delayed);
        delayedTransitions.erase(delayedTransitions.begin() + std::ptrdiff_t(d));
        const auto at = std::find(activePath.begin(), activePath.end(), expired.state);
        if (at == activePath.end() || expired.state < 0 || std::size_t(expired.state) >= keep->states.size()) {
            continue;
        }
        const StateTree::State& state = keep->states[std::size_t(expired.state)];
        if (expired.transition < 0 || std::size_t(expired.transition) >= state.transitions.size()) {
            continue;
        }
        const StateTree::Transition& transition = state.transitions[std::size_t(expired.transition)];
        const auto priority = Json::saturated<std::int32_t>(double(transition.priority) + 1000.0);
        const long long milliseconds = std::llround(std::clamp(double(transition.delay) * 1000.0, -1e15, 1e15));
        candidates.push_back({std::int32_t(at - activePath.begin()), expired.state, expired.transition, priority,
                              expired.label + " (after " + std::to_string(milliseconds) + " ms)", true});
    }
}

StateTreeInstance::Status StateTreeInstance::tick(float dt, Blackboard& blackboard, const StateTreeHost& host) {
    if (status != Running || !tree) {
        return status;
    }
    const std::shared_ptr<StateTree> keep = tree;
    const std::uint64_t generation = generation_;
    auto interrupted = [&] { return generation != generation_ || status != Running; };
    ++tickCount;
    totalTime += dt;
    const float total = float(totalTime);

    for (std::size_t i = 0; i < keep->evaluators.size() && i < evaluatorRuns.size(); ++i) {
        runTask(keep->evaluators[i], evaluatorRuns[i], blackboard, host, dt, total, -1);
        if (interrupted()) {
            return status;
        }
    }
    for (std::size_t i = 0; i < keep->globalTasks.size() && i < globalTaskRuns.size(); ++i) {
        if (globalTaskRuns[i].finished) {
            continue;
        }
        const AI::Status result = runTask(keep->globalTasks[i], globalTaskRuns[i], blackboard, host, dt, total, -1);
        if (interrupted()) {
            return status;
        }
        if (result == AI::Status::Running) {
            continue;
        }
        globalTaskRuns[i].status = result;
        globalTaskRuns[i].finished = true;
        if (result == AI::Status::Failure) {
            const StateTreeTask& task = keep->globalTasks[i];
            const std::string from = activePathText();
            exitStates(0, blackboard, host);
            if (generation != generation_) {
                return status;
            }
            status = Failed;
            recordHistory(from, "(Failed)",
                          "Global task " + task.type + (task.name.empty() ? "" : " " + task.name) + " failed");
            return status;
        }
    }
    if (activePath.empty()) {
        keepDepth = 0;
        std::vector<std::int32_t> path;
        if (selectStart(blackboard, host, path) && !interrupted()) {
            enterPath(path, blackboard, host, "Start");
        }
        if (interrupted() || activePath.empty()) {
            return status;
        }
    }
    pathTime += dt;

    std::int32_t completedIndex = -1;
    bool succeeded = true;
    for (std::size_t k = 0; k < activeStates.size(); ++k) {
        activeStates[k].time += dt;
        const std::int32_t index = activeStates[k].state;
        if (index < 0 || std::size_t(index) >= keep->states.size()) {
            continue;
        }
        const StateTree::State& state = keep->states[std::size_t(index)];
        for (std::size_t t = 0; t < state.tasks.size() && t < activeStates[k].tasks.size(); ++t) {
            if (activeStates[k].tasks[t].finished) {
                continue;
            }
            const AI::Status result = runTask(state.tasks[t], activeStates[k].tasks[t], blackboard, host, dt,
                                              activeStates[k].time, index);
            if (interrupted()) {
                return status;
            }
            if (result != AI::Status::Running) {
                activeStates[k].tasks[t].status = result;
                activeStates[k].tasks[t].finished = true;
            }
        }
        int counted = 0, ended = 0, failed = 0;
        for (std::size_t t = 0; t < state.tasks.size() && t < activeStates[k].tasks.size(); ++t) {
            if (!state.tasks[t].complete) {
                continue;
            }
            ++counted;
            ended += activeStates[k].tasks[t].finished;
            failed += activeStates[k].tasks[t].finished && activeStates[k].tasks[t].status == AI::Status::Failure;
        }
        const bool complete =
            counted > 0 && (state.completion == StateTree::Completion::all ? ended == counted : ended > 0);
        if (complete) {
            completedIndex = std::int32_t(k);
            succeeded = failed == 0;
        }
    }

    const std::size_t events = pendingEvents.size();
    std::vector<Candidate> candidates;
    collectCandidates(completedIndex, succeeded, events, dt, blackboard, host, candidates);
    if (interrupted()) {
        return status;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.priority > b.priority; });

    bool taken = false, delayedAny = false;
    for (const Candidate& candidate : candidates) {
        const StateTree::State& state = keep->states[std::size_t(candidate.state)];
        const StateTree::Transition& transition = state.transitions[std::size_t(candidate.transition)];
        if (transition.delay > 0.0f && !candidate.fromDelay) {
            const bool waiting = std::any_of(delayedTransitions.begin(), delayedTransitions.end(),
                                             [&](const DelayedTransition& delayed) {
                                                 return delayed.state == candidate.state &&
                                                        delayed.transition == candidate.transition;
                                             });
            if (!waiting) {
                delayedTransitions.push_back(
                    {candidate.state, candidate.transition, transition.delay, candidate.label});
            }
            delayedAny = true;
            continue;
        }
        taken = takeTransition(candidate.state, candidate.transition, blackboard, host,
                               candidate.label + " in " + state.name);
        if (generation != generation_) {
            return status;
        }
        if (taken) {
            break;
        }
    }

    if (!taken && completedIndex >= 0 && !delayedAny && status == Running) {
        keepDepth = 0;
        const std::int32_t completedState =
            std::size_t(completedIndex) < activePath.size() ? activePath[std::size_t(completedIndex)] : -1;
        const std::string reason = std::string(succeeded ? "Succeeded" : "Failed") + " in " +
                                   pathText({completedState}) + " (no transition: from the root)";
        std::vector<std::int32_t> path;
        const bool found = selectStart(blackboard, host, path);
        if (generation != generation_) {
            return status;
        }
        if (found) {
            enterPath(path, blackboard, host, reason);
        } else {
            const std::string from = activePathText();
            exitStates(0, blackboard, host);
            if (generation != generation_) {
                return status;
            }
            recordHistory(from, "(nothing to enter)", reason);
        }
        if (generation != generation_) {
            return status;
        }
    }
    pendingEvents.erase(pendingEvents.begin(), pendingEvents.begin() + std::ptrdiff_t(std::min(events, pendingEvents.size())));
    return status;
}

} // namespace AI
