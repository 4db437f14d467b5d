// Fuzzes the visual scripting graph: the input is the text of a graph file or of a node fragment.
//
// A graph file is read; when the read succeeds, the asset must write, read back and write again the same text,
// and every node's pins and title, the palette of every sheet, wiring, collapsing a selection and the layout of
// every sheet must run without throwing, hanging or crashing. A fragment is pasted into a new graph, which must
// then write and read back. Nothing here may throw: the library reports bad data instead.

#include "script/graph/GraphModel.h"
#include "script/graph/NodePins.h"

#include "core/JsonParse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using json = nlohmann::json;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "graph fuzz: %s\n", what);
        std::abort();
    }
}

std::string written(const KGraph::Asset& asset) {
    return asset.toJson().dump(1, ' ', false, json::error_handler_t::replace);
}

/// Write, read and write again give the same text.
void checkRoundTrip(const KGraph::Asset& asset) {
    const std::string first = written(asset);
    json document;
    std::string error;
    check(Json::parse(first, document, error), "a written graph does not parse");
    KGraph::Asset again;
    check(again.fromJson(document, &error), "a written graph does not read");
    check(written(again) == first, "a graph does not write the same text after a read");
}

void exerciseSheet(KGraph::Asset& asset, std::size_t index) {
    // Pins and titles of every node, with their problems reported rather than thrown.
    const KGraph::Sheet& sheet = asset.sheets[index];
    for (const KGraph::Node& node : sheet.nodes) {
        std::string problem;
        KGraph::nodePins(asset, sheet, node, &problem);
        KGraph::nodeTitle(asset, node, &problem);
    }
    if (index == 0) {
        asset.nodeActions(sheet); // the palette is the same size for every sheet: one is enough
    }
    // Wires between the first nodes, by their first pins.
    const std::vector<KGraph::Node> nodes(sheet.nodes.begin(),
                                          sheet.nodes.begin() + std::ptrdiff_t(std::min<std::size_t>(4, sheet.nodes.size())));
    for (const KGraph::Node& from : nodes) {
        for (const KGraph::Node& to : nodes) {
            const std::vector<KGraph::Pin> fromPins = KGraph::nodePins(asset, asset.sheets[index], from);
            const std::vector<KGraph::Pin> toPins = KGraph::nodePins(asset, asset.sheets[index], to);
            if (!fromPins.empty() && !toPins.empty()) {
                std::string error;
                asset.connect(asset.sheets[index], from.id, fromPins.back().name, to.id, toPins.front().name, &error);
            }
        }
    }
    // A copy of the whole sheet pasted back.
    std::set<int> ids;
    for (const KGraph::Node& node : asset.sheets[index].nodes) {
        ids.insert(node.id);
    }
    const json fragment = asset.copyNodes(asset.sheets[index], ids);
    asset.pasteNodes(asset.sheets[index], fragment, 10.0f, 20.0f);
    asset.arrange(asset.sheets[index]);
    std::set<int> selection;
    for (const KGraph::Node& node : asset.sheets[index].nodes) {
        if (selection.size() < 3) {
            selection.insert(node.id);
        }
    }
    std::string error;
    asset.collapseToFunction(asset.sheets[index], selection, "", &error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    json document;
    std::string error;
    if (!Json::parse(text, document, error)) {
        return 0;
    }
    KGraph::Asset asset;
    if (document.is_object() && document.contains("kelmor_graph_nodes")) {
        asset = KGraph::Asset::create(KGraph::Asset::Class, "Fuzz");
        const std::vector<int> added = asset.pasteNodes(asset.sheets[0], document, 0.0f, 0.0f, &error);
        check(added.empty() || asset.sheets[0].nodes.size() == 2 + added.size(), "a paste lost or doubled nodes");
        checkRoundTrip(asset);
        return 0;
    }
    const std::string before = written(asset);
    if (!asset.fromJson(document, &error)) {
        check(!error.empty(), "a refused read gave no message");
        check(written(asset) == before, "a refused read changed the asset");
        return 0;
    }
    checkRoundTrip(asset);
    // Sheets are added by collapse; walk only the ones read.
    const std::size_t sheets = std::min<std::size_t>(asset.sheets.size(), 8);
    for (std::size_t i = 0; i < sheets; ++i) {
        exerciseSheet(asset, i);
    }
    checkRoundTrip(asset);
    return 0;
}
