// The graph file and node fragments: the document of every kind, the read messages, numbers from files, the safe
// write, copy and paste.

#include "script/graph/GraphModel.h"

#include "TestSupport.h"

#include "GraphTestSupport.h"

#include <gtest/gtest.h>


using json = nlohmann::json;
using namespace KGraph;

namespace {

using GraphTest::variable;


/// An asset of the kind with something in every member the file stores.
Asset fullAsset(Asset::Kind kind) {
    Asset asset = Asset::create(kind, "Sample");
    asset.description = "Every member";
    asset.interfaces = {"Interfaces/Usable.kbpi"};
    Variable health = variable("Health", "float", 100.0);
    health.exposed = true;
    health.category = "Stats";
    health.tooltip = "Hit points";
    health.expose_on_spawn = true;
    health.is_private = true;
    asset.variables = {health, variable("Names", "array<string>"), variable("Scores", "map<int,float>", json::object())};
    asset.dispatchers = {{"Opened", {variable("By", "actor")}}};
    Sheet* function = asset.addFunction("Heal");
    function->pure = true;
    function->category = "Stats";
    function->tooltip = "Adds health";
    function->inputs = {variable("Amount", "int", 5)};
    function->locals = {variable("Left", "float")};
    if (asset.sheets.empty()) {
        asset.sheets.emplace_back();
    }
    Sheet& sheet = asset.sheets[0];
    Node* print = asset.addNode(sheet, "Print", 10.5f, -10.5f, {{"note", "x"}});
    print->defaults = {{"Text", "Caf\xc3\xa9"}};
    print->comment = "says hello";
    print->breakpoint = true;
    sheet.links.push_back({sheet.nodes[0].id, "Then", print->id, "In"});
    asset.addMacro("Twice");
    asset.parent = "Classes/Base.kbp";
    asset.components.push_back({"Mesh", "DefaultSceneRoot", {{"staticMesh", {{"mesh", "Cube"}}}}});
    asset.component_overrides = {{"Mesh", {{"visible", false}}}};
    asset.class_defaults = {{"Speed", 4}};
    return asset;
}

std::string fileText(const Asset& asset) {
    return asset.toJson().dump(1, ' ') + "\n";
}

TEST(GraphFile, EveryKindWritesReadsAndWritesTheSameBytes) {
    TestSupport::TempDir dir;
    for (int kind = 0; kind <= 5; ++kind) {
        const Asset asset = fullAsset(Asset::Kind(kind));
        const std::string path = dir.file("graph" + std::to_string(kind) + ".kgraph");
        ASSERT_TRUE(asset.writeFile(path));
        const std::string first = TestSupport::readFile(path);
        EXPECT_EQ(first, fileText(asset));
        Asset read;
        std::string error;
        ASSERT_TRUE(read.readFile(path, &error)) << error;
        ASSERT_TRUE(read.writeFile(path));
        EXPECT_EQ(TestSupport::readFile(path), first) << "kind " << kind;
        EXPECT_EQ(read.kind, kind);
        const json document = json::parse(first);
        EXPECT_EQ(document["kelmor_graph"], kind >= 3 ? 2 : 1);
        EXPECT_EQ(document.contains("parent"), kind == Asset::Schematic);
    }
}

TEST(GraphFile, WrittenLayout) {
    const Asset asset = fullAsset(Asset::Schematic);
    const json document = asset.toJson();
    const json& events = document["graphs"][0];
    EXPECT_FALSE(events.contains("inputs"));
    EXPECT_FALSE(events.contains("pure"));
    const json& function = document["graphs"][2];
    EXPECT_EQ(function["kind"], "function");
    EXPECT_EQ(function["pure"], true);
    EXPECT_EQ(function["outputs"], json::array());
    EXPECT_EQ(function["locals"][0]["name"], "Left");
    const json& print = events["nodes"].back();
    EXPECT_EQ(print["x"], 11.0);
    EXPECT_EQ(print["y"], -11.0);
    EXPECT_TRUE(print["x"].is_number_float());
    EXPECT_EQ(print["breakpoint"], true);
    EXPECT_FALSE(events["nodes"][0].contains("props"));
    EXPECT_FALSE(events["nodes"][0].contains("comment"));
    EXPECT_EQ(events["links"][0], json::parse(R"([1, "Then", 6, "In"])"));
    const json& health = document["variables"][0];
    EXPECT_EQ(health["private"], true);
    EXPECT_FALSE(document["variables"][1].contains("value"));
    EXPECT_EQ(document["variables"][2]["type"], "map<int,float>");

    Asset plain = Asset::create(Asset::Schematic, "P");
    EXPECT_FALSE(plain.toJson().contains("component_overrides"));
    plain.class_defaults = "x";
    EXPECT_EQ(plain.toJson()["class_defaults"], "x");
    const std::string text = fileText(fullAsset(Asset::Class));
    EXPECT_NE(text.find("\n   \"nodes\": [\n    {\n     \"id\": 1,"), std::string::npos) << text;
    EXPECT_NE(text.find("Caf\xc3\xa9"), std::string::npos);
}

TEST(GraphFile, ReadMessages) {
    TestSupport::TempDir dir;
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "the file is not valid JSON"},
        {"{\"kelmor_graph\": 1} // note", "the file is not valid JSON"},
        {"{}", "not a Kelmor Graph file"},
        {"[1]", "not a Kelmor Graph file"},
        {"{\"kelmor_graph\": 3}", "this graph was saved by a newer version of the engine"},
        {"{\"kelmor_graph\": \"2\"}", "this graph was saved by a newer version of the engine"},
        {"{\"kelmor_graph\": 1e300}", "this graph was saved by a newer version of the engine"},
        {"{\"kelmor_graph\": 1, \"kind\": 4}",
         "[json.exception.type_error.302] type must be string, but is number"},
        {"{\"kelmor_graph\": 1, \"graphs\": [{\"nodes\": [7]}]}",
         "[json.exception.type_error.306] cannot use value() with number"},
        {"{\"kelmor_graph\": 1, \"graphs\": [{\"nodes\": [{\"id\": \"1\"}]}]}",
         "[json.exception.type_error.302] type must be number, but is string"},
        {"{\"kelmor_graph\": 1, \"variables\": [{\"name\": 3}]}",
         "[json.exception.type_error.302] type must be string, but is number"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("bad.kgraph");
        ASSERT_TRUE(TestSupport::writeFile(path, c.text));
        Asset asset = Asset::create(Asset::Class, "Kept");
        std::string error;
        EXPECT_FALSE(asset.readFile(path, &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
        EXPECT_EQ(asset.name, "Kept") << "a failed read leaves the asset as it was";
        EXPECT_EQ(asset.sheets.size(), 1u);
    }
    Asset asset;
    std::string error;
    EXPECT_FALSE(asset.readFile(dir.file("missing.kgraph"), &error));
    EXPECT_EQ(error, "cannot read " + dir.file("missing.kgraph"));
    EXPECT_TRUE(asset.fromJson(json::parse(R"({"kelmor_graph": 0})")));
    EXPECT_TRUE(asset.fromJson(json::parse(R"({"kelmor_graph": -4, "kind": "schematic"})")));
}

TEST(GraphFile, ReadDefaultsAndIds) {
    Asset asset;
    ASSERT_TRUE(asset.fromJson(json::parse(R"({"kelmor_graph": 1, "kind": "level", "parent": "X"})")));
    EXPECT_EQ(asset.kind, Asset::Level);
    ASSERT_EQ(asset.sheets.size(), 1u);
    EXPECT_EQ(asset.sheets[0].name, "EventGraph");
    EXPECT_EQ(asset.parent, "Actor");
    ASSERT_TRUE(asset.fromJson(json::parse(R"({"kelmor_graph": 2, "kind": "interface"})")));
    EXPECT_TRUE(asset.sheets.empty());
    ASSERT_TRUE(asset.fromJson(json::parse(R"({"kelmor_graph": 1, "kind": "other"})")));
    EXPECT_EQ(asset.kind, Asset::Class);

    struct IdCase {
        const char* graphs;
        json nextId;
        int32_t expected;
    };
    const IdCase ids[] = {
        {R"([{"nodes": [{"id": 1, "type": "A"}, {"id": 7, "type": "A"}]}])", 3, 8},
        {R"([{"nodes": [{"id": 7, "type": "A"}]}])", 20, 20},
        {"[]", nullptr, 1},
        {R"([{"nodes": [{"id": 2147483646, "type": "A"}]}])", 5, 2147483647},
        {"[]", 1e300, 2147483647},
        {"[]", -7, 1},
    };
    for (const IdCase& c : ids) {
        json document = {{"kelmor_graph", 1}, {"graphs", json::parse(c.graphs)}};
        if (!c.nextId.is_null()) {
            document["next_id"] = c.nextId;
        }
        ASSERT_TRUE(asset.fromJson(document)) << document;
        EXPECT_EQ(asset.next_id, c.expected) << document;
    }

    // Nodes with id 0, an id out of range or no type are dropped, with every wire that names them; wires must be
    // four elements of the right types between kept nodes.
    ASSERT_TRUE(asset.fromJson(json::parse(R"({"kelmor_graph": 1, "graphs": [{"nodes": [
        {"id": 1, "type": "A"}, {"id": 2, "type": "B"}, {"id": 0, "type": "C"}, {"id": 3},
        {"id": 2147483647, "type": "D"}, {"id": -5, "type": "E"}, {"id": 4.7, "type": "F"}],
        "links": [[1, "Then", 2, "In"], [1, "Then", 3, "In"], [1, "Then", 2], ["1", "Then", 2, "In"],
                  [1, "Then", 2147483647, "In"], [4, "Then", 1.5, "In"], [2, "Out", 99, "In"]]}]})")));
    const Sheet& sheet = asset.sheets[0];
    ASSERT_EQ(sheet.nodes.size(), 3u);
    EXPECT_EQ(sheet.nodes[2].id, 4);
    ASSERT_EQ(sheet.links.size(), 2u);
    EXPECT_EQ(sheet.links[1].from_node, 4);
    EXPECT_EQ(sheet.links[1].to_node, 1);
    EXPECT_EQ(asset.next_id, 5);
}

