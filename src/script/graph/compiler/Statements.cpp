// Statements: every node on an exec chain becomes Lua statements when the chain reaches it. Flow control becomes
// Lua control flow (if, for, while, do blocks), per-instance node state lives in `st`, per-run values in `v`, and a
// node that waits hands the rest of its chain to the engine's timers as a closure.
//
// `emitNode` writes a node and the chains nested in its blocks, and gives back the exec output whose chain follows
// it at the same level ("Then", "Completed"); the caller walks that tail in a loop, so a long straight chain costs
// no stack.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/NodePins.h"

#include <cmath>

namespace KGraph {

namespace {

const std::string kNone;

} // namespace

std::string Compiler::emitNode(Emitter& e, const Node& n, const std::string& entry) {
    if (!n.comment.empty()) e.line("-- " + commentText(n.comment));
    if (debug) e.line("KG.dbg(" + luaString(key) + ", " + std::to_string(editorId(n.id)) + ")");
    e.cache.clear();
    const std::string id = std::to_string(n.id);
    const std::string& t = n.type;
    auto value = [&](const std::string& pin) { return pinValue(e, n, pin); };
    auto chain = [&](const std::string& pin) { emitChain(e, n.id, pin); };
    auto block = [&](const std::string& pin) {
        ++e.level;
        chain(pin);
        --e.level;
    };
    auto ifElse = [&](const std::string& condition, const std::string& yes, const std::string& no) {
        e.line("if " + condition + " then");
        block(yes);
        if (hasExecWire(n.id, no)) {
            e.line("else");
            block(no);
        }
        e.line("end");
    };

    if (t == "Branch") {
        ifElse(value("Condition"), "True", "False");
        return kNone;
    }
    if (t == "Sequence") {
        // The last wired output is the tail: a long run of sequences costs no stack.
        std::vector<std::string> wired;
        for (const Pin& p : pins(n.id)) {
            if (p.is_output && isExecKind(p.type.kind) && hasExecWire(n.id, p.name)) wired.push_back(p.name);
        }
        for (std::size_t i = 0; i + 1 < wired.size(); ++i) {
            chain(wired[i]);
            e.returnCheck();
        }
        return wired.empty() ? kNone : wired.back();
    }
    if ((t == "ForLoopWithBreak" || t == "ForEachWithBreak") && entry == "Break") {
        e.line("v.brk_" + id + " = true");
        return kNone;
    }
    if (t == "ForLoop" || t == "ForLoopWithBreak") {
        const bool withBreak = t == "ForLoopWithBreak";
        const std::string first = value("First Index");
        const std::string last = value("Last Index");
        if (withBreak) e.line("v.brk_" + id + " = false");
        e.line("for i" + id + " = " + first + ", " + last + " do");
        ++e.level;
        e.line(slot(n.id, "Index") + " = i" + id);
        chain("Loop Body");
        e.returnCheck();
        if (withBreak) e.line("if v.brk_" + id + " then break end");
        --e.level;
        e.line("end");
        return "Completed";
    }
    if (t == "ForEach" || t == "ForEachWithBreak") {
        const bool withBreak = t == "ForEachWithBreak";
        const std::string array = value("Array");
        if (withBreak) e.line("v.brk_" + id + " = false");
        e.line("for i" + id + ", x" + id + " in ipairs(" + array + " or {}) do");
        ++e.level;
        e.line(slot(n.id, "Element") + " = x" + id);
        e.line(slot(n.id, "Index") + " = i" + id + " - 1");
        chain("Loop Body");
        e.returnCheck();
        if (withBreak) e.line("if v.brk_" + id + " then break end");
        --e.level;
        e.line("end");
        return "Completed";
    }
    if (t == "ForEachMap") {
        e.line("for k" + id + ", x" + id + " in KG.pairs(" + value("Map") + ") do");
        ++e.level;
        e.line(slot(n.id, "Key") + " = k" + id);
        e.line(slot(n.id, "Value") + " = x" + id);
        chain("Loop Body");
        e.returnCheck();
        --e.level;
        e.line("end");
        return "Completed";
    }
    if (t == "While") {
        e.line("do");
        ++e.level;
        e.line("local turns = 0");
        e.line("while true do");
        ++e.level;
        e.cache.clear();
        e.line("if not (" + value("Condition") + ") then break end");
        e.line("turns = turns + 1");
        e.line("if turns > 1000000 then error(" + luaString("While Loop: more than 1,000,000 turns (an endless loop?)") +
               ", 0) end");
        chain("Loop Body");
        e.returnCheck();
        --e.level;
        e.line("end");
        --e.level;
        e.line("end");
        return "Completed";
    }
    if (t == "DoOnce") {
        if (entry == "Reset") {
            e.line("st.once_" + id + " = false");
            return kNone;
        }
        e.line("if not st.once_" + id + " then");
        ++e.level;
        e.line("st.once_" + id + " = true");
        chain("Completed");
        --e.level;
        e.line("end");
        return kNone;
    }
    if (t == "DoN") {
        if (entry == "Reset") {
            e.line("st.count_" + id + " = 0");
            return kNone;
        }
        e.line("if (st.count_" + id + " or 0) < " + value("N") + " then");
        ++e.level;
        e.line("st.count_" + id + " = (st.count_" + id + " or 0) + 1");
        e.line(slot(n.id, "Counter") + " = st.count_" + id);
        chain("Exit");
        --e.level;
        e.line("end");
        return kNone;
    }
    if (t == "Gate") {
        if (entry == "Open") {
            e.line("st.gate_" + id + " = true");
        } else if (entry == "Close") {
            e.line("st.gate_" + id + " = false");
        } else if (entry == "Toggle") {
            e.line("st.gate_" + id + " = not st.gate_" + id);
        } else {
            e.line("if st.gate_" + id + " then");
            block("Exit");
            e.line("end");
        }
        return kNone;
    }
    if (t == "FlipFlop") {
        e.line("st.flip_" + id + " = not st.flip_" + id);
        e.line(slot(n.id, "Is A") + " = st.flip_" + id);
        ifElse("st.flip_" + id, "A", "B");
        return kNone;
    }
    if (t == "IsValidBranch") {
        ifElse("KG.valid(" + value("Actor") + ")", "Is Valid", "Is Not Valid");
        return kNone;
    }
    if (t == "SwitchInt" || t == "SwitchString") {
        const std::string selection = value("Selection");
        e.line("do");
        ++e.level;
        e.line("local s = " + selection);
        auto cases = n.props.find("cases");
        if (cases != n.props.end() && cases->is_array() && !cases->empty()) {
            bool first = true;
            for (const nlohmann::json& c : *cases) {
                std::string label;
                double number = 0.0;
                if (c.is_string()) {
                    label = c.get<std::string>();
                    number = leadingNumber(label);
                } else if (c.is_number()) {
                    number = c.get<double>();
                    label = std::to_string(saturatingInt64(number));
                } else {
                    label = c.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                }
                const std::string lua = t == "SwitchInt" ? luaNumber(number, true) : luaString(label);
                e.line(std::string(first ? "if" : "elseif") + " s == " + lua + " then");
                first = false;
                block("Case " + label);
            }
            if (hasExecWire(n.id, "Default")) {
                e.line("else");
                block("Default");
            }
            e.line("end");
        } else {
            chain("Default");
        }
        --e.level;
        e.line("end");
        return kNone;
    }
    if (t == "Delay" || t == "RetriggerableDelay" || t == "SetTimer") {
        if (e.inFunction) {
            error(n.id, "", t == "SetTimer" ? "a function cannot start a timer: put Set Timer in the event graph"
                                            : "a function cannot wait: put the Delay in the event graph (a custom "
                                              "event the function calls)");
            return kNone;
        }
        const std::string handle = "st.wait_" + id;
        if (t == "Delay") {
            const std::string duration = value("Duration");
            e.line("if not " + handle + " then");
            ++e.level;
            e.line(handle + " = Engine.after(" + duration + ", " + continuation(e, n, "Completed", {}, handle + " = nil") +
                   ", self)");
            --e.level;
            e.line("end");
            return kNone;
        }
        if (t == "RetriggerableDelay") {
            const std::string duration = value("Duration");
            e.line("if " + handle + " then Engine.cancel(" + handle + ") end");
            e.line(handle + " = Engine.after(" + duration + ", " + continuation(e, n, "Completed", {}, handle + " = nil") +
                   ", self)");
            return kNone;
        }
        const std::string time = value("Time");
        const std::string looping = value("Looping");
        e.line(slot(n.id, "Handle") + " = KG.timer(" + time + ", " + looping + ", " + continuation(e, n, "Timer", {}, "") +
               ", self)");
        return "Then";
    }
    if (t == "Return") {
        if (!e.inFunction) {
            error(n.id, "", "Return belongs in a function");
            return kNone;
        }
        for (const Variable& o : current.outputs) e.line("v.r_" + luaName(o.name) + " = " + value(o.name));
        e.line("v.__r = true");
        return kNone;
    }
    if (t == "CallFunction") {
        const std::string f = prop(n, "function");
        const Sheet* sheet = asset.findSheet(f);
        if (!sheet || sheet->kind != Sheet::Function) {
            error(n.id, "", "the function '" + f + "' does not exist");
            return kNone;
        }
        std::vector<std::string> args, slots;
        for (const Variable& in : sheet->inputs) args.push_back(value(in.name));
        for (const Variable& o : sheet->outputs) slots.push_back(slot(n.id, o.name));
        const std::string call = selfCall(f, args);
        e.line(slots.empty() ? call : joinList(slots) + " = " + call);
        return "Then";
    }
    if (t == "CallEvent") {
        const std::string name = prop(n, "event");
        const Node* event = findCustomEvent(name);
        if (!event) {
            error(n.id, "", "the custom event '" + name + "' does not exist");
            return kNone;
        }
        std::vector<std::string> args;
        for (const Variable& in : event->paramList("inputs")) args.push_back(value(in.name));
        e.line(selfCall(name, args));
        return "Then";
    }
    if (t == "VarSet") {
        const std::string var = prop(n, "var");
        if (!asset.findVariable(var)) {
            error(n.id, "", "the variable '" + var + "' does not exist");
            return kNone;
        }
        e.line(luaField("self", var) + " = " + value("Value"));
        return "Then";
    }
    if (t == "LocalSet") {
        const std::string var = prop(n, "var");
        bool found = false;
        for (const Variable& l : current.locals) found = found || l.name == var;
        if (!found) {
            error(n.id, "", "there is no local variable '" + var + "' in " + current.name);
            return kNone;
        }
        e.line("l_" + luaName(var) + " = " + value("Value"));
        return "Then";
    }
    if (t == "DispatcherCall") {
        const std::string name = prop(n, "dispatcher");
        const Dispatcher* d = asset.findDispatcher(name);
        if (!d) {
            error(n.id, "", "the event dispatcher '" + name + "' does not exist");
            return kNone;
        }
        std::string line = "KG.broadcast(self, " + luaString(name);
        for (const Variable& p : d->params) line += ", " + value(p.name);
        e.line(line + ")");
        return "Then";
    }
    if (t == "DispatcherBind") {
        std::vector<std::pair<std::string, std::string>> closureParams;
        for (const Pin& p : pins(n.id)) {
            if (p.is_output && !isExecKind(p.type.kind))
                closureParams.push_back({"a" + std::to_string(closureParams.size() + 1), slot(n.id, p.name)});
        }
        const std::string target = value("Target");
        e.line("KG.bind(" + target + ", " + luaString(prop(n, "dispatcher")) + ", " +
               continuation(e, n, "Event", closureParams, "") + ", self)");
        return "Then";
    }
    if (t == "DispatcherUnbind") {
        e.line("KG.unbind(" + value("Target") + ", " + luaString(prop(n, "dispatcher")) + ")");
        return "Then";
    }
    if (t == "InterfaceCall") {
        std::vector<std::string> results{slot(n.id, "Implemented")};
        for (const Variable& o : params(n, "outputs")) results.push_back(slot(n.id, o.name));
        std::string call = "KG.call(" + value("Target") + ", " + luaString(prop(n, "function"));
        for (const Variable& in : params(n, "inputs")) call += ", " + value(in.name);
        e.line(joinList(results) + " = " + call + ")");
        return "Then";
    }
    if (t == "CallByName") {
        std::string call = "KG.call(" + value("Target") + ", " + value("Function");
        std::vector<std::string> extra{value("A"), value("B"), value("C"), value("D")};
        while (!extra.empty() && extra.back() == "nil") extra.pop_back();
        for (const std::string& x : extra) call += ", " + x;
        e.line(slot(n.id, "Found") + ", " + slot(n.id, "Result") + " = " + call + ")");
        return "Then";
    }
    if (t == "Cast") {
        const std::string as = slot(n.id, "As Class");
        e.line(as + " = KG.cast(" + value("Object") + ", " + luaString(prop(n, "class")) + ")");
        ifElse(as, "Then", "Cast Failed");
        return kNone;
    }
    if (t == "CallLibrary") {
        if (!checkLibraryCall(n)) return kNone;
        std::vector<std::string> args{"self"}, slots;
        for (const Variable& in : params(n, "inputs")) args.push_back(value(in.name));
        for (const Variable& o : params(n, "outputs")) slots.push_back(slot(n.id, o.name));
        const std::string call = "KG.lib(" + luaString(prop(n, "library")) + ")." + luaName(prop(n, "function")) + "(" +
                                 joinList(args) + ")";
        e.line(slots.empty() ? call : joinList(slots) + " = " + call);
        return "Then";
    }
    if (t == "CallParent") {
        const std::string call = parentCall(e, n);
        std::vector<std::string> slots;
        for (const Pin& p : pins(n.id)) {
            if (p.is_output && !isExecKind(p.type.kind)) slots.push_back(slot(n.id, p.name));
        }
        e.line(slots.empty() ? call : joinList(slots) + " = " + call);
        return "Then";
    }
    if (t == "SpawnActor") {
        const nlohmann::json typed = typedValue(n, "Class");
        if (!hasDataWire(n.id, "Class") && !(typed.is_string() && !typed.get<std::string>().empty()))
            error(n.id, "Class", "Spawn Actor from Class: choose the class to spawn (or wire a class reference into Class)");
        std::string options = "{";
        for (const Variable& in : params(n, "inputs")) options += "[" + luaString(in.name) + "] = " + value(in.name) + ", ";
        options += "}";
        const std::string cls = value("Class");
        e.line("do");
        ++e.level;
        e.line("local at = " + value("Location"));
        e.line(slot(n.id, "Return Value") + " = Engine.spawn_schematic(" + cls + ", at.x, at.y, at.z, " + value("Yaw") +
               ", " + options + ")");
        --e.level;
        e.line("end");
        if (debug)
            e.line("KG.w(" + luaString(key) + ", " + std::to_string(editorId(n.id)) + ", " + luaString("Return Value") +
                   ", " + slot(n.id, "Return Value") + ")");
        return "Then";
    }
    if (const ApiFunction* api = findApiFunction(t)) {
        std::string callback;
        for (const ApiPin& p : api->params) {
            if (p.type.kind == PinKind::Delegate)
                callback = continuation(e, n, p.name, {{"a", slot(n.id, p.name + " Arg")}}, "");
        }
        engineCall(e, n, *api, "", callback);
        if (debug) {
            for (const ApiPin& r : api->results)
                e.line("KG.w(" + luaString(key) + ", " + std::to_string(editorId(n.id)) + ", " + luaString(r.name) +
                       ", " + slot(n.id, r.name) + ")");
        }
        return "Then";
    }
    const NodeType* type = findNodeType(t);
    if (!type) {
        error(n.id, "", "unknown node type '" + t + "'");
        return kNone;
    }
    if (!type->statement.empty()) {
        e.line(expandTemplate(e, n, type->statement));
        return "Then";
    }
    if (type->event) {
        error(n.id, "", "an event cannot be run by a wire");
        return kNone;
    }
    error(n.id, "", title(n) + " cannot be run");
    return kNone;
}

} // namespace KGraph
