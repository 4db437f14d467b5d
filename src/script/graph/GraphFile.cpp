// The graph file and the node fragment.
//
// A graph file is one JSON object whose "kelmor_graph" holds the format version (1 for classes, level graphs and
// interfaces, 2 for Schematic classes and libraries; a reader takes every version up to 2). Objects keep their
// members in byte order of the names, so a written file lists its keys that way whatever order they were set in,
// and an asset written, read and written again gives the same bytes. Members are written only where they say
// something (empty comments, false flags and empty props are left out), and a reader gives every absent member
// its default.
//
// Reading goes through the pak layer and the depth-checked parse, then fills a fresh asset: a member of the wrong
// JSON type fails the read with the JSON library's own text, and the asset given is replaced only when the whole
// document was read. Numbers from the file reach integers only through saturating conversions; node ids outside
// 1..kMaxNodeId drop the node as id 0 does, and next_id ends above every id kept.
//
// Writing prints one space per level through the safe write, so a failed write never loses the old file; text
// that is not UTF-8 is written with replacement characters rather than refused.

#include "script/graph/GraphModel.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "files/pak/Pak.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <new>

namespace KGraph {

namespace {

using json = nlohmann::json;

constexpr const char* kSheetKindWords[] = {"event", "function", "macro"};
constexpr const char* kAssetKindWords[] = {"class",     "level",            "interface",
                                           "schematic", "function_library", "macro_library"};

bool isEmptyMember(const json& value) {
    return value.is_null() || ((value.is_object() || value.is_array()) && value.empty());
}

/// A float position from a JSON number: finite values beyond the float range are clamped.
float toFloat(double value) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}

// Readers of the file's members. A member of the wrong JSON type raises the JSON library's type error (caught by
// fromJson and reported); numbers are converted with saturation.

std::string readText(const json& object, const char* key, const char* fallback) {
    return object.value(key, std::string(fallback));
}

bool readBool(const json& object, const char* key) {
    return object.value(key, false);
}

double readNumber(const json& object, const char* key, double fallback) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    return found->get<double>(); // raises for a non-number
}

std::vector<Variable> readVariables(const json& value, bool strict, std::string* problem) {
    std::vector<Variable> list;
    if (!value.is_array()) {
        return list;
    }
    auto text = [&](const json& object, const char* key, const char* fallback) {
        const auto found = object.find(key);
        if (found == object.end()) {
            return std::string(fallback);
        }
        if (!found->is_string()) {
            if (strict) {
                found->get<std::string>(); // raises the library's type error
            }
            if (problem && problem->empty()) {
                *problem = std::string("the parameter member '") + key + "' is " + found->type_name() + ", not text";
            }
            return std::string(fallback);
        }
        return found->get<std::string>();
    };
    auto flag = [&](const json& object, const char* key) {
        const auto found = object.find(key);
        if (found == object.end()) {
            return false;
        }
        if (!found->is_boolean()) {
            if (strict) {
                found->get<bool>();
            }
            if (problem && problem->empty()) {
                *problem = std::string("the parameter member '") + key + "' is " + found->type_name() +
                           ", not a boolean";
            }
            return false;
        }
        return found->get<bool>();
    };
    for (const json& entry : value) {
        if (!entry.is_object()) {
            continue;
        }
        Variable variable;
        variable.name = text(entry, "name", "");
        if (variable.name.empty()) {
            continue;
        }
        variable.type = parseType(text(entry, "type", "float"));
        if (const auto found = entry.find("value"); found != entry.end()) {
            variable.value = *found;
        }
        variable.exposed = flag(entry, "exposed");
        variable.category = text(entry, "category", "");
        variable.tooltip = text(entry, "tooltip", "");
        variable.expose_on_spawn = flag(entry, "expose_on_spawn");
        variable.is_private = flag(entry, "private");
        list.push_back(std::move(variable));
    }
    return list;
}

json linkToJson(const Link& link) {
    return json::array({link.from_node, link.from_pin, link.to_node, link.to_pin});
}

