#pragma once
/// The built-in node types in two halves, for `KGraph::builtinNodeTypes`: events, flow control, variables, calls,
/// dispatchers, interfaces, casting, actors and the shared table (BuiltinNodes.cpp), then values, vectors, math,
/// text, arrays and maps (BuiltinValueNodes.cpp). Internal to the graph library.

#include "script/graph/NodeCatalogue.h"

#include <vector>

namespace KGraph {

/// Appends the 69 event, flow, call and actor types in catalogue order.
void appendFlowNodes(std::vector<NodeType>& list);
/// Appends the 125 value, math, text and container types in catalogue order.
void appendValueNodes(std::vector<NodeType>& list);

} // namespace KGraph
