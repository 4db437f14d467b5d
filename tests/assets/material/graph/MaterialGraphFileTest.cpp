// The .kmat file: the reader's defaults and edge cases, exact text written,
// round trips on a real disk, and failures that leave graph and file alone.

#include "assets/material/graph/GraphFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace MaterialGraph;
using json = nlohmann::json;

namespace {

/// Reads `text` into a graph that starts as the graph of `before`; the result,
/// and the message of a failed read.
bool read(Graph& graph, const std::string& text, std::string* error = nullptr) {
    return fromJson(graph, json::parse(text), error);
}

Graph sample() {
    Graph graph;
    graph.description = "Wet stone";
    graph.blend = BlendMode::Masked;
    graph.cutoff = 0.1f;
    const int32_t constant = graph.addNode("Constant3Vector", {-420.5f, -160});
    const int32_t comment = graph.addNode("Comment", {10, 20});
    graph.findNode(comment)->size = {300, 200};
    graph.findNode(comment)->props["text"] = "Ünïcode \"quoted\"\n";
    graph.connect(constant, "Value", 1, "Base Color");
    return graph;
}

} // namespace

TEST(MaterialGraphFile, ReaderDefaultsAndShapes) {
    Graph graph;
    ASSERT_TRUE(read(graph, R"({"nodes": []})"));
    EXPECT_EQ(graph.domain, Domain::Material);
    EXPECT_EQ(graph.blend, BlendMode::Opaque);
    EXPECT_EQ(graph.cutoff, 0.333f);
    ASSERT_EQ(graph.nodes.size(), 1u);
    EXPECT_EQ(graph.nodes[0].id, 1);
    EXPECT_EQ(graph.nodes[0].type, "Material");
    EXPECT_EQ(graph.nodes[0].pos, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(graph.nextId, 2);

    ASSERT_TRUE(read(graph, R"({"domain": "Function", "nodes": []})"));
    EXPECT_EQ(graph.domain, Domain::Function);
    EXPECT_TRUE(graph.nodes.empty());
    EXPECT_EQ(graph.nextId, 1);

    ASSERT_TRUE(read(graph, R"({"blend": "Glass", "cutoff": "x", "shading": "Unlit", "nodes": [{"id": 5},
        {"id": 9.9, "type": 4, "pos": 7}, 12, {"id": 2, "pos": [1]}, {"id": 3, "pos": [1, "y"], "props": [1]},
        {"id": true, "pos": "p", "size": [10, 20, 30, 40, 50], "props": {"in": {"A": 2}}}]})"));
    EXPECT_EQ(graph.blend, BlendMode::Opaque);
    EXPECT_EQ(graph.shading, ShadingModel::Unlit);
    EXPECT_EQ(graph.cutoff, 0.333f);
    ASSERT_EQ(graph.nodes.size(), 6u);
    EXPECT_EQ(graph.nodes[1].id, 9);
    EXPECT_EQ(graph.nodes[1].type, "");
    EXPECT_EQ(graph.nodes[1].pos, (std::array<float, 2>{7, 7}));
    EXPECT_EQ(graph.nodes[2].pos, (std::array<float, 2>{1, 0}));
    EXPECT_EQ(graph.nodes[3].pos, (std::array<float, 2>{1, 0}));
    EXPECT_EQ(graph.nodes[3].props, json::object());
    EXPECT_EQ(graph.nodes[4].id, 1);
    EXPECT_EQ(graph.nodes[4].pos, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(graph.nodes[4].size, (std::array<float, 2>{10, 20}));
    EXPECT_EQ(graph.nodes[5].type, "Material");
    EXPECT_EQ(graph.nodes[5].id, 10);
    EXPECT_EQ(graph.nextId, 11);

    ASSERT_TRUE(read(graph, R"({"cutoff": 1, "nodes": [{"id": 1}, {"id": 2}, {"id": 5}], "links": [
        [1, "Value", 7, "A"], [1, "Value", 5, "A"], [2, "Value", 5, "A"], [1, "Value", 2],
        [1, "Value", 2, "A", "extra"], [true, "Value", 2, "B"], [1.7, "Value", 5, "B"],
        [2, "Value", 2147483648, "C"], [2147483647, "Value", 5, "C"], [-1, "Value", 5, "C"], "junk"]})"));
    EXPECT_EQ(graph.cutoff, 1.0f);
    ASSERT_EQ(graph.links.size(), 3u);
    EXPECT_EQ(graph.links[0].fromNode, 1);
    EXPECT_EQ(graph.links[0].toPin, "A");
    EXPECT_EQ(graph.links[1].toNode, 2);
    EXPECT_EQ(graph.links[2].fromNode, 1);
    EXPECT_EQ(graph.links[2].toPin, "B");
}

TEST(MaterialGraphFile, FailedReadsLeaveTheGraphExactlyAsItWas) {
    const Graph before = sample();
    const std::string saved = toJson(before).dump();
    const std::pair<const char*, const char*> cases[] = {
        {R"({})", "not a material graph"},
        {R"({"nodes": {}})", "not a material graph"},
        {R"([1, 2])", "not a material graph"},
        {R"({"nodes": [{"type": "Add"}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": 0}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": -4}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": 3}, {"id": 3}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": 2147483647}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": 1e30}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": 18446744073709551615}]})", "a node without an id of its own"},
        {R"({"nodes": [{"id": "1"}]})", "a node's id is not a number"},
        {R"({"twoSided": 1, "nodes": []})", "\"twoSided\" is not true or false"},
    };
    for (const auto& [text, message] : cases) {
        Graph graph = sample();
        std::string error;
        EXPECT_FALSE(read(graph, text, &error)) << text;
        EXPECT_EQ(error, message) << text;
        EXPECT_EQ(toJson(graph).dump(), saved) << text;
        EXPECT_EQ(graph.nextId, before.nextId) << text;
    }
}

