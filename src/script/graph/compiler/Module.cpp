// The class module: the driver of one compile. It resolves a Schematic class's parents, writes the module's
// header, registers the callables and checks the variables, class defaults and interfaces, prepares, checks and
// emits each sheet, and writes the properties, the initialiser, the callbacks (or a Schematic class's event
// methods and hook functions), the functions and the tail. Every name that comes from the graph and lands in a
// "--" comment passes `commentText`, so a line feed in a name can never turn into code.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/GraphClasses.h"
#include "script/graph/NodePins.h"

namespace KGraph {

namespace {

const char* kindText(Asset::Kind kind) {
    switch (kind) {
    case Asset::Level: return "Level Graph";
    case Asset::Interface: return "Graph Interface";
    case Asset::Schematic: return "Schematic Class";
    case Asset::FunctionLibrary: return "Function Library";
    case Asset::MacroLibrary: return "Macro Library";
    default: return "Graph Class";
    }
}

bool isPropertyKind(PinKind kind, bool schematic) {
    return kind == PinKind::Bool || kind == PinKind::Int || kind == PinKind::Float || kind == PinKind::String ||
           (schematic && kind == PinKind::Class);
}

std::string variableLiteral(const Variable& v, const nlohmann::json& value) {
    return luaLiteral(v.type, value.is_null() ? defaultValue(v.type) : value);
}

std::string propertyEntry(const Variable& v, const nlohmann::json& value) {
    const std::string name = isLuaIdentifier(v.name) ? v.name : "[" + luaString(v.name) + "]";
    return "    " + name + " = " + variableLiteral(v, value) + ",\n";
}

} // namespace

void Compiler::run() {
    const bool schematic = asset.kind == Asset::Schematic;
    if (schematic && !asset.resolved) resolveInheritance(asset, [this](const std::string& p, Asset& out) {
        return resolve(p, out);
    });
    if (!asset.inherited.error.empty()) error(0, "", asset.inherited.error);
    std::string text = "-- Kelmor Graph: " + commentText(asset.name) + " (" + kindText(asset.kind) + ")\n";
    text += "-- Generated Lua. Change the graph, not this text: it is written again on every compile.\n";
    text += "local G = {}\n";
    text += "G.__graph = " + luaString(asset.name) + "\n";
    if (asset.kind == Asset::FunctionLibrary || asset.kind == Asset::MacroLibrary) {
        emitLibrary(text);
        lua = std::move(text);
        return;
    }
    const bool graphParent = schematic && asset.hasGraphParent() && asset.inherited.error.empty();
    if (schematic) {
        text += "G.__file = " + luaString(key) + "\n";
        text += graphParent ? "local Parent = KG.class(" + luaString(asset.parent) + ")\n" : "local Parent = nil\n";
        text += "G.__classes = {[" + luaString(asset.name) + "] = true";
        for (const std::string& name : asset.inherited.class_names) text += ", [" + luaString(name) + "] = true";
        text += "}\n";
    }
    // Callables.
    idMap.clear();
    for (const Sheet& sheet : asset.sheets) {
        if (sheet.kind == Sheet::Function) {
            checkName(sheet.name, "the function " + sheet.name, 0, sheet.name);
            if (schematic) {
                if (const Sheet* parent = asset.findInheritedSheet(sheet.name)) {
                    if (variablesToJson(parent->inputs) != variablesToJson(sheet.inputs) ||
                        variablesToJson(parent->outputs) != variablesToJson(sheet.outputs) || parent->pure != sheet.pure)
                        error(0, "", "the function " + sheet.name +
                                         " overrides the parent's: its inputs, outputs and Pure must stay as the parent has them");
                }
            }
        }
        for (const Node& n : sheet.nodes) {
            if (n.type != "Event.Custom") continue;
            sheetName = sheet.name;
            const std::string name = prop(n, "name");
            checkName(name, "the custom event " + name, n.id, sheet.name);
        }
    }
    sheetName.clear();
    // Variables.
    std::set<std::string> seen;
    for (const Variable& v : asset.variables) {
        if (v.name.empty()) {
            error(0, "", "a variable has no name");
            continue;
        }
        if (reservedNames().count(v.name) || (v.name.size() > 1 && v.name.compare(0, 2, "__") == 0)) {
            error(0, "", "'" + v.name + "' is a name the engine uses: give the variable another");
            continue;
        }
        if (callables.count(luaName(v.name)) || !seen.insert(v.name).second) {
            error(0, "", "two things are called '" + v.name + "'");
            continue;
        }
        if (schematic) {
            for (const Variable& inherited : asset.inherited.variables) {
                if (inherited.name == v.name)
                    error(0, "", "the parent class already has a variable '" + v.name +
                                     "': change its default in Class Defaults instead");
            }
            if (asset.findInheritedSheet(v.name))
                error(0, "", "'" + v.name + "' is a function of the parent class: give the variable another name");
        }
    }
    if (schematic && asset.class_defaults.is_object()) {
        for (const auto& [name, value] : asset.class_defaults.items()) {
            bool known = false;
            for (const Variable& inherited : asset.inherited.variables) known = known || inherited.name == name;
            if (!known) warn(0, "", "Class Defaults: the parent class has no variable '" + name + "' (any more)");
        }
    }
    // Interfaces.
    std::vector<std::string> interfaceEntries;
    for (const std::string& path : asset.interfaces) {
        std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
        if (isGraphPath(name)) name = name.substr(0, name.rfind('.'));
        Asset loaded;
        if (resolve(path, loaded)) {
            if (!loaded.name.empty()) name = loaded.name;
            for (const Sheet& s : loaded.sheets) {
                if (s.kind != Sheet::Function) continue;
                if (callables.count(luaName(s.name)) || asset.findInheritedSheet(s.name) || findCustomEvent(s.name)) continue;
                error(0, "", "the graph implements " + name + " but has no function or custom event '" + s.name + "'");
            }
        } else {
            warn(0, "", "the interface " + path + " cannot be read");
        }
        interfaceEntries.push_back("[" + luaString(name) + "] = true");
    }
    // Sheets.
    for (const Sheet& sheet : asset.sheets) {
        if (stopped) break;
        prepareSheet(sheet);
        if (sheet.kind == Sheet::Macro) continue;
        checkNodes();
        for (const Node& n : current.nodes) {
            const nlohmann::json closed = typedValue(n, "Start Closed");
            const bool startClosed = closed.is_boolean() && closed.get<bool>();
            if (n.type == "Gate") initLines.push_back("st.gate_" + std::to_string(n.id) + " = " + (startClosed ? "false" : "true"));
            if (n.type == "DoOnce" && startClosed) initLines.push_back("st.once_" + std::to_string(n.id) + " = true");
        }
        if (sheet.kind == Sheet::Function) {
            emitFunction(sheet, functions);
            continue;
        }
        std::vector<const Node*> events;
        for (const Node& n : current.nodes) {
            const NodeType* type = findNodeType(n.type);
            if (type && type->event) events.push_back(&n);
        }
        std::sort(events.begin(), events.end(), [](const Node* a, const Node* b) { return a->id < b->id; });
        for (const Node* n : events) {
            if (stopped) break;
            handleEvent(*n);
        }
    }
    sheetName.clear();
    idMap.clear();
    text += "G.__interfaces = {" + joinList(interfaceEntries) + "}\n";
    // Properties.
    std::string entries;
    for (const Variable& v : asset.variables) {
        if (v.exposed && isPropertyKind(v.type.kind, schematic)) entries += propertyEntry(v, v.value);
    }
    if (schematic && asset.class_defaults.is_object()) {
        for (const Variable& v : asset.inherited.variables) {
            auto found = asset.class_defaults.find(v.name);
            if (v.exposed && isPropertyKind(v.type.kind, true) && found != asset.class_defaults.end())
                entries += propertyEntry(v, *found);
        }
    }
    if (triggerRadius > 0.0 && !asset.findVariable("trigger_radius"))
        entries += "    trigger_radius = " + luaNumber(triggerRadius, false) + ",\n";
    text += schematic ? "G.properties = KG.merge(Parent and Parent.properties, {\n" + entries + "})\n"
                      : "G.properties = {\n" + entries + "}\n";
    // Initialiser.
    auto propLine = [](const Variable& v, const std::string& given, const std::string& literal) {
        return "    " + luaField("self", v.name) + " = KG.prop(" + given + ", " + luaString(typeName(v.type)) + ", " +
               literal + ")\n";
    };
    text += "\nfunction G.__init(self)\n";
    if (!schematic) {
        text += "    local st = KG.begin(self, G)\n";
        for (const Variable& v : asset.variables) {
            if (v.name.empty()) continue;
            const std::string literal = variableLiteral(v, v.value);
            text += v.exposed ? propLine(v, "rawget(self, " + luaString(v.name) + ")", literal)
                              : "    " + luaField("self", v.name) + " = " + literal + "\n";
        }
        for (const std::string& line : initLines) text += "    " + line + "\n";
        text += "    return st\nend\n";
    } else {
        std::vector<std::pair<const Variable*, nlohmann::json>> numbered;
        if (asset.class_defaults.is_object()) {
            for (const Variable& v : asset.inherited.variables) {
                auto found = asset.class_defaults.find(v.name);
                if (found != asset.class_defaults.end()) numbered.push_back({&v, *found});
            }
        }
        for (std::size_t i = 0; i < numbered.size(); ++i) {
            const Variable& v = *numbered[i].first;
            if (v.exposed || v.expose_on_spawn)
                text += "    local given" + std::to_string(i) + " = rawget(self, " + luaString(v.name) + ")\n";
        }
        text += graphParent ? "    Parent.__init(self)\n" : "    KG.begin(self, G)\n";
        text += "    local st = KG.st(self, G)\n";
        for (const Variable& v : asset.variables) {
            if (v.name.empty()) continue;
            const std::string literal = variableLiteral(v, v.value);
            text += (v.exposed || v.expose_on_spawn) ? propLine(v, "rawget(self, " + luaString(v.name) + ")", literal)
                                                      : "    " + luaField("self", v.name) + " = " + literal + "\n";
        }
        for (std::size_t i = 0; i < numbered.size(); ++i) {
            const Variable& v = *numbered[i].first;
            const std::string literal = luaLiteral(v.type, numbered[i].second);
            text += (v.exposed || v.expose_on_spawn) ? propLine(v, "given" + std::to_string(i), literal)
                                                      : "    " + luaField("self", v.name) + " = " + literal + "\n";
        }
        for (const std::string& line : initLines) text += "    " + line + "\n";
        text += "    return rawget(self, " + luaString("__kg") + ")\nend\n";
    }
    writeCallbacks(text);
    text += functions;
    if (debug) text += "\nG.__key = " + luaString(key) + "\nKG.debug(G)\n";
    if (graphParent) text += "KG.inherit(G, Parent)\n";
    text += "\nreturn G\n";
    lua = std::move(text);
}

} // namespace KGraph
