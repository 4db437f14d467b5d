// The "landscapeLayers" key of an actor's entity object, the rule and grass-type objects in it, and the lookups of
// the edit-layer stack.
//
// A layer's arrays are written only when they have their exact length for the landscape's resolution (n samples),
// so arrays made for another resolution are dropped rather than misread. Heights travel as 16-bit steps between
// the layer's smallest and largest value (at least 0.0001 apart: a floor of its own, finer than the landscape's),
// decoded in double so that the top step lands on the stored maximum; paint and masks travel as Base64 bytes. The
// reader sizes every array from the resolution, which the scene's reader has bounded, never from the text; an array
// above `kMostUnbackedSamples` only when its text holds every sample; and it reads at most `kMostEditLayers`
// layers, so a small file cannot ask for many grids.
//
// Readers use the JSON library's typed access: a value of the wrong type throws its type error, which ends the read
// of the actor as the scene's entity reader handles it; missing keys take their defaults.

#include "world/landscape/LandscapeLayers.h"

#include "core/Log.h"
#include "scene/ComponentFields.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeJson.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;
using namespace Landscape::JsonRead;

namespace Landscape {
namespace {

using ComponentFields::Field;
using Rule = LandscapeAutoRule;
using Grass = LandscapeGrassType;
using Layer = LandscapeEditLayer;

constexpr float kLayerRangeFloor = 0.0001f;

/// A grass colour: only a list of exactly three numbers replaces it.
void readGrassColour(const json& object, const char* key, Grass& type) {
    const json* colour = SceneJson::member(object, key);
    if (colour && colour->is_array() && colour->size() == 3) {
        type.color = glm::vec3(number((*colour)[0]), number((*colour)[1]), number((*colour)[2]));
    }
}

void writeOwner(json& object, const char* key, const Layer& layer) {
    if (!layer.owner.empty()) {
        object[key] = layer.owner;
    }
}

// clang-format off
constexpr Field<Rule> kRuleFields[] = {
    {"layer", &Rule::layer}, {"minHeight", &Rule::minHeight}, {"maxHeight", &Rule::maxHeight},
    {"minSlope", &Rule::minSlope}, {"maxSlope", &Rule::maxSlope}, {"blend", &Rule::blend},
    {"strength", &Rule::strength}, {"noise", &Rule::noise},
};

constexpr Field<Grass> kGrassFields[] = {
    {"name", &Grass::name}, {"layer", &Grass::layer}, {"density", &Grass::density}, {"height", &Grass::height},
    {"color", &Grass::color, readGrassColour}, {"distance", &Grass::distance}, {"maxSlope", &Grass::maxSlope},
    {"minWeight", &Grass::minWeight}, {"scaleMin", &Grass::scaleMin}, {"scaleMax", &Grass::scaleMax},
};

/// A layer's settings; its arrays follow rules of their own.
constexpr Field<Layer> kLayerFields[] = {
    {"id", &Layer::id}, {"name", &Layer::name}, {"visible", &Layer::visible}, {"locked", &Layer::locked},
    {"alpha", &Layer::alpha}, {"owner", &Layer::owner, nullptr, writeOwner},
};
// clang-format on

/// A keyed read of a value that is not an object is the library's type error 306.
void requireObject(const json& value) {
    if (!value.is_object()) {
        SceneJson::throwNotObject(value);
    }
}

/// The resolution of a grid of n samples.
long long resolutionOf(std::size_t n) {
    return std::llround(std::sqrt(double(n)));
}

} // namespace

json encodeRangedHeights(const std::vector<float>& heights) {
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    const float min = *low;
    const float max = *high;
    const float range = std::max(kLayerRangeFloor, max - min);
    std::vector<std::uint8_t> bytes(heights.size() * 2);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const float v = (heights[i] - min) / range;
        const std::uint32_t u = v < 0.0f ? 0 : v > 1.0f ? 65535 : std::uint32_t(v * 65535.0f + 0.5f);
        bytes[2 * i] = std::uint8_t(u & 0xff);
        bytes[2 * i + 1] = std::uint8_t(u >> 8);
    }
    return json{{"min", double(min)}, {"max", double(max)}, {"data", base64Encode(bytes.data(), bytes.size())}};
}

