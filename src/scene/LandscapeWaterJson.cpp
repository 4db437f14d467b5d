// The entity-object form of landscapes, particle effects, water bodies, mist walls and scene captures.
//
// The plain keys of each component are one table of fields (scene/ComponentFields.h); the keys with rules of
// their own stay hand-written beside the tables: the landscape's encoded grids, its per-layer lists (written only
// for the layers in use), its hole list and chunk size, the particles' parameters and tint, and the few keys
// written only when set.
//
// A landscape's grids are sized from its resolution, so the reader refuses a resolution outside 2..8193 and a
// size that is not a positive finite number before anything is allocated: a hand-edited file cannot ask for
// gigabytes of heights. The grids' text forms belong to the landscape code, reached through the scene's landscape
// hooks; while they are not registered no "landscape" key is written or read.

#include "scene/LandscapeWaterJson.h"

#include "core/JsonNumbers.h"
#include "scene/ComponentFields.h"
#include "scene/JsonValues.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <algorithm>
#include <cmath>

using ComponentFields::Field;
using ComponentFields::readComponent;
using ComponentFields::writeComponent;
using nlohmann::json;

namespace SceneComponentsJson {
namespace {

using Land = LandscapeComponent;
using Particles = ParticleSystemComponent;
using Water = WaterComponent;
using Mist = MistWallComponent;
using Capture = SceneCaptureComponent;

constexpr int kMinResolution = 2;
constexpr int kMaxResolution = 8193;
constexpr int kMaxChunksPerSide = 256;

// --- hand-written field rules ---------------------------------------------------------------------------------------

template <typename C, bool C::*Member> void writeWhenSet(json& object, const char* key, const C& component) {
    if (component.*Member) {
        object[key] = true;
    }
}

template <typename C, std::string C::*Member> void writeWhenNotEmpty(json& object, const char* key, const C& c) {
    if (!(c.*Member).empty()) {
        object[key] = c.*Member;
    }
}

/// A mist colour: only a list of exactly three numbers replaces it.
template <glm::vec3 Mist::*Member> void readMistColor(const json& object, const char* key, Mist& mist) {
    Scene::readTriple(object, key, mist.*Member);
}

// clang-format off
constexpr Field<Land> kLandscapePlain[] = {
    {"resolution", &Land::resolution}, {"size", &Land::size}, {"rockSlope", &Land::rockSlope},
    {"textureContrast", &Land::textureContrast}, {"nearDetail", &Land::nearDetail},
    {"snowHeight", &Land::snowHeight}, {"grass", &Land::grass}, {"grassDensity", &Land::grassDensity},
    {"grassHeight", &Land::grassHeight}, {"grassDistance", &Land::grassDistance},
    {"grassColor", &Land::grassColor}, {"wind", &Land::wind},
};

constexpr Field<Land> kLandscapeLook[] = {
    {"colorMap", &Land::colorMap, nullptr, writeWhenNotEmpty<Land, &Land::colorMap>},
    {"specular", &Land::specular},
};

constexpr Field<Particles> kParticles[] = {
    {"preset", &Particles::preset}, {"scale", &Particles::scale}, {"rateScale", &Particles::rateScale},
    {"playing", &Particles::playing},
    {"gpu", &Particles::gpu, nullptr, writeWhenSet<Particles, &Particles::gpu>},
    {"collide", &Particles::collide, nullptr, writeWhenSet<Particles, &Particles::collide>},
    {"asset", &Particles::asset, nullptr, writeWhenNotEmpty<Particles, &Particles::asset>},
};

constexpr Field<Water> kWater[] = {
    {"size", &Water::size}, {"shallowColor", &Water::shallowColor}, {"deepColor", &Water::deepColor},
    {"waveHeight", &Water::waveHeight}, {"waveLength", &Water::waveLength}, {"waveSpeed", &Water::waveSpeed},
    {"clarity", &Water::clarity}, {"foam", &Water::foam}, {"round", &Water::round},
    {"infinite", &Water::infinite, nullptr, writeWhenSet<Water, &Water::infinite>},
};

constexpr Field<Mist> kMistWall[] = {
    {"radius", &Mist::radius}, {"bottom", &Mist::bottom}, {"top", &Mist::top}, {"opacity", &Mist::opacity},
    {"scale", &Mist::scale}, {"visible", &Mist::visible},
    {"colorA", &Mist::colorA, readMistColor<&Mist::colorA>}, {"colorB", &Mist::colorB, readMistColor<&Mist::colorB>},
    {"colorC", &Mist::colorC, readMistColor<&Mist::colorC>},
};

constexpr Field<Capture> kSceneCapture[] = {
    {"target", &Capture::target}, {"width", &Capture::width}, {"height", &Capture::height}, {"fov", &Capture::fov},
    {"orthoSize", &Capture::orthoSize}, {"rate", &Capture::rate}, {"maxDistance", &Capture::maxDistance},
    {"enabled", &Capture::enabled}, {"sky", &Capture::sky}, {"exposure", &Capture::exposure},
};
// clang-format on

// --- the landscape --------------------------------------------------------------------------------------------------

json floatList(const float* values, int count) {
    json list(json::value_t::array);
    for (int i = 0; i < count; ++i) {
        list.push_back(double(values[i]));
    }
    return list;
}

void writeLandscape(const Land& land, const LandscapeHooks& hooks, json& out) {
    const int layers = std::clamp(hooks.layerCount(land), 4, LandscapeComponent::kLayers);
    float heightMin = 0.0f;
    float heightMax = 0.0f;
    std::string heights = hooks.encodeHeights(land, heightMin, heightMax);
    ComponentFields::writeFields(land, kLandscapePlain, out);
    ComponentFields::writeFields(land, kLandscapeLook, out);
    out["heightMin"] = double(heightMin);
    out["heightMax"] = double(heightMax);
    out["heights"] = std::move(heights);
    out["weights"] = hooks.encodeWeights(land);
    json colors(json::value_t::array);
    for (int i = 0; i < layers; ++i) {
        colors.push_back(SceneJson::toJson(land.layerColors[std::size_t(i)]));
    }
    out["layerColors"] = std::move(colors);
    out["chunkQuads"] = land.chunkQuads;
    out["layerRoughness"] = floatList(land.layerRoughness.data(), layers);
    if (std::any_of(land.layerTextureColor.begin(), land.layerTextureColor.begin() + layers,
                    [](float amount) { return amount > 0.0f; })) {
        out["layerTextureColor"] = floatList(land.layerTextureColor.data(), layers);
    }
    if (layers > 4) {
        out["layerNames"] = json(std::vector<std::string>(land.layerNames.begin(), land.layerNames.begin() + layers));
        if (std::string weights2 = hooks.encodeWeights2(land); !weights2.empty()) {
            out["weights2"] = std::move(weights2);
        }
    }
    if (hooks.holeCount(land) > 0) {
        json cells(json::value_t::array);
        for (std::size_t cell = 0; cell < land.holes.size(); ++cell) {
            if (land.holes[cell] != 0) {
                cells.push_back(std::uint64_t(cell));
            }
        }
        out["holes"] = std::move(cells);
    }
    if (std::any_of(land.layerTextures.begin(), land.layerTextures.end(),
                    [](const std::string& texture) { return !texture.empty(); })) {
        out["layerTextures"] =
            json(std::vector<std::string>(land.layerTextures.begin(), land.layerTextures.begin() + layers));
        out["layerTiling"] = floatList(land.layerTiling.data(), layers);
    }
}

/// A per-layer list: null or missing reads nothing; anything but a list is type error 305.
const json* layerList(const json& v, const char* key) {
    const json* value = SceneJson::member(v, key);
    if (!value || value->is_null()) {
        return nullptr;
    }
    if (!value->is_array()) {
        throw nlohmann::detail::type_error::create(
            305, std::string("cannot use operator[] with a numeric argument with ") + value->type_name(), value);
    }
    return value;
}

std::size_t layersIn(const json& list) {
    return std::min<std::size_t>(list.size(), LandscapeComponent::kLayers);
}

/// The library's value-with-default access for a text.
std::string valueText(const json& object, const char* key) {
    if (!object.is_object()) {
        SceneJson::throwNotObject(object);
    }
    auto found = object.find(key);
    return found == object.end() ? std::string() : found->get<std::string>();
}

void checkGrid(const Land& land, const json& v) {
    if (land.resolution < kMinResolution || land.resolution > kMaxResolution) {
        throw nlohmann::detail::out_of_range::create(406,
                                                     "landscape resolution " + std::to_string(land.resolution) +
                                                         " is outside " + std::to_string(kMinResolution) + ".." +
                                                         std::to_string(kMaxResolution),
                                                     &v);
    }
    if (!std::isfinite(land.size) || land.size <= 0.0f) {
        throw nlohmann::detail::out_of_range::create(406, "landscape size must be a finite number above 0", &v);
    }
}

void readLandscape(Land& land, const LandscapeHooks& hooks, const json& v) {
    ComponentFields::readFields(v, land, kLandscapePlain);
    checkGrid(land, v);
    if (const json* colors = layerList(v, "layerColors")) {
        for (std::size_t i = 0; i < layersIn(*colors); ++i) {
            land.layerColors[i] = Scene::vec3FromJson((*colors)[i]);
        }
    }
    if (const json* names = SceneJson::member(v, "layerNames"); names && names->is_array()) {
        for (std::size_t i = 4; i < layersIn(*names); ++i) {
            if ((*names)[i].is_string()) {
                land.layerNames[i] = (*names)[i].get<std::string>();
            }
        }
    }
    const int quads = land.resolution - 1;
    const std::int32_t chunkQuads = SceneJson::valueInt(v, "chunkQuads", 0);
    const bool usable = chunkQuads >= 1 && quads % chunkQuads == 0 && quads / chunkQuads <= kMaxChunksPerSide;
    land.chunkQuads = usable ? chunkQuads : hooks.chunkQuadsFor(land.resolution);
    ComponentFields::readFields(v, land, kLandscapeLook);
    if (const json* list = layerList(v, "layerRoughness")) {
        for (std::size_t i = 0; i < layersIn(*list); ++i) {
            land.layerRoughness[i] = Json::floatOf((*list)[i]);
        }
    }
    if (const json* list = layerList(v, "layerTextureColor")) {
        for (std::size_t i = 0; i < layersIn(*list); ++i) {
            land.layerTextureColor[i] = std::clamp(Json::floatOf((*list)[i]), 0.0f, 1.0f);
        }
    }
    if (const json* list = layerList(v, "layerTextures")) {
        for (std::size_t i = 0; i < layersIn(*list); ++i) {
            land.layerTextures[i] = (*list)[i].get<std::string>();
        }
    }
    if (const json* list = layerList(v, "layerTiling")) {
        for (std::size_t i = 0; i < layersIn(*list); ++i) {
            land.layerTiling[i] = Json::floatOf((*list)[i]);
        }
    }
    const float heightMax = SceneJson::valueFloat(v, "heightMax", 0.0f);
    const float heightMin = SceneJson::valueFloat(v, "heightMin", 0.0f);
    hooks.decodeHeights(land, valueText(v, "heights"), heightMin, heightMax);
    land.holes.clear();
    if (const json* holes = SceneJson::member(v, "holes"); holes && holes->is_array() && !holes->empty()) {
        const std::uint64_t cells = std::uint64_t(quads) * std::uint64_t(quads);
        land.holes.assign(cells, 0);
        for (const json& cell : *holes) {
            if (cell.is_number_unsigned() && cell.get<std::uint64_t>() < cells) {
                land.holes[cell.get<std::size_t>()] = 1;
            }
        }
    }
    hooks.decodeWeights(land, valueText(v, "weights"));
    hooks.decodeWeights2(land, valueText(v, "weights2"));
}

// --- particles ------------------------------------------------------------------------------------------------------

void writeParticleExtras(const Particles& particles, json& out) {
    if (!particles.asset.empty() && !particles.params.empty()) {
        json params(json::value_t::object);
        for (const auto& [name, value] : particles.params) {
            params[name] = json::array({double(value.x), double(value.y), double(value.z), double(value.w)});
        }
        out["params"] = std::move(params);
    }
    const glm::vec3& tint = particles.tint;
    if (!(tint.x == 1.0f && tint.y == 1.0f && tint.z == 1.0f)) {
        out["tint"] = SceneJson::toJson(tint);
    }
}

void readParticleExtras(Particles& particles, const json& v) {
    if (const json* params = SceneJson::member(v, "params"); params && params->is_object()) {
        for (const auto& [name, value] : params->items()) {
            if (value.is_array() && value.size() == 4) {
                particles.params[name] = glm::vec4(Json::floatOf(value[0]), Json::floatOf(value[1]),
                                                   Json::floatOf(value[2]), Json::floatOf(value[3]));
            }
        }
    }
    if (const json* tint = SceneJson::member(v, "tint"); tint && tint->is_array() && tint->size() == 3) {
        particles.tint = glm::vec3(Json::floatOf((*tint)[0]), Json::floatOf((*tint)[1]), Json::floatOf((*tint)[2]));
    }
}

} // namespace

void writeLandscapeParticles(Scene& scene, entt::entity entity, json& object) {
    const LandscapeHooks& hooks = Scene::hooks().landscape;
    if (const Land* land = scene.registry.try_get<Land>(entity); land && hooks.complete()) {
        json& out = object["landscape"];
        out = json(json::value_t::object);
        writeLandscape(*land, hooks, out);
    }
    if (const Particles* particles = scene.registry.try_get<Particles>(entity)) {
        json& out = object["particles"];
        out = json(json::value_t::object);
        ComponentFields::writeFields(*particles, kParticles, out);
        writeParticleExtras(*particles, out);
    }
}

void readLandscapeParticles(Scene& scene, entt::entity entity, const json& object) {
    const LandscapeHooks& hooks = Scene::hooks().landscape;
    if (const json* value = SceneJson::member(object, "landscape"); value && hooks.complete()) {
        readLandscape(scene.registry.emplace<Land>(entity), hooks, *value);
    }
    if (Particles* particles = readComponent<Particles>(scene.registry, entity, "particles", kParticles, object)) {
        readParticleExtras(*particles, *SceneJson::member(object, "particles"));
    }
}

void writeMistWallSceneCapture(Scene& scene, entt::entity entity, json& object) {
    writeComponent<Mist>(scene.registry, entity, "mistWall", kMistWall, object);
    writeComponent<Capture>(scene.registry, entity, "sceneCapture", kSceneCapture, object);
}

void readMistWallSceneCapture(Scene& scene, entt::entity entity, const json& object) {
    readComponent<Mist>(scene.registry, entity, "mistWall", kMistWall, object);
    readComponent<Capture>(scene.registry, entity, "sceneCapture", kSceneCapture, object);
}

void writeWater(Scene& scene, entt::entity entity, json& object) {
    writeComponent<Water>(scene.registry, entity, "water", kWater, object);
}

void readWater(Scene& scene, entt::entity entity, const json& object) {
    readComponent<Water>(scene.registry, entity, "water", kWater, object);
}

} // namespace SceneComponentsJson
