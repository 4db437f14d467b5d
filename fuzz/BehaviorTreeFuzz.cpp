// Fuzzes behaviour tree files (".kbt"): the input is the whole text of a file. A failed read always says why and
// leaves the tree empty; a tree that reads is numbered 0 to nodeCount - 1 in pre-order and runs for 64 ticks with
// hooks that know some actions and conditions and answer each status in turn, on a blackboard the tree writes.

#include "core/JsonParse.h"
#include "gameplay/ai/BehaviorTreeNode.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// Checks the pre-order numbering below `node`; returns the next number.
std::int32_t checkNumbering(const AI::BehaviorTree::Node& node, std::int32_t expected) {
    if (node.index != expected) {
        std::abort();
    }
    ++expected;
    for (const auto& child : node.children) {
        expected = checkNumbering(*child, expected);
    }
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error)) {
        return 0;
    }
    AI::BehaviorTree tree;
    error.clear();
    if (!AI::BehaviorTree::parse(tree, document, &error)) {
        if (error.empty() || tree.root != nullptr || tree.nodeCount != 0) {
            std::abort();
        }
        return 0;
    }
    if (checkNumbering(*tree.root, 0) != tree.nodeCount) {
        std::abort();
    }
    int calls = 0;
    AI::BehaviorTree::Hooks hooks;
    hooks.action = [&](const std::string& name, const nlohmann::json& params, float, AI::Status& status) {
        ++calls;
        if (!params.is_object()) {
            std::abort();
        }
        status = AI::Status(calls % 3);
        return name.size() % 4 != 1;
    };
    hooks.condition = [&](const std::string& key, bool& value) {
        value = (++calls & 1) != 0;
        return key.size() % 3 != 0;
    };
    AI::Blackboard board;
    AI::BehaviorTree::AgentState state;
    for (int i = 0; i < 64; ++i) {
        (void)tree.tick(board, state, i % 5 == 0 ? 0.0f : 0.125f * float(i % 7), hooks);
        if (state.cursor.size() != std::size_t(tree.nodeCount)) {
            std::abort();
        }
    }
    return 0;
}