TEST(GraphFile, FailedWriteKeepsWhatWasThere) {
    TestSupport::TempDir dir;
    // A folder where the file should go cannot be replaced by the file: the write fails and the folder, with what
    // it holds, stays.
    const std::string path = dir.file("kept.kgraph");
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "kept.kgraph" / "inside.txt", "old"));
    std::string error;
    EXPECT_FALSE(Asset::create(Asset::Class, "New").writeFile(path, &error));
    EXPECT_EQ(error, "cannot write " + path);
    EXPECT_EQ(TestSupport::readFile(dir.path() / "kept.kgraph" / "inside.txt"), "old");
    // A folder that cannot be made (a file stands in its place) fails the same way.
    const std::string under = dir.file("kept.kgraph/inside.txt/graph.kgraph");
    EXPECT_FALSE(Asset::create(Asset::Class, "New").writeFile(under, &error));
    EXPECT_EQ(error, "cannot write " + under);
}

TEST(GraphFile, InvalidTextIsWrittenWithReplacements) {
    TestSupport::TempDir dir;
    Asset asset = Asset::create(Asset::Class, std::string("bad \xff name"));
    ASSERT_TRUE(asset.writeFile(dir.file("a.kgraph")));
    Asset read;
    ASSERT_TRUE(read.readFile(dir.file("a.kgraph")));
    EXPECT_EQ(read.name, "bad \xef\xbf\xbd name");
}

