// Material assets: ".kmaterial" files holding one JSON object with the keys
// of a mesh component's material (colours, metal and roughness, emission and
// a surface name), read into a classic `Material`.
//
// Every key is optional. Colours and the three emission and shading factors
// keep the material's value when absent; the surface, the grid and
// alignment switches, the tiling and the normal scale fall back to their
// defaults, so a file always says the whole of those. A key holding a value
// of another JSON type is treated as absent: the file comes from the project
// and a script may load it, so a wrong type must neither throw nor end the
// call. The material is only written once the file has been read and
// parsed, so a failure leaves it as it was.

#include "assets/material/Material.h"
#include "assets/material/Materials.h"

#include "assets/Assets.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"
#include "files/pak/Pak.h"

#include <nlohmann/json.hpp>

namespace Materials {

namespace {

using json = nlohmann::json;

// Red, green and blue from an array of at least three elements; an element
// that is not a number keeps its component.
template <typename Colour> void readColour(const json& object, const char* key, Colour& colour) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() < 3) {
        return;
    }
    for (size_t i = 0; i < 3; ++i) {
        const json& element = (*found)[i];
        if (element.is_number()) {
            colour[int(i)] = Json::floatOf(element);
        }
    }
}

float numberOr(const json& object, const char* key, float fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? Json::floatOf(*found) : fallback;
}

bool booleanOr(const json& object, const char* key, bool fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

std::string stringOr(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

bool loadAsset(Material& material, const std::string& name, std::string* error, std::string* path) {
    const std::string file = findAsset(name);
    if (file.empty()) {
        if (error) {
            *error = "there is no material asset " + name + " (a *.kmaterial of the project)";
        }
        return false;
    }
    // An unreadable file reads as an empty text, which the parser refuses
    // with its own message.
    std::string text;
    if (!Pak::readFile(file, text)) {
        text.clear();
    }
    json root;
    std::string failure;
    if (!Json::parse(text, root, failure)) {
        if (error) {
            *error = file + " does not read: " + failure;
        }
        return false;
    }
    if (!root.is_object()) {
        if (error) {
            *error = file + " is not a material";
        }
        return false;
    }

    readColour(root, "baseColor", material.baseColor);
    readColour(root, "emissive", material.emissive);
    material.metallic = numberOr(root, "metallic", material.metallic);
    material.roughness = numberOr(root, "roughness", material.roughness);
    material.emissiveStrength = numberOr(root, "emissiveStrength", material.emissiveStrength);
    material.worldGrid = booleanOr(root, "worldGrid", false);
    material.surface = stringOr(root, "surface");
    material.tiling = numberOr(root, "tiling", 1.0f);
    material.worldAligned = booleanOr(root, "worldAligned", false);
    material.normalScale = numberOr(root, "normalScale", 1.0f);

    // The next refreshSurface copies the surface's textures in again, and
    // the material is a classic one from now on.
    material.appliedSurface.clear();
    material.graph.clear();
    material.runtime.reset();

    if (path) {
        *path = file;
    }
    return true;
}

} // namespace Materials
