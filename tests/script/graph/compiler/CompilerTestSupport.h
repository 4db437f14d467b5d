#pragma once
// Helpers the compiler tests share: building graphs node by node, and compiling them.

#include "script/graph/GraphModel.h"
#include "script/graph/compiler/GraphCompiler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace CompilerTest {

/// A graph under construction: the asset and the sheet nodes go to.
struct Builder {
    KGraph::Asset asset;
    std::size_t sheet = 0;
    /// The other graph assets the compile may read (parents, libraries, interfaces), by path.
    std::map<std::string, KGraph::Asset> others;

    explicit Builder(KGraph::Asset::Kind kind, const std::string& name = "Door") {
        asset = KGraph::Asset::create(kind, name);
    }
    KGraph::Sheet& current() { return asset.sheets[sheet]; }
    int add(const std::string& type, nlohmann::json props = nlohmann::json::object(),
            nlohmann::json defaults = nlohmann::json::object()) {
        KGraph::Node* n = asset.addNode(current(), type, 0, 0, props);
        n->defaults = std::move(defaults);
        return n->id;
    }
    /// A wire laid without the editor's checks (the compiler must judge it itself).
    void wire(int from, const std::string& fromPin, int to, const std::string& toPin) {
        current().links.push_back({from, fromPin, to, toPin});
    }
    /// The id of the first node of the type on the current sheet.
    int find(const std::string& type) {
        for (const KGraph::Node& n : current().nodes) {
            if (n.type == type) return n.id;
        }
        return 0;
    }
    KGraph::CompileResult compile(bool debug = false, const std::string& key = "Scripts/Door.kgraph") const {
        KGraph::CompileOptions options;
        options.debug = debug;
        options.key = key;
        options.resolver = [this](const std::string& path, KGraph::Asset& out) {
            auto found = others.find(path);
            if (found == others.end()) return false;
            out = found->second;
            return true;
        };
        return KGraph::compile(asset, options);
    }
};

inline std::string describe(const KGraph::CompileResult& result) {
    std::string out;
    for (const KGraph::Diagnostic& d : result.diagnostics)
        out += std::to_string(d.kind) + " [" + d.sheet + "] " + std::to_string(d.node) + " '" + d.pin + "' " + d.message +
               "\n";
    return out;
}

} // namespace CompilerTest