TEST(GraphFile, CopyAndPaste) {
    Asset asset = Asset::create(Asset::Class, "A");
    Sheet& sheet = asset.sheets[0];
    const int32_t a = asset.addNode(sheet, "Print", 100.25f, 40, json::object())->id;
    const int32_t b = asset.addNode(sheet, "Print", 300, 10, json::object())->id;
    sheet.links = {{a, "Then", b, "In"}, {1, "Then", a, "In"}};
    const json fragment = asset.copyNodes(sheet, {a, b});
    EXPECT_EQ(fragment["nodes"][0]["x"], 100.25);
    EXPECT_EQ(fragment["nodes"][0].size(), 7u);
    EXPECT_EQ(fragment["links"].size(), 1u);

    Sheet target;
    const std::vector<int> pasted = asset.pasteNodes(target, fragment, 0, 0);
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_FLOAT_EQ(target.nodes[0].x, 0.0f);
    EXPECT_FLOAT_EQ(target.nodes[0].y, 30.0f);
    EXPECT_FLOAT_EQ(target.nodes[1].x, 199.75f);
    EXPECT_FLOAT_EQ(target.nodes[1].y, 0.0f);
    const std::vector<int> again = asset.pasteNodes(target, fragment, 50, 50);
    ASSERT_EQ(target.links.size(), 2u);
    EXPECT_EQ(target.links[1].from_node, again[0]);
    EXPECT_EQ(target.links[1].to_node, again[1]);

    const json positions = json::parse(R"({"kelmor_graph_nodes": 1, "nodes": [
        {"id": 1, "type": "A", "x": 100, "y": 40}, {"id": 2, "type": "B", "x": 300, "y": 10}], "links": []})");
    Sheet placed;
    asset.pasteNodes(placed, positions, 0, 0);
    EXPECT_EQ(placed.nodes[0].x, 0.0f);
    EXPECT_EQ(placed.nodes[0].y, 30.0f);
    EXPECT_EQ(placed.nodes[1].x, 200.0f);
    EXPECT_EQ(placed.nodes[1].y, 0.0f);

    // Entry nodes stay behind, with their wires.
    const json entry = json::parse(R"({"kelmor_graph_nodes": 1, "nodes": [
        {"id": 1, "type": "FunctionEntry"}, {"id": 2, "type": "Print"}], "links": [[1, "Then", 2, "In"]]})");
    Sheet fresh;
    EXPECT_EQ(asset.pasteNodes(fresh, entry, 0, 0).size(), 1u);
    EXPECT_TRUE(fresh.links.empty());

    EXPECT_TRUE(asset.pasteNodes(fresh, json::parse(R"({"nodes": []})"), 0, 0).empty());
    EXPECT_TRUE(asset.pasteNodes(fresh, json::parse(R"({"kelmor_graph_nodes": 1, "nodes": {}})"), 0, 0).empty());
}

