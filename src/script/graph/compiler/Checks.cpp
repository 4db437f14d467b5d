// The checks of a graph that need no emission: node types, nodes no event reaches, pins that must be wired, the
// names of callables and the calls of Function Libraries.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/NodePins.h"

namespace KGraph {

void Compiler::checkNodes() {
    std::set<int> reachable;
    for (const Node& n : current.nodes) {
        const NodeType* type = findNodeType(n.type);
        if (!type) {
            error(n.id, "", "unknown node type '" + n.type + "' (made by a newer version of the engine?)");
            continue;
        }
        if (!type->event && n.type != "FunctionEntry") continue;
        for (const Pin& pin : pins(n.id)) {
            if (!pin.is_output || !isExecKind(pin.type.kind)) continue;
            std::set<int> visited{n.id};
            std::vector<int> work;
            auto follow = [&](int from, const std::string& name) {
                const PinKey target = execTarget(from, name);
                if (target.first != 0 && visited.insert(target.first).second) work.push_back(target.first);
            };
            follow(n.id, pin.name);
            while (!work.empty()) {
                const int at = work.back();
                work.pop_back();
                for (const Pin& out : pins(at)) {
                    if (out.is_output && isExecKind(out.type.kind)) follow(at, out.name);
                }
            }
            reachable.insert(visited.begin(), visited.end());
        }
    }
    if (current.kind != Sheet::Macro) {
        for (const Node& n : current.nodes) {
            if (reachable.count(n.id) || n.type == "Reroute" || n.type == "Comment") continue;
            for (const Pin& pin : pins(n.id)) {
                if (!pin.is_output && isExecKind(pin.type.kind)) {
                    warn(n.id, "", title(n) + " never runs: no event reaches its exec pin");
                    break;
                }
            }
        }
    }
    for (const Node& n : current.nodes) {
        if (!reachable.count(n.id)) continue;
        for (const Pin& pin : pins(n.id)) {
            if (pin.is_output || !pin.must_connect || hasDataWire(n.id, pin.name)) continue;
            auto typed = n.defaults.is_object() ? n.defaults.find(pin.name) : n.defaults.end();
            if (n.defaults.is_object() && typed != n.defaults.end() && !typed->is_null()) continue;
            error(n.id, pin.name, "the pin '" + pin.name + "' of " + title(n) + " must be connected");
        }
    }
}

void Compiler::checkName(const std::string& name, const std::string& description, int nodeId,
                         const std::string& sheet) {
    sheetName = sheet;
    if (name.empty()) {
        error(nodeId, "", description + " has no name");
    } else {
        const std::string lua = luaName(name);
        if (reservedNames().count(lua)) {
            error(nodeId, "", "'" + name + "' is a name the engine uses: give " + description + " another");
        } else if (auto found = callables.find(lua); found != callables.end()) {
            error(nodeId, "", "two things are called '" + name + "': " + found->second + " and " + description);
        } else {
            callables.emplace(lua, description);
        }
    }
    if (asset.kind == Asset::Schematic && !name.empty()) {
        for (const Variable& variable : asset.inherited.variables) {
            if (variable.name == name)
                error(nodeId, "", "'" + name + "' is a variable of the parent class: give " + description + " another name");
        }
    }
}

bool Compiler::checkLibraryCall(const Node& n) {
    const std::string path = prop(n, "library");
    const std::string function = prop(n, "function");
    const Asset* lib = library(path);
    if (!lib || lib->kind != Asset::FunctionLibrary) {
        error(n.id, "", "the Function Library " + path + " cannot be read");
        return false;
    }
    const Sheet* sheet = lib->findSheet(function);
    if (!sheet || sheet->kind != Sheet::Function) {
        error(n.id, "", "the Function Library " + lib->name + " has no function '" + function + "'");
        return false;
    }
    auto stored = [&](const char* name) {
        auto found = n.props.find(name);
        return found == n.props.end() ? nlohmann::json::array() : *found;
    };
    if (stored("inputs") != variablesToJson(sheet->inputs) || stored("outputs") != variablesToJson(sheet->outputs))
        warn(n.id, "", "the pins of " + lib->name + "." + function + " changed: Refresh Nodes brings this node up to date");
    return true;
}

const Node* Compiler::findCustomEvent(const std::string& name) const {
    for (const Sheet& sheet : asset.sheets) {
        for (const Node& n : sheet.nodes) {
            if (n.type == "Event.Custom" && n.textProp("name", "", nullptr) == name) return &n;
        }
    }
    for (const Node& n : asset.inherited.custom_events) {
        if (n.type == "Event.Custom" && n.textProp("name", "", nullptr) == name) return &n;
    }
    return nullptr;
}

} // namespace KGraph
