// Linking a state tree: the texts by which states refer to each other become indices, and the states of linked
// tree files are copied in.
//
// Order of a pass: drop the copies of the previous pass; expand `linked_asset` states (visiting appended copies
// too, so assets that link assets expand, four imports deep at most); resolve each `linked` state and each
// transition target, first among the states of the same import and then among the tree's own; report duplicate
// own names; report a tree without a state to start in. Problems are collected as texts and never stop the
// pass; whatever could not be resolved keeps its sentinel (-1 link, -6 target, empty asset roots).

#include "gameplay/ai/StateTree.h"

#include <algorithm>
#include <map>
#include <utility>

namespace AI {
namespace {

constexpr int kMaxImportDepth = 3; // an asset state whose import is deeper than this is not expanded

std::string prefix(const StateTree::State& state) {
    return "\"" + state.name + "\": ";
}

std::int32_t targetCode(const StateTree& tree, const StateTree::State& state, const std::string& target) {
    if (target == "$none") {
        return StateTree::kTargetNone;
    }
    if (target == "$next") {
        return StateTree::kTargetNext;
    }
    if (target.empty() || target == "$root") {
        return StateTree::kTargetRoot;
    }
    if (target == "$succeeded") {
        return StateTree::kTargetSucceeded;
    }
    if (target == "$failed") {
        return StateTree::kTargetFailed;
    }
    std::int32_t index = tree.findState(target, state.origin);
    if (index < 0) {
        index = tree.findState(target, 0);
    }
    return index < 0 ? StateTree::kTargetUnresolved : index;
}

/// Copies the loaded asset's states, parameters, evaluators and global tasks into the tree; returns the
/// indices of the copied top states that are not subtrees.
std::vector<std::int32_t> appendAsset(StateTree& tree, const StateTree& asset, std::int32_t importNumber) {
    const auto base = std::int32_t(tree.states.size());
    std::vector<std::int32_t> roots;
    for (std::size_t b = 0; b < asset.states.size(); ++b) {
        const StateTree::State& source = asset.states[b];
        if (source.origin != 0) {
            continue;
        }
        StateTree::State copy = source;
        copy.origin = importNumber;
        copy.parent = source.parent == -1 ? -1 : source.parent + base;
        copy.children.clear();
        copy.assetRoots.clear();
        copy.targets.clear();
        copy.linkedState = -1;
        if (copy.parent == -1 && copy.type != StateTree::StateType::subtree) {
            roots.push_back(base + std::int32_t(b));
        }
        tree.states.push_back(std::move(copy));
    }
    for (const StateTree::Parameter& parameter : asset.parameters) {
        const bool known = std::any_of(tree.parameters.begin(), tree.parameters.end(),
                                       [&](const StateTree::Parameter& own) { return own.name == parameter.name; });
        if (!known) {
            tree.parameters.push_back(parameter);
        }
    }
    tree.evaluators.insert(tree.evaluators.end(), asset.evaluators.begin(), asset.evaluators.end());
    tree.globalTasks.insert(tree.globalTasks.end(), asset.globalTasks.begin(), asset.globalTasks.end());
    return roots;
}

void expandAssets(StateTree& tree, const StateTree::Loader& loader, std::vector<std::string>& problems) {
    std::int32_t imports = 0;
    std::vector<int> depths{0}; // by import number
    for (std::size_t i = 0; i < tree.states.size(); ++i) {
        tree.states[i].assetRoots.clear();
        if (tree.states[i].type != StateTree::StateType::linked_asset) {
            continue;
        }
        const std::int32_t origin = tree.states[i].origin;
        const int depth = origin >= 0 && std::size_t(origin) < depths.size() ? depths[std::size_t(origin)] : 0;
        if (depth > kMaxImportDepth) {
            problems.push_back(prefix(tree.states[i]) +
                               "linked assets are nested too deep (does a tree link itself?)");
            continue;
        }
        const std::string link = tree.states[i].link;
        const std::shared_ptr<StateTree> asset = loader ? loader(link) : nullptr;
        if (!asset || asset->states.empty()) {
            problems.push_back(prefix(tree.states[i]) + "the linked asset " + link + " could not be read");
            continue;
        }
        ++imports;
        depths.push_back(depth + 1);
        std::vector<std::int32_t> roots = appendAsset(tree, *asset, imports);
        if (roots.empty()) {
            problems.push_back(prefix(tree.states[i]) + link + " has no state to start in");
        }
        tree.states[i].assetRoots = std::move(roots);
        tree.rebuildChildren();
    }
}

void resolveReferences(StateTree& tree, std::vector<std::string>& problems) {
    for (std::size_t i = 0; i < tree.states.size(); ++i) {
        StateTree::State& state = tree.states[i];
        state.linkedState = -1;
        if (state.type == StateTree::StateType::linked) {
            std::int32_t target = tree.findState(state.link, state.origin);
            if (target < 0) {
                target = tree.findState(state.link, 0);
            }
            bool above = false;
            // Walk from the state up to its top; the step bound keeps a looping parent chain finite.
            std::int32_t walk = std::int32_t(i);
            for (std::size_t steps = 0; walk >= 0 && std::size_t(walk) < tree.states.size() &&
                                        steps <= tree.states.size();
                 ++steps) {
                if (walk == target) {
                    above = true;
                    break;
                }
                walk = tree.states[std::size_t(walk)].parent;
            }
            if (target < 0) {
                problems.push_back(prefix(state) + "no state \"" + state.link + "\" to link");
            } else if (above) {
                problems.push_back(prefix(state) + "links \"" + state.link +
                                   "\", which is above it (it would never end)");
            } else {
                state.linkedState = target;
            }
        }
        state.targets.assign(state.transitions.size(), StateTree::kTargetUnresolved);
        for (std::size_t t = 0; t < state.transitions.size(); ++t) {
            const std::string& target = state.transitions[t].target;
            state.targets[t] = targetCode(tree, state, target);
            if (state.targets[t] == StateTree::kTargetUnresolved) {
                problems.push_back(prefix(state) + "a transition goes to \"" + target + "\", which is not a state");
            }
        }
    }
}

} // namespace

std::int32_t StateTree::findState(const std::string& name, std::int32_t origin) const {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].origin == origin && states[i].name == name) {
            return std::int32_t(i);
        }
    }
    return -1;
}

