// A landscape's look: copying, its JSON object and its signature.
//
// The pieces of a streamed landscape share one template look; each piece samples its own tile of the template's
// colour map through a "#rect=" suffix, so copying a look onto a piece narrows the colour map to the piece's
// tile. The look object stores only the layers in use (4 to 8, by the textures of layers 4..7), and reading it
// restores those and leaves the others at their defaults. The signature hashes the look and the layer stack's
// settings (64-bit FNV-1a from a basis of the engine's own), not the painted contents, so a piece can tell cheaply
// whether it still matches its template.

#include "world/landscape/LandscapeLook.h"

#include "scene/LandscapeComponents.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeJson.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using nlohmann::json;
using namespace Landscape::JsonRead;

namespace Landscape {
namespace {

constexpr int kLayerCount = LandscapeComponent::kLayers;

/// The layers a look stores: up to the highest of layers 5..8 with a texture, at least 4.
int lookLayers(const LandscapeComponent& land) {
    for (int layer = kLayerCount - 1; layer >= 4; --layer) {
        if (!land.layerTextures[std::size_t(layer)].empty()) {
            return layer + 1;
        }
    }
    return 4;
}

json colourToJson(const glm::vec3& c) {
    return json::array({double(c.r), double(c.g), double(c.b)});
}

/// A per-layer list: none for a missing key, null or an empty object; error 305 for anything but a list.
const json* layerListOf(const json& look, const char* key) {
    const json* value = keyed(look, key);
    if (!value || value->is_null() || (value->is_object() && value->empty())) {
        return nullptr;
    }
    if (!value->is_array()) {
        throw nlohmann::detail::type_error::create(
            305, std::string("cannot use operator[] with a numeric argument with ") + value->type_name(), value);
    }
    return value;
}

/// A colour of exactly three elements (an object of three members throws the library's type error).
bool readColour(const json& value, glm::vec3& colour) {
    if (value.size() != 3) {
        return false;
    }
    colour = glm::vec3(number(value[0]), number(value[1]), number(value[2]));
    return true;
}


} // namespace

void copyLookTo(const LandscapeComponent& source, LandscapeComponent& target, const LookTile* tile) {
    const bool grassChanged = source.grass != target.grass || !(source.grassDensity == target.grassDensity) ||
                              !(source.snowHeight == target.snowHeight);
    for (std::size_t i = 0; i < std::size_t(kLayerCount); ++i) {
        if (source.layerTextures[i] != target.layerTextures[i]) {
            target.gpuDirty = true;
        }
        target.layerColors[i] = source.layerColors[i];
        target.layerTextures[i] = source.layerTextures[i];
        target.layerTiling[i] = source.layerTiling[i];
        target.layerRoughness[i] = source.layerRoughness[i];
        target.layerTextureColor[i] = source.layerTextureColor[i];
        target.layerNames[i] = source.layerNames[i];
    }
    target.rockSlope = source.rockSlope;
    target.nearDetail = source.nearDetail;
    target.textureContrast = source.textureContrast;
    target.snowHeight = source.snowHeight;
    target.grass = source.grass;
    target.grassDensity = source.grassDensity;
    target.grassHeight = source.grassHeight;
    target.grassDistance = source.grassDistance;
    target.grassColor = source.grassColor;
    target.wind = source.wind;
    target.specular = source.specular;
    const std::string path = texturePath(source.colorMap);
    const std::string colorMap =
        tile && !path.empty() ? tileTextureRef(path, tile->column, tile->row, tile->count) : path;
    if (colorMap != target.colorMap) {
        target.colorMap = colorMap;
        target.gpuDirty = true;
    }
    if (grassChanged) {
        ++target.changeCount;
    }
}

json writeLook(const LandscapeComponent& land) {
    const int n = lookLayers(land);
    json look{{"rockSlope", double(land.rockSlope)},
              {"textureContrast", double(land.textureContrast)},
              {"nearDetail", double(land.nearDetail)},
              {"snowHeight", double(land.snowHeight)},
              {"grass", land.grass},
              {"grassDensity", double(land.grassDensity)},
              {"grassHeight", double(land.grassHeight)},
              {"grassDistance", double(land.grassDistance)},
              {"grassColor", colourToJson(land.grassColor)},
              {"wind", double(land.wind)},
              {"specular", double(land.specular)},
              {"colorMap", texturePath(land.colorMap)}};
    json colours(json::value_t::array);
    json textures(json::value_t::array);
    json tiling(json::value_t::array);
    json roughness(json::value_t::array);
    json names(json::value_t::array);
    json textureColour(json::value_t::array);
    bool anyTextureColour = false;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        colours.push_back(colourToJson(land.layerColors[i]));
        textures.push_back(land.layerTextures[i]);
        tiling.push_back(double(land.layerTiling[i]));
        roughness.push_back(double(land.layerRoughness[i]));
        names.push_back(land.layerNames[i]);
        textureColour.push_back(double(land.layerTextureColor[i]));
        anyTextureColour = anyTextureColour || land.layerTextureColor[i] > 0.0f;
    }
    look["layerColors"] = std::move(colours);
    look["layerTextures"] = std::move(textures);
    look["layerTiling"] = std::move(tiling);
    look["layerRoughness"] = std::move(roughness);
    if (n != 4) {
        look["layerNames"] = std::move(names);
    }
    if (anyTextureColour) {
        look["layerTextureColor"] = std::move(textureColour);
    }
    return look;
}

