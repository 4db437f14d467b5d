#pragma once
// Helpers the graph tests share: variables made from type texts and pin lists written as text.

#include "script/graph/NodeCatalogue.h"
#include "script/graph/GraphModel.h"

#include <string>
#include <vector>

namespace GraphTest {

/// A variable of a type text ("float", "array<int>") with a value (null: the type's default).
inline KGraph::Variable variable(const std::string& name, const std::string& type,
                                 nlohmann::json value = nullptr) {
    KGraph::Variable v;
    v.name = name;
    v.type = KGraph::parseType(type);
    v.value = std::move(value);
    return v;
}

/// The pins as "name:type<" for inputs and "name:type>" for outputs, joined by "; "; with `labels`, a label that
/// differs from the name follows in brackets.
inline std::string describePins(const std::vector<KGraph::Pin>& pins, bool labels) {
    std::string out;
    for (const KGraph::Pin& pin : pins) {
        out += (out.empty() ? "" : "; ") + pin.name + ":" + KGraph::typeName(pin.type) + (pin.is_output ? ">" : "<");
        if (labels && pin.label != pin.name) {
            out += "[" + pin.label + "]";
        }
    }
    return out;
}

} // namespace GraphTest
