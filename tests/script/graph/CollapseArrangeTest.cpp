// Collapsing a selection into a function, and the automatic layout of a sheet.

#include "script/graph/NodePins.h"

#include <gtest/gtest.h>

#include <chrono>

using json = nlohmann::json;
using namespace KGraph;

namespace {

struct SheetBuilder {
    Asset asset = Asset::create(Asset::Class, "A");

    Sheet& sheet() { return asset.sheets[0]; }
    int32_t add(const char* type, float x = 0, float y = 0, json props = json::object()) {
        return asset.addNode(sheet(), type, x, y, props)->id;
    }
    void wire(int32_t from, const char* fromPin, int32_t to, const char* toPin) {
        sheet().links.push_back({from, fromPin, to, toPin});
    }
    std::string links(const Sheet& of) const {
        std::string out;
        for (const Link& link : of.links) {
            out += std::to_string(link.from_node) + "." + link.from_pin + ">" + std::to_string(link.to_node) + "." +
                   link.to_pin + " ";
        }
        return out;
    }
};

TEST(Collapse, Refusals) {
    SheetBuilder b;
    const int32_t begin = 1;
    const int32_t delay = b.add("Delay");
    const int32_t local = b.add("LocalSet");
    const int32_t tick = b.add("Event.Tick");
    const int32_t comment = b.add("Comment");
    const int32_t print = b.add("Print");
    const int32_t print2 = b.add("Print");
    const int32_t branch = b.add("Branch");
    const int32_t text = b.add("MakeString");
    struct Case {
        std::vector<Link> links;
        std::set<int> selection;
        const char* message;
    };
    const Case cases[] = {
        {{}, {begin, print}, "events, the entry and the return node cannot be collapsed"},
        {{}, {delay, print}, "a function cannot wait: Delay and timers stay in the event graph"},
        {{}, {local, tick}, "local variables belong to the function they are in"},
        {{}, {comment}, "nothing to collapse"},
        {{}, {77, 78}, "nothing to collapse"},
        {{}, {print}, "nothing runs the selection: wire an exec pin into it first"},
        {{{begin, "Then", print, "In"}, {branch, "True", print2, "In"}},
         {print, print2},
         "the exec wires enter the selection in more than one place"},
        {{{begin, "Then", print, "In"}, {print, "Then", branch, "In"}, {print2, "Then", branch, "In"}},
         {print, print2},
         "the exec wires leave the selection in more than one place"},
        {{{begin, "Then", print, "In"}, {text, "Result", print2, "Text"}},
         {print, text},
         "the selection gives values but its exec wire does not go on to a node outside it"},
    };
    for (const Case& c : cases) {
        b.sheet().links = c.links;
        const Asset before = b.asset;
        std::string error;
        EXPECT_FALSE(b.asset.collapseToFunction(b.sheet(), c.selection, "", &error)) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(b.asset.toJson(), before.toJson());
    }
    // A selection of pure nodes needs no exec wire.
    b.sheet().links = {{text, "Result", print2, "Text"}};
    std::string error;
    EXPECT_TRUE(b.asset.collapseToFunction(b.sheet(), {text}, "", &error)) << error;
}

TEST(Collapse, PureNodesBecomeAPureFunction) {
    SheetBuilder b;
    const int32_t x = b.add("MakeFloat", 0, 0);
    const int32_t y = b.add("MakeFloat", 0, 100);
    const int32_t sum = b.add("Add", 200, 0);
    const int32_t twice = b.add("Multiply", 400, 50);
    const int32_t negate = b.add("Negate", 400, 200);
    const int32_t print = b.add("Print", 600, 0);
    const int32_t text = b.add("ToString", 600, 100);
    b.wire(x, "Result", sum, "A");
    b.wire(y, "Result", sum, "B");
    b.wire(y, "Result", twice, "B");
    b.wire(sum, "Result", twice, "A");
    b.wire(sum, "Result", negate, "Value");
    b.wire(twice, "Result", text, "Value");
    b.wire(negate, "Result", print, "Seconds");
    b.wire(twice, "Result", print, "Seconds");
    std::string error;
    ASSERT_TRUE(b.asset.collapseToFunction(b.sheet(), {sum, twice, negate}, "", &error)) << error;
    const Sheet& function = b.asset.sheets.back();
    EXPECT_EQ(function.name, "NewFunction");
    EXPECT_TRUE(function.pure);
    ASSERT_EQ(function.inputs.size(), 2u);
    EXPECT_EQ(function.inputs[0].name, "A");
    EXPECT_EQ(function.inputs[1].name, "B");
    EXPECT_EQ(function.inputs[0].type.kind, PinKind::Float);
    ASSERT_EQ(function.outputs.size(), 2u);
    EXPECT_EQ(function.outputs[0].name, "Result");
    EXPECT_EQ(function.outputs[1].name, "Result2");
    ASSERT_EQ(function.nodes.size(), 5u);
    EXPECT_EQ(function.nodes[3].type, "FunctionEntry");
    EXPECT_EQ(function.nodes[3].x, -120.0f);
    EXPECT_EQ(function.nodes[4].type, "Return");
    EXPECT_EQ(function.nodes[4].x, 780.0f);
    const Node& call = b.sheet().nodes.back();
    EXPECT_EQ(call.type, "CallFunction");
    EXPECT_EQ(call.x, 300.0f);
    EXPECT_EQ(call.y, 100.0f);
    const std::vector<Pin> pins = nodePins(b.asset, b.sheet(), call);
    EXPECT_TRUE(std::none_of(pins.begin(), pins.end(), [](const Pin& p) { return isExecKind(p.type.kind); }));
    const int32_t entry = function.nodes[3].id, result = function.nodes[4].id, id = call.id;
    auto s = [](int32_t v) { return std::to_string(v); };
    EXPECT_EQ(b.links(function), s(sum) + ".Result>" + s(twice) + ".A " + s(sum) + ".Result>" + s(negate) +
                                     ".Value " + s(entry) + ".A>" + s(sum) + ".A " + s(entry) + ".B>" + s(sum) +
                                     ".B " + s(entry) + ".B>" + s(twice) + ".B " + s(twice) + ".Result>" + s(result) +
                                     ".Result " + s(negate) + ".Result>" + s(result) + ".Result2 ");
    EXPECT_EQ(b.links(b.sheet()), s(x) + ".Result>" + s(id) + ".A " + s(y) + ".Result>" + s(id) + ".B " + s(id) +
                                      ".Result>" + s(text) + ".Value " + s(id) + ".Result2>" + s(print) + ".Seconds " +
                                      s(id) + ".Result>" + s(print) + ".Seconds ");
}

TEST(Collapse, AnExecChainKeepsItsPlace) {
    SheetBuilder b;
    const int32_t begin = 1;
    const int32_t branch = b.add("Branch");
    const int32_t print = b.add("Print", 100, 0);
    const int32_t print2 = b.add("Print", 300, 0);
    const int32_t after = b.add("Print", 500, 0);
    const int32_t comment = b.add("Comment");
    b.wire(begin, "Then", print, "In");
    b.wire(branch, "True", print, "In");
    b.wire(print, "Then", print2, "In");
    b.wire(print2, "Then", after, "In");
    std::string error;
    ASSERT_TRUE(b.asset.collapseToFunction(b.sheet(), {print, print2, comment}, "Say", &error)) << error;
    const Sheet& function = b.asset.sheets.back();
    EXPECT_EQ(function.name, "Say");
    EXPECT_FALSE(function.pure);
    EXPECT_NE(b.sheet().findNode(comment), nullptr);
    const int32_t call = b.sheet().nodes.back().id;
    auto s = [](int32_t v) { return std::to_string(v); };
    EXPECT_EQ(b.links(b.sheet()), s(begin) + ".Then>" + s(call) + ".In " + s(branch) + ".True>" + s(call) + ".In " +
                                      s(call) + ".Then>" + s(after) + ".In ");
    const int32_t entry = function.nodes[2].id, result = function.nodes[3].id;
    EXPECT_EQ(b.links(function), s(print) + ".Then>" + s(print2) + ".In " + s(entry) + ".Then>" + s(print) + ".In " +
                                     s(print2) + ".Then>" + s(result) + ".In ");
    // The name is made unique: a second collapse wanting "Say" gets "Say1".
    ASSERT_TRUE(b.asset.collapseToFunction(b.sheet(), {call}, "Say", &error)) << error;
    EXPECT_EQ(b.asset.sheets.back().name, "Say1");
}

TEST(Collapse, InputsPerOutsideSource) {
    SheetBuilder b;
    const int32_t one = b.add("MakeInt");
    const int32_t two = b.add("MakeInt");
    const int32_t first = b.add("Increment");
    const int32_t second = b.add("Decrement");
    b.wire(one, "Result", first, "Value");
    b.wire(one, "Result", second, "Value");
    std::string error;
    Asset same = b.asset;
    ASSERT_TRUE(same.collapseToFunction(same.sheets[0], {first, second}, "", &error));
    ASSERT_EQ(same.sheets.back().inputs.size(), 1u);
    EXPECT_EQ(same.sheets.back().inputs[0].name, "Value");
    b.sheet().links.back().from_node = two;
    ASSERT_TRUE(b.asset.collapseToFunction(b.sheet(), {first, second}, "", &error));
    ASSERT_EQ(b.asset.sheets.back().inputs.size(), 2u);
    EXPECT_EQ(b.asset.sheets.back().inputs[1].name, "Value2");
}

TEST(Arrange, ChainsAndFeeders) {
    SheetBuilder b;
    Sheet& sheet = b.sheet();
    sheet.nodes.erase(sheet.nodes.begin() + 1); // one event: Begin Play (id 1)
    const int32_t p1 = b.add("Print", 5, 5);
    const int32_t p2 = b.add("Print", 5, 5);
    const int32_t p3 = b.add("Print", 5, 5);
    b.wire(1, "Then", p1, "In");
    b.wire(p1, "Then", p2, "In");
    b.wire(p2, "Then", p3, "In");
    b.asset.arrange(sheet);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sheet.nodes[i].x, 330.0f * i);
        EXPECT_EQ(sheet.nodes[i].y, 0.0f);
    }

    // p2 is fed by a pure node that is fed by a pure node: it moves two columns right, its feeders below it.
    const int32_t far = b.add("MakeString");
    const int32_t near = b.add("Append");
    b.wire(far, "Result", near, "A");
    b.wire(near, "Result", p2, "Text");
    b.asset.arrange(sheet);
    const Node& second = *sheet.findNode(p2);
    EXPECT_EQ(second.x, 660.0f + 528.0f);
    EXPECT_EQ(second.y, 0.0f);
    const float height = 56.0f + 26.0f * 4; // Print: four inputs
    EXPECT_EQ(sheet.findNode(near)->x, second.x - 264.0f);
    EXPECT_EQ(sheet.findNode(near)->y, height + 34.0f);
    EXPECT_EQ(sheet.findNode(far)->x, second.x - 528.0f);
    EXPECT_EQ(sheet.findNode(far)->y, height + 34.0f);
    EXPECT_EQ(sheet.findNode(p3)->x, second.x + 330.0f);

    // A second event starts its chain below the first; an exec node no root reaches starts one at x 330; pure
    // nodes that feed nothing end in a row; comments stay.
    const int32_t tick = b.add("Event.Tick");
    const int32_t loose = b.add("Print");
    const int32_t idle1 = b.add("MakeInt");
    const int32_t idle2 = b.add("MakeInt");
    const int32_t comment = b.add("Comment", 7, 9);
    b.asset.arrange(sheet);
    const float firstChain = height + 34.0f + (56.0f + 26.0f * 2 + 17.0f); // p2, then its column of feeders
    EXPECT_EQ(sheet.findNode(tick)->x, 0.0f);
    EXPECT_EQ(sheet.findNode(tick)->y, firstChain + 68.0f);
    const float tickHeight = 56.0f + 26.0f * 2;
    EXPECT_EQ(sheet.findNode(loose)->x, 330.0f);
    EXPECT_EQ(sheet.findNode(loose)->y, firstChain + 68.0f + tickHeight + 34.0f + 68.0f);
    EXPECT_EQ(sheet.findNode(idle1)->x, 0.0f);
    EXPECT_EQ(sheet.findNode(idle2)->x, 264.0f);
    EXPECT_EQ(sheet.findNode(idle1)->y, sheet.findNode(loose)->y + height + 34.0f + 34.0f);
    EXPECT_EQ(sheet.findNode(comment)->x, 7.0f);
    EXPECT_EQ(sheet.findNode(comment)->y, 9.0f);
}

TEST(Arrange, CyclesAndLongChainsEnd) {
    SheetBuilder b;
    Sheet& sheet = b.sheet();
    const int32_t a = b.add("Add");
    const int32_t c = b.add("Add");
    b.wire(a, "Result", c, "A");
    b.wire(c, "Result", a, "A");
    b.asset.arrange(sheet);

    Asset chain = Asset::create(Asset::Class, "Chain");
    Sheet& events = chain.sheets[0];
    int32_t previous = 1;
    for (int i = 0; i < 100000; ++i) {
        const int32_t next = chain.addNode(events, "Print", 0, 0, json::object())->id;
        events.links.push_back({previous, "Then", next, "In"});
        if (i % 3 == 0) {
            const int32_t feeder = chain.addNode(events, "MakeString", 0, 0, json::object())->id;
            events.links.push_back({feeder, "Result", next, "Text"});
        }
        previous = next;
    }
    const auto started = std::chrono::steady_clock::now();
    chain.arrange(events);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2));
    EXPECT_EQ(events.nodes.back().type, "MakeString");
    EXPECT_GT(events.findNode(previous)->x, 330.0f * 99999); // every third node sits a feeder column further
}

} // namespace
