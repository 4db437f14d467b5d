#pragma once
/// The pins and titles of nodes, the palette of nodes an editor offers, and the compatibility of pin types.
///
/// Pins are never stored: `nodePins` computes a node's pins from its catalogue entry, its props, its sheet and
/// the asset whenever they are needed (a call node gets one input per parameter of what it calls, a Sequence as
/// many outputs as it asks for), and every reader of pins (the palette, the wiring rules, collapse and arrange, the
/// compiler, the Schematic runtime) goes through it. A prop of the wrong JSON type is read as absent and reported
/// to the caller; nothing here throws for bad data.
///
/// Pure reads of the asset and the read-only catalogue: any thread, while no other thread changes the asset.

#include "script/graph/GraphModel.h"
#include "script/graph/NodeCatalogue.h"

#include <string>
#include <vector>

namespace KGraph {

/// A pin with no marks and no tooltip; the label is the name except for "In" and "Then".
Pin makePin(const std::string& name, PinType type, bool isOutput, const nlohmann::json& value);
/// Inserts the pin before the first pin named `name`; appends it when there is none.
void insertPinBefore(std::vector<Pin>& pins, const std::string& name, const Pin& pin);
/// Appends one pin per variable; inputs take the variable's value, or its type's default when that is null.
void pinsFromVariables(std::vector<Pin>& pins, const std::vector<Variable>& variables, bool isOutput);
/// Appends an output pin to a node type.
void addOutputPin(NodeType& type, const std::string& name, PinType pinType);

/// The pins of `node`, which `sheet` (a sheet of `asset`) holds. A prop of the wrong JSON type counts as absent and
/// is described in `problem` (when given and still empty).
std::vector<Pin> nodePins(const Asset& asset, const Sheet& sheet, const Node& node, std::string* problem = nullptr);
/// The title shown on the node; props of the wrong JSON type are handled as by nodePins.
std::string nodeTitle(const Asset& asset, const Node& node, std::string* problem = nullptr);

/// One entry of the node palette: what a picker shows and searches, and the node it makes.
struct NodeAction {
    std::string title;
    std::string category; ///< "|" separates a group from its sub-group ("Variables|Inherited")
    std::string tooltip;
    std::string keywords;
    std::string type; ///< the node type of the node the entry makes
    nlohmann::json props = nlohmann::json::object(); ///< that node's props
    std::vector<Pin> pins; ///< that node's pins
};

/// Exec and delegate pins both carry control flow: wiring, collapse and layout treat a delegate output as exec.
inline bool isExecKind(PinKind kind) {
    return kind == PinKind::Exec || kind == PinKind::Delegate;
}

/// Whether a wire may run from an output of type `output` to an input of type `input`. `needsText` (when given)
/// is set when the wire is accepted only because the value becomes text on the way.
bool canConnect(PinType output, PinType input, bool* needsText = nullptr);

} // namespace KGraph
