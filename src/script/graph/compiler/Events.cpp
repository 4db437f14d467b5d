// Events: each event node of an event sheet becomes a block of an engine callback ("start", "update" ...) for
// classes, level graphs and interfaces, or an event method ("ev_Tick" ...) that a Schematic class's hook functions
// dispatch through `G.__on`; custom events and signal events become functions of their own.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/GraphClasses.h"
#include "script/graph/NodePins.h"

#include <algorithm>

namespace KGraph {

namespace {

struct ClassEvent {
    const char* type;
    const char* callback;
    const char* params;
    std::vector<std::pair<const char*, const char*>> slots; ///< output pin, parameter
    const char* comment;
};

const std::vector<ClassEvent>& classEvents() {
    static const std::vector<ClassEvent> rows = {
        {"Event.BeginPlay", "start", "", {}, "Event Begin Play"},
        {"Event.Tick", "update", "dt", {{"Delta Seconds", "dt"}}, "Event Tick"},
        {"Event.FixedTick", "fixed_update", "step", {{"Step", "step"}}, "Event Fixed Tick"},
        {"Event.EndPlay", "on_end_play", "", {}, "Event End Play"},
        {"Event.OverlapBegin", "on_enter", "other", {{"Other Actor", "other"}}, "Event Overlap Begin"},
        {"Event.OverlapEnd", "on_exit", "other", {{"Other Actor", "other"}}, "Event Overlap End"},
        {"Event.TriggerEnter", "on_trigger_enter", "trigger", {{"Trigger", "trigger"}}, "Event Entered a Trigger"},
        {"Event.TriggerExit", "on_trigger_exit", "trigger", {{"Trigger", "trigger"}}, "Event Left a Trigger"},
        {"Event.PlayerEnter", "on_player_enter", "player", {{"Player", "player"}}, "Event Player Near"},
        {"Event.PlayerExit", "on_player_exit", "player", {{"Player", "player"}}, "Event Player Away"},
        {"Event.Interact", "on_interact", "", {}, "Event Interact"},
        {"Event.AnyDamage", "on_any_damage", "damage, instigator", {{"Damage", "damage"}, {"Instigator", "instigator"}},
         "Event Any Damage"},
    };
    return rows;
}

int hookRank(const std::string& name) {
    const std::vector<std::string>& order = engineHookOrder();
    auto found = std::find(order.begin(), order.end(), name);
    return static_cast<int>(found - order.begin());
}

} // namespace

Compiler::Callback& Compiler::callback(const std::string& name, const std::string& params) {
    for (Callback& c : callbacks) {
        if (c.name == name) return c;
    }
    callbacks.push_back({name, params, "", "", ""});
    return callbacks.back();
}

void Compiler::addCallbackBlock(const std::string& name, const std::string& params,
                                const std::vector<std::string>& prologue, const Node& n, const std::string& comment) {
    Callback& c = callback(name, params);
    Emitter e;
    e.level = 1;
    e.line("-- " + commentText(comment));
    emitBody(e, n, "Then", prologue, true);
    c.body += e.text;
}

void Compiler::handleEvent(const Node& n) {
    const std::string& t = n.type;
    const bool schematic = asset.kind == Asset::Schematic;
    auto playerRadius = [&] {
        if (t != "Event.PlayerEnter" && t != "Event.PlayerExit") return;
        if (hasDataWire(n.id, "Radius")) warn(n.id, "Radius", "the radius of this event is the number typed on it: a wire is not read");
        const nlohmann::json typed = typedValue(n, "Radius");
        const double radius = typed.is_number() ? typed.get<double>() : 1.0;
        triggerRadius = std::max(triggerRadius, radius);
    };
    // Input conditions shared by class callbacks and Schematic methods.
    auto inputBlocks = [&](Emitter& e, const std::string& name) {
        std::vector<std::pair<std::string, std::string>> rows;
        if (t == "Event.Key") {
            rows = {{"Pressed", "Input.pressed(" + luaString(name) + ")"},
                    {"Released", "KG.key_released(st, " + luaString(name) + ")"}};
        } else {
            rows = {{"Pressed", "Input.action_pressed(" + luaString(name) + ")"},
                    {"Released", "Input.action_released(" + luaString(name) + ")"},
                    {"Held", "Input.action(" + luaString(name) + ")"}};
        }
        std::vector<std::string> prologue;
        if (t == "Event.InputAction") prologue.push_back(slot(n.id, "Value") + " = Input.axis(" + luaString(name) + ")");
        for (const auto& [pin, condition] : rows) {
            if (!hasExecWire(n.id, pin)) continue;
            e.line("if " + condition + " then");
            emitBody(e, n, pin, prologue, true);
            e.line("end");
        }
    };
    auto bodyFunction = [&](const std::string& header, const std::string& signature,
                            const std::vector<std::string>& prologue) {
        Emitter e;
        e.level = 1;
        e.line(stLine());
        e.line("local v = {}");
        emitBody(e, n, "Then", prologue, false);
        functions += header + signature + e.text + "end\n";
    };

    if (t == "Event.Custom") {
        const std::string name = prop(n, "name");
        if (name.empty()) return;
        std::string paramText;
        std::vector<std::string> prologue;
        for (const Variable& in : params(n, "inputs")) {
            paramText += ", p_" + luaName(in.name);
            prologue.push_back(slot(n.id, in.name) + " = p_" + luaName(in.name));
        }
        bodyFunction("\n-- Custom Event " + commentText(name) + "\n", "function G." + luaName(name) + "(self" + paramText + ")\n",
                     prologue);
        return;
    }
    if (!schematic) {
        if (t == "Event.Signal") {
            const std::string signal = prop(n, "signal");
            if (signal.empty()) {
                error(n.id, "", "the signal has no name");
                return;
            }
            const std::string method = "__signal_" + std::to_string(n.id);
            bodyFunction("\n-- Event Signal " + commentText(signal) + "\n", "function G." + method + "(self, arg)\n",
                         {slot(n.id, "Arg") + " = arg"});
            initLines.push_back("Engine.on(" + luaString(signal) + ", function(arg) self:" + method + "(arg) end, self)");
            return;
        }
        if (t == "Event.Construction") {
            error(n.id, "", "a Construction Script belongs to a Schematic class (.kbp)");
            return;
        }
        if (t == "Event.InputAction" || t == "Event.Key") {
            const std::string name = prop(n, t == "Event.Key" ? "key" : "action");
            if (name.empty()) {
                error(n.id, "", t == "Event.Key" ? "the key event has no key" : "the input action has no name");
                return;
            }
            Callback& c = callback("update", "dt");
            Emitter e;
            e.level = 1;
            e.line("-- " + commentText(title(n)));
            inputBlocks(e, name);
            c.body += e.text;
            return;
        }
        for (const ClassEvent& row : classEvents()) {
            if (t != row.type) continue;
            playerRadius();
            std::vector<std::string> prologue;
            for (const auto& [pin, param] : row.slots) prologue.push_back(slot(n.id, pin) + " = " + param);
            addCallbackBlock(row.callback, row.params, prologue, n, row.comment);
            return;
        }
        return;
    }
    // Schematic event methods.
    const FunctionSignature signature = eventSignature(n);
    if (signature.method.empty()) {
        error(n.id, "", title(n) + " is not an event a Schematic class can have");
        return;
    }
    if ((t == "Event.InputAction" && prop(n, "action").empty()) || (t == "Event.Key" && prop(n, "key").empty()) ||
        (t == "Event.Signal" && prop(n, "signal").empty())) {
        error(n.id, "", "the event has no name");
        return;
    }
    Callback& c = callback(signature.method, signature.luaArgs);
    c.hook = signature.hook;
    c.title = signature.title;
    Emitter e;
    e.level = 1;
    e.line("-- " + commentText(title(n)));
    if (t == "Event.Signal") {
        emitBody(e, n, "Then", {slot(n.id, "Arg") + " = arg"}, true);
        initLines.push_back("KG.listen(self, " + luaString(prop(n, "signal")) + ", " + luaString(signature.method) + ")");
    } else if (t == "Event.InputAction" || t == "Event.Key") {
        inputBlocks(e, prop(n, t == "Event.Key" ? "key" : "action"));
    } else {
        playerRadius();
        std::vector<std::string> pieces;
        std::string rest = signature.luaArgs;
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t comma = rest.find(',', start);
            std::string piece = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            piece.erase(0, piece.find_first_not_of(' ') == std::string::npos ? piece.size() : piece.find_first_not_of(' '));
            if (!piece.empty()) pieces.push_back(piece);
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        std::vector<std::string> prologue;
        std::size_t k = 0;
        for (const Pin& p : pins(n.id)) {
            if (!p.is_output || isExecKind(p.type.kind) || k >= pieces.size()) continue;
            prologue.push_back(slot(n.id, p.name) + " = " + pieces[k++]);
        }
        emitBody(e, n, "Then", prologue, true);
    }
    c.body += e.text;
}

void Compiler::writeCallbacks(std::string& out) {
    if (asset.kind != Asset::Schematic) {
        if (std::none_of(callbacks.begin(), callbacks.end(), [](const Callback& c) { return c.name == "start"; }))
            callbacks.insert(callbacks.begin(), Callback{"start", "", "", "", ""});
        callback("on_end_play", "");
        std::stable_sort(callbacks.begin(), callbacks.end(),
                         [](const Callback& a, const Callback& b) { return hookRank(a.name) < hookRank(b.name); });
        for (const Callback& c : callbacks) {
            out += "\nfunction G." + c.name + "(self" + (c.params.empty() ? std::string() : ", " + c.params) + ")\n" +
                   "    local st = self.__kg or G.__init(self)\n" + c.body +
                   (c.name == "on_end_play" ? "    KG.finish(self)\n" : "") + "end\n";
        }
        return;
    }
    std::map<std::string, std::vector<std::string>> byHook;
    for (const Callback& c : callbacks) {
        out += "\n-- Event " + commentText(c.title) + "\nfunction G." + c.name + "(self" +
               (c.params.empty() ? std::string() : ", " + c.params) + ")\n    local st = KG.st(self, G)\n" + c.body + "end\n";
        if (!c.hook.empty()) byHook[c.hook].push_back(luaString(c.name));
    }
    std::vector<std::string> entries;
    for (const std::string& hook : engineHookOrder()) {
        auto found = byHook.find(hook);
        if (found != byHook.end()) entries.push_back(hook + " = {" + joinList(found->second) + "}");
    }
    out += "G.__on = {" + joinList(entries) + "}\n";
    for (const std::string& hook : engineHookOrder()) {
        if (hook == "on_end_play") {
            out += "function G.on_end_play(self)\n    KG.fire(self, " + luaString("on_end_play") + ")\n    KG.finish(self)\nend\n";
        } else if (hook == "start" || byHook.count(hook)) {
            out += "function G." + hook + "(self, ...) KG.fire(self, " + luaString(hook) + ", ...) end\n";
        }
    }
}

} // namespace KGraph