json sheetToJson(const Sheet& sheet) {
    json out = json::object();
    out["name"] = sheet.name;
    const int32_t kind = sheet.kind >= 0 && sheet.kind <= 2 ? sheet.kind : 0;
    out["kind"] = kSheetKindWords[kind];
    if (sheet.pure) {
        out["pure"] = true;
    }
    if (!sheet.category.empty()) {
        out["category"] = sheet.category;
    }
    if (!sheet.tooltip.empty()) {
        out["tooltip"] = sheet.tooltip;
    }
    if (kind != Sheet::Event) {
        out["inputs"] = variablesToJson(sheet.inputs);
        out["outputs"] = variablesToJson(sheet.outputs);
    }
    if (!sheet.locals.empty()) {
        out["locals"] = variablesToJson(sheet.locals);
    }
    json nodes = json::array();
    for (const Node& node : sheet.nodes) {
        json object = json::object();
        object["id"] = node.id;
        object["type"] = node.type;
        object["x"] = std::round(double(node.x));
        object["y"] = std::round(double(node.y));
        if (!isEmptyMember(node.props)) {
            object["props"] = node.props;
        }
        if (!isEmptyMember(node.defaults)) {
            object["defaults"] = node.defaults;
        }
        if (!node.comment.empty()) {
            object["comment"] = node.comment;
        }
        if (node.breakpoint) {
            object["breakpoint"] = true;
        }
        nodes.push_back(std::move(object));
    }
    out["nodes"] = std::move(nodes);
    json links = json::array();
    for (const Link& link : sheet.links) {
        links.push_back(linkToJson(link));
    }
    out["links"] = std::move(links);
    return out;
}

/// A node id from the file: ids outside 1..kMaxNodeId give 0, which drops the node.
int32_t readNodeId(double value) {
    const int64_t id = saturatingInt64(value);
    return id >= 1 && id <= kMaxNodeId ? int32_t(id) : 0;
}

/// Reads one sheet object; gives the largest node id kept (0 when none).
int32_t readSheet(const json& object, Sheet& sheet) {
    sheet.name = readText(object, "name", "Graph");
    const std::string kind = readText(object, "kind", "event");
    sheet.kind = kind == "function" ? Sheet::Function : kind == "macro" ? Sheet::Macro : Sheet::Event;
    sheet.pure = readBool(object, "pure");
    sheet.category = readText(object, "category", "");
    sheet.tooltip = readText(object, "tooltip", "");
    if (const auto found = object.find("inputs"); found != object.end()) {
        sheet.inputs = readVariables(*found, true, nullptr);
    }
    if (const auto found = object.find("outputs"); found != object.end()) {
        sheet.outputs = readVariables(*found, true, nullptr);
    }
    if (const auto found = object.find("locals"); found != object.end()) {
        sheet.locals = readVariables(*found, true, nullptr);
    }
    int32_t largest = 0;
    std::set<int32_t> kept;
    if (const auto nodes = object.find("nodes"); nodes != object.end() && nodes->is_array()) {
        for (const json& entry : *nodes) {
            // A node entry that is no object raises the library's type error here.
            const int32_t id = readNodeId(readNumber(entry, "id", 0.0));
            Node node;
            node.type = readText(entry, "type", "");
            node.x = toFloat(readNumber(entry, "x", 0.0));
            node.y = toFloat(readNumber(entry, "y", 0.0));
            if (const auto props = entry.find("props"); props != entry.end() && props->is_object()) {
                node.props = *props;
            }
            if (const auto defaults = entry.find("defaults"); defaults != entry.end() && defaults->is_object()) {
                node.defaults = *defaults;
            }
            node.comment = readText(entry, "comment", "");
            node.breakpoint = readBool(entry, "breakpoint");
            if (id <= 0 || node.type.empty()) {
                continue;
            }
            node.id = id;
            largest = std::max(largest, id);
            kept.insert(id);
            sheet.nodes.push_back(std::move(node));
        }
    }
    if (const auto links = object.find("links"); links != object.end() && links->is_array()) {
        for (const json& entry : *links) {
            if (!entry.is_array() || entry.size() != 4 || !entry[0].is_number() || !entry[1].is_string() ||
                !entry[2].is_number() || !entry[3].is_string()) {
                continue;
            }
            const int32_t from = readNodeId(entry[0].get<double>());
            const int32_t to = readNodeId(entry[2].get<double>());
            if (!kept.count(from) || !kept.count(to)) {
                continue;
            }
            sheet.links.push_back({from, entry[1].get<std::string>(), to, entry[3].get<std::string>()});
        }
    }
    return largest;
}

