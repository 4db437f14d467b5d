// The entity keys of a streamed landscape: "landscapeStream" on the owner, "landscapePiece" on each piece.
//
// The owner's object holds the grid's shape, the shared look (the "look" object), the shared edit-layer headers
// (without contents: each piece keeps its own) and the distant grid, heights as 16-bit steps and weights as Base64
// bytes. Reading starts from a fresh component, clamps the shape, and sizes the distant grid from it: a grid of
// more than `kMostUnbackedSamples` points is made only when the heights text holds every point, and
// pieces x distantStep never passes `kMostDistantQuads`. A piece read while its owner is loaded takes the owner's
// look and layer headers at once; otherwise the per-frame upkeep brings it in step once the owner is there.

#include "world/landscape/LandscapeStream.h"

#include "scene/JsonValues.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeJson.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeLook.h"

#include <algorithm>

using nlohmann::json;
using namespace Landscape::JsonRead;

namespace Landscape {
namespace {

json layerHeadersToJson(const LandscapeLayersComponent& layers) {
    json list(json::value_t::array);
    for (const LandscapeEditLayer& layer : layers.layers) {
        json entry{{"id", layer.id},
                   {"name", layer.name},
                   {"visible", layer.visible},
                   {"locked", layer.locked},
                   {"alpha", double(layer.alpha)}};
        if (!layer.owner.empty()) {
            entry["owner"] = layer.owner;
        }
        list.push_back(std::move(entry));
    }
    json rules(json::value_t::array);
    for (const LandscapeAutoRule& rule : layers.autoRules) {
        rules.push_back(autoRuleToJson(rule));
    }
    json grass(json::value_t::array);
    for (const LandscapeGrassType& type : layers.grassTypes) {
        grass.push_back(grassTypeToJson(type));
    }
    return json{{"layers", std::move(list)},       {"active", layers.active},
                {"nextId", layers.nextId},          {"autoMaterial", layers.autoMaterial},
                {"autoRules", std::move(rules)},    {"grassTypes", std::move(grass)}};
}

LandscapeLayersComponent layerHeadersFromJson(const json& value) {
    if (!value.is_object()) {
        SceneJson::throwNotObject(value);
    }
    LandscapeLayersComponent layers;
    if (const json* list = keyed(value, "layers"); list && list->is_array()) {
        const std::size_t count = std::min(list->size(), std::size_t(kMostEditLayers));
        for (std::size_t i = 0; i < count; ++i) {
            const json& element = (*list)[i];
            if (!element.is_object()) {
                SceneJson::throwNotObject(element);
            }
            LandscapeEditLayer layer;
            layer.id = integerOr<std::uint32_t>(element, "id", 0);
            layer.name = textOr(element, "name", layer.name);
            layer.visible = boolOr(element, "visible", true);
            layer.locked = boolOr(element, "locked", false);
            layer.alpha = floatOr(element, "alpha", 1.0f);
            layer.owner = textOr(element, "owner", std::string());
            layers.layers.push_back(std::move(layer));
        }
    }
    layers.active = integerOr<std::int32_t>(value, "active", 0);
    layers.nextId = integerOr<std::uint32_t>(value, "nextId", 1);
    layers.autoMaterial = boolOr(value, "autoMaterial", false);
    if (const json* rules = keyed(value, "autoRules")) {
        for (const json& rule : *rules) {
            layers.autoRules.push_back(autoRuleFromJson(rule));
        }
    }
    if (const json* grass = keyed(value, "grassTypes")) {
        for (const json& type : *grass) {
            layers.grassTypes.push_back(grassTypeFromJson(type));
        }
    }
    return layers;
}

json streamToJson(const LandscapeStreamComponent& stream) {
    json out{{"pieces", stream.pieces},
             {"pieceQuads", stream.pieceQuads},
             {"pieceSize", double(stream.pieceSize)},
             {"distantStep", stream.distantStep},
             {"look", writeLook(stream.look)},
             {"layers", layerHeadersToJson(stream.layers)}};
    if (!stream.distantHeights.empty()) {
        out["distantHeights"] = encodeRangedHeights(stream.distantHeights);
    }
    if (!stream.distantWeights.empty()) {
        out["distantWeights"] = base64Encode(stream.distantWeights.data(), stream.distantWeights.size());
    }
    return out;
}

void readStream(Scene& scene, entt::entity entity, const json& value) {
    scene.registry.remove<LandscapeStreamComponent>(entity);
    LandscapeStreamComponent& stream = scene.registry.emplace<LandscapeStreamComponent>(entity);
    stream.pieces = std::clamp(integerOr<std::int32_t>(value, "pieces", 2), 1, 256);
    stream.pieceQuads = std::clamp(integerOr<std::int32_t>(value, "pieceQuads", 128), 2, 1024);
    stream.pieceSize = floatOr(value, "pieceSize", 128.0f);
    const json* step = keyed(value, "distantStep");
    const std::int32_t wanted = step ? std::clamp(integerOr<std::int32_t>(value, "distantStep", 1), 1, 1024) : 0;
    stream.distantStep = distantStepFor(stream.pieces, stream.pieceQuads, wanted);
    if (const json* look = keyed(value, "look")) {
        readLook(*look, stream.look);
    }
    stream.look.resolution = stream.pieces * stream.pieceQuads + 1;
    stream.look.size = float(stream.pieces) * stream.pieceSize;
    if (const json* layers = keyed(value, "layers")) {
        stream.layers = layerHeadersFromJson(*layers);
    }
    const std::size_t side = std::size_t(stream.pieces) * std::size_t(stream.distantStep) + 1;
    const std::size_t points = side * side;
    if (const json* heights = keyed(value, "distantHeights")) {
        if (heights->is_object()) {
            stream.distantHeights = decodeRangedHeights(*heights, points, "the distant grid");
        } else {
            requireBacked(0, points, "the distant grid", std::int64_t(side));
            stream.distantHeights.assign(points, 0.0f);
        }
    }
    if (const json* weights = keyed(value, "distantWeights")) {
        stream.distantWeights = base64Decode(weights->get<std::string>(), points * 4);
        requireBacked(stream.distantWeights.size() / 4, points, "the distant weights", std::int64_t(side));
        stream.distantWeights.resize(points * 4, 0);
    }
    stream.distantDirty = true;
}

void readPiece(Scene& scene, entt::entity entity, const json& value) {
    LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
    LandscapePieceComponent piece;
    piece.owner = integerOr<std::uint64_t>(value, "owner", 0);
    piece.x = integerOr<std::int32_t>(value, "x", 0);
    piece.z = integerOr<std::int32_t>(value, "z", 0);
    const entt::entity owner = piece.owner != 0 ? scene.findByUid(piece.owner) : entt::entity(entt::null);
    if (owner != entt::null && scene.registry.valid(owner)) {
        if (const auto* stream = scene.registry.try_get<LandscapeStreamComponent>(owner)) {
            const LookTile tile{piece.x, piece.z, stream->pieces};
            copyLookTo(stream->look, land, &tile);
            LandscapeLayersComponent* own = scene.registry.try_get<LandscapeLayersComponent>(entity);
            if (!stream->layers.layers.empty() || stream->layers.autoMaterial || !stream->layers.grassTypes.empty() ||
                own) {
                if (!own) {
                    own = &scene.registry.emplace<LandscapeLayersComponent>(entity);
                }
                syncLayers(land, *own, stream->layers);
            }
            piece.lookFingerprint = lookSignature(stream->look, &stream->layers);
        }
    }
    piece.sampledRevision = land.changeCount;
    scene.registry.emplace_or_replace<LandscapePieceComponent>(entity, piece);
}

} // namespace

void writeStreamKeys(Scene& scene, entt::entity entity, json& object) {
    if (const auto* piece = scene.registry.try_get<LandscapePieceComponent>(entity)) {
        object["landscapePiece"] = json{{"owner", piece->owner}, {"x", piece->x}, {"z", piece->z}};
    }
    if (const auto* stream = scene.registry.try_get<LandscapeStreamComponent>(entity)) {
        object["landscapeStream"] = streamToJson(*stream);
    }
}

void readStreamKeys(Scene& scene, entt::entity entity, const json& object) {
    if (const json* value = SceneJson::member(object, "landscapeStream"); value && value->is_object()) {
        readStream(scene, entity, *value);
    }
    if (const json* value = SceneJson::member(object, "landscapePiece");
        value && value->is_object() && scene.registry.all_of<LandscapeComponent>(entity)) {
        readPiece(scene, entity, *value);
    }
}

} // namespace Landscape
