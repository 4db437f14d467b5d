// Node pins and titles.
//
// A node's pins start as a copy of its catalogue entry's pins; then the first rule for its type reworks them from
// the node's props, its sheet and the asset: the outputs of a Sequence, the cases of a switch, the parameters of
// the function, macro, event or dispatcher a call names, the type of the variable a variable node reads. Pins put
// "before Then" go in front of the exec output Then, after the inputs already there, or to the end when there is
// no Then (a pure call has none).
//
// Four types take the element type of the array that feeds their "Array" pin (a For Each Loop fed with an array
// of int gets an Element of kind int), which means computing the pins of the feeding node, which may itself be fed
// the same way. That walk keeps its own stack rather than recursing, so a long chain cannot exhaust the thread's
// stack, and a node reached again while it is being typed contributes its untyped pins, so a loop of such nodes
// ends.

#include "script/graph/NodePins.h"

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

namespace KGraph {

namespace {

const PinType kAnyType{PinKind::Any, PinKind::Any, PinKind::String};

void inputsBeforeThen(std::vector<Pin>& pins, const std::vector<Variable>& variables, bool ownValues) {
    for (const Variable& variable : variables) {
        const nlohmann::json value =
            ownValues && !variable.value.is_null() ? variable.value : defaultValue(variable.type);
        insertPinBefore(pins, "Then", makePin(variable.name, variable.type, false, value));
    }
}

/// The pins of a call of a function sheet: no exec pins when it is pure, its inputs before Then, its outputs last.
void callPins(std::vector<Pin>& pins, const Sheet& function) {
    if (function.pure) {
        pins.clear();
    }
    inputsBeforeThen(pins, function.inputs, true);
    pinsFromVariables(pins, function.outputs, true);
}

/// Case outputs of a switch: the element's text (strings themselves, numbers cut to whole numbers).
std::string caseText(const nlohmann::json& element) {
    if (element.is_string()) {
        return element.get<std::string>();
    }
    if (element.is_number_integer() && !element.is_number_unsigned()) {
        return std::to_string(element.get<int64_t>());
    }
    if (element.is_number()) {
        return std::to_string(saturatingInt64(element.get<double>()));
    }
    return element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const Node* findCustomEvent(const Asset& asset, const std::string& name) {
    auto named = [&](const Node& node) {
        const auto found = node.props.is_object() ? node.props.find("name") : node.props.end();
        return found != node.props.end() && found->is_string() && found->get_ref<const std::string&>() == name;
    };
    for (const Sheet& sheet : asset.sheets) {
        for (const Node& node : sheet.nodes) {
            if (node.type == "Event.Custom" && named(node)) {
                return &node;
            }
        }
    }
    for (const Node& node : asset.inherited.custom_events) {
        if (named(node)) {
            return &node;
        }
    }
    return nullptr;
}

const Variable* findLocal(const Sheet& sheet, const std::string& name) {
    for (const std::vector<Variable>* list : {&sheet.locals, &sheet.inputs}) {
        for (const Variable& variable : *list) {
            if (variable.name == name) {
                return &variable;
            }
        }
    }
    return nullptr;
}

void typeValuePins(std::vector<Pin>& pins, const Variable* variable, bool labelWithName, const std::string& name) {
    const PinType type = variable ? variable->type : kAnyType;
    for (Pin& pin : pins) {
        if (pin.name != "Value") {
            continue;
        }
        pin.type = type;
        if (!pin.is_output) {
            pin.value = defaultValue(type);
        } else if (labelWithName) {
            pin.label = name;
        }
    }
}

/// Every rule but the element typing.
std::vector<Pin> basePins(const Asset& asset, const Sheet& sheet, const Node& node, std::string* problem) {
    const NodeType* entry = findNodeType(node.type);
    std::vector<Pin> pins = entry ? entry->pins : std::vector<Pin>();
    const std::string& type = node.type;
    if (type == "Sequence") {
        pins.resize(std::min<std::size_t>(pins.size(), 1));
        const int64_t count = std::clamp<int64_t>(node.intProp("count", 2, problem), 1, 32);
        for (int64_t i = 0; i < count; ++i) {
            pins.push_back(makePin("Then " + std::to_string(i), {PinKind::Exec, PinKind::Any, PinKind::String}, true,
                                   nullptr));
            pins.back().label = pins.back().name;
        }
    } else if (type == "SwitchInt" || type == "SwitchString") {
        std::optional<Pin> last;
        if (!pins.empty()) {
            last = std::move(pins.back());
            pins.pop_back();
        }
        const auto cases = node.props.find("cases");
        if (cases != node.props.end() && cases->is_array()) {
            for (const nlohmann::json& element : *cases) {
                const std::string text = caseText(element);
                pins.push_back(makePin("Case " + text, {PinKind::Exec, PinKind::Any, PinKind::String}, true, nullptr));
                pins.back().label = text;
            }
        }
        if (last) {
            pins.push_back(std::move(*last));
        }
    } else if (type == "MakeArray") {
        const PinType element = parseType(node.textProp("type", "any", problem));
        const int64_t count = node.intProp("count", 2, problem);
        pins.clear();
        for (int64_t i = 0; i < std::min<int64_t>(count, 64); ++i) {
            pins.push_back(makePin("Item " + std::to_string(i), element, false, defaultValue(element)));
        }
        pins.push_back(makePin("Array", {PinKind::Array, element.kind, PinKind::String}, true, nullptr));
    } else if (type == "Literal") {
        pins.clear();
        pins.push_back(makePin("Value", parseType(node.textProp("type", "any", problem)), true, nullptr));
    } else if (type == "Reroute") {
        const PinType routed = parseType(node.textProp("type", "any", problem));
        pins = {makePin("In", routed, false, nullptr), makePin("Out", routed, true, nullptr)};
        pins[1].label.clear();
    } else if (type == "Event.Custom") {
        pinsFromVariables(pins, node.paramList("inputs", problem), true);
    } else if (type == "CallEvent") {
        if (const Node* event = findCustomEvent(asset, node.textProp("event", "", problem))) {
            inputsBeforeThen(pins, event->paramList("inputs", problem), false);
        }
    } else if (type == "CallFunction") {
        const Sheet* function = asset.findSheet(node.textProp("function", "", problem));
        if (function && function->kind == Sheet::Function) {
            callPins(pins, *function);
        }
    } else if (type == "CallMacro") {
        if (node.props.contains("library")) {
            pinsFromVariables(pins, node.paramList("inputs", problem), false);
            pinsFromVariables(pins, node.paramList("outputs", problem), true);
        } else if (const Sheet* macro = asset.findSheet(node.textProp("macro", "", problem));
                   macro && macro->kind == Sheet::Macro) {
            pinsFromVariables(pins, macro->inputs, false);
            pinsFromVariables(pins, macro->outputs, true);
        }
    } else if (type == "FunctionEntry" || type == "Return") {
        if (sheet.pure) {
            pins.clear();
        }
        if (type == "FunctionEntry") {
            pinsFromVariables(pins, sheet.inputs, true);
        } else {
            pinsFromVariables(pins, sheet.outputs, false);
        }
    } else if (type == "MacroInputs") {
        pinsFromVariables(pins, sheet.inputs, true);
    } else if (type == "MacroOutputs") {
        pinsFromVariables(pins, sheet.outputs, false);
    } else if (type == "VarGet" || type == "VarSet") {
        const std::string name = node.textProp("var", "", problem);
        typeValuePins(pins, asset.findVariable(name), type == "VarGet", name);
    } else if (type == "LocalGet" || type == "LocalSet") {
        const std::string name = node.textProp("var", "", problem);
        typeValuePins(pins, findLocal(sheet, name), type == "LocalGet", name);
    } else if (type == "DispatcherCall") {
        if (const Dispatcher* dispatcher = asset.findDispatcher(node.textProp("dispatcher", "", problem))) {
            inputsBeforeThen(pins, dispatcher->params, false);
        }
    } else if (type == "DispatcherBind") {
        std::vector<Variable> params = node.paramList("outputs", problem);
        if (params.empty()) {
            if (const Dispatcher* dispatcher = asset.findDispatcher(node.textProp("dispatcher", "", problem))) {
                params = dispatcher->params;
            }
        }
        pinsFromVariables(pins, params, true);
    } else if (type == "InterfaceCall") {
        inputsBeforeThen(pins, node.paramList("inputs", problem), false);
        pinsFromVariables(pins, node.paramList("outputs", problem), true);
    } else if (type == "Cast") {
        const std::string label = "As " + node.textProp("class", "Class", problem);
        for (Pin& pin : pins) {
            if (pin.name == "As Class") {
                pin.label = label;
            }
        }
    } else if (type == "CallParent") {
        if (const Sheet* inherited = asset.findInheritedSheet(node.textProp("function", "", problem))) {
            callPins(pins, *inherited);
        } else {
            if (node.boolProp("pure", false, problem)) {
                pins.clear();
            }
            inputsBeforeThen(pins, node.paramList("inputs", problem), false);
            pinsFromVariables(pins, node.paramList("outputs", problem), true);
        }
    } else if (type == "CallLibrary") {
        if (node.boolProp("pure", false, problem)) {
            pins.clear();
        }
        inputsBeforeThen(pins, node.paramList("inputs", problem), true);
        pinsFromVariables(pins, node.paramList("outputs", problem), true);
    } else if (type == "SpawnActor") {
        const std::string cls = node.textProp("class", "", problem);
        for (Pin& pin : pins) {
            if (pin.name == "Class") {
                pin.value = cls;
            }
        }
        inputsBeforeThen(pins, node.paramList("inputs", problem), true);
    }
    return pins;
}

bool isTypedByArray(const std::string& type) {
    return type == "ForEach" || type == "ForEachWithBreak" || type == "ArrayGet" || type == "ArrayRandom";
}

/// Types the Element and Array pins from the feeder's output `fromPin` when that is an array.
void applyFeeder(std::vector<Pin>& pins, const std::vector<Pin>& feeder, const std::string& fromPin) {
    for (const Pin& output : feeder) {
        if (!output.is_output || output.name != fromPin || output.type.kind != PinKind::Array) {
            continue;
        }
        for (Pin& pin : pins) {
            if (pin.name == "Element") {
                pin.type = {output.type.element, PinKind::Any, PinKind::String};
            } else if (pin.name == "Array") {
                pin.type = output.type;
            }
        }
    }
}

/// The wires into "Array" pins and the first node of each id, for walks deeper than one node.
struct FeederIndex {
    std::unordered_map<int32_t, std::vector<std::size_t>> arrayLinks;
    std::unordered_map<int32_t, const Node*> firstNode;

    explicit FeederIndex(const Sheet& sheet) {
        for (std::size_t i = 0; i < sheet.links.size(); ++i) {
            if (sheet.links[i].to_pin == "Array") {
                arrayLinks[sheet.links[i].to_node].push_back(i);
            }
        }
        for (const Node& node : sheet.nodes) {
            firstNode.emplace(node.id, &node);
        }
    }
};

/// The pins of a node of the four array-typed types: its own rules, then the type of what feeds its "Array".
std::vector<Pin> typedPins(const Asset& asset, const Sheet& sheet, const Node& node, std::string* problem) {
    struct Frame {
        const Node* node;
        std::vector<Pin> pins;
        std::vector<std::size_t> links; ///< the wires into its "Array", in link order
        std::size_t next = 0;
    };
    std::optional<FeederIndex> index;
    auto frameFor = [&](const Node& of) {
        Frame frame{&of, basePins(asset, sheet, of, problem), {}, 0};
        if (!index) {
            for (std::size_t i = 0; i < sheet.links.size(); ++i) {
                if (sheet.links[i].to_node == of.id && sheet.links[i].to_pin == "Array") {
                    frame.links.push_back(i);
                }
            }
        } else if (const auto found = index->arrayLinks.find(of.id); found != index->arrayLinks.end()) {
            frame.links = found->second;
        }
        return frame;
    };
    auto feederOf = [&](int32_t id) -> const Node* {
        if (!index) {
            return sheet.findNode(id);
        }
        const auto found = index->firstNode.find(id);
        return found == index->firstNode.end() ? nullptr : found->second;
    };

    std::vector<Frame> stack;
    std::set<const Node*> typing; // nodes on the stack
    std::unordered_map<const Node*, std::vector<Pin>> typed;
    stack.push_back(frameFor(node));
    typing.insert(&node);
    std::optional<std::vector<Pin>> returned;
    while (true) {
        Frame& frame = stack.back();
        if (returned) {
            applyFeeder(frame.pins, *returned, sheet.links[frame.links[frame.next]].from_pin);
            returned.reset();
            ++frame.next;
        }
        const Node* descend = nullptr;
        for (; frame.next < frame.links.size(); ++frame.next) {
            const Link& link = sheet.links[frame.links[frame.next]];
            const Node* feeder = feederOf(link.from_node);
            if (!feeder || feeder == frame.node || feeder->type == frame.node->type) {
                continue;
            }
            if (!isTypedByArray(feeder->type) || typing.count(feeder)) {
                applyFeeder(frame.pins, basePins(asset, sheet, *feeder, problem), link.from_pin);
            } else if (const auto done = typed.find(feeder); done != typed.end()) {
                applyFeeder(frame.pins, done->second, link.from_pin);
            } else {
                descend = feeder;
                break;
            }
        }
        if (descend) {
            if (!index) {
                index.emplace(sheet);
            }
            Frame child = frameFor(*descend);
            stack.push_back(std::move(child));
            typing.insert(descend);
            continue;
        }
        Frame finished = std::move(stack.back());
        stack.pop_back();
        typing.erase(finished.node);
        if (stack.empty()) {
            return std::move(finished.pins);
        }
        typed[finished.node] = finished.pins;
        returned = std::move(finished.pins);
    }
}

std::string spawnTitle(const std::string& cls) {
    const std::string fallback = "Spawn Actor from Class";
    if (cls.empty()) {
        return fallback;
    }
    std::string rest = cls;
    if (const std::size_t slash = rest.find_last_of("/\\"); slash != std::string::npos) {
        rest = rest.substr(slash + 1);
    }
    if (rest.empty()) {
        return fallback;
    }
    if (const std::size_t dot = rest.rfind('.'); dot != std::string::npos) {
        rest = rest.substr(0, dot);
    }
    return rest.empty() ? fallback : "SpawnActor " + rest;
}

} // namespace

Pin makePin(const std::string& name, PinType type, bool isOutput, const nlohmann::json& value) {
    Pin pin;
    pin.name = name;
    pin.type = type;
    pin.is_output = isOutput;
    pin.value = value;
    pin.label = name == "In" || name == "Then" ? std::string() : name;
    return pin;
}

void insertPinBefore(std::vector<Pin>& pins, const std::string& name, const Pin& pin) {
    const auto at = std::find_if(pins.begin(), pins.end(), [&](const Pin& p) { return p.name == name; });
    pins.insert(at, pin);
}

void pinsFromVariables(std::vector<Pin>& pins, const std::vector<Variable>& variables, bool isOutput) {
    for (const Variable& variable : variables) {
        const nlohmann::json value = isOutput                    ? nlohmann::json()
                                     : !variable.value.is_null() ? variable.value
                                                                 : defaultValue(variable.type);
        pins.push_back(makePin(variable.name, variable.type, isOutput, value));
    }
}

void addOutputPin(NodeType& type, const std::string& name, PinType pinType) {
    type.pins.push_back(makePin(name, pinType, true, nullptr));
}

std::vector<Pin> nodePins(const Asset& asset, const Sheet& sheet, const Node& node, std::string* problem) {
    if (isTypedByArray(node.type)) {
        return typedPins(asset, sheet, node, problem);
    }
    return basePins(asset, sheet, node, problem);
}

std::string nodeTitle(const Asset& asset, const Node& node, std::string* problem) {
    const std::string& type = node.type;
    auto text = [&](const char* prop, const char* fallback) { return node.textProp(prop, fallback, problem); };
    if (type == "VarGet" || type == "LocalGet") {
        return "Get " + text("var", "?");
    }
    if (type == "VarSet" || type == "LocalSet") {
        return "Set " + text("var", "?");
    }
    if (type == "CallFunction" || type == "CallLibrary") {
        return text("function", "?");
    }
    if (type == "CallMacro") {
        return text("macro", "?");
    }
    if (type == "CallEvent") {
        return text("event", "?");
    }
    if (type == "Event.Custom") {
        return text("name", "Custom Event");
    }
    if (type == "Event.InputAction") {
        return "Input Action " + text("action", "?");
    }
    if (type == "Event.Key") {
        return "Key " + text("key", "?");
    }
    if (type == "Event.Signal") {
        return "Signal " + text("signal", "?");
    }
    if (type == "DispatcherCall") {
        return "Call " + text("dispatcher", "?");
    }
    if (type == "DispatcherBind") {
        return "Bind Event to " + text("dispatcher", "?");
    }
    if (type == "DispatcherUnbind") {
        return "Unbind All from " + text("dispatcher", "?");
    }
    if (type == "InterfaceCall") {
        return text("function", "?") + " (" + text("interface", "Interface") + ")";
    }
    if (type == "Cast") {
        return "Cast To " + text("class", "?");
    }
    if (type == "CallParent") {
        return "Parent: " + text("title", text("function", "?").c_str());
    }
    if (type == "SpawnActor") {
        return spawnTitle(text("class", ""));
    }
    if (type == "FunctionEntry") {
        return "Function";
    }
    if (type == "Comment") {
        return text("text", "Comment");
    }
    const NodeType* entry = findNodeType(type);
    return entry ? entry->title : "Unknown node (" + type + ")";
}

bool canConnect(PinType output, PinType input, bool* needsText) {
    if (needsText) {
        *needsText = false;
    }
    // A kind outside 0..13 is any.
    auto known = [](PinKind kind) {
        const int32_t number = static_cast<int32_t>(kind);
        return number >= 0 && number <= 13 ? kind : PinKind::Any;
    };
    const PinKind out = known(output.kind);
    const PinKind in = known(input.kind);
    output.element = known(output.element);
    input.element = known(input.element);
    auto isAny = [](PinKind kind) { return kind == PinKind::Any; };
    if (out == PinKind::Exec) {
        return in == PinKind::Exec;
    }
    if (in == PinKind::Exec || in == PinKind::Delegate) {
        return out == in;
    }
    if (out == PinKind::Delegate) {
        return false;
    }
    if (isAny(out) || isAny(in)) {
        return true;
    }
    if (in == PinKind::String) {
        if (needsText) {
            *needsText = out != PinKind::String;
        }
        return true;
    }
    if (out == PinKind::Array) {
        return in == PinKind::Array &&
               (output.element == input.element || isAny(output.element) || isAny(input.element) ||
                (output.element == PinKind::Int && input.element == PinKind::Float));
    }
    if (in == PinKind::Array) {
        return false;
    }
    if (out == PinKind::Map) {
        return in == PinKind::Map &&
               (output.element == input.element || isAny(output.element) || isAny(input.element)) &&
               output.key == input.key;
    }
    if (in == PinKind::Map) {
        return false;
    }
    if (out == in) {
        return true;
    }
    return (out == PinKind::Int && in == PinKind::Float) || (out == PinKind::Vec3 && in == PinKind::Rotator) ||
           (out == PinKind::Rotator && in == PinKind::Vec3);
}

} // namespace KGraph
