// The node library of the engine's script API.
//
// The graph side does not ask a Lua state which functions exist: it carries its own description table, one row per
// script function, written for the graph editor (title, category, pin signature, tooltip). The rows live in data
// files, one per script table (script/graph/api/<Table>.inc, C initialisers compiled into the library, so the game,
// the tools and the cook all carry the same table); each row holds its place in the library, since the rows of one
// table are not contiguous there.
//
// Each row becomes one `ApiFunction` (its signature parsed once per run) and one catalogue entry "Api.<table>.
// <function>". An Actor row's function is a method called on an actor handle: its node gets the input "Target"
// first, which stands for the graph's own actor when unwired.

#include "script/graph/NodeCatalogue.h"

#include <algorithm>
#include <string_view>

namespace KGraph {

namespace {

const char* const kArgTooltip = "What the one who sent it passed along (the other actor of a trigger's \"entered\").";

uint32_t categoryColor(std::string_view category) {
    if (category.starts_with("Input")) {
        return 0xff1e1e96;
    }
    if (category.starts_with("UI")) {
        return 0xff964678;
    }
    if (category.starts_with("Store") || std::string_view(category).starts_with("Save")) {
        return 0xff286e96;
    }
    return 0xff965528;
}

Pin pinOf(const ApiPin& from, bool isOutput) {
    Pin pin;
    pin.name = from.name;
    pin.type = from.type;
    pin.is_output = isOutput;
    if (!isOutput) {
        pin.value = from.value;
    }
    pin.label = from.name == "In" || from.name == "Then" ? std::string() : from.name;
    return pin;
}

Pin execPin(const char* name, bool isOutput) {
    Pin pin;
    pin.name = name;
    pin.type = {PinKind::Exec, PinKind::Any, PinKind::String};
    pin.is_output = isOutput;
    return pin;
}

} // namespace

const std::vector<ApiRow>& apiDescriptionTable() {
    static const std::vector<ApiRow> rows = [] {
        std::vector<ApiRow> all = {
#include "script/graph/api/Actor.inc"
#include "script/graph/api/Audio.inc"
#include "script/graph/api/Building.inc"
#include "script/graph/api/Camera.inc"
#include "script/graph/api/Data.inc"
#include "script/graph/api/EQS.inc"
#include "script/graph/api/Engine.inc"
#include "script/graph/api/Gameplay.inc"
#include "script/graph/api/Input.inc"
#include "script/graph/api/Items.inc"
#include "script/graph/api/Landscape.inc"
#include "script/graph/api/Loc.inc"
#include "script/graph/api/Loot.inc"
#include "script/graph/api/Mass.inc"
#include "script/graph/api/Navigation2D.inc"
#include "script/graph/api/Net.inc"
#include "script/graph/api/Online.inc"
#include "script/graph/api/Perception.inc"
#include "script/graph/api/Physics2D.inc"
#include "script/graph/api/Save.inc"
#include "script/graph/api/Sequence.inc"
#include "script/graph/api/SmartObjects.inc"
#include "script/graph/api/Sprites.inc"
#include "script/graph/api/StateTree.inc"
#include "script/graph/api/Store.inc"
#include "script/graph/api/Tween.inc"
#include "script/graph/api/UI.inc"
#include "script/graph/api/Variants.inc"
#include "script/graph/api/XR.inc"
#include "script/graph/api/Zone.inc"
        };
        std::stable_sort(all.begin(), all.end(), [](const ApiRow& a, const ApiRow& b) { return a.order < b.order; });
        return all;
    }();
    return rows;
}

std::vector<ApiFunction> buildApiNodeLibrary() {
    std::vector<ApiFunction> library;
    library.reserve(apiDescriptionTable().size());
    for (const ApiRow& row : apiDescriptionTable()) {
        ApiFunction& function = library.emplace_back();
        function.table = row.table;
        function.function = row.function;
        function.title = row.title;
        function.category = row.category;
        function.tooltip = row.tooltip;
        function.pure = row.pure;
        function.lua = row.lua ? row.lua : "";
        if (function.table == "Actor") {
            ApiPin target;
            target.name = "Target";
            target.type = {PinKind::Actor, PinKind::Any, PinKind::String};
            function.params.push_back(std::move(target));
        }
        for (SignaturePin& parsed : parseSignature(row.signature)) {
            ApiPin pin;
            pin.name = std::move(parsed.name);
            pin.type = parsed.type;
            pin.value = std::move(parsed.value);
            pin.optional = parsed.optional;
            pin.components = parsed.components;
            (parsed.is_output ? function.results : function.params).push_back(std::move(pin));
        }
    }
    return library;
}

const std::vector<ApiFunction>& apiNodeLibrary() {
    static const std::vector<ApiFunction> library = buildApiNodeLibrary();
    return library;
}

const ApiFunction* findApiFunction(std::string_view nodeType) {
    static const std::map<std::string, const ApiFunction*, std::less<>> index = [] {
        std::map<std::string, const ApiFunction*, std::less<>> built;
        for (const ApiFunction& function : apiNodeLibrary()) {
            built.emplace("Api." + function.table + "." + function.function, &function);
        }
        return built;
    }();
    const auto found = index.find(nodeType);
    return found == index.end() ? nullptr : found->second;
}

NodeType apiNodeType(const ApiFunction& function) {
    NodeType entry;
    entry.type = "Api." + function.table + "." + function.function;
    entry.title = function.title;
    entry.category = function.category;
    const std::string prefix = function.table == "Actor" ? std::string("actor:") : function.table + ".";
    entry.tooltip = function.tooltip + "\n\nLua: " + prefix + function.function + "()";
    entry.keywords = function.table + " " + function.function;
    entry.pure = function.pure;
    entry.color = categoryColor(function.category);
    if (!function.pure) {
        entry.pins.push_back(execPin("In", false));
    }
    const bool actorTable = function.table == "Actor";
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        const ApiPin& param = function.params[i];
        if (param.type.kind == PinKind::Delegate) {
            continue;
        }
        Pin pin = pinOf(param, false);
        if (actorTable && i == 0) {
            pin.defaults_to_self = true;
        } else {
            pin.must_connect = param.type.kind == PinKind::Actor && !param.optional;
        }
        entry.pins.push_back(std::move(pin));
    }
    if (!function.pure) {
        entry.pins.push_back(execPin("Then", true));
    }
    for (const ApiPin& param : function.params) {
        if (param.type.kind != PinKind::Delegate) {
            continue;
        }
        entry.pins.push_back(pinOf(param, true));
        Pin arg;
        arg.name = param.name + " Arg";
        arg.is_output = true;
        arg.tooltip = kArgTooltip;
        arg.label = arg.name;
        entry.pins.push_back(std::move(arg));
    }
    for (const ApiPin& result : function.results) {
        entry.pins.push_back(pinOf(result, true));
    }
    return entry;
}

} // namespace KGraph