void StateTree::rebuildChildren() {
    for (State& state : states) {
        state.children.clear();
    }
    for (std::size_t i = 0; i < states.size(); ++i) {
        const std::int32_t parent = states[i].parent;
        if (parent >= 0 && std::size_t(parent) < states.size()) {
            states[std::size_t(parent)].children.push_back(std::int32_t(i));
        }
    }
}

std::vector<std::int32_t> StateTree::startStates() const {
    std::vector<std::int32_t> result;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].parent == -1 && states[i].origin == 0 && states[i].type != StateType::subtree) {
            result.push_back(std::int32_t(i));
        }
    }
    return result;
}

std::vector<std::string> StateTree::link(const Loader& loader) {
    std::vector<std::string> problems;
    states.erase(std::remove_if(states.begin(), states.end(), [](const State& state) { return state.origin != 0; }),
                 states.end());
    rebuildChildren();
    expandAssets(*this, loader, problems);
    resolveReferences(*this, problems);
    std::map<std::string, int> counts; // byte order
    for (const State& state : states) {
        if (state.origin == 0) {
            ++counts[state.name];
        }
    }
    for (const auto& [name, count] : counts) {
        if (count > 1) {
            problems.push_back("two states are called \"" + name + "\" (transitions go to the first)");
        }
    }
    if (startStates().empty()) {
        problems.push_back("no state to start in (every top state is a subtree)");
    }
    isLinked = true;
    return problems;
}

} // namespace AI
