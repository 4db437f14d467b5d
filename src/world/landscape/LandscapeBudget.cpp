// What reading a level's landscapes may allocate.
//
// A landscape's grids are sized from its resolution, and a resolution is a few bytes of text: four actors of
// resolution 8193 would ask for two gigabytes of heights and weights without a single sample behind them. Two rules
// keep a level file from doing that. A grid larger than `kMostUnbackedSamples` is made only when its data holds every
// sample (smaller grids may be filled with zeros, so a hand-written flat landscape still reads). And before the
// actors of a level are made, the sizes its landscapes would take are added up from the document alone and the
// level is refused when they pass `kLevelGridBudget`. The sum reads only the keys that size grids, never throws,
// and overestimates rather than underestimates (a key that the reader would refuse still counts).

#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeStream.h"

#include "core/JsonNumbers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

namespace Landscape {
namespace {

/// An integer key by the readers' number rule, or the fallback when absent or not a number.
std::int64_t integerKey(const json& object, const char* key, std::int64_t fallback) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return fallback;
    }
    return Json::saturated<std::int64_t>(found->get<double>());
}

bool hasKey(const json& object, const char* key) {
    return object.find(key) != object.end();
}

const json* objectKey(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? &*found : nullptr;
}

/// Bytes of the actor's "landscape" grids, and its sample count through `samples`.
std::uint64_t landscapeBytes(const json& land, std::uint64_t& samples) {
    const std::int64_t resolution = std::clamp<std::int64_t>(integerKey(land, "resolution", 257), 0, kMaxResolution);
    samples = std::uint64_t(resolution) * std::uint64_t(resolution);
    std::uint64_t bytesPerSample = 4 + 4; // heights and weights
    if (hasKey(land, "weights2")) {
        bytesPerSample += 4;
    }
    if (hasKey(land, "holes")) {
        bytesPerSample += 1;
    }
    return samples * bytesPerSample;
}

std::uint64_t layerBytes(const json& layers, std::uint64_t samples) {
    const auto list = layers.find("layers");
    if (list == layers.end() || !list->is_array()) {
        return 0;
    }
    std::uint64_t total = 0;
    const std::size_t count = std::min(list->size(), std::size_t(kMostEditLayers));
    for (std::size_t i = 0; i < count; ++i) {
        const json& layer = (*list)[i];
        if (!layer.is_object()) {
            continue;
        }
        total += hasKey(layer, "height") ? samples * 4 : 0;
        total += hasKey(layer, "paint") ? samples * 4 : 0;
        total += hasKey(layer, "mask") ? samples : 0;
    }
    return total;
}

std::uint64_t distantBytes(const json& stream) {
    const auto pieces = std::int32_t(std::clamp<std::int64_t>(integerKey(stream, "pieces", 2), 1, 256));
    const auto quads = std::int32_t(std::clamp<std::int64_t>(integerKey(stream, "pieceQuads", 128), 2, 1024));
    const auto wanted = std::int32_t(std::clamp<std::int64_t>(integerKey(stream, "distantStep", 0), 0, 1024));
    const std::uint64_t side = std::uint64_t(pieces) * std::uint64_t(distantStepFor(pieces, quads, wanted)) + 1;
    std::uint64_t total = 0;
    total += hasKey(stream, "distantHeights") ? side * side * 4 : 0;
    total += hasKey(stream, "distantWeights") ? side * side * 4 : 0;
    return total;
}

} // namespace

void requireBacked(std::size_t held, std::size_t wanted, const char* what, long long resolution) {
    if (held >= wanted || wanted <= kMostUnbackedSamples) {
        return;
    }
    throw nlohmann::detail::out_of_range::create(406,
                                                 std::string(what) + " of a landscape of resolution " +
                                                     std::to_string(resolution) + ": the data holds " +
                                                     std::to_string(held) + " of its " + std::to_string(wanted) +
                                                     " samples",
                                                 nullptr);
}

std::uint64_t levelGridBytes(const json& document) {
    if (!document.is_object()) {
        return 0;
    }
    const auto entities = document.find("entities");
    if (entities == document.end() || !entities->is_array()) {
        return 0;
    }
    std::uint64_t total = 0;
    for (const json& entity : *entities) {
        if (!entity.is_object()) {
            continue;
        }
        std::uint64_t samples = 0;
        if (const json* land = objectKey(entity, "landscape")) {
            total += landscapeBytes(*land, samples);
            if (const json* layers = objectKey(entity, "landscapeLayers")) {
                total += layerBytes(*layers, samples);
            }
        }
        if (const json* stream = objectKey(entity, "landscapeStream")) {
            total += distantBytes(*stream);
        }
    }
    return total;
}

void checkLevelGridBudget(const json& document) {
    const std::uint64_t bytes = levelGridBytes(document);
    if (bytes <= kLevelGridBudget) {
        return;
    }
    constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
    throw nlohmann::detail::out_of_range::create(406,
                                                 "the level's landscapes would take " +
                                                     std::to_string((bytes + kMiB - 1) / kMiB) +
                                                     " MiB, above the budget of " +
                                                     std::to_string(kLevelGridBudget / kMiB) + " MiB",
                                                 nullptr);
}

std::int32_t defaultDistantStep(std::int32_t pieceQuads) {
    for (const std::int32_t step : {8, 4, 2, 3, 5}) {
        if (pieceQuads % step == 0) {
            return step;
        }
    }
    return 1;
}

std::int32_t distantStepFor(std::int32_t pieces, std::int32_t pieceQuads, std::int32_t wanted) {
    const std::int32_t fallback = defaultDistantStep(pieceQuads);
    const std::int32_t step = wanted < 1 ? fallback : std::clamp(wanted, 1, pieceQuads);
    if (pieceQuads % step != 0 || std::int64_t(pieces) * step > kMostDistantQuads) {
        return fallback;
    }
    return step;
}

} // namespace Landscape
