#pragma once
/// The node catalogue: the fixed list of every node type a material graph may
/// hold, with its display name, category, help text and pins. Built once on
/// first use, read-only afterwards; any thread may read it.

#include "assets/material/graph/MaterialGraph.h"

#include <string>
#include <vector>

namespace MaterialGraph {

/// One catalogue entry.
struct NodeType {
    const char* type = "";
    const char* displayName = "";
    const char* category = "";
    const char* help = "";
    std::vector<Pin> inputs;
    std::vector<Pin> outputs;
};

/// Every node type, in catalogue order (59 entries, "Material" first).
const std::vector<NodeType>& nodeCatalogue();

/// The entry whose type is exactly `type`, or null.
const NodeType* findNodeType(const std::string& type);

} // namespace MaterialGraph
