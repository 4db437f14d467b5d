#include "files/project/PhysicsSettings.h"

#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>

namespace PhysicsSettings {

namespace {

constexpr int kLayerCount = 8;

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

std::string layerNameIn(const nlohmann::json& settings, int index) {
    if (index < 0 || index >= kLayerCount) {
        return {};
    }
    const nlohmann::json* collision = member(settings, "collision");
    const nlohmann::json* layers = collision ? member(*collision, "layers") : nullptr;
    if (!layers || !layers->is_array() || std::size_t(index) >= layers->size()) {
        return {};
    }
    const nlohmann::json& element = (*layers)[std::size_t(index)];
    return element.is_string() ? element.get<std::string>() : std::string();
}

std::string layerName(int index) {
    return layerNameIn(Projects::descriptor().Settings, index);
}

float gravityIn(const nlohmann::json& settings) {
    const nlohmann::json* physics = member(settings, "physics");
    if (!physics || !physics->is_object()) {
        return kDefaultGravity;
    }
    const nlohmann::json* value = member(*physics, "gravity");
    if (!value) {
        return kDefaultGravity;
    }
    double number;
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        number = double(value->get<std::int64_t>());
    } else if (value->is_number_unsigned()) {
        number = double(value->get<std::uint64_t>());
    } else if (value->is_number_float()) {
        number = value->get<double>();
    } else {
        return kDefaultGravity;
    }
    // Converted only once it is known to fit: beyond the float range the result is the default.
    if (!std::isfinite(number) || std::fabs(number) > double(FLT_MAX)) {
        return kDefaultGravity;
    }
    const float result = float(number);
    return std::isfinite(result) ? result : kDefaultGravity;
}

float gravity() {
    return gravityIn(Projects::descriptor().Settings);
}

void setGravity(nlohmann::json& settings, float gravity) {
    if (!settings.is_object()) {
        settings = nlohmann::json::object();
    }
    nlohmann::json& physics = settings["physics"];
    if (!physics.is_object()) {
        physics = nlohmann::json::object();
    }
    physics["gravity"] = double(gravity);
}

void setLayerName(nlohmann::json& settings, int index, const std::string& name) {
    if (index < 0 || index >= kLayerCount) {
        return;
    }
    if (!settings.is_object()) {
        settings = nlohmann::json::object();
    }
    nlohmann::json& collision = settings["collision"];
    if (!collision.is_object()) {
        collision = nlohmann::json::object();
    }
    nlohmann::json& layers = collision["layers"];
    if (!layers.is_array()) {
        layers = nlohmann::json::array();
    }
    while (layers.size() < std::size_t(kLayerCount)) {
        layers.push_back("");
    }
    layers[std::size_t(index)] = name;
    for (const nlohmann::json& element : layers) {
        if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
            return;
        }
    }
    collision.erase("layers");
}

} // namespace PhysicsSettings