void readDocument(const json& document, Asset& asset) {
    const std::string kind = readText(document, "kind", "class");
    asset.kind = Asset::Class;
    for (int32_t i = 0; i < 6; ++i) {
        if (kind == kAssetKindWords[i]) {
            asset.kind = static_cast<Asset::Kind>(i);
        }
    }
    asset.name = readText(document, "name", "");
    asset.description = readText(document, "description", "");
    if (const auto found = document.find("interfaces"); found != document.end() && found->is_array()) {
        for (const json& entry : *found) {
            if (entry.is_string()) {
                asset.interfaces.push_back(entry.get<std::string>());
            }
        }
    }
    if (const auto found = document.find("variables"); found != document.end()) {
        asset.variables = readVariables(*found, true, nullptr);
    }
    if (const auto found = document.find("dispatchers"); found != document.end() && found->is_array()) {
        for (const json& entry : *found) {
            Dispatcher dispatcher;
            dispatcher.name = readText(entry, "name", "");
            if (const auto params = entry.find("params"); params != entry.end()) {
                dispatcher.params = readVariables(*params, true, nullptr);
            }
            if (!dispatcher.name.empty()) {
                asset.dispatchers.push_back(std::move(dispatcher));
            }
        }
    }
    int64_t nextId = saturatingInt64(readNumber(document, "next_id", 1.0));
    if (const auto found = document.find("graphs"); found != document.end() && found->is_array()) {
        for (const json& entry : *found) {
            Sheet sheet;
            const int32_t largest = readSheet(entry, sheet);
            nextId = std::max<int64_t>(nextId, int64_t(largest) + 1);
            asset.sheets.push_back(std::move(sheet));
        }
    }
    asset.next_id = int32_t(std::clamp<int64_t>(nextId, 1, int64_t(kMaxNodeId) + 1));
    if (asset.kind == Asset::Schematic) {
        asset.parent = readText(document, "parent", "Actor");
        if (const auto found = document.find("components"); found != document.end() && found->is_array()) {
            for (const json& entry : *found) {
                if (!entry.is_object()) {
                    continue;
                }
                Component component;
                component.name = readText(entry, "name", "");
                component.parent = readText(entry, "parent", "");
                if (const auto actor = entry.find("actor"); actor != entry.end() && actor->is_object()) {
                    component.actor = *actor;
                }
                if (!component.name.empty()) {
                    asset.components.push_back(std::move(component));
                }
            }
        }
        if (const auto found = document.find("component_overrides"); found != document.end() && found->is_object()) {
            asset.component_overrides = *found;
        }
        if (const auto found = document.find("class_defaults"); found != document.end() && found->is_object()) {
            asset.class_defaults = *found;
        }
    }
    const bool needsSheet =
        asset.kind == Asset::Class || asset.kind == Asset::Level || asset.kind == Asset::Schematic;
    if (needsSheet && asset.sheets.empty()) {
        asset.sheets.emplace_back();
    }
}

} // namespace

// ---- Variable lists --------------------------------------------------------------------------------------------

json variablesToJson(const std::vector<Variable>& variables) {
    json list = json::array();
    for (const Variable& variable : variables) {
        json object = json::object();
        object["name"] = variable.name;
        object["type"] = typeName(variable.type);
        if (!variable.value.is_null()) {
            object["value"] = variable.value;
        }
        if (variable.exposed) {
            object["exposed"] = true;
        }
        if (!variable.category.empty()) {
            object["category"] = variable.category;
        }
        if (!variable.tooltip.empty()) {
            object["tooltip"] = variable.tooltip;
        }
        if (variable.expose_on_spawn) {
            object["expose_on_spawn"] = true;
        }
        if (variable.is_private) {
            object["private"] = true;
        }
        list.push_back(std::move(object));
    }
    return list;
}

std::vector<Variable> variablesFromJson(const json& value, std::string* problem) {
    return readVariables(value, false, problem);
}

// ---- The document ----------------------------------------------------------------------------------------------

