// The graph model: records, lookups and the small edits every other part of the graph code builds on.
//
// An asset is built default-constructed (no sheets), by Asset::create, or by reading a file, which replaces it
// whole. Node ids come from next_id, which only grows and stops at kMaxNodeId + 1: an asset that has used every
// id gets no new node (addNode gives null) rather than a second node with a used id.
//
// Names of variables, functions, macros, event graphs, dispatchers and custom events share one name space, so
// uniqueName consults all of them, inherited ones included. The renames check every node they will touch before
// they change anything: a prop of the wrong JSON type refuses the rename instead of leaving it half done.

#include "script/graph/GraphModel.h"

#include "script/graph/GraphClasses.h"

#include <algorithm>

namespace KGraph {

namespace {

template <typename List, typename Item = typename List::value_type>
auto findByName(List& list, const std::string& name) -> decltype(&list.front()) {
    for (auto& item : list) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

const char* jsonTypeName(const nlohmann::json& value) {
    return value.type_name();
}

/// Describes a prop of the wrong JSON type once, in `problem` when given and still empty.
void reportProp(std::string* problem, const std::string& name, const nlohmann::json& value, const char* wanted) {
    if (problem && problem->empty()) {
        *problem = "the prop '" + name + "' is " + jsonTypeName(value) + ", not " + wanted;
    }
}

const nlohmann::json* findProp(const nlohmann::json& props, const std::string& name) {
    if (!props.is_object()) {
        return nullptr;
    }
    const auto found = props.find(name);
    return found == props.end() ? nullptr : &*found;
}

/// Checks that every node of the own sheets whose type is one of `types` holds a text (or nothing) under `prop`.
bool propsAreText(const std::vector<Sheet>& sheets, std::initializer_list<const char*> types, const char* prop,
                  std::string* error) {
    for (const Sheet& sheet : sheets) {
        for (const Node& node : sheet.nodes) {
            if (std::find_if(types.begin(), types.end(), [&](const char* t) { return node.type == t; }) ==
                types.end()) {
                continue;
            }
            const nlohmann::json* value = findProp(node.props, prop);
            if (value && !value->is_string()) {
                if (error) {
                    *error = "node " + std::to_string(node.id) + ": the prop '" + prop + "' is " +
                             jsonTypeName(*value) + ", not text";
                }
                return false;
            }
        }
    }
    return true;
}

void renameProps(std::vector<Sheet>& sheets, const char* type, const char* prop, const std::string& from,
                 const std::string& to) {
    for (Sheet& sheet : sheets) {
        for (Node& node : sheet.nodes) {
            if (node.type != type) {
                continue;
            }
            const auto found = node.props.find(prop);
            if (found != node.props.end() && found->is_string() && found->get_ref<const std::string&>() == from) {
                *found = to;
            }
        }
    }
}

bool hasCustomEvent(const std::vector<Node>& nodes, const std::string& name, bool typeMustMatch) {
    for (const Node& node : nodes) {
        if (typeMustMatch && node.type != "Event.Custom") {
            continue;
        }
        const nlohmann::json* value = findProp(node.props, "name");
        if (value && value->is_string() && value->get_ref<const std::string&>() == name) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Node ------------------------------------------------------------------------------------------------------

std::string Node::prop(const std::string& name, const std::string& fallback) const {
    const nlohmann::json* value = findProp(props, name);
    return value ? value->get<std::string>() : fallback;
}

bool Node::prop(const std::string& name, bool fallback) const {
    const nlohmann::json* value = findProp(props, name);
    return value ? value->get<bool>() : fallback;
}

int64_t Node::prop(const std::string& name, int64_t fallback) const {
    const nlohmann::json* value = findProp(props, name);
    if (!value) {
        return fallback;
    }
    if (value->is_number() && !(value->is_number_integer() && !value->is_number_unsigned())) {
        return saturatingInt64(value->get<double>());
    }
    return value->get<int64_t>();
}

std::string Node::textProp(const std::string& name, const std::string& fallback, std::string* problem) const {
    const nlohmann::json* value = findProp(props, name);
    if (!value) {
        return fallback;
    }
    if (!value->is_string()) {
        reportProp(problem, name, *value, "text");
        return fallback;
    }
    return value->get<std::string>();
}

bool Node::boolProp(const std::string& name, bool fallback, std::string* problem) const {
    const nlohmann::json* value = findProp(props, name);
    if (!value) {
        return fallback;
    }
    if (!value->is_boolean()) {
        reportProp(problem, name, *value, "a boolean");
        return fallback;
    }
    return value->get<bool>();
}

int64_t Node::intProp(const std::string& name, int64_t fallback, std::string* problem) const {
    const nlohmann::json* value = findProp(props, name);
    if (!value) {
        return fallback;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<int64_t>();
    }
    if (value->is_number()) {
        return saturatingInt64(value->get<double>());
    }
    reportProp(problem, name, *value, "a number");
    return fallback;
}

std::vector<Variable> Node::paramList(const std::string& name, std::string* problem) const {
    const nlohmann::json* value = findProp(props, name);
    return value ? variablesFromJson(*value, problem) : std::vector<Variable>();
}

// ---- Sheet -----------------------------------------------------------------------------------------------------

Node* Sheet::findNode(int32_t id) {
    for (Node& node : nodes) {
        if (node.id == id) {
            return &node;
        }
    }
    return nullptr;
}

const Node* Sheet::findNode(int32_t id) const {
    return const_cast<Sheet*>(this)->findNode(id);
}

void Sheet::unlinkPin(int32_t node, const std::string& pin) {
    std::erase_if(links, [&](const Link& link) {
        return (link.from_node == node && link.from_pin == pin) || (link.to_node == node && link.to_pin == pin);
    });
}

void Sheet::removeNode(int32_t id) {
    std::erase_if(links, [&](const Link& link) { return link.from_node == id || link.to_node == id; });
    std::erase_if(nodes, [&](const Node& node) { return node.id == id; });
}

// ---- Asset: lookups --------------------------------------------------------------------------------------------

Sheet* Asset::findOwnSheet(const std::string& name) {
    return findByName(sheets, name);
}

const Sheet* Asset::findOwnSheet(const std::string& name) const {
    return findByName(sheets, name);
}

const Sheet* Asset::findSheet(const std::string& name) const {
    const Sheet* own = findOwnSheet(name);
    return own ? own : findInheritedSheet(name);
}

const Sheet* Asset::findInheritedSheet(const std::string& name) const {
    return findByName(inherited.sheets, name);
}

Variable* Asset::findOwnVariable(const std::string& name) {
    return findByName(variables, name);
}

const Variable* Asset::findVariable(const std::string& name) const {
    const Variable* own = findByName(variables, name);
    return own ? own : findByName(inherited.variables, name);
}

const Dispatcher* Asset::findDispatcher(const std::string& name) const {
    const Dispatcher* own = findByName(dispatchers, name);
    return own ? own : findByName(inherited.dispatchers, name);
}

const Component* Asset::findComponent(const std::string& name) const {
    const Component* own = findOwnComponent(name);
    return own ? own : findByName(inherited.components, name);
}

const Component* Asset::findOwnComponent(const std::string& name) const {
    return findByName(components, name);
}

bool Asset::hasGraphParent() const {
    return kind == Schematic && !parent.empty() && !isEngineBaseClass(parent);
}

// ---- Asset: building ---------------------------------------------------------------------------------------

Asset Asset::create(Kind kind, const std::string& name) {
    Asset asset;
    asset.kind = kind;
    asset.name = name;
    if (kind == Interface || kind == FunctionLibrary || kind == MacroLibrary) {
        return asset;
    }
    Sheet& events = asset.sheets.emplace_back();
    asset.addNode(events, "Event.BeginPlay", 0.0f, 0.0f, nlohmann::json::object());
    asset.addNode(events, "Event.Tick", 0.0f, 220.0f, nlohmann::json::object());
    if (kind == Schematic) {
        Sheet& construction = asset.sheets.emplace_back();
        construction.name = "ConstructionScript";
        asset.addNode(construction, "Event.Construction", 0.0f, 0.0f, nlohmann::json::object());
        asset.components.push_back({"DefaultSceneRoot", "", baseClassComponents("Actor")});
    }
    return asset;
}

Node* Asset::addNode(Sheet& sheet, const std::string& type, float x, float y, const nlohmann::json& props) {
    if (next_id < 1 || next_id > kMaxNodeId) {
        return nullptr;
    }
    Node& node = sheet.nodes.emplace_back();
    node.id = next_id++;
    node.type = type;
    node.x = x;
    node.y = y;
    if (props.is_object()) {
        node.props = props;
    }
    return &node;
}

Sheet* Asset::addFunction(const std::string& wish) {
    if (next_id < 1 || next_id > kMaxNodeId - 1) {
        return nullptr;
    }
    Sheet sheet;
    sheet.kind = Sheet::Function;
    sheet.name = uniqueName(wish);
    Sheet& added = sheets.emplace_back(std::move(sheet));
    const int32_t entry = addNode(added, "FunctionEntry", 0.0f, 0.0f, nlohmann::json::object())->id;
    const int32_t result = addNode(added, "Return", 420.0f, 0.0f, nlohmann::json::object())->id;
    added.links.push_back({entry, "Then", result, "In"});
    return &added;
}

Sheet* Asset::addMacro(const std::string& wish) {
    if (next_id < 1 || next_id > kMaxNodeId - 1) {
        return nullptr;
    }
    Sheet sheet;
    sheet.kind = Sheet::Macro;
    sheet.name = uniqueName(wish);
    Variable in;
    in.name = "In";
    in.type = {PinKind::Exec, PinKind::Any, PinKind::String};
    Variable then = in;
    then.name = "Then";
    sheet.inputs.push_back(in);
    sheet.outputs.push_back(then);
    Sheet& added = sheets.emplace_back(std::move(sheet));
    addNode(added, "MacroInputs", 0.0f, 0.0f, nlohmann::json::object());
    addNode(added, "MacroOutputs", 520.0f, 0.0f, nlohmann::json::object());
    return &added;
}

std::string Asset::uniqueName(const std::string& wish) const {
    const std::string base = wish.empty() ? std::string("New") : wish;
    auto taken = [&](const std::string& candidate) {
        if (findVariable(candidate) || findSheet(candidate) || findDispatcher(candidate)) {
            return true;
        }
        for (const Sheet& sheet : sheets) {
            if (hasCustomEvent(sheet.nodes, candidate, true)) {
                return true;
            }
        }
        return hasCustomEvent(inherited.custom_events, candidate, false);
    };
    std::string candidate = base;
    for (uint64_t number = 1; taken(candidate); ++number) {
        candidate = base + std::to_string(number);
    }
    return candidate;
}

std::string uniqueParamName(const std::vector<Variable>& list, const std::string& wish) {
    const std::string base = wish.empty() ? std::string("Value") : wish;
    auto taken = [&](const std::string& candidate) {
        return std::any_of(list.begin(), list.end(), [&](const Variable& v) { return v.name == candidate; });
    };
    std::string candidate = base;
    for (uint64_t number = 2; taken(candidate); ++number) {
        candidate = base + std::to_string(number);
    }
    return candidate;
}

// ---- Asset: renames --------------------------------------------------------------------------------------------

bool Asset::renameVariable(const std::string& from, const std::string& to, std::string* error) {
    Variable* variable = findOwnVariable(from);
    if (!variable || to.empty() || (to != from && uniqueName(to) != to)) {
        return false;
    }
    if (!propsAreText(sheets, {"VarGet", "VarSet"}, "var", error)) {
        return false;
    }
    variable->name = to;
    renameProps(sheets, "VarGet", "var", from, to);
    renameProps(sheets, "VarSet", "var", from, to);
    return true;
}

bool Asset::renameSheet(const std::string& from, const std::string& to, std::string* error) {
    Sheet* sheet = findOwnSheet(from);
    if (!sheet || to.empty()) {
        return false;
    }
    if (sheet->kind == Sheet::Event && (from == "EventGraph" || from == "ConstructionScript")) {
        return false;
    }
    if (to != from && uniqueName(to) != to) {
        return false;
    }
    if (!propsAreText(sheets, {"CallFunction"}, "function", error) ||
        !propsAreText(sheets, {"CallMacro"}, "macro", error)) {
        return false;
    }
    sheet->name = to;
    renameProps(sheets, "CallFunction", "function", from, to);
    renameProps(sheets, "CallMacro", "macro", from, to);
    return true;
}

} // namespace KGraph
