// Animation graphs: validation messages, the ".kanim" format and its
// omission rules, the loader's cache, and the default locomotion graph.

#include "anim/AnimGraphRecords.h"
#include "anim/AnimJson.h"
#include "anim/LocomotionGraph.h"

#include "TestSupport.h"
#include "assets/Assets.h"
#include "core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Anim;
using nlohmann::json;

namespace {

Graph::Node makeNode(int32_t id, int32_t kind, std::vector<int32_t> inputs = {}, std::string name = {}) {
    Graph::Node node;
    node.id = id;
    node.kind = kind;
    node.inputs = std::move(inputs);
    node.name = std::move(name);
    return node;
}

Graph::Node machine(int32_t id, std::vector<Graph::State> states, std::vector<Graph::Transition> transitions = {},
                    std::string entry = {}) {
    Graph::Node node = makeNode(id, Graph::StateMachine);
    node.states = std::move(states);
    node.transitions = std::move(transitions);
    node.entry = std::move(entry);
    return node;
}

Graph::Node cached(int32_t id, int32_t kind, const std::string& cache, std::vector<int32_t> inputs = {}) {
    Graph::Node node = makeNode(id, kind, std::move(inputs));
    node.cache = cache;
    return node;
}

Graph::Transition transition(const std::string& from, const std::string& to) {
    Graph::Transition t;
    t.from = from;
    t.to = to;
    return t;
}

std::string validationOf(std::vector<Graph::Node> nodes, int32_t output) {
    Graph graph;
    graph.nodes = std::move(nodes);
    graph.output = output;
    std::string error = "untouched";
    bool ok = graph.validate(&error);
    EXPECT_EQ(ok, error == "untouched");
    return ok ? std::string("ok") : error;
}

} // namespace