TEST(GraphFile, PastedCustomEventsAreRenamed) {
    Asset asset = Asset::create(Asset::Class, "A");
    const json fragment = json::parse(R"({"kelmor_graph_nodes": 1, "nodes": [
        {"id": 1, "type": "Event.Custom", "props": {"name": "Ring"}}, {"id": 2, "type": "Event.Custom"}]})");
    Sheet& sheet = asset.sheets[0];
    asset.pasteNodes(sheet, fragment, 0, 0);
    EXPECT_EQ(sheet.nodes[2].props["name"], "Ring1");
    EXPECT_EQ(sheet.nodes[3].props["name"], "Event");
    asset.pasteNodes(sheet, fragment, 0, 0);
    EXPECT_EQ(sheet.nodes[4].props["name"], "Ring2");
    EXPECT_EQ(sheet.nodes[5].props["name"], "Event1");
}

TEST(GraphFile, PasteChecksEveryEntryFirst) {
    const char* bad[] = {
        R"({"kelmor_graph_nodes": 1, "nodes": [{"id": 1, "type": "A"}, 5]})",
        R"({"kelmor_graph_nodes": 1, "nodes": [{"id": 1, "type": "A"}, {"id": 2, "type": 3}]})",
        R"({"kelmor_graph_nodes": 1, "nodes": [{"id": 1, "type": "A", "x": "1"}]})",
        R"({"kelmor_graph_nodes": 1, "nodes": [{"id": 1, "type": "A"}], "links": [[1, 2, 1, "In"]]})",
        R"({"kelmor_graph_nodes": 1, "nodes": [{"type": "Event.Custom", "props": {"name": 4}}]})",
    };
    for (const char* text : bad) {
        Asset asset = Asset::create(Asset::Class, "A");
        std::string error;
        EXPECT_TRUE(asset.pasteNodes(asset.sheets[0], json::parse(text), 0, 0, &error).empty()) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(asset.sheets[0].nodes.size(), 2u) << text;
        EXPECT_EQ(asset.next_id, 3) << text;
    }
    Asset full = Asset::create(Asset::Class, "A");
    full.next_id = kMaxNodeId;
    std::string error;
    const json two = json::parse(R"({"kelmor_graph_nodes": 1, "nodes": [{"type": "A"}, {"type": "B"}]})");
    EXPECT_TRUE(full.pasteNodes(full.sheets[0], two, 0, 0, &error).empty());
    EXPECT_EQ(error, "the graph has no node ids left");
}

} // namespace