json Asset::toJson() const {
    json out = json::object();
    const bool schematic = kind == Schematic;
    out["kelmor_graph"] = schematic || kind == FunctionLibrary || kind == MacroLibrary ? 2 : 1;
    out["kind"] = kind >= 0 && kind <= 5 ? kAssetKindWords[kind] : "class";
    out["name"] = name;
    if (!description.empty()) {
        out["description"] = description;
    }
    out["interfaces"] = interfaces;
    out["variables"] = variablesToJson(variables);
    json list = json::array();
    for (const Dispatcher& dispatcher : dispatchers) {
        list.push_back({{"name", dispatcher.name}, {"params", variablesToJson(dispatcher.params)}});
    }
    out["dispatchers"] = std::move(list);
    out["next_id"] = next_id;
    json graphs = json::array();
    for (const Sheet& sheet : sheets) {
        graphs.push_back(sheetToJson(sheet));
    }
    out["graphs"] = std::move(graphs);
    if (schematic) {
        out["parent"] = parent;
        json entries = json::array();
        for (const Component& component : components) {
            entries.push_back({{"name", component.name}, {"parent", component.parent}, {"actor", component.actor}});
        }
        out["components"] = std::move(entries);
        if (!isEmptyMember(component_overrides)) {
            out["component_overrides"] = component_overrides;
        }
        if (!isEmptyMember(class_defaults)) {
            out["class_defaults"] = class_defaults;
        }
    }
    return out;
}

bool Asset::fromJson(const json& document, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    const auto version = document.is_object() ? document.find("kelmor_graph") : document.end();
    if (!document.is_object() || version == document.end()) {
        return fail("not a Kelmor Graph file");
    }
    if (!version->is_number() || saturatingInt64(version->get<double>()) > 2) {
        return fail("this graph was saved by a newer version of the engine");
    }
    try {
        Asset read;
        readDocument(document, read);
        *this = std::move(read);
        return true;
    } catch (const json::exception& failure) {
        return fail(failure.what());
    } catch (const std::bad_alloc&) {
        return fail("the graph does not fit in memory");
    }
}

bool Asset::readFile(const std::string& path, std::string* error) {
    std::string text;
    if (!Pak::readFile(path, text)) {
        if (error) {
            *error = "cannot read " + path;
        }
        return false;
    }
    json document;
    std::string parseError;
    if (!Json::parse(text, document, parseError)) {
        if (error) {
            *error = "the file is not valid JSON";
        }
        return false;
    }
    return fromJson(document, error);
}

