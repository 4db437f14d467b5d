// Linking (targets, links, linked assets copied in with their problems) and editing (add, remove, move).

#include "gameplay/ai/StateTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using json = nlohmann::json;
using AI::StateTree;
using Problems = std::vector<std::string>;

StateTree parsed(const std::string& text) {
    StateTree tree;
    std::string error;
    EXPECT_TRUE(tree.parse(json::parse(text), &error)) << error;
    return tree;
}

StateTree::Loader loaderOf(const std::string& text) {
    return [text](const std::string&) { return std::make_shared<StateTree>(parsed(text)); };
}

std::vector<std::string> namesOf(const StateTree& tree) {
    std::vector<std::string> names;
    for (const StateTree::State& state : tree.states) {
        names.push_back(state.name);
    }
    return names;
}

TEST(StateTreeLink, TargetsAndLinksResolveOrReportTheirProblem) {
    StateTree tree = parsed(R"({"states": [
        {"name": "Root", "children": [
            {"name": "A", "transitions": [{"to": ""}, {"to": "$root"}, {"to": "$none"}, {"to": "$next"},
                                          {"to": "$succeeded"}, {"to": "$failed"}, {"to": "B"}, {"to": "$ROOT"},
                                          {"to": "Nowhere"}]},
            {"name": "B", "type": "linked", "linked": "Sub"},
            {"name": "Up", "type": "linked", "linked": "Root"},
            {"name": "Self", "type": "linked", "linked": "Self"},
            {"name": "Lost", "type": "linked", "linked": "Missing"}]},
        {"name": "Sub", "type": "subtree"}]})");
    const Problems problems = tree.link(nullptr);
    EXPECT_EQ(problems, (Problems{
                            "\"A\": a transition goes to \"$ROOT\", which is not a state",
                            "\"A\": a transition goes to \"Nowhere\", which is not a state",
                            "\"Up\": links \"Root\", which is above it (it would never end)",
                            "\"Self\": links \"Self\", which is above it (it would never end)",
                            "\"Lost\": no state \"Missing\" to link",
                        }));
    EXPECT_EQ(tree.states[1].targets, (std::vector<std::int32_t>{-3, -3, -1, -2, -4, -5, 2, -6, -6}));
    EXPECT_EQ(tree.states[2].linkedState, 6);
    EXPECT_EQ(tree.states[3].linkedState, -1);
    EXPECT_EQ(tree.states[4].linkedState, -1);
    EXPECT_TRUE(tree.isLinked);
    EXPECT_EQ(tree.startStates(), (std::vector<std::int32_t>{0}));
}

TEST(StateTreeLink, ALinkedAssetIsCopiedInBehindTheOwnStates) {
    StateTree tree = parsed(R"({"parameters": [{"name": "speed", "value": 1}],
        "states": [{"name": "Root", "children": [{"name": "Patrol", "type": "linked_asset", "asset": "patrol"}]},
                   {"name": "Idle"}]})");
    std::vector<std::string> asked;
    const std::string asset = R"({"parameters": [{"name": "speed", "value": 9}, {"name": "range", "value": 4}],
        "evaluators": [{"type": "sense"}], "globalTasks": [{"type": "watch"}],
        "states": [{"name": "Search", "children": [{"name": "Look", "transitions": [{"to": "Idle"}]}]},
                   {"name": "Reuse", "type": "subtree"}]})";
    const Problems problems = tree.link([&](const std::string& path) {
        asked.push_back(path);
        return std::make_shared<StateTree>(parsed(asset));
    });
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(asked, (std::vector<std::string>{"patrol"}));
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "Patrol", "Idle", "Search", "Look", "Reuse"}));
    EXPECT_EQ(tree.states[3].origin, 1);
    EXPECT_EQ(tree.states[3].parent, -1);
    EXPECT_EQ(tree.states[4].parent, 3);
    EXPECT_EQ(tree.states[5].parent, -1);
    EXPECT_EQ(tree.states[1].assetRoots, (std::vector<std::int32_t>{3}));
    EXPECT_EQ(tree.states[4].targets, (std::vector<std::int32_t>{2})); // an import falls back to the own states
    ASSERT_EQ(tree.parameters.size(), 2u);
    EXPECT_EQ(tree.parameters[0].value, 1); // the tree keeps its own value
    EXPECT_EQ(tree.parameters[1].name, "range");
    EXPECT_EQ(tree.evaluators.size(), 1u);
    EXPECT_EQ(tree.globalTasks.size(), 1u);
    EXPECT_EQ(tree.startStates(), (std::vector<std::int32_t>{0, 2}));
    // The writer keeps only the own states; linking again drops the copies first.
    EXPECT_EQ(tree.toJson()["states"].size(), 2u);
    tree.link(loaderOf(asset));
    EXPECT_EQ(tree.states.size(), 6u);
}

TEST(StateTreeLink, ImportsResolveAmongThemselvesFirst) {
    StateTree tree = parsed(R"({"states": [{"name": "Root", "children": [
        {"name": "Asset", "type": "linked_asset", "asset": "a"}]}, {"name": "Walk"}]})");
    tree.link(loaderOf(R"({"states": [{"name": "Start", "transitions": [{"to": "Walk"}]}, {"name": "Walk"}]})"));
    EXPECT_EQ(tree.states[3].targets, (std::vector<std::int32_t>{4}));
}

