// The graph file scan and the search in Schematic classes, on files written to a real folder tree.

#include "TestSupport.h"
#include "script/ScriptSystem.h"
#include "tools/schematic/SchematicSearch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

using KGraph::Asset;

TEST(SchematicSearch, TheScanSkipsBuildAndHiddenFoldersAndSortsByBytes) {
    TestSupport::TempDir dir;
    for (const char* file : {"b.kbp", "A/x.KGRAPH", "A/y.kbpfl", "Saved/s.kbp", ".git/h.kbp", "build/b.kbp",
                             "Builds/k.kbpi", "notes.txt"})
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / file, "{}"));
    EXPECT_EQ((std::vector<std::string>{"A/x.KGRAPH", "A/y.kbpfl", "Builds/k.kbpi", "b.kbp"}),
              Schematic::graphFiles(dir.path().string()));
    EXPECT_TRUE(Schematic::graphFiles("").empty());
    EXPECT_TRUE(Schematic::graphFiles(dir.file("b.kbp")).empty());
}

TEST(SchematicSearch, EveryKindOfMemberIsFoundByAllItsWords) {
    TestSupport::TempDir dir;
    ScriptSystem::setContentRoot(dir.path().string());
    Asset door = Asset::create(Asset::Schematic, "Door");
    door.description = "Opens when used";
    KGraph::Variable speed;
    speed.name = "Speed";
    speed.type = KGraph::parseType("float");
    door.variables.push_back(speed);
    door.dispatchers.push_back({"OnOpened", {}});
    door.components.push_back({"Mesh", "DefaultSceneRoot", {{"staticMesh", {{"mesh", "Cube"}}}}});
    door.sheets[0].nodes[0].comment = "starts the swing";
    ASSERT_TRUE(door.writeFile(dir.file("Door.kbp")));
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "Broken.kbp", "{"));
    const std::vector<std::string> files = {"Broken.kbp", "Door.kbp"};

    const struct {
        const char* query;
        const char* kind;
        const char* text;
    } cases[] = {
        {"speed", "Variable", "Speed  (float)"},
        {"MESH static", "Component", "Mesh  (Static Mesh)"},
        {"opened", "Event Dispatcher", "OnOpened"},
        {"door used", "Class", "Door  -  Opens when used"},
        {"swing", "Node", "Event Begin Play  -  starts the swing"},
        {"constructionscript", "Graph", "ConstructionScript"},
    };
    for (const auto& c : cases) {
        const auto hits = Schematic::searchClasses(c.query, files);
        ASSERT_FALSE(hits.empty()) << c.query;
        EXPECT_EQ(c.kind, hits.front().kind) << c.query;
        EXPECT_EQ(c.text, hits.front().text) << c.query;
        EXPECT_EQ("Door.kbp", hits.front().file);
    }
    const auto node = Schematic::searchClasses("swing", files).front();
    EXPECT_EQ("EventGraph", node.sheet);
    EXPECT_EQ(1, node.node);
    EXPECT_TRUE(Schematic::searchClasses("   ", files).empty());
    EXPECT_TRUE(Schematic::searchClasses("speed nothing", files).empty());
    ScriptSystem::setContentRoot("");
}

} // namespace
