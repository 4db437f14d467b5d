#pragma once
/// The two small files beside material graphs: a material instance (".kmatinst") names a parent graph or instance
/// and overrides some of its parameters by name; a parameter collection (".kmatcol") holds named global scalars and
/// vectors that any material can read. The records, their JSON values and their tolerant readers. Pure data work
/// on the caller's thread; finding and caching the files is the material library's asset cache.

#include "assets/material/graph/MaterialGraph.h"

#include <map>
#include <string>
#include <vector>

namespace MaterialGraph {

struct MaterialInstance {
    std::string parent; ///< a .kmat or .kmatinst path, as the asset cache resolves it
    std::map<std::string, float> scalars;
    std::map<std::string, Vec4> vectors;
    std::map<std::string, std::string> textures; ///< texture paths
};

struct CollectionScalar {
    std::string name;
    float value = 0.0f;
};

struct CollectionVector {
    std::string name;
    Vec4 value{0, 0, 0, 0};
};

/// Named global values in file order; repeated or empty names are kept (the compiler judges them).
struct ParameterCollection {
    std::vector<CollectionScalar> scalars;
    std::vector<CollectionVector> vectors;

    /// Replaces both lists from a collection file's value; false, nothing changed, when the value is not an object
    /// with "kelmorMaterialCollection". Malformed elements fall back to defaults or are skipped.
    bool fromJson(const nlohmann::json& value);
    /// 1 when a scalar has exactly this name (scalars first), else 2 when a vector has it, else 0.
    int kindOf(const std::string& name) const;
};

/// Four reals in component order.
nlohmann::json vec4ToJson(const Vec4& value);

nlohmann::json instanceToJson(const MaterialInstance& instance);
/// Replaces the instance from an instance file's value; false, nothing changed, when the value is not an object
/// with "parent". Malformed overrides are skipped (a vector of another type reads as zero).
bool instanceFromJson(MaterialInstance& instance, const nlohmann::json& value);

nlohmann::json collectionToJson(const ParameterCollection& collection);

/// The file's value through the safe whole-file write; false when the write fails (the old file stays).
bool saveInstance(const MaterialInstance& instance, const std::string& path);
bool saveCollection(const ParameterCollection& collection, const std::string& path);

} // namespace MaterialGraph
