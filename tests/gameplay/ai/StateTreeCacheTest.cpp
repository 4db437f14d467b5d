// The state tree cache on a real disk: one Error line per bad file until its stamp changes, reloads when the
// file or a file it links changes, holders keeping the old tree, and linked paths that lead outside the game.
// The cache never forgets a path, so every test works in a fresh folder.

#include "gameplay/ai/StateTree.h"

#include "assets/Assets.h"
#include "core/Log.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using AI::StateTree;

/// A fresh content root for one test (the content root is the place linked assets may come from).
struct Content {
    TestSupport::TempDir dir;
    std::string root = (dir.path() / "Content").string();
    Content() {
        std::filesystem::create_directories(root);
        Assets::setContentRoot(root);
        Log::clear();
    }
    std::string file(const std::string& name) const { return root + "/" + name; }
};

const char* kLinking = R"({"states": [{"name": "Root", "children": [
    {"name": "Patrol", "type": "linked_asset", "asset": "patrol.kstatetree"}]}]})";
const char* kPatrol = R"({"states": [{"name": "Walk"}]})";

TEST(StateTreeCache, ABadFileIsLoggedOnceUntilItChanges) {
    Content content;
    const std::string bad = content.file("bad.kstatetree"), missing = content.file("missing.kstatetree");
    TestSupport::writeFile(bad, "{ not json");
    EXPECT_EQ(AI::stateTree(bad), nullptr);
    EXPECT_EQ(AI::stateTree(bad), nullptr);
    EXPECT_EQ(TestSupport::countLogged("State Tree " + bad + ": " + bad + " is not valid JSON"), 1);
    EXPECT_EQ(AI::stateTree(missing), nullptr);
    EXPECT_EQ(AI::stateTree(missing), nullptr);
    EXPECT_EQ(TestSupport::countLogged("State Tree " + missing + ": cannot open " + missing), 1);

    // A wrong JSON type is a failed read too, logged with the library's words.
    TestSupport::writeFile(bad, R"({"states": [{"name": 5}]})");
    EXPECT_EQ(AI::stateTree(bad), nullptr);
    EXPECT_EQ(TestSupport::countLogged("State Tree " + bad + ": type must be string, but is number"), 1);

    TestSupport::writeFile(bad, R"({"states": [{"name": "Fixed"}]})");
    const auto tree = AI::stateTree(bad);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->states[0].name, "Fixed");
    EXPECT_TRUE(tree->isLinked);
    EXPECT_EQ(TestSupport::countLogged("State Tree " + bad + ": 1 states"), 1);
    EXPECT_EQ(AI::stateTree(bad), tree);
}

TEST(StateTreeCache, ALinkedFileAloneMakesTheTreeReload) {
    Content content;
    const std::string linking = content.file("guard.kstatetree"), patrol = content.file("patrol.kstatetree");
    TestSupport::writeFile(linking, kLinking);
    TestSupport::writeFile(patrol, kPatrol);
    const auto first = AI::stateTree(linking);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->states.size(), 3u);
    EXPECT_EQ(TestSupport::countLogged("State Tree " + linking + ": 3 states"), 1); // copies counted
    EXPECT_EQ(AI::stateTree(linking), first);

    TestSupport::writeFile(patrol, R"({"states": [{"name": "Walk"}, {"name": "Run"}]})");
    const auto second = AI::stateTree(linking);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->states.size(), 4u);
    EXPECT_EQ(first->states.size(), 3u); // the holder keeps the old tree
    EXPECT_EQ(AI::stateTree(linking), second);

    // Two path texts for one file are two entries.
    const auto other = AI::stateTree(content.root + "/./guard.kstatetree");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, second);
}

TEST(StateTreeCache, AMissingLinkedFileIsWatchedUntilItExists) {
    Content content;
    const std::string linking = content.file("guard.kstatetree"), patrol = content.file("patrol.kstatetree");
    TestSupport::writeFile(linking, kLinking);
    const auto without = AI::stateTree(linking);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->states.size(), 2u);
    EXPECT_EQ(TestSupport::countLogged("State Tree " + linking +
                                       ": \"Patrol\": the linked asset patrol.kstatetree could not be read"),
              1);
    EXPECT_EQ(AI::stateTree(linking), without);
    TestSupport::writeFile(patrol, kPatrol);
    const auto with = AI::stateTree(linking);
    ASSERT_NE(with, nullptr);
    EXPECT_EQ(with->states.size(), 3u);
}

TEST(StateTreeCache, LinkedPathsOutsideTheGameAreNotRead) {
    Content content;
    const std::string outside = (content.dir.path() / "outside.kstatetree").string();
    TestSupport::writeFile(outside, kPatrol);
    struct Case {
        std::string asset;
    };
    const Case cases[] = {{"../outside.kstatetree"}, {outside}, {"../../" + content.dir.path().filename().string() +
                                                                  "/outside.kstatetree"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string linking = content.file("escape" + std::to_string(n++) + ".kstatetree");
        TestSupport::writeFile(linking, R"({"states": [{"name": "R", "children": [
            {"name": "P", "type": "linked_asset", "asset": ")" + c.asset + R"("}]}]})");
        const auto tree = AI::stateTree(linking);
        ASSERT_NE(tree, nullptr) << c.asset;
        EXPECT_EQ(tree->states.size(), 2u) << c.asset;
        EXPECT_EQ(TestSupport::countLogged("the linked asset " + c.asset + " could not be read"), 1) << c.asset;
    }
    // The same file inside the content root reads.
    TestSupport::writeFile(content.file("inside/patrol.kstatetree"), kPatrol);
    TestSupport::writeFile(content.file("inside.kstatetree"), R"({"states": [{"name": "R", "children": [
        {"name": "P", "type": "linked_asset", "asset": "inside/patrol.kstatetree"}]}]})");
    const auto inside = AI::stateTree(content.file("inside.kstatetree"));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->states.size(), 3u);
}

} // namespace