TEST(AnimGraph, ValidationGivesTheFirstFaultInOneSentence) {
    using G = Graph;
    const Graph::State ground{"Ground", 1}, air{"Air", 0};
    struct Case {
        std::vector<Graph::Node> nodes;
        int32_t output;
        const char* message;
    } cases[] = {
        {{}, 7, "ok"},
        {{makeNode(1, G::Clip)}, 1, "ok"},
        {{makeNode(1, G::Clip)}, 2, "the graph has no output node"},
        {{makeNode(1, G::Clip), makeNode(0, G::Clip)}, 1, "a node has no id"},
        {{makeNode(-3, G::Clip)}, 1, "a node has no id"},
        {{makeNode(2, G::Clip), makeNode(5, G::Clip), makeNode(2, G::Clip)}, 2, "two nodes have the id 2"},
        {{makeNode(1, G::Clip), makeNode(2, G::Blend, {1, 9}, "Mix")}, 2, "Mix reads from node 9, which is not there"},
        {{makeNode(1, G::Clip), makeNode(2, G::Blend, {1, 0}, "Mix")}, 2, "ok"},
        {{makeNode(1, G::Blend, {-4})}, 1, "Blend 1 reads from node -4, which is not there"},
        {{machine(4, {})}, 4, "State Machine 4 has no states"},
        {{makeNode(1, G::Clip), machine(4, {ground, ground})}, 4, "State Machine 4: two states are called \"Ground\""},
        {{machine(4, {{"", 0}})}, 4, "State Machine 4: two states are called \"\""},
        {{machine(4, {air, {"Ground", 8}})}, 4, "State Machine 4: the state Ground shows node 8, which is not there"},
        {{machine(4, {air}, {}, "Swim")}, 4, "State Machine 4: the entry state \"Swim\" is not there"},
        {{machine(4, {air}, {transition("Sky", "Air")})},
         4,
         "State Machine 4: a transition leaves \"Sky\", which is not a state"},
        {{machine(4, {air}, {transition("*", "*")})},
         4,
         "State Machine 4: a transition goes to \"*\", which is not a state"},
        {{machine(4, {air, {"*", 0}}, {transition("*", "*"), transition("*", "Air")})}, 4, "ok"},
        {{cached(1, G::UsePose, "Base")}, 1, "Use Cached Pose 1: no pose is saved as \"Base\""},
        {{cached(1, G::SavePose, "base"), cached(2, G::UsePose, "Base")},
         2,
         "Use Cached Pose 2: no pose is saved as \"Base\""},
        {{makeNode(3, G::Blend, {3}, "Self")}, 3, "Self is part of a loop: a node cannot read its own pose"},
        {{makeNode(1, G::Slot, {2}, "A"), makeNode(2, G::Slot, {3}, "B"), makeNode(3, G::Slot, {2}, "C")},
         1,
         "A is part of a loop: a node cannot read its own pose"},
        {{machine(4, {{"Loop", 4}})}, 4, "State Machine 4 is part of a loop: a node cannot read its own pose"},
        {{cached(1, G::UsePose, "P"), cached(2, G::SavePose, "P", {1})},
         2,
         "Use Cached Pose 1 is part of a loop: a node cannot read its own pose"},
        {{cached(1, G::Clip, ""), cached(2, G::SavePose, "P", {1}), cached(3, G::SavePose, "P", {1}),
          cached(4, G::UsePose, "P")},
         4,
         "ok"},
        // Node by node: node 1's input fault comes before node 2's states.
        {{makeNode(1, G::Blend, {7}), machine(2, {ground, ground})},
         1,
         "Blend 1 reads from node 7, which is not there"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(validationOf(c.nodes, c.output), c.message);
}

TEST(AnimGraph, UsePoseDependsOnEverySaveWithItsName) {
    // The second save_pose of "P" reads the use_pose: a loop through the cache,
    // found from the use_pose (the first save_pose is already done by then).
    EXPECT_EQ(validationOf({makeNode(1, Graph::Clip), cached(2, Graph::SavePose, "P", {1}),
                            cached(3, Graph::UsePose, "P"), cached(4, Graph::SavePose, "P", {3})},
                           3),
              "Use Cached Pose 3 is part of a loop: a node cannot read its own pose");
}

TEST(AnimGraph, ValidatesALongChainWithoutRecursion) {
    const int32_t count = 100000;
    Graph graph;
    graph.nodes.reserve(count);
    graph.nodes.push_back(makeNode(1, Graph::Clip));
    for (int32_t id = 2; id <= count; ++id)
        graph.nodes.push_back(makeNode(id, Graph::Slot, {id - 1}));
    graph.output = count;
    std::string error;
    EXPECT_TRUE(graph.validate(&error)) << error;
    graph.nodes[0].inputs = {count};
    graph.nodes[0].kind = Graph::Slot;
    EXPECT_FALSE(graph.validate(&error));
    EXPECT_EQ(error, "Slot 1 is part of a loop: a node cannot read its own pose");
}

TEST(AnimGraph, LabelsAndLookups) {
    Graph graph;
    graph.nodes = {makeNode(3, Graph::BlendSpaceNode), makeNode(5, 99), makeNode(6, Graph::Clip, {}, "Run")};
    EXPECT_EQ(Graph::nodeLabel(graph.nodes[0]), "Blend Space 3");
    EXPECT_EQ(Graph::nodeLabel(graph.nodes[1]), "Clip 5");
    EXPECT_EQ(Graph::nodeLabel(graph.nodes[2]), "Run");
    EXPECT_EQ(graph.findNode(5), &graph.nodes[1]);
    EXPECT_EQ(graph.findNode(0), nullptr);
    Graph::Node m = machine(1, {{"A", 0}, {"B", 0}});
    EXPECT_EQ(m.stateIndex("B"), 1);
    EXPECT_EQ(m.stateIndex("b"), -1);
    int32_t mode = 3;
    EXPECT_TRUE(parseRootMotion("montages_only", mode));
    EXPECT_EQ(mode, 2);
    EXPECT_FALSE(parseRootMotion("Everything", mode));
    EXPECT_EQ(mode, 2);
    EXPECT_STREQ(rootMotionName(9), "montages");
    EXPECT_STREQ(rootMotionName(1), "ignore");
}

namespace {

json roundTrip(const Graph& graph) {
    return json::parse(jsonFileText(graph.toJson()));
}

} // namespace

TEST(AnimGraph, WriterStoresOnlyTheKeysAKindUses) {
    Graph graph;
    graph.nodes.push_back(makeNode(1, Graph::Clip));
    Graph::Node mm = makeNode(2, Graph::MotionMatching);
    mm.rateMin = 0.6f;
    graph.nodes.push_back(mm);
    mm.id = 3;
    mm.rateMin = 1.0f;
    graph.nodes.push_back(mm);
    Graph::Transition t = transition("Air", "Air");
    t.remaining = 0.3f;
    t.conditions.push_back({"grounded", "true", 5.0f});
    graph.nodes.push_back(machine(4, {{"Air", 0}}, {t}));
    graph.output = 4;
    graph.parameters = {{"a", Graph::Int, 2.5f},  {"b", Graph::Int, -2.5f}, {"c", Graph::Bool, 0.5f},
                        {"d", Graph::Trigger, 1}, {"e", Graph::Int, 1e30f}, {"", Graph::Float, 1}};

    json j = roundTrip(graph);
    EXPECT_FALSE(j.contains("rootMotion"));
    std::vector<std::string> keys;
    for (auto& [key, value] : j["nodes"][0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"clip", "id", "type", "x", "y"}));
    EXPECT_TRUE(j["nodes"][1].contains("rateMin") && j["nodes"][1].contains("rateMax"));
    EXPECT_FALSE(j["nodes"][2].contains("rateMin") || j["nodes"][2].contains("rateMax"));
    EXPECT_FALSE(j["nodes"][3]["transitions"][0].contains("remaining"));
    EXPECT_FALSE(j["nodes"][3]["transitions"][0]["conditions"][0].contains("value"));
    EXPECT_EQ(j["parameters"][0]["default"], 3);
    EXPECT_EQ(j["parameters"][1]["default"], -3);
    EXPECT_EQ(j["parameters"][2]["default"], false);
    EXPECT_FALSE(j["parameters"][3].contains("default"));
    EXPECT_EQ(j["parameters"][4]["default"], 2147483647);

    Graph back;
    std::string error;
    ASSERT_TRUE(back.fromJson(j, &error)) << error;
    EXPECT_EQ(back.parameters.size(), 5u); // the nameless one is dropped
    EXPECT_EQ(back.nodes[3].transitions[0].remaining, -1.0f);
    EXPECT_EQ(back.nodes[3].transitions[0].conditions[0].value, 0.0f);
    EXPECT_EQ(back.nodes[3].entry, "Air");
}

TEST(AnimGraph, FileRoundTripIsByteIdentical) {
    TestSupport::TempDir dir;
    Graph graph = makeLocomotionGraph("Idle", "Walk", "Run", "Fall", 1.3f, 3.1f);
    graph.rootMotion = RootMotionEverything;
    Graph::Node layered = makeNode(5, Graph::Layered, {4, 1}, "Upper");
    layered.bone = "Spine";
    layered.blendDepth = 2;
    layered.alphaParam = "aim";
    graph.nodes.push_back(layered);
    Graph::Node additive = makeNode(6, Graph::Additive, {5, 0});
    additive.refClip = "Idle";
    additive.refTime = 0.25f;
    graph.nodes.push_back(additive);
    Graph::Node clip = makeNode(7, Graph::Clip);
    clip.loop = false;
    clip.rate = 1.5f;
    clip.rateParam = "speed";
    clip.notifies = {{"Hit", 0.1f, 0.0f}};
    clip.syncGroup = "feet";
    graph.nodes.push_back(clip);
    for (int32_t kind : {Graph::Rest, Graph::AimOffset, Graph::Select, Graph::SavePose, Graph::UsePose, Graph::Mirror,
                         Graph::PoseAssetNode, Graph::CompositeNode, Graph::ControlRig, Graph::MotionMatching}) {
        Graph::Node node = makeNode(10 + kind, kind);
        node.cache = "c";
        node.asset = kind == Graph::CompositeNode ? "comp.kcomp" : "";
        node.loop = kind != Graph::CompositeNode;
        graph.nodes.push_back(node);
    }
    Graph::Transition t = transition("Air", "Ground");
    t.automatic = true;
    t.remaining = 0.5f;
    t.priority = -2;
    t.inertial = true;
    t.curve = 4;
    graph.nodes[2].transitions.push_back(t);
    graph.output = 6;
    std::string error;
    ASSERT_TRUE(graph.validate(&error)) << error;

    const std::string first = dir.file("a.kanim"), second = dir.file("b.kanim");
    ASSERT_TRUE(graph.save(first, &error)) << error;
    Graph back;
    ASSERT_TRUE(back.load(first, &error)) << error;
    ASSERT_TRUE(back.save(second, &error)) << error;
    EXPECT_EQ(TestSupport::readFile(first), TestSupport::readFile(second));
    EXPECT_EQ(back.rootMotion, RootMotionEverything);
    EXPECT_FALSE(back.nodes[2 + 13 - 1].loop); // the composite
    EXPECT_EQ(back.nodes[2].transitions.back().priority, -2);
}

TEST(AnimGraph, ReaderFailuresAndLooseValues) {
    struct Case {
        const char* text;
        const char* message; // "" for success
    } cases[] = {
        {R"({"nodes": []})", ""},
        {R"({"name": "x"})", "an animation graph needs a \"nodes\" list"},
        {R"([1])", "an animation graph needs a \"nodes\" list"},
        {R"({"nodes": {}})", "an animation graph needs a \"nodes\" list"},
        {R"({"nodes": [], "rootMotion": "all"})", "\"rootMotion\" is none, ignore, montages or everything"},
        {R"({"nodes": [{"id": 1, "type": "blender"}], "output": 1})", "unknown node type \"blender\""},
        {R"({"nodes": [{"id": 1}], "output": 1})", "unknown node type \"\""},
        {R"({"nodes": [{"id": 1, "type": "blend_space", "blendSpace": {}}], "output": 1})",
         "a blend space needs a \"samples\" list"},
        {R"({"nodes": [{"id": 1, "type": "clip"}], "output": 2})", "the graph has no output node"},
        // Ids outside 32 bits and fractions are no ids, never wrapped ones.
        {R"({"nodes": [{"id": 4294967297, "type": "clip"}], "output": 1})", "a node has no id"},
        {R"({"nodes": [{"id": 1e30, "type": "clip"}], "output": 1})", "a node has no id"},
        {R"({"nodes": [{"id": 1, "type": "clip"}], "output": 4294967297})", "the graph has no output node"},
        {R"({"nodes": [{"id": 1, "type": "slot", "inputs": [3.0, "x", 4294967297]}], "output": 1})", ""},
    };
    for (const Case& c : cases) {
        Graph graph;
        std::string error;
        bool ok = graph.fromJson(json::parse(c.text), &error);
        EXPECT_EQ(ok, *c.message == 0) << c.text;
        if (!ok)
            EXPECT_EQ(error, c.message) << c.text;
    }
    Graph graph;
    ASSERT_TRUE(graph.fromJson(json::parse(
        R"({"nodes": [{"id": 1, "type": "slot", "inputs": [3.0, 2], "blendDepth": 1e30},
                      {"id": 2, "type": "layered", "priority": 1}],
            "output": 1, "parameters": [{"name": "p", "type": "weird", "default": true}, {"name": "q", "default": "x"}]})")));
    EXPECT_EQ(graph.nodes[0].inputs, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(graph.nodes[0].blendDepth, 2147483647);
    EXPECT_EQ(graph.parameters[0].type, Graph::Float);
    EXPECT_EQ(graph.parameters[0].defaultValue, 1.0f);
    EXPECT_EQ(graph.parameters[1].defaultValue, 0.0f);

    // Wrong JSON types fail with the library's message; nothing escapes load.
    TestSupport::TempDir dir;
    for (const char* text : {R"({"nodes": [{"id": 1, "type": "clip", "loop": 3}], "output": 1})", R"({"nodes": [7]})",
                             R"({"nodes": [], "name": 5})", "{nodes"}) {
        ASSERT_TRUE(TestSupport::writeFile(dir.file("bad.kanim"), text));
        std::string error;
        EXPECT_FALSE(graph.load(dir.file("bad.kanim"), &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(graph.load(dir.file("missing.kanim"), &error));
    EXPECT_EQ(error, "cannot open " + dir.file("missing.kanim"));
}

TEST(AnimGraph, LoaderSharesGraphsAndLogsAFailureOnce) {
    TestSupport::TempDir dir;
    Assets::setContentRoot(dir.path().string()); // the loader reads only inside the content's places
    clearGraphCache();
    ASSERT_TRUE(makeLocomotionGraph("I", "W", "R", "A", 1, 3).save(dir.file("good.kanim")));
    ASSERT_TRUE(TestSupport::writeFile(dir.file("bad.kanim"), R"({"nodes": [{"id": 0, "type": "clip"}]})"));
    EXPECT_EQ(loadGraph(""), nullptr);
    auto good = loadGraph(dir.file("good.kanim"));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(loadGraph(dir.file("good.kanim")), good);
    auto countWarnings = [] {
        int count = 0;
        for (const Log::Entry& e : Log::snapshot())
            if (e.verbosity == 1 && e.category == "LogAsset" &&
                e.message.find("bad.kanim: a node has no id") != std::string::npos &&
                e.message.rfind("Animation graph ", 0) == 0)
                ++count;
        return count;
    };
    const int before = countWarnings();
    EXPECT_EQ(loadGraph(dir.file("bad.kanim")), nullptr);
    EXPECT_EQ(loadGraph(dir.file("bad.kanim")), nullptr);
    EXPECT_EQ(countWarnings(), before + 1);
    clearGraphCache();
    EXPECT_NE(loadGraph(dir.file("good.kanim")), good); // read again, the held one lives on
    EXPECT_EQ(good->name, "Locomotion");
    clearGraphCache();
}

TEST(AnimGraph, LocomotionGraphPlacesItsSamples) {
    struct Case {
        float walk, run;
        std::vector<float> xs;
        float top;
    } cases[] = {
        {1.3f, 3.1f, {0.0f, 0.55f * 1.3f, 1.3f, 3.1f}, 3.1f},   {2.0f, 1.5f, {0.0f, 1.1f, 2.0f, 2.1f}, 2.1f},
        {0.0f, 0.15f, {0.0f, 0.055f, 0.1f, 0.2f}, 0.2f},        {-1.0f, 0.5f, {0.0f, 0.055f, 0.1f, 0.5f}, 0.5f},
        {1.0f, std::nanf(""), {0.0f, 0.55f, 1.0f, 1.1f}, 1.1f},
    };
    for (const Case& c : cases) {
        Graph graph = makeLocomotionGraph("Idle", "Walk", "Run", "Fall", c.walk, c.run);
        std::string error;
        EXPECT_TRUE(graph.validate(&error)) << error;
        const BlendSpace& space = *graph.nodes[0].blendSpace;
        ASSERT_EQ(space.samples.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(space.samples[i].x, c.xs[i]) << c.walk << " " << i;
        EXPECT_FLOAT_EQ(space.axisMax.x, c.top);
    }
    Graph graph = makeLocomotionGraph("Idle", "Walk", "Run", "Fall", 1.3f, 3.1f);
    json j = roundTrip(graph);
    EXPECT_FALSE(j.contains("rootMotion"));
    EXPECT_TRUE(j["nodes"][0].contains("blendSpace"));
    EXPECT_FALSE(j["nodes"][0].contains("asset"));
    EXPECT_EQ(j["nodes"][1]["clip"], "Fall");
    EXPECT_FALSE(j["nodes"][1].contains("loop") || j["nodes"][1].contains("rate"));
    for (const json& t : j["nodes"][2]["transitions"])
        EXPECT_FALSE(t["conditions"][0].contains("value"));
    EXPECT_EQ(j["nodes"][2]["transitions"][0]["conditions"][0]["op"], "false");
    EXPECT_EQ(j["output"], 4);
    EXPECT_EQ(graph.parameters[1].defaultValue, 1.0f);
}
