#pragma once
/// Search across Schematic class files for the engine's tools: the graph files of a folder tree, and the classes,
/// variables, event dispatchers, components, sheets and nodes whose text holds every word of a query. Each file is
/// read afresh (no class store, no inheritance): a file's own members are what it finds.

#include <string>
#include <vector>

namespace Schematic {

struct SearchHit {
    std::string file; ///< as the list gave it
    std::string sheet; ///< the sheet of a sheet or node hit; empty otherwise
    std::string kind; ///< "Class", "Variable", "Event Dispatcher", "Component", "Function", "Macro", "Graph", "Node"
    std::string text; ///< the line shown for the hit
    int node = 0; ///< the node id of a "Node" hit
};

/// The graph files below the root as "/"-joined relative paths, sorted; hidden, "Saved", "Build", "build",
/// "Intermediate" and "Packaged" folders are not entered.
std::vector<std::string> graphFiles(const std::string& root);
/// The hits of the query's space-separated words (ASCII-lower-cased) in the files, file by file.
std::vector<SearchHit> searchClasses(const std::string& query, const std::vector<std::string>& files);

} // namespace Schematic
