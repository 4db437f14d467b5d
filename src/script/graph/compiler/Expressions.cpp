// Data expressions: every data input of a node becomes one Lua expression. Pure nodes are inlined into the
// expression that uses them; nodes on the exec chain and events have stored their outputs in value slots of the
// run table `v`. Where a pure node cannot be one expression (several results, a statement template) its statement
// is written just before the statement that needs it, and the expression is a slot.
//
// Inlining is bounded twice: the depth of nested pure nodes (Lua refuses deeply nested expressions) and the text
// the compile has made (a pure node used twice a level doubles the text a level).

#include "script/graph/compiler/Compiler.h"

#include "script/graph/NodePins.h"

namespace KGraph {

namespace {

bool isColour(const PinType& type) {
    return type.kind == PinKind::Color;
}

} // namespace

std::string Compiler::defaultText(const Node& n, const Pin& pin) {
    if (n.defaults.is_object()) {
        auto found = n.defaults.find(pin.name);
        if (found != n.defaults.end() && !found->is_null()) return luaLiteral(pin.type, *found);
    }
    if (pin.defaults_to_self) return "self";
    if (!pin.value.is_null()) return luaLiteral(pin.type, pin.value);
    if (pin.must_connect) error(n.id, pin.name, "the pin '" + pin.name + "' of " + title(n) + " must be connected");
    return "nil";
}

std::string Compiler::pinValue(Emitter& e, const Node& n, const std::string& pinName) {
    const Pin* pin = findPin(n.id, pinName, false);
    if (!pin) return "nil";
    if (stopped) return "nil";
    auto wire = dataWires.find({n.id, pinName});
    if (wire == dataWires.end()) return defaultText(n, *pin);
    PinKey source = wire->second;
    for (int passed = 0; passed < 256; ++passed) {
        const Node* s = node(source.first);
        if (!s || s->type != "Reroute") break;
        auto next = dataWires.find({s->id, "In"});
        if (next == dataWires.end()) return defaultText(n, *pin);
        source = next->second;
    }
    Node* s = node(source.first);
    if (!s) return "nil";
    const std::string& q = source.second;
    const Pin* out = findPin(s->id, q, true);
    std::string text;
    const NodeType* type = findNodeType(s->type);
    bool exec = false;
    for (const Pin& p : pins(s->id)) exec = exec || isExecKind(p.type.kind);
    auto inputOrLocal = [&](const std::string& name) -> std::string {
        for (const Variable& v : current.inputs) {
            if (v.name == name) return "p_" + luaName(name);
        }
        for (const Variable& v : current.locals) {
            if (v.name == name) return "l_" + luaName(name);
        }
        error(s->id, q, "there is no local variable or input '" + name + "' in " + current.name);
        return "nil";
    };
    if (s->type == "FunctionEntry") {
        text = inputOrLocal(q);
    } else if (s->type == "LocalGet") {
        text = inputOrLocal(prop(*s, "var"));
    } else if (s->type == "VarGet" || s->type == "VarSet") {
        const std::string var = prop(*s, "var");
        if (asset.findVariable(var)) {
            text = luaField("self", var);
        } else {
            error(s->id, "", "the variable '" + var + "' does not exist");
            text = "nil";
        }
    } else if (s->type == "LocalSet") {
        text = "l_" + luaName(prop(*s, "var"));
    } else if ((type && type->event) || exec) {
        text = slot(s->id, q);
        if (!e.running.count(s->id))
            error(s->id, q, "the value '" + q + "' of " + title(*s) +
                                " is used by an event that does not run that node: keep it in a variable");
    } else if (e.guard.count(s->id)) {
        error(s->id, q, "the data wires make a loop through " + title(*s));
        text = "nil";
    } else if (exprDepth >= kMaxExpressionDepth) {
        stop(s->id, "the data wires nest deeper than the generated Lua allows: keep a value in a variable");
        text = "nil";
    } else {
        e.guard.insert(s->id);
        ++exprDepth;
        text = [&]() -> std::string {
            auto multiple = [&](const std::vector<std::string>& outputs, const std::string& call) -> std::string {
                if (outputs.size() >= 2) {
                    if (e.cache.insert(s->id).second) {
                        std::vector<std::string> slots;
                        for (const std::string& o : outputs) slots.push_back(slot(s->id, o));
                        e.line(joinList(slots) + " = " + call);
                    }
                    return slot(s->id, q);
                }
                return "(" + call + ")";
            };
            if (s->type == "Literal") {
                const PinType literalType = parseType(prop(*s, "type").empty() ? "any" : prop(*s, "type"));
                auto value = s->props.find("value");
                return luaLiteral(literalType, value == s->props.end() ? nlohmann::json() : *value);
            }
            if (s->type == "MakeArray") {
                std::vector<std::string> items;
                for (const Pin& p : pins(s->id)) {
                    if (!p.is_output) items.push_back(pinValue(e, *s, p.name));
                }
                return "{" + joinList(items) + "}";
            }
            if (s->type == "CallFunction") {
                const std::string f = prop(*s, "function");
                const Sheet* sheet = asset.findSheet(f);
                if (!sheet || sheet->kind != Sheet::Function) {
                    error(s->id, "", "the function '" + f + "' does not exist");
                    return "nil";
                }
                std::vector<std::string> args, outputs;
                for (const Variable& in : sheet->inputs) args.push_back(pinValue(e, *s, in.name));
                for (const Variable& o : sheet->outputs) outputs.push_back(o.name);
                return multiple(outputs, selfCall(f, args));
            }
            if (s->type == "CallLibrary") {
                if (!checkLibraryCall(*s)) return "nil";
                std::vector<std::string> args{"self"}, outputs;
                for (const Variable& in : params(*s, "inputs")) args.push_back(pinValue(e, *s, in.name));
                for (const Variable& o : params(*s, "outputs")) outputs.push_back(o.name);
                return multiple(outputs, "KG.lib(" + luaString(prop(*s, "library")) + ")." +
                                             luaName(prop(*s, "function")) + "(" + joinList(args) + ")");
            }
            if (s->type == "CallParent") {
                std::vector<std::string> outputs;
                for (const Pin& p : pins(s->id)) {
                    if (p.is_output && !isExecKind(p.type.kind)) outputs.push_back(p.name);
                }
                return multiple(outputs, parentCall(e, *s));
            }
            if (const ApiFunction* api = findApiFunction(s->type)) return engineCall(e, *s, *api, q, "");
            if (!type) {
                error(s->id, "", "unknown node type '" + s->type + "'");
                return "nil";
            }
            if (auto expression = type->expressions.find(q); expression != type->expressions.end())
                return expandTemplate(e, *s, expression->second);
            if (!type->statement.empty()) {
                if (!e.cache.count(s->id)) {
                    const std::string statement = expandTemplate(e, *s, type->statement);
                    e.cache.insert(s->id);
                    e.line(statement);
                }
                return slot(s->id, q);
            }
            error(s->id, q, title(*s) + " has no output '" + q + "'");
            return "nil";
        }();
        --exprDepth;
        e.guard.erase(s->id);
    }
    textMade += text.size();
    if (textMade > kMaxText) {
        stop(n.id, "the graph makes more than 64 MiB of Lua: keep values in variables");
        return "nil";
    }
    if (debug) text = "KG.w(" + luaString(key) + ", " + std::to_string(editorId(s->id)) + ", " + luaString(q) + ", " + text + ")";
    bool needsText = false;
    if (out && canConnect(out->type, pin->type, &needsText) && needsText) text = "KG.str(" + text + ")";
    return text;
}

std::string Compiler::expandTemplate(Emitter& e, const Node& n, const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '{') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t close = text.find('}', i + 1);
        if (close == std::string::npos || close == i + 1) {
            out += c;
            ++i;
            continue;
        }
        const std::string name = text.substr(i + 1, close - i - 1);
        if (name == "self" || name == "st") {
            out += name;
        } else if (name == "id") {
            out += std::to_string(n.id);
        } else if (name[0] == '>') {
            out += slot(n.id, name.substr(1));
        } else if (findPin(n.id, name, false)) {
            out += pinValue(e, n, name);
        } else {
            out += c;
            ++i;
            continue;
        }
        i = close + 1;
    }
    return out;
}