TEST(MaterialGraphFile, TheLargestIdReadsAndLeavesRoomForTheMaterialNode) {
    Graph graph;
    ASSERT_TRUE(read(graph, R"({"nodes": [{"id": 2147483646, "type": "Add"}, {"id": 1, "type": "Add"}]})"));
    EXPECT_EQ(graph.nextId, 2147483647);
    ASSERT_EQ(graph.nodes.size(), 3u);
    EXPECT_EQ(graph.nodes[2].id, 2); // the lowest free id
    EXPECT_EQ(graph.addNode("Add", {0, 0}), 0);
}

TEST(MaterialGraphFile, PropsNestedTooDeepAreRefused) {
    std::string deep = R"({"nodes": [{"id": 1, "props": {"x": )";
    deep += std::string(5000, '[') + std::string(5000, ']') + "}}]}";
    Graph graph = sample();
    std::string error;
    EXPECT_FALSE(read(graph, deep, &error));
    EXPECT_EQ(error, "a node's props are nested too deep");
    std::string fine = R"({"nodes": [{"id": 1, "props": )";
    fine += std::string(kMaxPropsDepth - 1, '[') + std::string(kMaxPropsDepth - 1, ']') + "}]}";
    fine.replace(fine.find("props\": ") + 8, 0, "{\"x\": ");
    fine.insert(fine.size() - 3, "}");
    EXPECT_TRUE(read(graph, fine, &error)) << error;
}

TEST(MaterialGraphFile, WrittenTextIsExact) {
    Graph function = newFunctionGraph();
    EXPECT_EQ(toJson(function).dump(),
              R"({"domain":"Function","kelmorMaterial":1,"links":[[1,"Value",2,"Value"]],"nodes":[)"
              R"({"id":1,"pos":[-200.0,0.0],"props":{"name":"In","sort":0,"type":"Vec3","value":[0.0,0.0,0.0,0.0]},)"
              R"("type":"FunctionInput"},{"id":2,"pos":[200.0,0.0],"props":{"name":"Result","sort":0},)"
              R"("type":"FunctionOutput"}]})");
    Graph graph;
    graph.blend = static_cast<BlendMode>(7);
    graph.nodes[0].props = json::array();
    EXPECT_EQ(toJson(graph).dump(1, '\t'), "{\n\t\"blend\": \"Additive\",\n\t\"cutoff\": 0.3330000042915344,\n"
                                           "\t\"domain\": \"Material\",\n\t\"kelmorMaterial\": 1,\n\t\"links\": [],\n"
                                           "\t\"nodes\": [\n\t\t{\n\t\t\t\"id\": 1,\n\t\t\t\"pos\": [\n\t\t\t\t400.0,\n"
                                           "\t\t\t\t0.0\n\t\t\t],\n\t\t\t\"type\": \"Material\"\n\t\t}\n\t],\n"
                                           "\t\"shading\": \"Default Lit\",\n\t\"twoSided\": false\n}");
}

TEST(MaterialGraphFile, WriteReadWriteIsByteIdentical) {
    TestSupport::TempDir dir;
    const std::string first = dir.file("Mats/stone.kmat");
    const std::string second = dir.file("Mats/again.kmat");
    ASSERT_TRUE(saveGraph(sample(), first));
    const std::string text = TestSupport::readFile(first);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    Graph graph;
    ASSERT_TRUE(read(graph, text));
    EXPECT_EQ(graph.cutoff, 0.1f);
    EXPECT_EQ(graph.findNode(3)->size, (std::array<float, 2>{300, 200}));
    EXPECT_EQ(graph.nextId, 4);
    ASSERT_TRUE(saveGraph(graph, second));
    EXPECT_EQ(TestSupport::readFile(second), text);
}

TEST(MaterialGraphFile, FailedSavesKeepTheOldFile) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("stone.kmat");
    ASSERT_TRUE(saveGraph(sample(), path));
    const std::string old = TestSupport::readFile(path);

    Graph broken = sample();
    broken.description = "bad \xff text";
    EXPECT_FALSE(saveGraph(broken, path));
    broken = sample();
    broken.nodes[1].props["name"] = "\xc3";
    EXPECT_FALSE(saveGraph(broken, path));
    EXPECT_EQ(TestSupport::readFile(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    // A read-only folder; root writes into any folder, so the save runs in a
    // child process that gives root up first.
    namespace fs = std::filesystem;
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && setuid(65534) != 0) {
            _exit(2);
        }
        _exit(saveGraph(Graph(), path) ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TestSupport::readFile(path), old);
    // A folder that cannot be made (a file stands in its way) fails the same way.
    EXPECT_FALSE(saveGraph(Graph(), dir.file("stone.kmat/inner.kmat")));
    EXPECT_EQ(TestSupport::readFile(path), old);
}
