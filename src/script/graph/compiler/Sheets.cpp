// Preparing a sheet for emission: its macro calls replaced by copies of the macro bodies, the pins of its nodes
// computed once, and its wires checked and entered into the two wire maps the emission reads.
//
// Macro expansion is bounded: a compile makes at most kMaxNodesMade nodes. A graph that asks for more (macros that
// call each other ten times a level, seventeen levels deep) stops with one error on the outermost call node.

#include "script/graph/compiler/Compiler.h"

#include "script/graph/NodePins.h"

#include <algorithm>

namespace KGraph {

namespace {

void removeCallNode(Sheet& sheet, int id) {
    sheet.links.erase(std::remove_if(sheet.links.begin(), sheet.links.end(),
                                     [id](const Link& l) { return l.from_node == id || l.to_node == id; }),
                      sheet.links.end());
    sheet.nodes.erase(std::remove_if(sheet.nodes.begin(), sheet.nodes.end(), [id](const Node& n) { return n.id == id; }),
                      sheet.nodes.end());
}

} // namespace

void Compiler::prepareSheet(const Sheet& sheet) {
    idMap.clear();
    sheetName = sheet.name;
    std::map<int, int> ids;
    current = expandMacros(sheet, 0, ids, {sheet.name});
    for (const auto& [from, to] : ids) idMap[from] = to;
    pinLists.clear();
    dataWires.clear();
    execWires.clear();
    nodeIndex.clear();
    for (std::size_t i = 0; i < current.nodes.size(); ++i) {
        const Node& n = current.nodes[i];
        nodeIndex.emplace(n.id, i);
        std::string problem;
        pinLists[n.id] = nodePins(asset, current, n, &problem);
        if (!problem.empty()) error(n.id, "", problem);
    }
    std::vector<Link> kept;
    for (const Link& link : current.links) {
        const Node* from = node(link.from_node);
        const Node* to = node(link.to_node);
        if (!from || !to) continue;
        const Pin* source = findPin(from->id, link.from_pin, true);
        const Pin* target = findPin(to->id, link.to_pin, false);
        if (!source) {
            error(from->id, link.from_pin,
                  "a wire starts at the pin '" + link.from_pin + "', which " + title(*from) + " no longer has");
            continue;
        }
        if (!target) {
            error(to->id, link.to_pin,
                  "a wire ends at the pin '" + link.to_pin + "', which " + title(*to) + " no longer has");
            continue;
        }
        PinType sourceType = source->type;
        if (sourceType.kind == PinKind::Delegate) sourceType = PinType{PinKind::Exec, PinKind::Any, PinKind::String};
        if (!canConnect(sourceType, target->type)) {
            error(to->id, link.to_pin,
                  std::string("type mismatch: ") + kindDisplayName(sourceType.kind) + " (" + title(*from) + "." +
                      link.from_pin + ") cannot go into " + kindDisplayName(target->type.kind) + " (" + link.to_pin + ")");
            continue;
        }
        if (sourceType.kind != PinKind::Exec) {
            PinKey k{to->id, link.to_pin};
            if (dataWires.count(k)) warn(to->id, link.to_pin, "more than one wire goes into this pin: only one is used");
            dataWires[k] = {from->id, link.from_pin};
        } else {
            PinKey k{from->id, link.from_pin};
            if (execWires.count(k))
                warn(from->id, link.from_pin, "more than one wire leaves this exec pin: only one is followed (use a Sequence)");
            execWires[k] = {to->id, link.to_pin};
        }
        kept.push_back(link);
    }
    current.links = std::move(kept);
}

Sheet Compiler::expandMacros(const Sheet& source, int depth, std::map<int, int>& ids, std::vector<std::string> chain,
                             int reportAs) {
    Sheet sheet = source;
    for (;;) {
        auto call = std::find_if(sheet.nodes.begin(), sheet.nodes.end(), [](const Node& n) { return n.type == "CallMacro"; });
        if (call == sheet.nodes.end()) return sheet;
        const Node callNode = *call;
        // Inside a macro body being copied, every report goes to the call node on the sheet being compiled.
        const int shown = reportAs != 0 ? reportAs : ids.count(callNode.id) ? ids[callNode.id] : callNode.id;
        auto fail = [&](const std::string& message) {
            idMap[callNode.id] = shown;
            ids[callNode.id] = shown;
            if (!message.empty()) error(callNode.id, "", message);
            removeCallNode(sheet, callNode.id);
        };
        if (stopped) {
            fail("");
            continue;
        }
        const std::string macro = prop(callNode, "macro");
        const std::string libraryPath = prop(callNode, "library");
        const Sheet* found = nullptr;
        Sheet fromLibrary;
        if (!libraryPath.empty()) {
            if (const Asset* lib = library(libraryPath)) {
                if (const Sheet* s = lib->findSheet(macro)) {
                    fromLibrary = *s;
                    for (Node& n : fromLibrary.nodes) {
                        if (n.type == "CallMacro" && !n.props.contains("library")) n.props["library"] = libraryPath;
                    }
                    found = &fromLibrary;
                }
            }
        } else {
            found = asset.findSheet(macro);
        }
        if (!found || found->kind != Sheet::Macro) {
            fail(libraryPath.empty() ? "the macro '" + macro + "' does not exist"
                                     : "the Macro Library " + libraryPath + " has no macro '" + macro + "'");
            continue;
        }
        const std::string macroKey = libraryPath.empty() ? macro : libraryPath + ":" + macro;
        if (depth >= 17 || std::find(chain.begin(), chain.end(), macroKey) != chain.end()) {
            fail("the macro '" + macro + "' uses itself");
            continue;
        }
        std::map<int, int> innerIds;
        std::vector<std::string> innerChain = chain;
        innerChain.push_back(macroKey);
        Sheet body = expandMacros(*found, depth + 1, innerIds, innerChain, shown);
        nodesMade += static_cast<long long>(body.nodes.size()) + 1; // the call itself counts: empty bodies add up too
        if (stopped || nodesMade > kMaxNodesMade) {
            idMap[callNode.id] = shown;
            stop(callNode.id, "the macros of this graph make more than 1,000,000 nodes");
            fail("");
            continue;
        }
        // Copy the body's nodes in with fresh ids.
        int inputsNode = 0, outputsNode = 0;
        std::map<int, int> renamed;
        sheet.nodes.reserve(sheet.nodes.size() + body.nodes.size());
        for (Node& n : body.nodes) {
            if (n.type == "MacroInputs") {
                inputsNode = n.id;
            } else if (n.type == "MacroOutputs") {
                outputsNode = n.id;
            } else if (n.type != "Comment") {
                Node copy = std::move(n);
                const int bodyId = copy.id;
                copy.id = nextId++;
                copy.breakpoint = false;
                renamed[bodyId] = copy.id;
                ids[copy.id] = shown;
                sheet.nodes.push_back(std::move(copy));
            }
        }
        std::map<std::string, std::vector<PinKey>> into, outOf;
        for (const Link& l : sheet.links) {
            if (l.to_node == callNode.id) into[l.to_pin].push_back({l.from_node, l.from_pin});
            if (l.from_node == callNode.id) outOf[l.from_pin].push_back({l.to_node, l.to_pin});
        }
        std::map<std::string, int> literals;
        std::vector<Link> made;
        for (const Link& l : body.links) {
            const bool fromInputs = l.from_node == inputsNode && inputsNode != 0;
            const bool toOutputs = l.to_node == outputsNode && outputsNode != 0;
            if (fromInputs || toOutputs) {
                std::vector<PinKey> sources, targets;
                if (fromInputs) {
                    sources = into[l.from_pin];
                    if (sources.empty()) {
                        auto input = std::find_if(found->inputs.begin(), found->inputs.end(),
                                                  [&](const Variable& v) { return v.name == l.from_pin; });
                        if (input != found->inputs.end() && input->type.kind != PinKind::Exec) {
                            auto known = literals.find(l.from_pin);
                            if (known == literals.end()) {
                                Node literal;
                                literal.id = nextId++;
                                literal.type = "Literal";
                                nlohmann::json value = input->value;
                                if (callNode.defaults.is_object() && callNode.defaults.contains(l.from_pin))
                                    value = callNode.defaults[l.from_pin];
                                if (value.is_null()) value = defaultValue(input->type);
                                literal.props = {{"type", typeName(input->type)}, {"value", value}};
                                ids[literal.id] = shown;
                                known = literals.emplace(l.from_pin, literal.id).first;
                                sheet.nodes.push_back(std::move(literal));
                            }
                            sources.push_back({known->second, "Value"});
                        }
                    }
                } else if (renamed.count(l.from_node)) {
                    sources.push_back({renamed[l.from_node], l.from_pin});
                }
                if (toOutputs) {
                    targets = outOf[l.to_pin];
                } else if (renamed.count(l.to_node)) {
                    targets.push_back({renamed[l.to_node], l.to_pin});
                }
                for (const PinKey& s : sources) {
                    for (const PinKey& t : targets) made.push_back({s.first, s.second, t.first, t.second});
                }
            } else if (renamed.count(l.from_node) && renamed.count(l.to_node)) {
                made.push_back({renamed[l.from_node], l.from_pin, renamed[l.to_node], l.to_pin});
            }
        }
        removeCallNode(sheet, callNode.id);
        sheet.links.insert(sheet.links.end(), made.begin(), made.end());
    }
}

} // namespace KGraph
