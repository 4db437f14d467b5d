// The state tree model's words and its editing: adding, removing and moving states.
//
// Every edit keeps the model's shape (one flat list in pre-order, valid parents, children rebuilt from the
// parents) and clears `isLinked`: the indices that linking filled in are stale until the tree is linked again.
// References between states are names, so an edit renames nothing. The subtree walks use explicit stacks, so a
// tree nested deeper by edits than any file allows still edits without running the stack out.

#include "gameplay/ai/StateTree.h"

#include <algorithm>
#include <utility>

namespace AI {
namespace {

/// The states of the subtree of `index` (the state included), reached through `children`.
std::vector<bool> subtreeMarks(const StateTree& tree, std::int32_t index) {
    std::vector<bool> marks(tree.states.size(), false);
    std::vector<std::int32_t> stack{index};
    while (!stack.empty()) {
        const std::int32_t i = stack.back();
        stack.pop_back();
        if (i < 0 || std::size_t(i) >= marks.size() || marks[std::size_t(i)]) {
            continue;
        }
        marks[std::size_t(i)] = true;
        for (const std::int32_t child : tree.states[std::size_t(i)].children) {
            stack.push_back(child);
        }
    }
    return marks;
}

/// One past the highest index in the subtree of `index`.
std::int32_t subtreeEnd(const StateTree& tree, std::int32_t index) {
    const std::vector<bool> marks = subtreeMarks(tree, index);
    std::int32_t end = index + 1;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        if (marks[i]) {
            end = std::max(end, std::int32_t(i) + 1);
        }
    }
    return end;
}

/// Rebuilds the list in `order` (old indices), renumbering parents; a parent left out becomes -1.
void reorder(StateTree& tree, const std::vector<std::int32_t>& order) {
    std::vector<std::int32_t> newIndex(tree.states.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        newIndex[std::size_t(order[i])] = std::int32_t(i);
    }
    std::vector<StateTree::State> states;
    states.reserve(order.size());
    for (const std::int32_t old : order) {
        StateTree::State state = std::move(tree.states[std::size_t(old)]);
        const std::int32_t parent = state.parent;
        state.parent = parent >= 0 && std::size_t(parent) < newIndex.size() ? newIndex[std::size_t(parent)] : -1;
        states.push_back(std::move(state));
    }
    tree.states = std::move(states);
    tree.rebuildChildren();
    tree.isLinked = false;
}

} // namespace

const char* StateTree::stateTypeName(int value) {
    static const char* const names[] = {"state", "group", "linked", "linked_asset", "subtree"};
    return value >= 0 && value < 5 ? names[value] : names[0];
}

const char* StateTree::selectionName(int value) {
    static const char* const names[] = {"children", "enter", "random"};
    return value >= 0 && value < 3 ? names[value] : names[0];
}

const char* StateTree::triggerName(int value) {
    static const char* const names[] = {"completed", "succeeded", "failed", "tick", "event"};
    return value >= 0 && value < 5 ? names[value] : names[0];
}

std::int32_t StateTree::add(const std::string& name, std::int32_t parentIndex) {
    rebuildChildren();
    State state;
    state.name = name;
    std::int32_t at = 0;
    if (parentIndex >= 0 && std::size_t(parentIndex) < states.size()) {
        state.parent = parentIndex;
        at = subtreeEnd(*this, parentIndex);
    } else {
        state.parent = -1;
        while (std::size_t(at) < states.size() && states[std::size_t(at)].origin == 0) {
            ++at;
        }
    }
    for (State& other : states) {
        if (other.parent >= at) {
            ++other.parent;
        }
    }
    states.insert(states.begin() + at, std::move(state));
    rebuildChildren();
    isLinked = false;
    return at;
}

void StateTree::remove(std::int32_t index) {
    if (index < 0 || std::size_t(index) >= states.size()) {
        return;
    }
    rebuildChildren();
    const std::vector<bool> marks = subtreeMarks(*this, index);
    std::vector<std::int32_t> kept;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (!marks[i]) {
            kept.push_back(std::int32_t(i));
        }
    }
    reorder(*this, kept);
}

void StateTree::move(std::int32_t index, std::int32_t offset) {
    if (index < 0 || std::size_t(index) >= states.size() || offset == 0) {
        return;
    }
    rebuildChildren();
    const std::int32_t parent = states[std::size_t(index)].parent;
    const std::int32_t origin = states[std::size_t(index)].origin;
    std::vector<std::int32_t> siblings;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].parent == parent && states[i].origin == origin) {
            siblings.push_back(std::int32_t(i));
        }
    }
    const auto pos = std::int64_t(std::find(siblings.begin(), siblings.end(), index) - siblings.begin());
    const std::int64_t last = std::int64_t(siblings.size()) - 1;
    const std::int64_t target = std::clamp(pos + std::int64_t(offset), std::int64_t(0), last);
    if (target == pos) {
        return;
    }
    siblings.erase(siblings.begin() + pos);
    siblings.insert(siblings.begin() + target, index);

    // The children of the moved state's parent: the reordered siblings, then its children of another origin in
    // index order (they keep their place after the siblings rather than being lost).
    auto childrenOf = [&](std::int32_t state) {
        if (state != parent) {
            return states[std::size_t(state)].children;
        }
        std::vector<std::int32_t> list = siblings;
        for (const std::int32_t child : states[std::size_t(state)].children) {
            if (states[std::size_t(child)].origin != origin) {
                list.push_back(child);
            }
        }
        return list;
    };
    std::vector<std::int32_t> roots;
    if (parent == -1) {
        roots = siblings;
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (states[i].parent == -1 && states[i].origin != origin) {
                roots.push_back(std::int32_t(i));
            }
        }
    } else {
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (states[i].parent == -1) {
                roots.push_back(std::int32_t(i));
            }
        }
    }
    // Depth-first, every state before its children.
    std::vector<std::int32_t> order;
    std::vector<bool> seen(states.size(), false);
    std::vector<std::int32_t> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const std::int32_t i = stack.back();
        stack.pop_back();
        if (i < 0 || std::size_t(i) >= states.size() || seen[std::size_t(i)]) {
            continue;
        }
        seen[std::size_t(i)] = true;
        order.push_back(i);
        const std::vector<std::int32_t> children = childrenOf(i);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    // A state that no walk reached (a parent chain that loops) keeps its place at the end rather than being lost.
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (!seen[i]) {
            order.push_back(std::int32_t(i));
        }
    }
    reorder(*this, order);
}

} // namespace AI
