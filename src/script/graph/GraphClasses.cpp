// Class assets: kinds, engine base classes, event signatures, the default loader and inheritance.
//
// A Schematic class names its parent: an engine base class or the path of another Schematic class file. The
// resolution walks that chain through a resolver, nearest parent first, and stops at an engine class, at a name
// met before (a loop), after 33 ancestors, at a file it cannot read or at an asset that is no Schematic class.
// It then merges the ancestors from the farthest to the nearest, so a nearer parent's member of a name replaces a
// farther one in its place: variables (private ones stay with their class; class defaults set inherited values),
// dispatchers, function signatures, custom events, event methods, interfaces and components (each ancestor's
// component overrides patch what came before it, by JSON merge patch). A class always ends with a root component.

#include "script/graph/GraphClasses.h"

#include "script/graph/NodeCatalogue.h"

#include "files/project/Projects.h"

#include <algorithm>
#include <set>

namespace KGraph {

namespace {

constexpr SignatureRow kEventRows[] = {
    {"Event.BeginPlay", "ev_BeginPlay", "start", "Begin Play", "", ""},
    {"Event.Tick", "ev_Tick", "update", "Tick", "dt", "Delta Seconds:float"},
    {"Event.FixedTick", "ev_FixedTick", "fixed_update", "Fixed Tick", "step", "Step:float"},
    {"Event.EndPlay", "ev_EndPlay", "on_end_play", "End Play", "", ""},
    {"Event.OverlapBegin", "ev_OverlapBegin", "on_enter", "Overlap Begin", "other", "Other Actor:actor"},
    {"Event.OverlapEnd", "ev_OverlapEnd", "on_exit", "Overlap End", "other", "Other Actor:actor"},
    {"Event.TriggerEnter", "ev_TriggerEnter", "on_trigger_enter", "Entered a Trigger", "trigger", "Trigger:actor"},
    {"Event.TriggerExit", "ev_TriggerExit", "on_trigger_exit", "Left a Trigger", "trigger", "Trigger:actor"},
    {"Event.PlayerEnter", "ev_PlayerEnter", "on_player_enter", "Player Near", "player", "Player:actor"},
    {"Event.PlayerExit", "ev_PlayerExit", "on_player_exit", "Player Away", "player", "Player:actor"},
    {"Event.Interact", "ev_Interact", "on_interact", "Interact", "", ""},
    {"Event.AnyDamage", "ev_AnyDamage", "on_any_damage", "Any Damage", "damage, instigator",
     "Damage:float; Instigator:actor"},
    {"Event.Construction", "ev_Construction", "construct", "Construction Script", "", ""},
};

FunctionSignature inputSignature(const std::string& method, const std::string& title) {
    return makeSignature(method, "update", title, "dt", "Delta Seconds:float");
}

FunctionSignature signalSignature(const std::string& method, const std::string& title) {
    return makeSignature(method, "", title, "arg", "Arg:any");
}

GraphPathHook& graphPathHook() {
    static GraphPathHook hook;
    return hook;
}

/// Replaces every entry of the name by `item`, or appends it when none has the name.
template <typename List, typename Item> void replaceOrAppend(List& list, const Item& item) {
    bool replaced = false;
    for (auto& entry : list) {
        if (entry.name == item.name) {
            entry = item;
            replaced = true;
        }
    }
    if (!replaced) {
        list.push_back(item);
    }
}

/// Merges each object patch of `overrides` into the actor records of the components it names.
void patchComponents(std::vector<Component>& components, const nlohmann::json& overrides) {
    if (!overrides.is_object()) {
        return;
    }
    for (Component& component : components) {
        const auto patch = overrides.find(component.name);
        if (patch != overrides.end() && patch->is_object()) {
            component.actor.merge_patch(*patch);
        }
    }
}

Component rootComponent(std::string_view baseClass) {
    return {"DefaultSceneRoot", "", baseClassComponents(baseClass)};
}

bool hasRoot(const std::vector<Component>& components) {
    return std::any_of(components.begin(), components.end(), [](const Component& c) { return c.parent.empty(); });
}

std::string customEventName(const Node& node) {
    return node.textProp("name", "", nullptr);
}

/// Gathers one ancestor's members into the inheritance record.
void mergeAncestor(Inheritance& inherited, const Asset& ancestor) {
    patchComponents(inherited.components, ancestor.component_overrides);
    inherited.components.insert(inherited.components.end(), ancestor.components.begin(), ancestor.components.end());
    for (const Variable& variable : ancestor.variables) {
        if (!variable.is_private) {
            replaceOrAppend(inherited.variables, variable);
        }
    }
    if (ancestor.class_defaults.is_object()) {
        for (const auto& [name, value] : ancestor.class_defaults.items()) {
            for (Variable& variable : inherited.variables) {
                if (variable.name == name) {
                    variable.value = value;
                }
            }
        }
    }
    for (const Dispatcher& dispatcher : ancestor.dispatchers) {
        replaceOrAppend(inherited.dispatchers, dispatcher);
    }
    for (const Sheet& sheet : ancestor.sheets) {
        if (sheet.kind == Sheet::Function) {
            Sheet signature;
            signature.kind = Sheet::Function;
            signature.name = sheet.name;
            signature.category = sheet.category;
            signature.tooltip = sheet.tooltip;
            signature.pure = sheet.pure;
            signature.inputs = sheet.inputs;
            signature.outputs = sheet.outputs;
            replaceOrAppend(inherited.sheets, signature);
        }
        for (const Node& node : sheet.nodes) {
            const NodeType* type = findNodeType(node.type);
            if (!type || !type->event) {
                continue;
            }
            if (node.type != "Event.Custom") {
                const std::string method = eventSignature(node).method;
                if (!method.empty() && std::find(inherited.event_methods.begin(), inherited.event_methods.end(),
                                                 method) == inherited.event_methods.end()) {
                    inherited.event_methods.push_back(method);
                }
                continue;
            }
            Node reduced;
            reduced.type = node.type;
            const std::string name = customEventName(node);
            reduced.props["name"] = name;
            if (const auto inputs = node.props.find("inputs"); inputs != node.props.end()) {
                reduced.props["inputs"] = *inputs;
            }
            bool matched = false;
            for (Node& entry : inherited.custom_events) {
                if (customEventName(entry) == name) {
                    entry = reduced;
                    matched = true;
                }
            }
            if (!matched && !name.empty()) {
                inherited.custom_events.push_back(std::move(reduced));
            }
        }
    }
    for (const std::string& interfacePath : ancestor.interfaces) {
        if (std::find(inherited.interfaces.begin(), inherited.interfaces.end(), interfacePath) ==
            inherited.interfaces.end()) {
            inherited.interfaces.push_back(interfacePath);
        }
    }
}

} // namespace

// ---- Asset kinds and engine base classes ---------------------------------------------------------------------

const char* kindTitle(uint32_t kind) {
    constexpr const char* titles[] = {"Graph Class",     "Level Graph",      "Interface",
                                      "Schematic Class", "Function Library", "Macro Library"};
    return kind < 6 ? titles[kind] : "Graph Class";
}

const char* kindExtension(int32_t kind) {
    switch (kind) {
    case Asset::Interface:
        return ".kbpi";
    case Asset::Schematic:
        return ".kbp";
    case Asset::FunctionLibrary:
        return ".kbpfl";
    case Asset::MacroLibrary:
        return ".kbpml";
    default:
        return ".kgraph";
    }
}

const std::vector<std::string>& engineBaseClasses() {
    static const std::vector<std::string> classes = {"Actor", "Pawn", "Character"};
    return classes;
}

bool isEngineBaseClass(std::string_view name) {
    const std::vector<std::string>& classes = engineBaseClasses();
    return std::find(classes.begin(), classes.end(), name) != classes.end();
}

std::vector<std::string> engineClassChain(std::string_view name) {
    if (name == "Character") {
        return {"Character", "Pawn", "Actor"};
    }
    if (name == "Pawn") {
        return {"Pawn", "Actor"};
    }
    return {"Actor"};
}

nlohmann::json baseClassComponents(std::string_view name) {
    if (name == "Character") {
        return {{"skeletalMesh", {{"model", "Mannequin"}}}, {"character", nlohmann::json::object()}};
    }
    if (name == "Pawn") {
        return {{"skeletalMesh", {{"model", "Mannequin"}}}, {"wanderAI", {{"radius", 0.0}}}};
    }
    return nlohmann::json::object();
}

// ---- Event signatures ------------------------------------------------------------------------------------------

FunctionSignature makeSignature(std::string_view method, std::string_view hook, std::string_view title,
                                std::string_view luaArgs, std::string_view pins) {
    FunctionSignature signature;
    signature.method = method;
    signature.hook = hook;
    signature.title = title;
    signature.luaArgs = luaArgs;
    for (const SignaturePin& pin : parseSignature(pins)) {
        Variable variable;
        variable.name = pin.name;
        variable.type = pin.type;
        variable.value = defaultValue(pin.type);
        signature.pins.push_back(std::move(variable));
    }
    return signature;
}

FunctionSignature signatureFromRow(const SignatureRow& row) {
    return makeSignature(row[1], row[2], row[3], row[4], row[5]);
}

FunctionSignature eventSignature(const Node& node) {
    if (node.props.is_object() && node.props.contains("method")) {
        const std::string method = node.textProp("method", "", nullptr);
        for (const SignatureRow& row : kEventRows) {
            if (method == row[1]) {
                return signatureFromRow(row);
            }
        }
        if (method.starts_with("ev_Input_")) {
            return inputSignature(method, "Input Action " + method.substr(9));
        }
        if (method.starts_with("ev_Key_")) {
            return inputSignature(method, "Key " + method.substr(7));
        }
        if (method.starts_with("ev_Signal_")) {
            return signalSignature(method, "Signal " + method.substr(10));
        }
        return {};
    }
    for (const SignatureRow& row : kEventRows) {
        if (node.type == row[0]) {
            return signatureFromRow(row);
        }
    }
    if (node.type == "Event.InputAction") {
        const std::string action = node.textProp("action", "", nullptr);
        return inputSignature("ev_Input_" + luaName(action), "Input Action " + action);
    }
    if (node.type == "Event.Key") {
        const std::string key = node.textProp("key", "", nullptr);
        return inputSignature("ev_Key_" + luaName(key), "Key " + key);
    }
    if (node.type == "Event.Signal") {
        const std::string signal = node.textProp("signal", "", nullptr);
        return signalSignature("ev_Signal_" + luaName(signal), "Signal " + signal);
    }
    return {};
}

bool Asset::isPlainChild() const {
    if (!hasGraphParent() || !variables.empty() || !dispatchers.empty() || !components.empty() ||
        !interfaces.empty()) {
        return false;
    }
    for (const Sheet& sheet : sheets) {
        if (sheet.kind != Sheet::Event) {
            return false;
        }
        const bool construction = sheet.name == "ConstructionScript";
        for (const Node& node : sheet.nodes) {
            const bool allowed = node.type == "Comment" ||
                                 (construction && (node.type == "Event.Construction" || node.type == "CallParent"));
            if (!allowed) {
                return false;
            }
        }
    }
    return true;
}

// ---- Loading other graph assets --------------------------------------------------------------------------------

void setGraphPathHook(GraphPathHook hook) {
    graphPathHook() = std::move(hook);
}

bool loadGraphFile(const std::string& path, Asset& asset) {
    std::string file;
    const GraphPathHook& hook = graphPathHook();
    const bool allowed = hook ? hook(path, file) : Projects::resolveContained(path, file);
    return allowed && asset.readFile(file);
}

// ---- Inheritance ---------------------------------------------------------------------------------------------

bool resolveInheritance(Asset& asset, const Resolver& resolver) {
    asset.inherited = Inheritance();
    asset.resolved = true;
    if (asset.kind != Asset::Schematic) {
        return true;
    }
    Inheritance& inherited = asset.inherited;
    inherited.parent = asset.parent.empty() ? std::string("Actor") : asset.parent;
    std::string current = inherited.parent;
    std::set<std::string> visited;
    std::vector<Asset> ancestors;
    while (!isEngineBaseClass(current)) {
        if (!visited.insert(current).second || ancestors.size() >= kMaxAncestors) {
            inherited.error = "the class is its own parent (through " + current + ")";
            break;
        }
        Asset loaded;
        if (!(resolver ? resolver(current, loaded) : loadGraphFile(current, loaded))) {
            inherited.error = "the parent class " + current + " cannot be read";
            break;
        }
        if (loaded.kind != Asset::Schematic) {
            inherited.error = current + " is not a Schematic class";
            break;
        }
        inherited.parent_paths.push_back(current);
        current = loaded.parent.empty() ? std::string("Actor") : loaded.parent;
        ancestors.push_back(std::move(loaded));
    }
    const std::string base = isEngineBaseClass(current) ? current : std::string("Actor");
    inherited.parent_name = ancestors.empty() ? base : ancestors.front().name;
    for (const Asset& ancestor : ancestors) {
        inherited.class_names.push_back(ancestor.name);
    }
    for (std::string& name : engineClassChain(base)) {
        inherited.class_names.push_back(std::move(name));
    }
    if (ancestors.empty()) {
        return inherited.error.empty();
    }
    for (auto ancestor = ancestors.rbegin(); ancestor != ancestors.rend(); ++ancestor) {
        mergeAncestor(inherited, *ancestor);
    }
    if (!hasRoot(inherited.components)) {
        inherited.components.insert(inherited.components.begin(), rootComponent(base));
    }
    return inherited.error.empty();
}

std::vector<Component> Asset::allComponents() const {
    std::vector<Component> list = inherited.components;
    patchComponents(list, component_overrides);
    list.insert(list.end(), components.begin(), components.end());
    if (!list.empty() && hasRoot(list)) {
        return list;
    }
    if (kind == Schematic) {
        list.insert(list.begin(), rootComponent(isEngineBaseClass(parent) ? std::string_view(parent) : "Actor"));
    }
    return list;
}

std::vector<Variable> Asset::spawnParameters() const {
    std::vector<Variable> list;
    for (const Variable& variable : inherited.variables) {
        if (!variable.expose_on_spawn) {
            continue;
        }
        Variable parameter = variable;
        if (class_defaults.is_object()) {
            if (const auto found = class_defaults.find(variable.name); found != class_defaults.end()) {
                parameter.value = *found;
            }
        }
        list.push_back(std::move(parameter));
    }
    for (const Variable& variable : variables) {
        if (variable.expose_on_spawn) {
            list.push_back(variable);
        }
    }
    for (Variable& parameter : list) {
        if (parameter.value.is_null()) {
            parameter.value = defaultValue(parameter.type);
        }
    }
    return list;
}

} // namespace KGraph
