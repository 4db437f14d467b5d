// Fuzzes the material graph file and compiler: the input is the text of a
// .kmat file. Besides the graph, its top-level object may carry "functions"
// (function path -> function graph, served by an in-memory environment) and
// "collections" ("collection|parameter" -> kind), which the reader ignores.
// A failed read must say why and leave the graph alone; the compile must never
// throw, hang or crash, a compile reported ok must have no messages, and, when
// the reference GLSL front end is built in (KELMOR_FUZZ_GLSLANG), its code
// must parse for both stages.

#include "assets/material/graph/GraphFile.h"
#include "assets/material/graph/MaterialCompiler.h"

#ifdef KELMOR_FUZZ_GLSLANG
#include "MaterialShaderCheck.h"
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using json = nlohmann::json;

namespace {

/// Function graphs read on first request from the input's "functions".
struct FuzzEnvironment {
    const json* functions = nullptr;
    const json* collections = nullptr;
    std::map<std::string, MaterialGraph::Graph> loaded;
    std::map<std::string, bool> missing;

    MaterialGraph::Environment environment() {
        MaterialGraph::Environment env;
        env.loadFunction = [this](const std::string& path) -> const MaterialGraph::Graph* {
            if (const auto found = loaded.find(path); found != loaded.end()) {
                return &found->second;
            }
            if (missing.count(path) || !functions || !functions->is_object() || !functions->contains(path)) {
                missing[path] = true;
                return nullptr;
            }
            MaterialGraph::Graph graph;
            if (!MaterialGraph::fromJson(graph, functions->at(path), nullptr)) {
                missing[path] = true;
                return nullptr;
            }
            return &loaded.emplace(path, std::move(graph)).first->second;
        };
        env.collectionParameterKind = [this](const std::string& collection, const std::string& parameter) {
            if (!collections || !collections->is_object()) {
                return 0;
            }
            const auto found = collections->find(collection + "|" + parameter);
            return found != collections->end() && found->is_number_integer() ? found->get<int>() : 0;
        };
        env.averageColor = [](const std::string& path) {
            return std::array<float, 3>{static_cast<float>(path.size() % 7) / 6.0f, 0.5f, 1.0f};
        };
        return env;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const json value = json::parse(bytes, bytes + size, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    MaterialGraph::Graph graph;
    graph.description = "untouched";
    std::string error;
    if (!MaterialGraph::fromJson(graph, value, &error)) {
        if (error.empty() || graph.description != "untouched" || graph.nodes.size() != 1) {
            std::abort();
        }
        return 0;
    }
    FuzzEnvironment fuzz;
    if (value.is_object()) {
        fuzz.functions = value.contains("functions") ? &value["functions"] : nullptr;
        fuzz.collections = value.contains("collections") ? &value["collections"] : nullptr;
    }
    const MaterialGraph::Environment env = fuzz.environment();
    const MaterialGraph::CompiledMaterial result = MaterialGraph::compileGlsl(graph, env);
    if (result.ok != result.errors.empty()) {
        std::abort();
    }
    // What is written reads back.
    try {
        const std::string text = MaterialGraph::toJson(graph).dump(1, '\t');
        MaterialGraph::Graph again;
        if (!MaterialGraph::fromJson(again, json::parse(text), &error)) {
            std::abort();
        }
    } catch (const json::exception&) {
        // text that is not UTF-8 cannot be written
    }
#ifdef KELMOR_FUZZ_GLSLANG
    if (result.ok) {
        const std::string fragment = "#version 410 core\n" + MaterialShaderCheck::fragmentShader(result.fragmentCode);
        const std::string vertex = "#version 410 core\n" + MaterialShaderCheck::vertexShader(result.vertexCode);
        std::string log;
        if (!MaterialShaderCheck::parses(fragment, true, &log) || !MaterialShaderCheck::parses(vertex, false, &log)) {
            std::fprintf(stderr, "compiled ok, refused by the GLSL front end:\n%s\n%s\n%s\n", log.c_str(),
                         fragment.c_str(), vertex.c_str());
            std::abort();
        }
    }
#endif
    return 0;
}
