// Node refresh and parent function overrides.
//
// Nodes that call into another asset (a library function or macro, an interface function, a Schematic class to
// spawn) or into the parent class keep a copy of the callee's parameters in their props, so that a graph can be
// drawn and compiled without opening the callee. A refresh reads each callee once (failures too are remembered)
// and writes a prop only when it differs from what the node holds, so a graph already up to date is left as it is
// and the count says how many nodes changed.

#include "script/graph/GraphClasses.h"

#include <optional>

namespace KGraph {

namespace {

void setProp(bool* changed, Node& node, const char* key, const nlohmann::json& value) {
    const auto found = node.props.find(key);
    if (found != node.props.end() && *found == value) {
        return;
    }
    node.props[key] = value;
    if (changed) {
        *changed = true;
    }
}

/// A prop naming a callee: the text, or nothing when it is of another JSON type (the node is then left alone).
std::optional<std::string> calleeProp(const Node& node, const char* key) {
    std::string problem;
    std::string text = node.textProp(key, "", &problem);
    if (!problem.empty()) {
        return std::nullopt;
    }
    return text;
}

void copyCall(bool* changed, Node& node, const Sheet& callee, bool withPure) {
    setNodeInputs(changed, node, variablesToJson(callee.inputs));
    setNodeOutputs(changed, node, variablesToJson(callee.outputs));
    if (withPure) {
        setProp(changed, node, "pure", callee.pure);
    }
}

/// Refreshes one node; true when its props changed.
bool refreshNode(Asset& asset, AssetCache& cache, Node& node) {
    bool changed = false;
    if (!node.props.is_object()) {
        return false;
    }
    const std::string& type = node.type;
    if (type == "CallLibrary") {
        const auto library = calleeProp(node, "library");
        const auto function = calleeProp(node, "function");
        const Asset* callee = library && function ? cache.get(*library) : nullptr;
        const Sheet* sheet = callee ? callee->findSheet(*function) : nullptr;
        if (sheet && sheet->kind == Sheet::Function) {
            copyCall(&changed, node, *sheet, true);
        }
    } else if (type == "CallMacro" && node.props.contains("library")) {
        const auto library = calleeProp(node, "library");
        const auto macro = calleeProp(node, "macro");
        const Asset* callee = library && macro ? cache.get(*library) : nullptr;
        const Sheet* sheet = callee ? callee->findSheet(*macro) : nullptr;
        if (sheet && sheet->kind == Sheet::Macro) {
            copyCall(&changed, node, *sheet, false);
        }
    } else if (type == "SpawnActor") {
        const auto cls = calleeProp(node, "class");
        if (const Asset* callee = cls ? cache.get(*cls) : nullptr) {
            setNodeInputs(&changed, node, variablesToJson(callee->spawnParameters()));
        }
    } else if (type == "InterfaceCall" && node.props.contains("file")) {
        const auto file = calleeProp(node, "file");
        const auto function = calleeProp(node, "function");
        const Asset* callee = file && function ? cache.get(*file) : nullptr;
        if (const Sheet* sheet = callee ? callee->findSheet(*function) : nullptr) {
            copyCall(&changed, node, *sheet, false);
        }
    } else if (type == "CallParent") {
        const auto function = calleeProp(node, "function");
        if (const Sheet* sheet = function ? asset.findInheritedSheet(*function) : nullptr) {
            copyCall(&changed, node, *sheet, true);
        }
    }
    return changed;
}

} // namespace

const Asset* AssetCache::get(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    if (const auto found = assets_.find(path); found != assets_.end()) {
        return found->second.get();
    }
    auto asset = std::make_unique<Asset>();
    if (!(resolver_ ? resolver_(path, *asset) : loadGraphFile(path, *asset))) {
        asset.reset();
    } else if (asset->kind == Asset::Schematic) {
        resolveInheritance(*asset, resolver_);
    }
    return assets_.emplace(path, std::move(asset)).first->second.get();
}

void setNodeInputs(bool* changed, Node& node, const nlohmann::json& value) {
    setProp(changed, node, "inputs", value);
}

void setNodeOutputs(bool* changed, Node& node, const nlohmann::json& value) {
    setProp(changed, node, "outputs", value);
}

int refreshNodes(Asset& asset, const Resolver& resolver) {
    AssetCache cache(resolver);
    int count = 0;
    for (Sheet& sheet : asset.sheets) {
        for (Node& node : sheet.nodes) {
            if (refreshNode(asset, cache, node)) {
                ++count;
            }
        }
    }
    return count;
}

Sheet* Asset::overrideFunction(const std::string& name) {
    const Sheet* inherited = findInheritedSheet(name);
    if (!inherited || findOwnSheet(name) || next_id < 1 || next_id > kMaxNodeId - 2) {
        return nullptr;
    }
    Sheet sheet;
    sheet.kind = Sheet::Function;
    sheet.name = name;
    sheet.category = inherited->category;
    sheet.tooltip = inherited->tooltip;
    sheet.pure = inherited->pure;
    sheet.inputs = inherited->inputs;
    sheet.outputs = inherited->outputs;
    Sheet& added = sheets.emplace_back(std::move(sheet));
    const int32_t entry = addNode(added, "FunctionEntry", 0.0f, 0.0f, nlohmann::json::object())->id;
    const int32_t call =
        addNode(added, "CallParent", 320.0f, 0.0f, {{"function", name}, {"title", name}})->id;
    const int32_t result = addNode(added, "Return", 700.0f, 0.0f, nlohmann::json::object())->id;
    if (!added.pure) {
        added.links.push_back({entry, "Then", call, "In"});
        added.links.push_back({call, "Then", result, "In"});
    }
    for (const Variable& input : added.inputs) {
        added.links.push_back({entry, input.name, call, input.name});
    }
    for (const Variable& output : added.outputs) {
        added.links.push_back({call, output.name, result, output.name});
    }
    return &added;
}

} // namespace KGraph