std::vector<float> decodeRangedHeights(const json& value, std::size_t n, const char* what) {
    const float min = floatOr(value, "min", 0.0f);
    const float max = floatOr(value, "max", 0.0f);
    const std::string data = textOr(value, "data", std::string());
    const float range = std::max(kLayerRangeFloor, max - min);
    const bool exactTop = max - min >= kLayerRangeFloor;
    const std::vector<std::uint8_t> bytes = base64Decode(data, n * 2);
    requireBacked(bytes.size() / 2, n, what, resolutionOf(n));
    std::vector<float> heights(n, 0.0f);
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        const std::uint32_t u = std::uint32_t(bytes[2 * i]) | std::uint32_t(bytes[2 * i + 1]) << 8;
        heights[i] = u == 65535 && exactTop ? max : float(double(u) / 65535.0 * double(range) + double(min));
    }
    return heights;
}

namespace {

/// Base64 text cut or filled with zeros to exactly `count` bytes, `perSample` of them a sample of the grid.
std::vector<std::uint8_t> decodeExactly(const json& value, std::size_t count, std::size_t perSample,
                                        const char* what) {
    std::vector<std::uint8_t> bytes = base64Decode(value.get<std::string>(), count);
    requireBacked(bytes.size() / perSample, count / perSample, what, resolutionOf(count / perSample));
    bytes.resize(count, 0);
    return bytes;
}

json layerToJson(const LandscapeEditLayer& layer, std::size_t n) {
    json object(json::value_t::object);
    ComponentFields::writeFields(layer, kLayerFields, object);
    if (n == 0 || layer.owner == "auto") {
        return object;
    }
    if (layer.height.size() == n) {
        object["height"] = encodeRangedHeights(layer.height);
    }
    if (layer.paint.size() == 4 * n) {
        object["paint"] = base64Encode(layer.paint.data(), layer.paint.size());
    }
    if (layer.mask.size() == n) {
        object["mask"] = base64Encode(layer.mask.data(), layer.mask.size());
    }
    return object;
}

LandscapeEditLayer layerFromJson(const json& value, std::size_t n) {
    requireObject(value);
    LandscapeEditLayer layer;
    ComponentFields::readFields(value, layer, kLayerFields);
    if (n == 0) {
        return layer;
    }
    if (const auto height = value.find("height"); height != value.end() && height->is_object()) {
        layer.height = decodeRangedHeights(*height, n, "an edit layer's heights");
    }
    if (const auto paint = value.find("paint"); paint != value.end()) {
        layer.paint = decodeExactly(*paint, 4 * n, 4, "an edit layer's paint");
    }
    if (const auto mask = value.find("mask"); mask != value.end()) {
        layer.mask = decodeExactly(*mask, n, 1, "an edit layer's mask");
    }
    return layer;
}

std::size_t samplesOf(const Scene& scene, entt::entity entity) {
    const LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(entity);
    if (!land || land->resolution < 1) {
        return 0;
    }
    return std::size_t(land->resolution) * std::size_t(land->resolution);
}

} // namespace

// --- lookups -------------------------------------------------------------------------------------------------------

std::uint32_t newLayerId(LandscapeLayersComponent& layers) {
    std::uint32_t value = layers.nextId == 0 ? 1 : layers.nextId;
    for (const LandscapeEditLayer& layer : layers.layers) {
        if (layer.id >= value) {
            value = layer.id + 1;
        }
    }
    layers.nextId = value + 1;
    return value;
}

