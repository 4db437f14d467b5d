// The graph compiler's entry and its shared state.
//
// One compile makes one `Compiler`, which copies the asset and holds everything the phases need: the sheet being
// compiled after macro expansion, the pins of its nodes, its wire maps, the callables registered so far, the
// reports made so far and the module text. The phases run in a fixed order (Module.cpp's driver) and none of them
// stops early: every problem becomes a diagnostic, and the whole module is still written. Only three bounds stop
// the work (nodes made by macro expansion, text written, nesting of the generated Lua); past them the compile
// reports one error and writes no more code, so a hostile graph costs bounded memory, time and stack.
//
// After an error-free compile the text is loaded, without running it, into a fresh Lua state with no library:
// a text that does not load is a fault of the compiler and is reported as such.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/GraphClasses.h"
#include "script/graph/NodePins.h"

#include <lua.hpp>

#include <algorithm>
#include <exception>

namespace KGraph {

namespace {

int debugSwitch = 0;

/// Loads the text into a throw-away state without running it; Lua's message on failure.
bool parses(const std::string& text, const std::string& chunkName, std::string& message) {
    lua_State* L = luaL_newstate();
    if (!L) {
        message = "no Lua state";
        return false;
    }
    const int status = luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t");
    if (status != LUA_OK) {
        const char* what = lua_tostring(L, -1);
        message = what ? what : "unknown error";
    }
    lua_close(L);
    return status == LUA_OK;
}

} // namespace

int debugCompiles() {
    return debugSwitch;
}

void setDebugCompiles(int on) {
    debugSwitch = on;
}

const std::set<std::string>& reservedNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> set = {"start", "update", "fixed_update", "on_end_play", "on_enter",
                                     "on_exit", "on_trigger_enter", "on_trigger_exit", "on_player_enter",
                                     "on_player_exit", "on_interact", "on_any_damage", "properties",
                                     "entity", "construct"};
        for (const ApiFunction& function : apiNodeLibrary()) {
            if (function.table == "Actor") set.insert(function.function);
        }
        return set;
    }();
    return names;
}

const std::vector<std::string>& engineHookOrder() {
    static const std::vector<std::string> order = {
        "start",           "update",         "fixed_update",  "on_enter",     "on_exit",
        "on_trigger_enter", "on_trigger_exit", "on_player_enter", "on_player_exit", "on_interact",
        "on_any_damage",   "construct",      "on_end_play"};
    return order;
}

std::string joinList(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        out += texts[i];
    }
    return out;
}

