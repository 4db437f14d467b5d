// The graph file scan and the search in Schematic classes.

#include "tools/schematic/SchematicSearch.h"

#include "script/ScriptSystem.h"
#include "script/graph/GraphModel.h"
#include "script/graph/NodePins.h"
#include "script/graph/PinTypes.h"
#include "tools/schematic/Schematic.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace Schematic {

namespace {

namespace fs = std::filesystem;

bool skippedFolder(const std::string& name) {
    static const std::set<std::string> skipped = {"Saved", "Build", "build", "Intermediate", "Packaged"};
    return (!name.empty() && name[0] == '.') || skipped.count(name) > 0;
}

bool isFolder(const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_symlink(error) && entry.is_directory(error)) return true;
    return fs::is_directory(entry.path(), error);
}

std::vector<std::string> splitWords(const std::string& query) {
    std::vector<std::string> words;
    std::string word;
    for (char c : query + " ") {
        if (c == ' ') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return words;
}

std::string compact(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// Collects the hits of one file.
class FileSearch {
public:
    FileSearch(const std::vector<std::string>& words, const std::string& file, std::vector<SearchHit>& hits)
        : words_(words), file_(file), hits_(hits) {}

    void add(const std::vector<std::string>& texts, const std::string& sheet, const char* kind, std::string text,
             int node = 0) {
        std::string joined;
        for (const std::string& t : texts) joined += (joined.empty() ? "" : " ") + t;
        if (matchesWords(words_, joined.data(), joined.size())) hits_.push_back({file_, sheet, kind, std::move(text), node});
    }

private:
    const std::vector<std::string>& words_;
    const std::string& file_;
    std::vector<SearchHit>& hits_;
};

void searchAsset(const KGraph::Asset& asset, FileSearch& search) {
    search.add({asset.name, asset.description}, "", "Class",
               asset.description.empty() ? asset.name : asset.name + "  -  " + asset.description);
    for (const KGraph::Variable& v : asset.variables) {
        const std::string type = KGraph::typeName(v.type);
        search.add({v.name, v.category, v.tooltip, type}, "", "Variable", v.name + "  (" + type + ")");
    }
    for (const KGraph::Dispatcher& d : asset.dispatchers) search.add({d.name}, "", "Event Dispatcher", d.name);
    for (const KGraph::Component& c : asset.components) {
        const std::vector<std::string> kinds = componentKindsOf(c.actor);
        std::vector<std::string> texts{c.name};
        texts.insert(texts.end(), kinds.begin(), kinds.end());
        texts.push_back(compact(c.actor));
        std::string shown = c.name;
        if (!kinds.empty()) {
            std::string list;
            for (const std::string& k : kinds) list += (list.empty() ? "" : " ") + k;
            shown += "  (" + list + ")";
        }
        search.add(texts, "", "Component", shown);
    }
    for (const KGraph::Sheet& sheet : asset.sheets) {
        const char* kind = sheet.kind == KGraph::Sheet::Function ? "Function"
                           : sheet.kind == KGraph::Sheet::Macro  ? "Macro"
                                                                 : "Graph";
        search.add({sheet.name, sheet.tooltip, sheet.category}, sheet.name, kind, sheet.name);
        for (const KGraph::Node& node : sheet.nodes) {
            const std::string title = KGraph::nodeTitle(asset, node);
            std::vector<std::string> texts{title, node.type, node.comment, compact(node.props), compact(node.defaults)};
            for (const KGraph::Pin& pin : KGraph::nodePins(asset, sheet, node)) texts.push_back(pin.name);
            search.add(texts, sheet.name, "Node", node.comment.empty() ? title : title + "  -  " + node.comment,
                       node.id);
        }
    }
}

} // namespace

std::vector<std::string> graphFiles(const std::string& root) {
    std::vector<std::string> files;
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error)) return files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (isFolder(entry)) {
            if (skippedFolder(name)) it.disable_recursion_pending();
            continue;
        }
        if (KGraph::isGraphPath(name)) files.push_back(fs::relative(entry.path(), root, error).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<SearchHit> searchClasses(const std::string& query, const std::vector<std::string>& files) {
    std::vector<SearchHit> hits;
    const std::vector<std::string> words = splitWords(query);
    if (words.empty()) return hits;
    for (const std::string& file : files) {
        KGraph::Asset asset;
        if (!asset.readFile(ScriptSystem::resolvePath(file))) continue;
        FileSearch search(words, file, hits);
        searchAsset(asset, search);
    }
    return hits;
}

} // namespace Schematic
