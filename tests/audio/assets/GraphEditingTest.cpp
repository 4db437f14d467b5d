#include "audio/assets/SoundCue.h"
#include "audio/assets/SoundGraph.h"

#include <gtest/gtest.h>

namespace {

SoundGraphAsset graphOf(std::initializer_list<std::pair<int32_t, std::map<std::string, SoundGraphLink>>> nodes) {
    SoundGraphAsset graph;
    for (const auto& [id, links] : nodes) {
        graph.nodes.push_back(SoundGraphNode{.id = id, .type = "Add", .links = links});
    }
    return graph;
}

const char* const circle = "The wires go round in a circle: a signal cannot feed itself. For an echo that feeds "
                           "back, use the Delay node's own Feedback input (no wire back into it).";

} // namespace

TEST(SynthGraphOrder, SourcesComeFirstAndLoopsAreRefused) {
    struct Case {
        SoundGraphAsset graph;
        bool ok;
        std::vector<int32_t> order;
        std::string error;
    };
    const Case cases[] = {
        {SoundGraphAsset(), true, {}, ""},
        // Linked twice to one source: counted once, placed after it.
        {graphOf({{1, {{"A", {2, 0}}, {"B", {2, 0}}}}, {2, {}}}), true, {2, 1}, ""},
        // Sources first in list order, then first-in first-out as they become ready.
        {graphOf({{5, {{"A", {3, 0}}}}, {3, {}}, {4, {}}, {6, {{"A", {4, 0}}, {"B", {5, 0}}}}}),
         true,
         {3, 4, 5, 6},
         ""},
        // A wire to a node that is not there does not block.
        {graphOf({{1, {{"A", {99, 0}}}}}), true, {1}, ""},
        {graphOf({{1, {{"A", {2, 0}}}}, {2, {{"A", {1, 0}}}}, {3, {}}}), false, {3}, circle},
        {graphOf({{3, {}}, {1, {{"A", {1, 0}}}}}), false, {}, "A node is wired to itself."},
    };
    for (const auto& test : cases) {
        std::vector<int32_t> order = {42};
        std::string error;
        EXPECT_EQ(test.graph.topologicalOrder(order, &error), test.ok);
        EXPECT_EQ(order, test.order);
        EXPECT_EQ(error, test.error);
        EXPECT_EQ(test.graph.topologicalOrder(order), test.ok); // no message asked for
    }
}

TEST(SynthGraphEditing, AddNamesFindAndRemove) {
    SoundGraphAsset graph;
    EXPECT_EQ(graph.nextNodeId(), 1);
    EXPECT_EQ(graph.addNode("Parameter", 0, 0)->name, "Param");
    EXPECT_EQ(graph.addNode("Parameter", 0, 0)->name, "Param2");
    EXPECT_EQ(graph.addNode("TriggerParameter", 0, 0)->name, "Hit");
    EXPECT_EQ(graph.addNode("Parameter", 0, 0)->name, "Param3");
    SoundGraphNode* oscillator = graph.addNode("Oscillator", 10, 20);
    EXPECT_EQ(oscillator->id, 5);
    EXPECT_TRUE(oscillator->name.empty());
    oscillator->links = {{"Frequency", {1, 0}}, {"FM", {2, 0}}};
    graph.addNode("Output", 0, 0)->links["Audio"] = {5, 0};
    EXPECT_EQ(graph.outputNodeId(), 6);
    EXPECT_EQ(graph.parameterNames(), (std::vector<std::string>{"Param", "Param2", "Param3"}));
    EXPECT_EQ(graph.triggerNames(), (std::vector<std::string>{"Hit"}));

    graph.removeNode(1);
    EXPECT_EQ(graph.findNode(1), nullptr);
    EXPECT_EQ(graph.findNode(5)->links, (std::map<std::string, SoundGraphLink>{{"FM", {2, 0}}}));
    graph.removeNode(77); // changes nothing
    EXPECT_EQ(graph.nodes.size(), 5u);
    EXPECT_EQ(graph.addNode("Parameter", 0, 0)->name, "Param"); // the name is free again
    EXPECT_EQ(graph.nextNodeId(), 8);
}

TEST(CueEditing, AddSizesInputsAndRemoveClearsThem) {
    SoundCueAsset cue;
    struct Case {
        const char* type;
        size_t inputs;
    };
    const Case cases[] = {{"Random", 2}, {"Output", 1}, {"WavePlayer", 0}, {"Switch", 2}, {"Theremin", 0}};
    for (const auto& test : cases) {
        const SoundCueNode* node = cue.addNode(test.type, 1, 2);
        EXPECT_EQ(node->inputs, std::vector<int32_t>(test.inputs, 0)) << test.type;
        EXPECT_EQ(node->inputValues, std::vector<float>(test.inputs, 1.0f)) << test.type;
    }
    EXPECT_EQ(cue.outputNodeId(), 2);
    cue.nodes[0].inputs = {3, 3};
    cue.nodes[0].inputValues = {0.5f, 0.25f};
    cue.nodes[1].inputs = {1};
    cue.removeNode(3);
    EXPECT_EQ(cue.nodes[0].inputs, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(cue.nodes[0].inputValues, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(cue.nodes.size(), 4u);
    EXPECT_EQ(cue.nextNodeId(), 6);

    cue.addNode("WavePlayer", 0, 0)->texts["Wave"] = "B";
    cue.addNode("WavePlayer", 0, 0)->texts["Wave"] = "A";
    cue.addNode("WavePlayer", 0, 0)->texts["Wave"] = "B";
    cue.addNode("Mixer", 0, 0)->texts["Wave"] = "C";
    EXPECT_EQ(cue.waveNames(), (std::vector<std::string>{"A", "B"}));
}

TEST(CueValidation, MessagesInOrder) {
    auto node = [](int32_t id, const char* type, std::vector<int32_t> inputs = {},
                   std::map<std::string, std::string> texts = {}) {
        return SoundCueNode{.id = id, .type = type, .inputs = inputs, .texts = texts};
    };
    struct Case {
        std::vector<SoundCueNode> nodes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {{}, {"There is no Output node."}},
        {{node(1, "Output")}, {"Nothing is wired to the Output."}},
        {{node(1, "Output", {0})}, {"Nothing is wired to the Output."}},
        {{node(1, "Output", {2}), node(2, "WavePlayer", {}, {{"Wave", "Door"}})}, {}},
        {{node(1, "Output", {3}), node(3, "Oscillator")},
         {"Node 3 is of a kind this engine does not know: Oscillator"}},
        {{node(1, "Output", {2}), node(2, "Switch", {4, 9, 9}, {{"Parameter", ""}}), node(4, "WavePlayer"),
          node(5, "ContinuousModulator", {4})},
         {"Switch (node 2) follows no parameter.", "Node 2 is wired to a node that is not there.",
          "Node 2 is wired to a node that is not there.", "A Wave Player (node 4) has no wave.",
          "Continuous Modulator (node 5) follows no parameter."}},
        // At most one circle is reported, and only after the other messages.
        {{node(1, "Random", {1, 7}), node(2, "Output", {3}), node(3, "Looping", {4}), node(4, "Looping", {3})},
         {"Node 1 is wired to a node that is not there.", "The wires go round in a circle (through node 1)."}},
        {{node(2, "Output", {3}), node(3, "Looping", {4}), node(4, "Mixer", {3, 0})},
         {"The wires go round in a circle (through node 3)."}},
    };
    for (const auto& test : cases) {
        SoundCueAsset cue;
        cue.nodes = test.nodes;
        EXPECT_EQ(Audio::validateCue(cue), test.messages);
    }
}