void readLook(const json& look, LandscapeComponent& land) {
    struct NumberKey {
        const char* key;
        float LandscapeComponent::*field;
    };
    static constexpr NumberKey kNumbers[] = {
        {"rockSlope", &LandscapeComponent::rockSlope},         {"textureContrast", &LandscapeComponent::textureContrast},
        {"nearDetail", &LandscapeComponent::nearDetail},       {"snowHeight", &LandscapeComponent::snowHeight},
        {"grassDensity", &LandscapeComponent::grassDensity},   {"grassHeight", &LandscapeComponent::grassHeight},
        {"grassDistance", &LandscapeComponent::grassDistance}, {"wind", &LandscapeComponent::wind},
        {"specular", &LandscapeComponent::specular},
    };
    for (const NumberKey& number : kNumbers) {
        land.*number.field = floatOr(look, number.key, land.*number.field);
    }
    land.grass = boolOr(look, "grass", land.grass);
    land.colorMap = textOr(look, "colorMap", land.colorMap);
    if (const json* colour = keyed(look, "grassColor"); colour && colour->is_array()) {
        readColour(*colour, land.grassColor);
    } else if (colour && colour->is_object() && colour->size() == 3) {
        readColour(*colour, land.grassColor); // the library's type error
    }
    const json* names = keyed(look, "layerNames");
    const json* colours = layerListOf(look, "layerColors");
    const json* textures = layerListOf(look, "layerTextures");
    const json* tiling = layerListOf(look, "layerTiling");
    const json* roughness = layerListOf(look, "layerRoughness");
    const json* textureColour = layerListOf(look, "layerTextureColor");
    for (std::size_t i = 0; i < std::size_t(kLayerCount); ++i) {
        if (i >= 4 && names && (names->is_array() || names->is_object()) && names->size() > i) {
            if (const json& name = (*names)[i]; name.is_string()) {
                land.layerNames[i] = name.get<std::string>();
            }
        }
        if (colours && i < colours->size()) {
            const json& colour = (*colours)[i];
            if (colour.is_array() && colour.size() == 3 &&
                std::all_of(colour.begin(), colour.end(), [](const json& c) { return c.is_number(); })) {
                readColour(colour, land.layerColors[i]);
            }
        }
        if (textures && i < textures->size()) {
            land.layerTextures[i] = (*textures)[i].get<std::string>();
        }
        if (tiling && i < tiling->size()) {
            land.layerTiling[i] = number((*tiling)[i]);
        }
        if (roughness && i < roughness->size()) {
            land.layerRoughness[i] = number((*roughness)[i]);
        }
        land.layerTextureColor[i] =
            textureColour && i < textureColour->size() ? std::clamp(number((*textureColour)[i]), 0.0f, 1.0f) : 0.0f;
    }
}

std::uint64_t lookSignature(const LandscapeComponent& land, const LandscapeLayersComponent* layers) {
    SignatureHash hash;
    for (std::size_t i = 0; i < std::size_t(kLayerCount); ++i) {
        hash.vector(land.layerColors[i]);
        hash.text(land.layerTextures[i]);
        hash.f32(land.layerTiling[i]);
        hash.f32(land.layerRoughness[i]);
        if (i >= 4) {
            hash.text(land.layerNames[i]);
        }
        if (land.layerTextureColor[i] > 0.0f) {
            hash.u32(std::uint32_t(i));
            hash.f32(land.layerTextureColor[i]);
        }
    }
    for (const float value : {land.rockSlope, land.nearDetail, land.textureContrast, land.snowHeight}) {
        hash.f32(value);
    }
    hash.flag(land.grass);
    for (const float value : {land.grassDensity, land.grassHeight, land.grassDistance}) {
        hash.f32(value);
    }
    hash.vector(land.grassColor);
    hash.f32(land.wind);
    hash.f32(land.specular);
    hash.text(texturePath(land.colorMap));
    const LandscapeLayersComponent none;
    const LandscapeLayersComponent& stack = layers ? *layers : none;
    hash.u64(stack.layers.size());
    for (const LandscapeEditLayer& layer : stack.layers) {
        hash.u32(layer.id);
        hash.text(layer.name);
        hash.flag(layer.visible);
        hash.flag(layer.locked);
        hash.f32(layer.alpha);
        hash.text(layer.owner);
    }
    hash.flag(stack.autoMaterial);
    for (const LandscapeAutoRule& rule : stack.autoRules) {
        hash.u32(std::uint32_t(rule.layer));
        for (const float value :
             {rule.minHeight, rule.maxHeight, rule.minSlope, rule.maxSlope, rule.blend, rule.strength, rule.noise}) {
            hash.f32(value);
        }
    }
    hash.u64(stack.grassTypes.size());
    for (const LandscapeGrassType& type : stack.grassTypes) {
        hash.text(type.name);
        hash.u32(std::uint32_t(type.layer));
        hash.f32(type.density);
        hash.f32(type.height);
        hash.vector(type.color);
        for (const float value : {type.distance, type.maxSlope, type.minWeight, type.scaleMin, type.scaleMax}) {
            hash.f32(value);
        }
    }
    return hash.value;
}

} // namespace Landscape
