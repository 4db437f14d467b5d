// The auto material: painting a landscape by height and slope rules.
//
// Each rule paints one of the paint layers 0..3 over a band of heights and a band of slopes, each band with soft
// edges `blend` wide; noise shifts the height and the slope seen by a rule by the same offset, which breaks the
// bands' edges up. Rules apply in list order, each pulling the sample's four channels toward its layer by its weight
// and raising the sample's coverage, so later rules blend over earlier ones. The result is an ordinary edit layer
// ("Auto Material", owned by "auto") right above the base layer: user layers above it still paint over it, and
// where no rule applies its mask is 0 and the layers below show through. It reads the composited heights, so
// slopes and heights include every visible layer, and is computed again only after something marked it.

#include "world/landscape/LandscapeLayers.h"

#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>

namespace Landscape {
namespace {

constexpr const char* kAutoOwner = "auto";

float bandStep(float t) {
    if (t < 0.0f) {
        return 0.0f;
    }
    return t > 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t);
}

std::uint8_t autoByte(float v) {
    return v < 0.0f ? 0 : v > 1.0f ? 255 : std::uint8_t(int(v * 255.0f + 0.5f));
}

/// The auto material's layer: found, or made above the base (the base first on an empty stack).
LandscapeEditLayer& autoLayer(LandscapeComponent& land, LandscapeLayersComponent& layers) {
    int index = findLayerByOwner(layers, kAutoOwner);
    if (index < 0) {
        ensureBaseLayer(land, layers);
        LandscapeEditLayer layer;
        layer.id = newLayerId(layers);
        layer.name = "Auto Material";
        layer.owner = kAutoOwner;
        layers.layers.insert(layers.layers.begin() + 1, std::move(layer));
        if (layers.active > 0) {
            ++layers.active;
        }
        index = 1;
    }
    return layers.layers[std::size_t(index)];
}

} // namespace

float bandWeight(float x, float lower, float upper, float blend) {
    const float d = std::max(blend, 0.001f);
    const float rise = bandStep((x - lower + d) / d);
    const float fall = x <= upper ? 1.0f : 1.0f - bandStep((x - upper) / d);
    return rise * fall;
}

float ruleWeight(const LandscapeAutoRule& rule, float height, float slope) {
    return bandWeight(height, rule.minHeight, rule.maxHeight, rule.blend) *
           bandWeight(slope, rule.minSlope, rule.maxSlope, rule.blend) * std::clamp(rule.strength, 0.0f, 1.0f);
}

std::vector<LandscapeAutoRule> defaultAutoRules(const LandscapeComponent& landscape) {
    return {
        {0, -100000.0f, 100000.0f, 0.0f, 28.0f, 6.0f, 1.0f, 0.2f},
        {2, -100000.0f, 100000.0f, 22.0f, 36.0f, 5.0f, 0.8f, 0.5f},
        {1, -100000.0f, 100000.0f, 34.0f, 90.0f, 6.0f, 1.0f, 0.4f},
        {3, landscape.snowHeight, 100000.0f, 0.0f, 48.0f, 6.0f, 1.0f, 0.5f},
    };
}

bool applyAutoMaterial(LandscapeComponent& land, LandscapeLayersComponent& layers, const glm::vec3& position) {
    layers.autoMaterialDirty = false;
    if (!layers.autoMaterial || land.resolution < 1) {
        return false;
    }
    const std::size_t side = std::size_t(land.resolution);
    const std::size_t n = side * side;
    if (land.heights.size() != n) {
        return false;
    }
    if (layers.autoRules.empty()) {
        layers.autoRules = defaultAutoRules(land);
    }
    LandscapeEditLayer& layer = autoLayer(land, layers);
    layer.paint.assign(4 * n, 0);
    layer.mask.assign(n, 0);
    layer.height.clear();
    const float s = land.resolution > 1 ? land.size / float(land.resolution - 1) : land.size;
    for (int z = 0; z < land.resolution; ++z) {
        for (int x = 0; x < land.resolution; ++x) {
            const std::size_t k = std::size_t(z) * side + std::size_t(x);
            const float slope = land.slopeAt(x, z);
            const float h = land.heights[k];
            const float wx = position.x + float(x) * s - land.size / 2.0f;
            const float wz = position.z + float(z) * s - land.size / 2.0f;
            float channel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            float coverage = 0.0f;
            for (const LandscapeAutoRule& rule : layers.autoRules) {
                if (rule.layer < 0 || rule.layer > 3) {
                    continue;
                }
                float offset = 0.0f;
                if (rule.noise > 0.0f) {
                    const float shift = 7.7f * float(rule.layer);
                    offset = glm::perlin(glm::vec2(wx * 0.11f + shift, wz * 0.11f + shift)) * rule.noise * rule.blend;
                }
                const float w = bandWeight(h + offset, rule.minHeight, rule.maxHeight, rule.blend) *
                                std::clamp(rule.strength, 0.0f, 1.0f) *
                                bandWeight(slope + offset, rule.minSlope, rule.maxSlope, rule.blend);
                if (!(w > 0.0f)) {
                    continue;
                }
                for (int j = 0; j < 4; ++j) {
                    const float target = j == rule.layer ? 1.0f : 0.0f;
                    channel[j] = channel[j] + (target - channel[j]) * w;
                }
                coverage = coverage + (1.0f - coverage) * w;
            }
            if (coverage > 0.0f) {
                const float total = std::max(0.0001f, channel[0] + channel[1] + channel[2] + channel[3]);
                for (std::size_t j = 0; j < 4; ++j) {
                    layer.paint[4 * k + j] = autoByte(channel[j] / total);
                }
                layer.mask[k] = autoByte(coverage);
            }
        }
    }
    compositeLayers(land, layers, -1, -1, -1, -1);
    return true;
}

int refreshAutoMaterials(Scene& scene) {
    std::vector<entt::entity> marked;
    for (auto [entity, transform, land, layers] :
         scene.registry.view<TransformComponent, LandscapeComponent, LandscapeLayersComponent>().each()) {
        (void)transform;
        (void)land;
        if (!layers.autoMaterial) {
            layers.autoMaterialDirty = false;
            const int index = findLayerByOwner(layers, kAutoOwner);
            if (index > 0 && !scene.registry.all_of<LandscapePieceComponent>(entity)) {
                marked.push_back(entity); // removed below, outside the walk
            }
        } else if (layers.autoMaterialDirty) {
            marked.push_back(entity);
        }
    }
    int computed = 0;
    for (const entt::entity entity : marked) {
        LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        LandscapeLayersComponent& layers = scene.registry.get<LandscapeLayersComponent>(entity);
        if (!layers.autoMaterial) {
            removeLayer(land, layers, findLayerByOwner(layers, kAutoOwner));
        } else if (applyAutoMaterial(land, layers, scene.registry.get<TransformComponent>(entity).position)) {
            ++computed;
        }
    }
    return computed;
}

} // namespace Landscape