int findLayerById(const LandscapeLayersComponent& layers, std::uint32_t id) {
    for (std::size_t i = 0; i < layers.layers.size(); ++i) {
        if (layers.layers[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

int findLayerByOwner(const LandscapeLayersComponent& layers, const std::string& owner) {
    if (owner.empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < layers.layers.size(); ++i) {
        if (layers.layers[i].owner == owner) {
            return int(i);
        }
    }
    return -1;
}

int findLayerByName(const std::vector<LandscapeEditLayer>& layers, const std::string& name) {
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].name == name) {
            return int(i);
        }
    }
    return -1;
}

// --- rule and grass objects ----------------------------------------------------------------------------------------

json autoRuleToJson(const LandscapeAutoRule& rule) {
    json object(json::value_t::object);
    ComponentFields::writeFields(rule, kRuleFields, object);
    return object;
}

LandscapeAutoRule autoRuleFromJson(const json& value) {
    requireObject(value);
    LandscapeAutoRule rule;
    ComponentFields::readFields(value, rule, kRuleFields);
    rule.layer = std::clamp(rule.layer, 0, 3);
    return rule;
}

json grassTypeToJson(const LandscapeGrassType& type) {
    json object(json::value_t::object);
    ComponentFields::writeFields(type, kGrassFields, object);
    return object;
}

LandscapeGrassType grassTypeFromJson(const json& value) {
    requireObject(value);
    LandscapeGrassType type;
    ComponentFields::readFields(value, type, kGrassFields);
    type.layer = std::clamp(type.layer, 0, 3);
    type.density = std::clamp(type.density, 0.0f, 64.0f);
    return type;
}

// --- the entity key ------------------------------------------------------------------------------------------------

void writeLayersKey(Scene& scene, entt::entity entity, json& object) {
    const LandscapeLayersComponent* layers = scene.registry.try_get<LandscapeLayersComponent>(entity);
    if (!layers) {
        return;
    }
    const std::size_t n = samplesOf(scene, entity);
    json out(json::value_t::object);
    if (!layers->layers.empty()) {
        json list(json::value_t::array);
        for (const LandscapeEditLayer& layer : layers->layers) {
            list.push_back(layerToJson(layer, n));
        }
        out["layers"] = std::move(list);
        out["active"] = layers->active;
    }
    if (layers->autoMaterial || !layers->autoRules.empty()) {
        out["autoMaterial"] = layers->autoMaterial;
        json rules(json::value_t::array);
        for (const LandscapeAutoRule& rule : layers->autoRules) {
            rules.push_back(autoRuleToJson(rule));
        }
        out["autoRules"] = std::move(rules);
    }
    if (!layers->grassTypes.empty()) {
        json types(json::value_t::array);
        for (const LandscapeGrassType& type : layers->grassTypes) {
            types.push_back(grassTypeToJson(type));
        }
        out["grassTypes"] = std::move(types);
    }
    if (!out.empty()) {
        object["landscapeLayers"] = std::move(out);
    }
}

void readLayersKey(Scene& scene, entt::entity entity, const json& object) {
    if (!object.is_object()) {
        return;
    }
    const auto found = object.find("landscapeLayers");
    if (found == object.end() || !found->is_object()) {
        return;
    }
    const json& value = *found;
    const std::size_t n = samplesOf(scene, entity);
    LandscapeLayersComponent& layers = scene.registry.emplace_or_replace<LandscapeLayersComponent>(entity);
    if (const auto list = value.find("layers"); list != value.end() && list->is_array()) {
        if (list->size() > std::size_t(kMostEditLayers)) {
            Log::print(1, "LogLevel", "A landscape keeps at most %d edit layers: %zu further layers were not read",
                       kMostEditLayers, list->size() - std::size_t(kMostEditLayers));
        }
        const std::size_t count = std::min(list->size(), std::size_t(kMostEditLayers));
        for (std::size_t i = 0; i < count; ++i) {
            layers.layers.push_back(layerFromJson((*list)[i], n));
        }
        for (LandscapeEditLayer& layer : layers.layers) {
            if (layer.id == 0) {
                layer.id = newLayerId(layers);
            }
        }
        std::uint32_t largest = 0;
        for (const LandscapeEditLayer& layer : layers.layers) {
            largest = std::max(largest, layer.id);
        }
        layers.nextId = std::max<std::uint32_t>(1, largest + 1);
        const int last = std::max(0, int(layers.layers.size()) - 1);
        layers.active = std::clamp(integerOr(value, "active", 0), 0, last);
    }
    layers.autoMaterial = boolOr(value, "autoMaterial", false);
    if (const auto rules = value.find("autoRules"); rules != value.end() && rules->is_array()) {
        for (const json& rule : *rules) {
            layers.autoRules.push_back(autoRuleFromJson(rule));
        }
    }
    if (const auto types = value.find("grassTypes"); types != value.end() && types->is_array()) {
        for (const json& type : *types) {
            layers.grassTypes.push_back(grassTypeFromJson(type));
        }
    }
    layers.autoMaterialDirty = true;
}

void copyLayersKey(Scene& scene, entt::entity source, entt::entity target) {
    if (const LandscapeLayersComponent* layers = scene.registry.try_get<LandscapeLayersComponent>(source)) {
        LandscapeLayersComponent copy = *layers;
        scene.registry.emplace_or_replace<LandscapeLayersComponent>(target, std::move(copy));
    }
}

} // namespace Landscape
