// Collapsing a selection of nodes into a new function.
//
// The selected nodes move into a new function sheet of the same asset, with an entry node and a return node wired
// to them, and one call node takes their place, wired to what they were wired to. Wires that cross the selection's
// edge decide the function's shape: the exec wire that enters (at most one place) runs the call, the one that
// leaves (at most one place) continues after it, each outside source of data becomes one input and each inside
// source that feeds the outside one output. Every check runs before anything changes.

#include "script/graph/NodePins.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace KGraph {

namespace {

using PinEnd = std::pair<int32_t, std::string>; // node id, pin name

bool hasExecPin(const std::vector<Pin>& pins) {
    return std::any_of(pins.begin(), pins.end(), [](const Pin& pin) { return isExecKind(pin.type.kind); });
}

const Pin* findPinIn(const std::vector<Pin>& pins, const std::string& name, bool isOutput) {
    for (const Pin& pin : pins) {
        if (pin.name == name && pin.is_output == isOutput) {
            return &pin;
        }
    }
    return nullptr;
}

struct Crossing {
    const Link* link;
    PinType type;
};

/// What a collapse found out about the selection before it changes anything.
struct CollapsePlan {
    std::vector<int32_t> moved; ///< ascending ids
    std::set<int32_t> movedSet;
    std::vector<Crossing> execIn, dataIn, execOut, dataOut;
    std::vector<PinEnd> entries, exits;
    bool pure = true;
};

const char* selectionProblem(const Node& node) {
    const NodeType* type = findNodeType(node.type);
    const std::string& name = node.type;
    if ((type && type->event) || name == "FunctionEntry" || name == "Return" || name == "MacroInputs" ||
        name == "MacroOutputs") {
        return "events, the entry and the return node cannot be collapsed";
    }
    if (name == "Delay" || name == "RetriggerableDelay" || name == "SetTimer") {
        return "a function cannot wait: Delay and timers stay in the event graph";
    }
    if (name == "LocalGet" || name == "LocalSet") {
        return "local variables belong to the function they are in";
    }
    return nullptr;
}

void addDistinct(std::vector<PinEnd>& list, PinEnd end) {
    if (std::find(list.begin(), list.end(), end) == list.end()) {
        list.push_back(std::move(end));
    }
}

} // namespace

