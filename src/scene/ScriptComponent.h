#pragma once
/// The script attached to an actor and its property values (`ScriptComponent`, key "script"). Kept apart from the
/// other gameplay components because it holds a JSON object: include it only where the script's values are used.
/// A plain value in the scene's registry, used by the thread that owns the scene.

#include <nlohmann/json.hpp>

#include <string>

struct ScriptComponent {
    std::string file; ///< path of the script file
    /// Values of the script's properties on this actor, replacing the script's defaults of those names.
    nlohmann::json properties = nlohmann::json::object();
};
