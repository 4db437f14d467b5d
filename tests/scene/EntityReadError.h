#pragma once
/// What the scene tests ask of a failed actor read: the error text.

#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

/// Reads an entity object; returns the error text, or empty when the actor was made.
inline std::string readError(Scene& scene, const nlohmann::json& object, bool keepUid = true) {
    try {
        scene.entityFromJson(object, keepUid);
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}