TEST(StateTreeLink, ATreeThatLinksItselfStopsAtFourImports) {
    const std::string text =
        R"({"states": [{"name": "Root", "children": [{"name": "Again", "type": "linked_asset", "asset": "me"}]}]})";
    StateTree tree = parsed(text);
    int calls = 0;
    const Problems problems = tree.link([&](const std::string&) {
        ++calls;
        return std::make_shared<StateTree>(parsed(text));
    });
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(problems, (Problems{"\"Again\": linked assets are nested too deep (does a tree link itself?)"}));
    ASSERT_EQ(tree.states.size(), 10u);
    for (int origin = 1; origin <= 4; ++origin) {
        EXPECT_EQ(tree.states[std::size_t(2 * origin)].origin, origin);
    }
}

TEST(StateTreeLink, UnreadableAssetsDuplicatesAndNoStart) {
    StateTree tree = parsed(R"({"states": [
        {"name": "b", "type": "subtree"}, {"name": "b", "type": "subtree"}, {"name": "B", "type": "subtree",
         "children": [{"name": "B"}, {"name": "b"}, {"name": "F", "type": "linked_asset", "asset": "x.kstatetree"}]}]})");
    const Problems withoutLoader = tree.link(nullptr);
    EXPECT_EQ(withoutLoader, (Problems{
                                 "\"F\": the linked asset x.kstatetree could not be read",
                                 "two states are called \"B\" (transitions go to the first)",
                                 "two states are called \"b\" (transitions go to the first)",
                                 "no state to start in (every top state is a subtree)",
                             }));
    StateTree withAsset = parsed(R"({"states": [{"name": "R", "children": [
        {"name": "F", "type": "linked_asset", "asset": "only_subtrees"}]}]})");
    EXPECT_EQ(withAsset.link(loaderOf(R"({"states": [{"name": "S", "type": "subtree"}, {"name": "S", "type": "subtree"}]})")),
              (Problems{"\"F\": only_subtrees has no state to start in"}));
    EXPECT_EQ(withAsset.states.size(), 4u); // the copies stay, duplicates among them are not reported
    EXPECT_TRUE(withAsset.states[1].assetRoots.empty());
}

TEST(StateTreeEdit, AddRemoveAndMoveKeepThePreOrder) {
    // Root 0 has the children 1, 3 and 5; 1 has the child 2 and 3 the child 4.
    StateTree tree = parsed(R"({"states": [{"name": "Root", "children": [
        {"name": "A", "children": [{"name": "A1"}]}, {"name": "B", "children": [{"name": "B1"}]}, {"name": "C"}]}]})");
    tree.link(nullptr);
    tree.move(5, -1);
    EXPECT_FALSE(tree.isLinked);
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "A", "A1", "C", "B", "B1"}));
    EXPECT_EQ(tree.states[0].children, (std::vector<std::int32_t>{1, 3, 4}));
    EXPECT_EQ(tree.states[5].parent, 4);

    tree.link(nullptr);
    tree.move(1, 100);
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "C", "B", "B1", "A", "A1"}));
    tree.move(4, -100);
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "A", "A1", "C", "B", "B1"}));
    tree.link(nullptr);
    tree.move(1, -1); // already first: nothing changes
    tree.move(9, 1);
    tree.move(1, 0);
    EXPECT_TRUE(tree.isLinked);

    // Under B (subtree 4 .. 5) a new child lands at 6; a top state goes before copies.
    EXPECT_EQ(tree.add("B2", 4), 6);
    EXPECT_FALSE(tree.isLinked);
    EXPECT_EQ(tree.states[6].parent, 4);
    EXPECT_EQ(tree.add("A2", 1), 3);
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "A", "A1", "A2", "C", "B", "B1", "B2"}));
    EXPECT_EQ(tree.states[7].parent, 5);
    EXPECT_EQ(tree.add("Top", -1), 8);
    EXPECT_EQ(tree.add("Top2", 99), 9);
    EXPECT_EQ(tree.states[9].parent, -1);

    tree.remove(5); // B with B1 and B2
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "A", "A1", "A2", "C", "Top", "Top2"}));
    EXPECT_EQ(tree.states[0].children, (std::vector<std::int32_t>{1, 4}));
    tree.link(nullptr);
    tree.remove(-1);
    tree.remove(7);
    EXPECT_TRUE(tree.isLinked);
    tree.remove(0);
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"Top", "Top2"}));
}

TEST(StateTreeEdit, EditsAroundCopiedStates) {
    StateTree tree = parsed(R"({"states": [{"name": "Root", "children": [
        {"name": "F", "type": "linked_asset", "asset": "a"}]}, {"name": "Other"}]})");
    tree.link(loaderOf(R"({"states": [{"name": "Copy"}]})"));
    ASSERT_EQ(namesOf(tree), (std::vector<std::string>{"Root", "F", "Other", "Copy"}));
    EXPECT_EQ(tree.add("New", -1), 3); // before the first copy
    tree.move(3, -5); // own top states first, copies after
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"New", "Root", "F", "Other", "Copy"}));
    tree.remove(2); // the copies are not in the linking state's subtree
    EXPECT_EQ(namesOf(tree), (std::vector<std::string>{"New", "Root", "Other", "Copy"}));

    // A child of another origin under the moved state's parent stays, after the reordered siblings.
    StateTree mixed = parsed(R"({"states": [{"name": "Root", "children": [{"name": "X"}, {"name": "Y"}]}]})");
    mixed.states.push_back(StateTree::State{});
    mixed.states.back().name = "Z";
    mixed.states.back().parent = 0;
    mixed.states.back().origin = 1;
    mixed.rebuildChildren();
    mixed.move(2, -1);
    EXPECT_EQ(namesOf(mixed), (std::vector<std::string>{"Root", "Y", "X", "Z"}));
    EXPECT_EQ(mixed.states[3].parent, 0);
}

} // namespace