std::string commentText(const std::string& text) {
    std::string out = text;
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

// ---- The emitter -----------------------------------------------------------------------------------------------

void Compiler::Emitter::line(const std::string& text) {
    this->text.append(static_cast<std::size_t>(std::max(level, 0)) * 4, ' ');
    this->text += text;
    this->text += '\n';
}

void Compiler::Emitter::returnCheck() {
    if (inFunction) line("if v.__r then return" + (returnList.empty() ? std::string() : " " + returnList) + " end");
}

// ---- The compiler object ---------------------------------------------------------------------------------------

Compiler::Compiler(const Asset& source, const CompileOptions& options)
    : asset(source), debug(options.debug), key(options.key), resolverFn(options.resolver) {
    current.kind = Sheet::Event;
    current.name = "EventGraph";
}

bool Compiler::resolve(const std::string& path, Asset& out) {
    if (path.empty()) return false;
    try {
        if (resolverFn) return resolverFn(path, out);
        return loadGraphFile(path, out);
    } catch (const std::exception&) {
        return false; // a resolver that throws counts as a failed load
    }
}

const Asset* Compiler::library(const std::string& path) {
    auto found = libraries.find(path);
    if (found != libraries.end()) return found->second.get();
    std::unique_ptr<Asset> loaded = std::make_unique<Asset>();
    if (!resolve(path, *loaded)) loaded.reset();
    const Asset* result = loaded.get();
    libraries.emplace(path, std::move(loaded));
    return result;
}

void Compiler::error(int nodeId, const std::string& pin, const std::string& message) {
    auto mapped = idMap.find(nodeId);
    if (mapped != idMap.end()) nodeId = mapped->second;
    if (!reported.insert({message, nodeId, sheetName + "/" + pin}).second) return;
    diagnostics.push_back({0, sheetName, nodeId, pin, message});
}

void Compiler::warn(int nodeId, const std::string& pin, const std::string& message) {
    auto mapped = idMap.find(nodeId);
    if (mapped != idMap.end()) nodeId = mapped->second;
    if (!reported.insert({message, nodeId, sheetName + "/" + pin}).second) return;
    diagnostics.push_back({1, sheetName, nodeId, pin, message});
}

void Compiler::stop(int nodeId, const std::string& message) {
    if (stopped) return;
    error(nodeId, "", message);
    stopped = true;
}

Compiler::PinKey Compiler::execTarget(int nodeId, const std::string& pin) const {
    PinKey at{nodeId, pin};
    for (int passed = 0; passed <= 255; ++passed) {
        auto wire = execWires.find(at);
        if (wire == execWires.end()) return {0, ""};
        auto index = nodeIndex.find(wire->second.first);
        if (index == nodeIndex.end() || current.nodes[index->second].type != "Reroute") return wire->second;
        at = {wire->second.first, "Out"};
    }
    return {0, ""};
}

Node* Compiler::node(int id) {
    auto index = nodeIndex.find(id);
    return index == nodeIndex.end() ? nullptr : &current.nodes[index->second];
}

const std::vector<Pin>& Compiler::pins(int nodeId) const {
    static const std::vector<Pin> none;
    auto found = pinLists.find(nodeId);
    return found == pinLists.end() ? none : found->second;
}

const Pin* Compiler::findPin(int nodeId, const std::string& name, bool output) const {
    for (const Pin& pin : pins(nodeId)) {
        if (pin.is_output == output && pin.name == name) return &pin;
    }
    return nullptr;
}

nlohmann::json Compiler::typedValue(const Node& n, const std::string& pin) const {
    if (n.defaults.is_object()) {
        auto found = n.defaults.find(pin);
        if (found != n.defaults.end()) return *found;
    }
    if (const Pin* p = findPin(n.id, pin, false)) return p->value;
    return nullptr;
}

std::string Compiler::slot(int nodeId, const std::string& pin) const {
    return "v." + luaName(pin) + "_" + std::to_string(nodeId);
}

std::string Compiler::chainName(int nodeId, const std::string& pin) const {
    const std::vector<Pin>& list = pins(nodeId);
    int k = 0;
    for (const Pin& p : list) {
        if (p.name == pin && !p.is_output) break;
        if (!p.is_output && isExecKind(p.type.kind)) ++k;
    }
    return "f" + std::to_string(nodeId) + (k > 0 ? "_" + std::to_string(k) : std::string());
}

std::string Compiler::selfCall(const std::string& function, const std::vector<std::string>& args) const {
    if (asset.kind == Asset::FunctionLibrary) {
        std::string text = "G." + luaName(function) + "(self";
        for (const std::string& arg : args) text += ", " + arg;
        return text + ")";
    }
    return "self:" + luaName(function) + "(" + joinList(args) + ")";
}

std::string Compiler::stLine() const {
    if (asset.kind == Asset::Schematic) return "local st = KG.st(self, G)";
    if (asset.kind == Asset::FunctionLibrary) return "local st = {}";
    return "local st = self.__kg or G.__init(self)";
}

std::string Compiler::title(const Node& n) const {
    return nodeTitle(asset, n);
}

int Compiler::editorId(int nodeId) const {
    auto mapped = idMap.find(nodeId);
    return mapped == idMap.end() ? nodeId : mapped->second;
}

std::string Compiler::prop(const Node& n, const std::string& name) {
    std::string problem;
    std::string value = n.textProp(name, "", &problem);
    if (!problem.empty()) error(n.id, "", problem);
    return value;
}

std::vector<Variable> Compiler::params(const Node& n, const std::string& name) {
    std::string problem;
    std::vector<Variable> list = n.paramList(name, &problem);
    if (!problem.empty()) error(n.id, "", problem);
    return list;
}

CompileResult Compiler::result() {
    CompileResult out;
    out.lua = std::move(lua);
    std::stable_sort(diagnostics.begin(), diagnostics.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return a.kind < b.kind; });
    out.ok = std::none_of(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& d) { return d.kind == 0; });
    out.diagnostics = std::move(diagnostics);
    return out;
}

// ---- Entry points ----------------------------------------------------------------------------------------------

CompileResult compile(const Asset& asset, const CompileOptions& options) {
    CompileResult result;
    try {
        Compiler compiler(asset, options);
        compiler.run();
        result = compiler.result();
    } catch (const std::exception& failure) {
        // Nothing of a graph should throw here; if something does, the compile fails with a report, never a crash.
        result.ok = false;
        result.diagnostics.insert(result.diagnostics.begin(),
                                  Diagnostic{0, "", 0, "", std::string("the graph cannot be compiled: ") + failure.what()});
        return result;
    }
    if (result.ok) {
        std::string message;
        if (!parses(result.lua, "@" + asset.name + ".kgraph", message)) {
            result.ok = false;
            result.diagnostics.insert(
                result.diagnostics.begin(),
                Diagnostic{0, "", 0, "", "the generated Lua does not parse (please report this): " + message});
        }
    }
    return result;
}

std::string errorLines(const CompileResult& result, const std::string& name) {
    std::string lines;
    for (const Diagnostic& d : result.diagnostics) {
        if (d.kind != 0) continue;
        if (!lines.empty()) lines += "\n";
        lines += name + (d.sheet.empty() ? std::string() : " [" + d.sheet + "]") + ": " + d.message;
    }
    return lines;
}

bool compileFile(const std::string& path, const std::string& name, std::string& lua, std::string& error) {
    try {
        Asset asset;
        std::string readError;
        if (!asset.readFile(path, &readError)) {
            error = readError;
            return false;
        }
        CompileOptions options;
        options.debug = debugCompiles() != 0;
        options.key = name;
        CompileResult result = compile(asset, options);
        lua = std::move(result.lua);
        if (result.ok) return true;
        error = errorLines(result, name);
        return false;
    } catch (const std::exception& failure) {
        error = name + ": " + failure.what();
        return false;
    }
}

} // namespace KGraph
