#pragma once
/// The .kmat file of a material graph: the JSON value of a graph, reading a
/// value back into a graph, and the safe write to disk. Pure data work on the
/// caller's thread.

#include "assets/material/graph/MaterialGraph.h"

#include <string>

namespace MaterialGraph {

/// Deepest nesting of a node's props that the reader takes (the JSON
/// library's copy and dump recurse).
constexpr int kMaxPropsDepth = 64;

/// The file's value for a graph (an object).
nlohmann::json toJson(const Graph& graph);

/// Replaces every field of `graph` (nextId included) by what `value` holds.
/// On false the graph is exactly as it was and `error` (when given) says why.
/// Never throws.
bool fromJson(Graph& graph, const nlohmann::json& value, std::string* error = nullptr);

/// Writes the value with one tab per level and a final line feed through
/// Files::writeSafely. False, with nothing written, when the value holds text
/// that is not UTF-8 or the write fails; the old file then stays.
bool writeJsonFile(const std::string& path, const nlohmann::json& value);

/// toJson, then writeJsonFile.
bool saveGraph(const Graph& graph, const std::string& path);

/// A new material function: a "FunctionInput" (id 1, "In", Vec3) linked into
/// a "FunctionOutput" (id 2, "Result").
Graph newFunctionGraph();

/// The starter material of a plain set of surface values: base colour,
/// metallic, roughness, emissive colour, up to three textures (empty path for
/// none) and a UV tiling.
Graph defaultMaterialGraph(std::array<float, 3> baseColor, float metallic, float roughness,
                           std::array<float, 3> emissive, const std::string& baseColorTexture,
                           const std::string& normalTexture, const std::string& metalRoughnessTexture, float tiling);

} // namespace MaterialGraph