bool Asset::collapseToFunction(Sheet& sheet, const std::set<int>& selection, const std::string& wish,
                               std::string* error) {
    auto refuse = [&](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    CollapsePlan plan;
    for (const int id : selection) {
        const Node* node = sheet.findNode(id);
        if (!node) {
            continue;
        }
        if (const char* problem = selectionProblem(*node)) {
            return refuse(problem);
        }
        if (node->type != "Comment") {
            plan.moved.push_back(node->id);
            plan.movedSet.insert(node->id);
        }
    }
    if (plan.moved.empty()) {
        return refuse("nothing to collapse");
    }

    std::string problem;
    std::map<int32_t, std::vector<Pin>> pins; // of the nodes the wires touch and of the moved nodes
    auto pinsOf = [&](int32_t id) -> const std::vector<Pin>* {
        if (const auto found = pins.find(id); found != pins.end()) {
            return &found->second;
        }
        const Node* node = sheet.findNode(id);
        if (!node) {
            return nullptr;
        }
        return &pins.emplace(id, nodePins(*this, sheet, *node, &problem)).first->second;
    };
    for (const Link& link : sheet.links) {
        const bool fromInside = plan.movedSet.count(link.from_node) != 0;
        const bool toInside = plan.movedSet.count(link.to_node) != 0;
        if (fromInside == toInside) {
            continue;
        }
        Crossing crossing{&link, {PinKind::Any, PinKind::Any, PinKind::String}};
        bool exec = false;
        const std::vector<Pin>* fromPins = pinsOf(link.from_node);
        if (const Pin* pin = fromPins ? findPinIn(*fromPins, link.from_pin, true) : nullptr) {
            exec = isExecKind(pin->type.kind);
            crossing.type = exec ? PinType{PinKind::Exec, PinKind::Any, PinKind::String} : pin->type;
        }
        (toInside ? (exec ? plan.execIn : plan.dataIn) : (exec ? plan.execOut : plan.dataOut)).push_back(crossing);
    }
    for (const int32_t id : plan.moved) {
        if (hasExecPin(*pinsOf(id))) {
            plan.pure = false;
        }
    }
    if (!problem.empty()) {
        return refuse(problem);
    }
    for (const Crossing& in : plan.execIn) {
        addDistinct(plan.entries, {in.link->to_node, in.link->to_pin});
    }
    for (const Crossing& out : plan.execOut) {
        addDistinct(plan.exits, {out.link->from_node, out.link->from_pin});
    }
    if (plan.entries.size() > 1) {
        return refuse("the exec wires enter the selection in more than one place");
    }
    if (plan.exits.size() > 1) {
        return refuse("the exec wires leave the selection in more than one place");
    }
    if (!plan.pure && plan.entries.empty()) {
        return refuse("nothing runs the selection: wire an exec pin into it first");
    }
    if (!plan.pure && plan.exits.empty() && !plan.dataOut.empty()) {
        return refuse("the selection gives values but its exec wire does not go on to a node outside it");
    }
    if (next_id < 1 || next_id > kMaxNodeId - 2) {
        return refuse("the graph has no node ids left");
    }

    // The function's parameters: one input per outside source, one output per inside source.
    Sheet function;
    function.kind = Sheet::Function;
    function.name = uniqueName(wish.empty() ? std::string("NewFunction") : wish);
    function.pure = plan.pure;
    std::map<PinEnd, std::string> inputNames, outputNames;
    for (const Crossing& in : plan.dataIn) {
        const PinEnd source{in.link->from_node, in.link->from_pin};
        if (inputNames.count(source)) {
            continue;
        }
        Variable input;
        input.name = uniqueParamName(function.inputs, in.link->to_pin);
        input.type = in.type;
        if (input.type.kind == PinKind::Any) {
            const std::vector<Pin>* inside = pinsOf(in.link->to_node);
            const Pin* pin = inside ? findPinIn(*inside, in.link->to_pin, false) : nullptr;
            input.type = pin ? pin->type : PinType{};
            if (input.type.kind == PinKind::Delegate) {
                input.type = {PinKind::Exec, PinKind::Any, PinKind::String};
            }
        }
        inputNames[source] = input.name;
        function.inputs.push_back(std::move(input));
    }
    for (const Crossing& out : plan.dataOut) {
        const PinEnd source{out.link->from_node, out.link->from_pin};
        if (outputNames.count(source)) {
            continue;
        }
        Variable output;
        output.name = uniqueParamName(function.outputs, out.link->from_pin);
        output.type = out.type;
        outputNames[source] = output.name;
        function.outputs.push_back(std::move(output));
    }

    // The moved nodes and their inner wires.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (std::size_t i = 0; i < plan.moved.size(); ++i) {
        const Node& node = *sheet.findNode(plan.moved[i]);
        minX = i == 0 ? node.x : std::min(minX, node.x);
        minY = i == 0 ? node.y : std::min(minY, node.y);
        maxX = i == 0 ? node.x : std::max(maxX, node.x);
        maxY = i == 0 ? node.y : std::max(maxY, node.y);
        function.nodes.push_back(node);
    }
    for (const Link& link : sheet.links) {
        if (plan.movedSet.count(link.from_node) && plan.movedSet.count(link.to_node)) {
            function.links.push_back(link);
        }
    }
    // The crossing wires point into `sheet`, which must stay where it is until they have been used: copy them.
    auto copies = [](const std::vector<Crossing>& list) {
        std::vector<Link> links;
        for (const Crossing& crossing : list) {
            links.push_back(*crossing.link);
        }
        return links;
    };
    const std::vector<Link> execIn = copies(plan.execIn), dataIn = copies(plan.dataIn);
    const std::vector<Link> execOut = copies(plan.execOut), dataOut = copies(plan.dataOut);

    const std::ptrdiff_t sheetIndex = &sheet - sheets.data();
    const bool ownSheet = sheetIndex >= 0 && sheetIndex < std::ptrdiff_t(sheets.size());
    Sheet& added = sheets.emplace_back(std::move(function));
    Sheet& target = ownSheet ? sheets[std::size_t(sheetIndex)] : sheet;
    const int32_t entry = addNode(added, "FunctionEntry", minX - 320.0f, minY, nlohmann::json::object())->id;
    const int32_t result = addNode(added, "Return", maxX + 380.0f, minY, nlohmann::json::object())->id;
    const int32_t call = addNode(target, "CallFunction", (minX + maxX) / 2.0f, (minY + maxY) / 2.0f,
                                 {{"function", added.name}})
                             ->id;

    if (!plan.entries.empty()) {
        added.links.push_back({entry, "Then", plan.entries[0].first, plan.entries[0].second});
    }
    if (!plan.exits.empty()) {
        added.links.push_back({plan.exits[0].first, plan.exits[0].second, result, "In"});
    }
    for (const Link& link : dataIn) {
        added.links.push_back({entry, inputNames[{link.from_node, link.from_pin}], link.to_node, link.to_pin});
    }
    std::set<PinEnd> linked;
    for (const Link& link : dataOut) {
        const PinEnd source{link.from_node, link.from_pin};
        if (linked.insert(source).second) {
            added.links.push_back({link.from_node, link.from_pin, result, outputNames[source]});
        }
    }

    std::erase_if(target.links, [&](const Link& link) {
        return plan.movedSet.count(link.from_node) != 0 || plan.movedSet.count(link.to_node) != 0;
    });
    std::erase_if(target.nodes, [&](const Node& node) { return plan.movedSet.count(node.id) != 0; });
    for (const Link& link : execIn) {
        target.links.push_back({link.from_node, link.from_pin, call, "In"});
    }
    for (const Link& link : execOut) {
        target.links.push_back({call, "Then", link.to_node, link.to_pin});
    }
    linked.clear();
    for (const Link& link : dataIn) {
        const PinEnd source{link.from_node, link.from_pin};
        if (linked.insert(source).second) {
            target.links.push_back({link.from_node, link.from_pin, call, inputNames[source]});
        }
    }
    for (const Link& link : dataOut) {
        target.links.push_back({call, outputNames[{link.from_node, link.from_pin}], link.to_node, link.to_pin});
    }
    return true;
}

} // namespace KGraph