bool Asset::writeFile(const std::string& path, std::string* error) const {
    try {
        std::string text = toJson().dump(1, ' ', false, json::error_handler_t::replace);
        text += '\n';
        if (Files::writeSafely(path, text)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
    }
    if (error) {
        *error = "cannot write " + path;
    }
    return false;
}

// ---- Fragments -------------------------------------------------------------------------------------------------

json Asset::copyNodes(const Sheet& sheet, const std::set<int>& ids) const {
    json fragment = {{"kelmor_graph_nodes", 1}, {"nodes", json::array()}, {"links", json::array()}};
    json& nodes = fragment["nodes"];
    for (const Node& node : sheet.nodes) {
        if (!ids.count(node.id)) {
            continue;
        }
        nodes.push_back({{"id", node.id},
                         {"type", node.type},
                         {"x", double(node.x)},
                         {"y", double(node.y)},
                         {"props", node.props},
                         {"defaults", node.defaults},
                         {"comment", node.comment}});
    }
    json& links = fragment["links"];
    for (const Link& link : sheet.links) {
        if (ids.count(link.from_node) && ids.count(link.to_node)) {
            links.push_back(linkToJson(link));
        }
    }
    return fragment;
}

namespace {

bool isSkippedPaste(const std::string& type, const Sheet& target) {
    return type.empty() || type == "FunctionEntry" || type == "MacroInputs" || type == "MacroOutputs" ||
           (type == "Return" && target.kind != Sheet::Function);
}

/// Checks a fragment's entries before anything is pasted; the count of nodes that will be added in `adding`.
bool checkFragment(const json& nodes, const json* links, const Sheet& target, std::size_t& adding,
                   std::string& problem) {
    auto wrong = [&](std::size_t index, const std::string& what) {
        problem = "node " + std::to_string(index) + " of the fragment: " + what;
        return false;
    };
    adding = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const json& entry = nodes[i];
        if (!entry.is_object()) {
            return wrong(i, std::string("is ") + entry.type_name() + ", not an object");
        }
        for (const char* key : {"id", "x", "y"}) {
            if (const auto found = entry.find(key); found != entry.end() && !found->is_number()) {
                return wrong(i, std::string("'") + key + "' is " + found->type_name() + ", not a number");
            }
        }
        for (const char* key : {"type", "comment"}) {
            if (const auto found = entry.find(key); found != entry.end() && !found->is_string()) {
                return wrong(i, std::string("'") + key + "' is " + found->type_name() + ", not text");
            }
        }
        const std::string type = entry.value("type", std::string());
        if (isSkippedPaste(type, target)) {
            continue;
        }
        ++adding;
        if (type != "Event.Custom") {
            continue;
        }
        if (const auto props = entry.find("props"); props != entry.end() && props->is_object()) {
            if (const auto name = props->find("name"); name != props->end() && !name->is_string()) {
                return wrong(i, std::string("the event name is ") + name->type_name() + ", not text");
            }
        }
    }
    if (links && links->is_array()) {
        for (std::size_t i = 0; i < links->size(); ++i) {
            const json& link = (*links)[i];
            if (!link.is_array() || link.size() != 4) {
                continue;
            }
            if (!link[0].is_number() || !link[1].is_string() || !link[2].is_number() || !link[3].is_string()) {
                problem = "wire " + std::to_string(i) + " of the fragment is not [node, pin, node, pin]";
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::vector<int> Asset::pasteNodes(Sheet& sheet, const json& fragment, float x, float y, std::string* error) {
    std::vector<int> added;
    if (!fragment.is_object() || !fragment.contains("kelmor_graph_nodes")) {
        return added;
    }
    const auto nodes = fragment.find("nodes");
    if (nodes == fragment.end() || !nodes->is_array()) {
        return added;
    }
    const auto linksFound = fragment.find("links");
    const json* links = linksFound == fragment.end() ? nullptr : &*linksFound;
    std::size_t adding = 0;
    std::string problem;
    if (!checkFragment(*nodes, links, sheet, adding, problem)) {
        if (error) {
            *error = problem;
        }
        return added;
    }
    if (adding > 0 && (next_id < 1 || int64_t(next_id) + int64_t(adding) - 1 > kMaxNodeId)) {
        if (error) {
            *error = "the graph has no node ids left";
        }
        return added;
    }
    double originX = 1e9;
    double originY = 1e9;
    for (const json& entry : *nodes) {
        originX = std::min(originX, entry.value("x", 0.0));
        originY = std::min(originY, entry.value("y", 0.0));
    }
    std::map<int64_t, int32_t> newIds;
    for (const json& entry : *nodes) {
        const std::string type = entry.value("type", std::string());
        if (isSkippedPaste(type, sheet)) {
            continue;
        }
        const auto props = entry.find("props");
        Node& node = *addNode(sheet, type, toFloat(entry.value("x", 0.0) - originX + x),
                              toFloat(entry.value("y", 0.0) - originY + y),
                              props == entry.end() ? json::object() : *props);
        if (const auto defaults = entry.find("defaults"); defaults != entry.end() && defaults->is_object()) {
            node.defaults = *defaults;
        }
        node.comment = entry.value("comment", std::string());
        if (type == "Event.Custom") {
            node.props["name"] = uniqueName(node.props.value("name", std::string("Event")));
        }
        const int32_t id = node.id;
        newIds[saturatingInt64(entry.value("id", 0.0))] = id;
        added.push_back(id);
    }
    if (links && links->is_array()) {
        for (const json& link : *links) {
            if (!link.is_array() || link.size() != 4) {
                continue;
            }
            const auto from = newIds.find(saturatingInt64(link[0].get<double>()));
            const auto to = newIds.find(saturatingInt64(link[2].get<double>()));
            if (from != newIds.end() && to != newIds.end()) {
                sheet.links.push_back({from->second, link[1].get<std::string>(), to->second,
                                       link[3].get<std::string>()});
            }
        }
    }
    return added;
}

} // namespace KGraph
