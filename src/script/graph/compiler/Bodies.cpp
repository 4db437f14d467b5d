// Bodies: an event block, a function, a shared chain or a continuation closure is the run of statements that
// starts at one exec pin and follows the exec wires. A chain that several wires reach is written once, as a local
// function before the main chain, and called from each place; many such chains share one local table so that a
// big graph stays within Lua's limit on locals. Libraries are modules of functions only.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/NodePins.h"

namespace KGraph {

namespace {

std::string sharedName(const Compiler& c, const Compiler::Emitter& e, const Compiler::PinKey& at) {
    return (e.sharedInTable ? "fc." : "") + c.chainName(at.first, at.second);
}

} // namespace

void Compiler::emitChain(Emitter& e, int nodeId, const std::string& pin) {
    int at = nodeId;
    std::string out = pin;
    while (!stopped) {
        const PinKey target = execTarget(at, out);
        if (target.first == 0) return;
        if (e.shared.count(target)) {
            e.line(sharedName(*this, e, target) + "()");
            e.returnCheck();
            return;
        }
        Node* n = node(target.first);
        if (!n) return;
        if (e.level > kMaxNesting) {
            stop(n->id, "the graph nests its blocks deeper than the generated Lua allows: move part of it into a "
                        "function");
            return;
        }
        if (textMade + e.text.size() > kMaxText) {
            stop(n->id, "the graph makes more than 64 MiB of Lua: keep values in variables");
            return;
        }
        const std::string tail = emitNode(e, *n, target.second);
        if (tail.empty()) return;
        at = n->id;
        out = tail;
    }
}

void Compiler::emitBody(Emitter& outer, const Node& entry, const std::string& pin,
                        const std::vector<std::string>& prologue, bool doBlock) {
    Emitter inner;
    inner.level = outer.level + (doBlock ? 1 : 0);
    inner.inFunction = outer.inFunction;
    inner.returnList = outer.returnList;
    inner.running.insert(entry.id);
    std::map<PinKey, std::set<PinKey>> sources;
    std::vector<PinKey> work{{entry.id, pin}};
    std::set<int> expanded{entry.id};
    while (!work.empty()) {
        const PinKey from = work.back();
        work.pop_back();
        const PinKey target = execTarget(from.first, from.second);
        if (target.first == 0) continue;
        sources[target].insert(from);
        if (!node(target.first) || !expanded.insert(target.first).second) continue;
        inner.running.insert(target.first);
        const std::vector<Pin>& list = pins(target.first);
        for (auto p = list.rbegin(); p != list.rend(); ++p) {
            if (p->is_output && isExecKind(p->type.kind)) work.push_back({target.first, p->name});
        }
    }
    for (const auto& [target, from] : sources) {
        if (from.size() > 1 && node(target.first)) inner.shared.insert(target);
    }
    inner.sharedInTable = inner.shared.size() > kMaxLocalChains;
    if (doBlock) {
        outer.line("do");
        inner.line("local v = {}");
    }
    for (const std::string& line : prologue) inner.line(line);
    if (debug) inner.line("KG.dbg(" + luaString(key) + ", " + std::to_string(editorId(entry.id)) + ")");
    if (!inner.shared.empty()) {
        std::vector<std::string> names;
        for (const PinKey& s : inner.shared) names.push_back(chainName(s.first, s.second));
        inner.line(inner.sharedInTable ? "local fc = {}" : "local " + joinList(names));
        for (const PinKey& s : inner.shared) {
            inner.line(sharedName(*this, inner, s) + " = function()");
            ++inner.level;
            if (Node* n = node(s.first)) {
                const std::string tail = emitNode(inner, *n, s.second);
                if (!tail.empty()) emitChain(inner, n->id, tail);
            }
            --inner.level;
            inner.line("end");
        }
    }
    emitChain(inner, entry.id, pin);
    textMade += inner.text.size();
    outer.text += inner.text;
    if (doBlock) outer.line("end");
}

std::string Compiler::continuation(Emitter& e, const Node& n, const std::string& pin,
                                   const std::vector<std::pair<std::string, std::string>>& closureParams,
                                   const std::string& firstLine) {
    Emitter closure;
    closure.level = e.level + 1;
    closure.shared = e.shared;
    closure.sharedInTable = e.sharedInTable;
    closure.running = e.running;
    std::vector<std::string> names;
    for (const auto& p : closureParams) names.push_back(p.first);
    if (!firstLine.empty()) closure.line(firstLine);
    for (const auto& p : closureParams) closure.line(p.second + " = " + p.first);
    emitChain(closure, n.id, pin);
    std::string text = "function(" + joinList(names) + ")\n" + closure.text +
                       std::string(static_cast<std::size_t>(std::max(e.level, 0)) * 4, ' ') + "end";
    return debug ? "KG.entry(" + text + ")" : text;
}

void Compiler::emitFunction(const Sheet& sheet, std::string& out) {
    Emitter e;
    e.level = 1;
    e.inFunction = true;
    std::string paramText;
    for (const Variable& in : sheet.inputs) paramText += ", p_" + luaName(in.name);
    const Node* entry = nullptr;
    const Node* ret = nullptr;
    for (const Node& n : current.nodes) {
        if (!entry && n.type == "FunctionEntry") entry = &n;
        if (!ret && n.type == "Return") ret = &n;
    }
    e.line(stLine());
    e.line("local v = {}");
    for (const Variable& l : sheet.locals)
        e.line("local l_" + luaName(l.name) + " = " + luaLiteral(l.type, l.value.is_null() ? defaultValue(l.type) : l.value));
    std::string returnText;
    if (sheet.pure) {
        if (!ret) {
            error(0, "", "the function " + sheet.name + " has no Return node");
        } else {
            if (entry) e.running.insert(entry->id);
            e.running.insert(ret->id);
            std::vector<std::string> values;
            for (const Variable& o : sheet.outputs) values.push_back(pinValue(e, *ret, o.name));
            returnText = joinList(values);
        }
    } else if (!entry) {
        error(0, "", "the function " + sheet.name + " has no entry node");
    } else {
        std::vector<std::string> slots;
        for (const Variable& o : sheet.outputs) slots.push_back("v.r_" + luaName(o.name));
        returnText = joinList(slots);
        e.returnList = returnText;
        emitBody(e, *entry, "Then", {}, false);
    }
    if (!returnText.empty()) e.line("return " + returnText);
    out += "\n-- Function " + commentText(sheet.name) +
           (sheet.tooltip.empty() ? std::string() : ": " + commentText(sheet.tooltip)) + "\nfunction G." +
           luaName(sheet.name) + "(self" + paramText + ")\n" + e.text + "end\n";
}

void Compiler::emitLibrary(std::string& out) {
    out += "G.__library = " + luaString(asset.name) + "\n";
    if (!asset.variables.empty()) error(0, "", "a library has no variables: the functions of a Function Library belong to no actor");
    const bool functionLibrary = asset.kind == Asset::FunctionLibrary;
    std::set<std::string> names;
    std::string text;
    for (const Sheet& sheet : asset.sheets) {
        prepareSheet(sheet);
        if (sheet.kind == Sheet::Macro) {
            if (functionLibrary) error(0, "", "the macro " + sheet.name + " belongs in a Macro Library");
            continue;
        }
        if (!functionLibrary) {
            error(0, "", "a Macro Library has only macros (" + sheet.name + ")");
            continue;
        }
        if (sheet.kind == Sheet::Event) {
            error(0, "", "a Function Library has only functions (" + sheet.name + ")");
            continue;
        }
        if (!names.insert(luaName(sheet.name)).second) error(0, "", "two functions are called '" + sheet.name + "'");
        checkNodes();
        for (const Node& n : current.nodes) {
            if (n.type == "VarGet" || n.type == "VarSet")
                error(n.id, "", "a library function has no variables of an actor: use its inputs and local variables");
            if (n.type == "Delay" || n.type == "SetTimer" || n.type == "RetriggerableDelay")
                error(n.id, "", "a library function cannot wait");
        }
        emitFunction(sheet, text);
    }
    sheetName.clear();
    idMap.clear();
    out += text;
    if (debug) out += "\nG.__key = " + luaString(key) + "\nKG.debug(G)\n";
    out += "\nreturn G\n";
}

} // namespace KGraph
