#pragma once
/// Gathering reference texts from a JSON asset. Pure function; any thread (the details job calls it).

#include <nlohmann/json_fwd.hpp>

#include <set>
#include <string>

namespace AssetRegistry {

/// Adds the reference texts of `value` (standing under the object key `key`; empty for a whole document) to `set`:
/// strings that name asset files unchanged, and short names under "sound", "model" or "mesh" as "@sound:" + name and
/// so on.
void collectReferences(const nlohmann::json& value, const std::string& key, std::set<std::string>& set);

} // namespace AssetRegistry