std::string Compiler::engineCall(Emitter& e, const Node& n, const ApiFunction& api, const std::string& output,
                                 const std::string& callback) {
    if (!output.empty() && e.cache.count(n.id)) return slot(n.id, output);
    std::string target = "self";
    std::vector<std::pair<std::string, bool>> args;
    std::vector<std::string> pre;
    int temporaries = 0;
    for (const ApiPin& param : api.params) {
        if (param.type.kind == PinKind::Delegate) {
            args.push_back({callback.empty() ? "function() end" : callback, true});
        } else if (param.name == "Target" && api.table == "Actor") {
            target = pinValue(e, n, "Target");
        } else if (param.components <= 1) {
            const Pin* pin = findPin(n.id, param.name, false);
            bool hasValue = hasDataWire(n.id, param.name) || !typedValue(n, param.name).is_null() ||
                            (pin && pin->defaults_to_self);
            if (hasValue || !param.optional) {
                args.push_back({pinValue(e, n, param.name), true});
            } else {
                args.push_back({"nil", false});
            }
        } else {
            static const char* xyz[] = {"x", "y", "z", "w"};
            static const char* rgba[] = {"r", "g", "b", "a"};
            const char** suffix = isColour(param.type) ? rgba : xyz;
            const std::string fallback = isColour(param.type) ? "1.0" : "0.0";
            const int count = std::min(param.components, 4);
            if (hasDataWire(n.id, param.name)) {
                ++temporaries;
                const std::string a = "a" + std::to_string(temporaries);
                pre.push_back("local " + a + " = " + pinValue(e, n, param.name));
                for (int k = 0; k < count; ++k) args.push_back({a + "." + suffix[k], true});
            } else {
                const nlohmann::json j = typedValue(n, param.name);
                for (int k = 0; k < count; ++k) {
                    if (j.is_array()) {
                        const bool number = static_cast<std::size_t>(k) < j.size() && j[k].is_number();
                        args.push_back({number ? luaNumber(j[k].get<double>(), false) : fallback, true});
                    } else if (param.optional) {
                        args.push_back({"nil", false});
                    } else {
                        args.push_back({fallback, true});
                    }
                }
            }
        }
    }
    while (!args.empty() && !args.back().second) args.pop_back();
    std::vector<std::string> argTexts;
    for (const auto& a : args) argTexts.push_back(a.first);
    std::string call;
    if (!api.lua.empty()) {
        call = expandTemplate(e, n, api.lua);
    } else if (api.table == "Actor") {
        const bool plain = !target.empty() && (std::isalpha(static_cast<unsigned char>(target[0])) || target[0] == '_') &&
                           target != "nil";
        call = (plain ? target : "(" + target + ")") + ":" + api.function + "(" + joinList(argTexts) + ")";
    } else {
        call = api.table + "." + api.function + "(" + joinList(argTexts) + ")";
    }
    int total = 0;
    for (const ApiPin& r : api.results) total += std::max(r.components, 1);
    const int m = static_cast<int>(api.results.size());
    if (!output.empty() && pre.empty() && m == 1) {
        const ApiPin& r = api.results[0];
        if (r.components <= 1) return call;
        return (isColour(r.type) ? "KG.color(" : "KG.vec3(") + call + ")";
    }
    const bool block = !pre.empty() || total > m;
    if (block) {
        e.line("do");
        ++e.level;
        for (const std::string& p : pre) e.line(p);
    }
    if (m == 0) {
        e.line((call[0] == '(' ? ";" : "") + call);
    } else if (total == m) {
        std::vector<std::string> slots;
        for (const ApiPin& r : api.results) slots.push_back(slot(n.id, r.name));
        e.line(joinList(slots) + " = " + call);
    } else {
        std::vector<std::string> temps;
        for (int k = 1; k <= total; ++k) temps.push_back("r" + std::to_string(k));
        e.line("local " + joinList(temps) + " = " + call);
        int next = 1;
        for (const ApiPin& r : api.results) {
            if (r.components <= 1) {
                e.line(slot(n.id, r.name) + " = r" + std::to_string(next++));
            } else {
                std::vector<std::string> parts;
                for (int k = 0; k < r.components; ++k) parts.push_back("r" + std::to_string(next++));
                e.line(slot(n.id, r.name) + " = " + (isColour(r.type) ? "KG.color(" : "KG.vec3(") + joinList(parts) + ")");
            }
        }
    }
    if (block) {
        --e.level;
        e.line("end");
    }
    if (output.empty()) return "";
    e.cache.insert(n.id);
    return slot(n.id, output);
}

std::string Compiler::parentCall(Emitter& e, const Node& n) {
    const std::string f = prop(n, "function");
    if (!asset.hasGraphParent()) {
        error(n.id, "", "Parent: the parent of this class is not a Schematic class, so it has nothing to call");
    } else if (!asset.findInheritedSheet(f) &&
               std::find(asset.inherited.event_methods.begin(), asset.inherited.event_methods.end(), f) ==
                   asset.inherited.event_methods.end()) {
        warn(n.id, "", "the parent class has no '" + f + "': Parent: does nothing");
    }
    std::vector<std::string> args{"Parent", luaString(f), "self"};
    for (const Pin& p : pins(n.id)) {
        if (!p.is_output && !isExecKind(p.type.kind)) args.push_back(pinValue(e, n, p.name));
    }
    return "KG.super(" + joinList(args) + ")";
}

} // namespace KGraph
