// Laying wires.
//
// A wire runs from an output pin to an input pin of the same sheet; the caller may name its ends in either
// order. Every check (the nodes, the pins, their types) runs before a link is touched, so a refusal leaves the
// sheet exactly as it was. An exec output leads to one wire and a data input takes one wire: laying a second
// replaces the first. A delegate output counts as an exec output throughout. A Reroute of type any takes the type
// of the first wire that gives it one.

#include "script/graph/NodePins.h"

namespace KGraph {

namespace {

const Pin* firstPin(const std::vector<Pin>& pins, const std::string& name, int direction) {
    for (const Pin& pin : pins) {
        if (pin.name == name && (direction < 0 || pin.is_output == (direction == 1))) {
            return &pin;
        }
    }
    return nullptr;
}

bool refuse(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
    return false;
}

/// Gives a Reroute of type any the type of the pin at its other end.
void typeReroute(Node& node, PinType other) {
    if (node.type != "Reroute" || other.kind == PinKind::Any) {
        return;
    }
    if (parseType(node.textProp("type", "any", nullptr)).kind == PinKind::Any) {
        node.props["type"] = typeName(other);
    }
}

} // namespace

bool Asset::findPin(const Sheet& sheet, const Node& node, const std::string& name, int direction, Pin& out) const {
    const std::vector<Pin> pins = nodePins(*this, sheet, node);
    const Pin* found = firstPin(pins, name, direction);
    if (!found) {
        return false;
    }
    out = *found;
    return true;
}

bool Asset::connect(Sheet& sheet, int32_t fromNode, const std::string& fromPin, int32_t toNode,
                    const std::string& toPin, std::string* error) {
    Node* from = sheet.findNode(fromNode);
    Node* to = sheet.findNode(toNode);
    if (!from || !to) {
        return refuse(error, "the node does not exist");
    }
    if (fromNode == toNode) {
        return refuse(error, "a node cannot be wired to itself");
    }
    std::string problem;
    const std::vector<Pin> fromPins = nodePins(*this, sheet, *from, &problem);
    const std::vector<Pin> toPins = nodePins(*this, sheet, *to, &problem);
    if (!problem.empty()) {
        return refuse(error, problem);
    }
    const Pin* output = firstPin(fromPins, fromPin, 1);
    const Pin* input = firstPin(toPins, toPin, 0);
    if (!output || !input) {
        if (firstPin(toPins, toPin, 1) && firstPin(fromPins, fromPin, 0)) {
            return connect(sheet, toNode, toPin, fromNode, fromPin, error);
        }
        if (!firstPin(fromPins, fromPin, -1)) {
            return refuse(error, "no pin '" + fromPin + "' on " + nodeTitle(*this, *from));
        }
        if (!firstPin(toPins, toPin, -1)) {
            return refuse(error, "no pin '" + toPin + "' on " + nodeTitle(*this, *to));
        }
        return refuse(error, firstPin(fromPins, fromPin, -1)->is_output ? "both pins are outputs"
                                                                         : "both pins are inputs");
    }
    PinType outputType = output->type;
    if (outputType.kind == PinKind::Delegate) {
        outputType = {PinKind::Exec, PinKind::Any, PinKind::String};
    }
    const PinType inputType = input->type;
    if (!canConnect(outputType, inputType)) {
        return refuse(error, std::string(kindDisplayName(outputType.kind)) + " is not compatible with " +
                                 kindDisplayName(inputType.kind));
    }
    if (outputType.kind == PinKind::Exec) {
        std::erase_if(sheet.links,
                      [&](const Link& link) { return link.from_node == fromNode && link.from_pin == fromPin; });
    } else {
        std::erase_if(sheet.links, [&](const Link& link) { return link.to_node == toNode && link.to_pin == toPin; });
    }
    sheet.links.push_back({fromNode, fromPin, toNode, toPin});
    typeReroute(*from, inputType);
    typeReroute(*to, outputType);
    return true;
}

} // namespace KGraph
