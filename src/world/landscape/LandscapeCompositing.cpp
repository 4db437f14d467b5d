// Compositing a landscape's edit layers and the operations on the stack.
//
// A landscape's heights are the sum of its visible layers' height arrays, each times the layer's alpha (negative
// alphas subtract); its weights of paint layers 0..3 are the visible layers' paint blended bottom to top, each over
// the result so far by the layer's coverage (its mask, times its alpha clamped to 0..1, except on the base layer,
// whose paint always covers fully). An array counts only at its exact length for the resolution, so a hidden
// layer, a layer without arrays and an array made for another resolution all contribute nothing.
//
// Stored values are rewritten only where they differ, so compositing an unchanged rectangle costs no chunk
// rebuild: changed heights flag the chunks around them (one sample of margin, for the normals), changed weights
// flag the weight textures. Brush strokes through the stack apply the dab to the landscape directly and then record
// the difference in the active layer (heights divided by the layer's alpha, paint as the new bytes with full
// mask), so a sculpt stroke needs no compositing at all.
//
// Generators (water bodies, landscape splines) keep their result in a layer of their own: they empty it and take a
// snapshot of every landscape, write into the landscapes directly, and the commit turns the difference into their
// layer. Streamed landscapes (whose pieces follow their owner's layer list) are not part of this build: a
// generator's layer on a piece is kept on the piece alone.

#include "world/landscape/LandscapeLayers.h"

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"

#include <algorithm>
#include <cmath>

namespace Landscape {
namespace {

std::size_t layerSamples(const LandscapeComponent& land) {
    const std::size_t side = std::size_t(std::max(land.resolution, 0));
    return side * side;
}

/// The byte of a value 0..1: 0 below, 255 above, else the integer part of v x 255 + 0.5.
std::uint8_t unitByte(float v) {
    return v < 0.0f ? 0 : v > 1.0f ? 255 : std::uint8_t(int(v * 255.0f + 0.5f));
}

bool counts(const std::vector<float>& values, std::size_t n) {
    return values.size() == n;
}

bool counts(const std::vector<std::uint8_t>& bytes, std::size_t n) {
    return bytes.size() == n;
}

/// `active` after the layer at `removed` went: down by one when at or above it, within 0..count - 1.
void adjustActiveAfterRemoval(LandscapeLayersComponent& layers, int removed) {
    if (layers.active >= removed) {
        --layers.active;
    }
    layers.active = std::clamp(layers.active, 0, std::max(0, int(layers.layers.size()) - 1));
}

void compositeAll(LandscapeComponent& land, const LandscapeLayersComponent& layers) {
    compositeLayers(land, layers, -1, -1, -1, -1);
}

bool validIndex(const LandscapeLayersComponent& layers, int index) {
    return index >= 0 && index < int(layers.layers.size());
}

void mergePaint(LandscapeEditLayer& lower, const LandscapeEditLayer& upper, bool ontoBase, std::size_t n) {
    if (!counts(upper.paint, 4 * n)) {
        return;
    }
    const bool lowerPainted = counts(lower.paint, 4 * n);
    if (!lowerPainted) {
        lower.paint.assign(4 * n, 0);
    }
    const bool upperMasked = counts(upper.mask, n);
    const float a = std::clamp(upper.alpha, 0.0f, 1.0f);
    if (!ontoBase && !counts(lower.mask, n)) {
        lower.mask.assign(n, lowerPainted ? 255 : 0);
    }
    const float b = std::clamp(lower.alpha, 0.0f, 1.0f);
    for (std::size_t k = 0; k < n; ++k) {
        const float f = (upperMasked ? float(upper.mask[k]) / 255.0f : 1.0f) * a;
        if (!(f > 0.0f)) {
            continue;
        }
        if (ontoBase) {
            for (std::size_t j = 0; j < 4; ++j) {
                const float u = float(upper.paint[4 * k + j]) / 255.0f;
                const float l = float(lower.paint[4 * k + j]) / 255.0f;
                lower.paint[4 * k + j] = unitByte(u * f + l * (1.0f - f));
            }
            continue;
        }
        const float h = float(lower.mask[k]) / 255.0f * b;
        const float m = f + h - f * h;
        for (std::size_t j = 0; j < 4; ++j) {
            const float u = float(upper.paint[4 * k + j]) / 255.0f;
            const float l = float(lower.paint[4 * k + j]) / 255.0f;
            lower.paint[4 * k + j] = unitByte((u * f + l * h * (1.0f - f)) / std::max(m, 0.0001f));
        }
        lower.mask[k] = unitByte(m);
    }
}

/// The rectangle of samples a stroke may touch: one sample beyond the dab's reach on the low side, two on the high.
bool strokeRectangle(const LandscapeComponent& land, const glm::vec3& position, const BrushDab& dab, int& x0, int& z0,
                     int& x1, int& z1) {
    const double s = land.resolution > 1 ? double(land.size / float(land.resolution - 1)) : double(land.size);
    const double half = double(land.size / 2.0f);
    const double r = dab.radius;
    const double bx = double(dab.centre.x) - double(position.x);
    const double bz = double(dab.centre.z) - double(position.z);
    const double last = double(land.resolution - 1);
    const double lowX = std::max(0.0, std::trunc((bx - r + half) / s) - 1.0);
    const double highX = std::min(last, std::trunc((bx + r + half) / s) + 2.0);
    const double lowZ = std::max(0.0, std::trunc((bz - r + half) / s) - 1.0);
    const double highZ = std::min(last, std::trunc((bz + r + half) / s) + 2.0);
    if (!(lowX <= highX) || !(lowZ <= highZ)) {
        return false;
    }
    x0 = int(lowX);
    x1 = int(highX);
    z0 = int(lowZ);
    z1 = int(highZ);
    return true;
}

bool paintThroughLayer(LandscapeComponent& land, LandscapeLayersComponent& layers, const glm::vec3& position,
                       const BrushDab& dab, int x0, int z0, int x1, int z1) {
    const std::size_t n = layerSamples(land);
    const std::size_t side = std::size_t(land.resolution);
    std::vector<std::uint8_t> before;
    for (int z = z0; z <= z1; ++z) {
        const std::size_t row = std::size_t(z) * side;
        before.insert(before.end(), land.weights.begin() + std::ptrdiff_t((row + std::size_t(x0)) * 4),
                      land.weights.begin() + std::ptrdiff_t((row + std::size_t(x1) + 1) * 4));
    }
    applyBrush(land, position, dab);
    LandscapeEditLayer& layer = layers.layers[std::size_t(layers.active)];
    const bool base = layers.active == 0;
    bool changed = false;
    std::size_t at = 0;
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x, at += 4) {
            const std::size_t k = std::size_t(z) * side + std::size_t(x);
            if (std::equal(before.begin() + std::ptrdiff_t(at), before.begin() + std::ptrdiff_t(at + 4),
                           land.weights.begin() + std::ptrdiff_t(k * 4))) {
                continue;
            }
            if (!counts(layer.paint, 4 * n)) {
                layer.paint.assign(4 * n, 0);
            }
            std::copy_n(land.weights.begin() + std::ptrdiff_t(k * 4), 4, layer.paint.begin() + std::ptrdiff_t(k * 4));
            if (!base) {
                if (!counts(layer.mask, n)) {
                    layer.mask.assign(n, 0);
                }
                layer.mask[k] = 255;
            }
            changed = true;
        }
    }
    if (changed) {
        compositeLayers(land, layers, x0, z0, x1, z1);
    }
    return changed;
}

bool sculptThroughLayer(LandscapeComponent& land, LandscapeLayersComponent& layers, const glm::vec3& position,
                        const BrushDab& dab, int x0, int z0, int x1, int z1) {
    LandscapeEditLayer& layer = layers.layers[std::size_t(layers.active)];
    if (!(std::fabs(layer.alpha) >= 0.001f)) {
        return false;
    }
    const std::size_t n = layerSamples(land);
    const std::size_t side = std::size_t(land.resolution);
    std::vector<float> before;
    for (int z = z0; z <= z1; ++z) {
        const std::size_t row = std::size_t(z) * side;
        before.insert(before.end(), land.heights.begin() + std::ptrdiff_t(row + std::size_t(x0)),
                      land.heights.begin() + std::ptrdiff_t(row + std::size_t(x1) + 1));
    }
    applyBrush(land, position, dab);
    bool changed = false;
    std::size_t at = 0;
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x, ++at) {
            const std::size_t k = std::size_t(z) * side + std::size_t(x);
            const float d = land.heights[k] - before[at];
            if (d == 0.0f) {
                continue;
            }
            if (!counts(layer.height, n)) {
                layer.height.assign(n, 0.0f);
            }
            layer.height[k] += d / layer.alpha;
            changed = true;
        }
    }
    if (changed) {
        layers.autoMaterialDirty = true;
    }
    return changed;
}

} // namespace

void compositeLayers(LandscapeComponent& land, const LandscapeLayersComponent& layers, int x0, int z0, int x1,
                     int z1) {
    if (layers.layers.empty() || land.resolution < 2) {
        return;
    }
    const std::size_t n = layerSamples(land);
    const int last = land.resolution - 1;
    if (land.heights.size() != n) {
        land.heights.assign(n, 0.0f);
    }
    if (land.weights.size() != 4 * n) {
        land.weights.assign(4 * n, 0);
    }
    if (x0 < 0 || z0 < 0 || x1 < 0 || z1 < 0) {
        x0 = 0;
        z0 = 0;
        x1 = last;
        z1 = last;
    } else {
        x0 = std::min(x0, last);
        z0 = std::min(z0, last);
        x1 = std::min(x1, last);
        z1 = std::min(z1, last);
    }
    if (z1 < z0) {
        return;
    }
    const std::size_t side = std::size_t(land.resolution);
    bool heightChanged = false;
    bool weightChanged = false;
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            const std::size_t k = std::size_t(z) * side + std::size_t(x);
            float height = 0.0f;
            float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t i = 0; i < layers.layers.size(); ++i) {
                const LandscapeEditLayer& layer = layers.layers[i];
                if (!layer.visible) {
                    continue;
                }
                if (counts(layer.height, n)) {
                    height += layer.height[k] * layer.alpha;
                }
                if (!counts(layer.paint, 4 * n)) {
                    continue;
                }
                float coverage = counts(layer.mask, n) ? float(layer.mask[k]) / 255.0f : 1.0f;
                if (i > 0) {
                    coverage *= std::clamp(layer.alpha, 0.0f, 1.0f);
                }
                if (!(coverage > 0.0f)) {
                    continue;
                }
                for (std::size_t j = 0; j < 4; ++j) {
                    w[j] = w[j] + coverage * (float(layer.paint[4 * k + j]) / 255.0f - w[j]);
                }
            }
            if (land.heights[k] != height) {
                land.heights[k] = height;
                heightChanged = true;
            }
            for (std::size_t j = 0; j < 4; ++j) {
                const std::uint8_t byte = unitByte(w[j]);
                if (land.weights[4 * k + j] != byte) {
                    land.weights[4 * k + j] = byte;
                    weightChanged = true;
                }
            }
        }
    }
    if (!heightChanged && !weightChanged) {
        return;
    }
    ++land.changeCount;
    if (weightChanged) {
        land.gpuDirty = true;
    }
    if (heightChanged) {
        const int chunks = chunksPerSide(land);
        if (land.chunkDirty.size() != std::size_t(chunks) * std::size_t(chunks)) {
            resizeChunks(land);
        } else {
            markSamplesDirty(land, x0, z0, x1, z1);
        }
    }
}

bool ensureBaseLayer(LandscapeComponent& land, LandscapeLayersComponent& layers) {
    if (!layers.layers.empty()) {
        return false;
    }
    LandscapeEditLayer base;
    base.id = newLayerId(layers);
    base.name = "Base";
    base.height = land.heights;
    base.paint = land.weights;
    base.paint.resize(4 * layerSamples(land), 0);
    layers.layers.push_back(std::move(base));
    layers.active = 0;
    return true;
}

int addLayer(LandscapeComponent& land, LandscapeLayersComponent& layers, const std::string& name,
             const std::string& owner) {
    if (layers.layers.size() >= std::size_t(kMostEditLayers)) {
        return -1;
    }
    ensureBaseLayer(land, layers);
    LandscapeEditLayer layer;
    layer.id = newLayerId(layers);
    layer.name = name.empty() ? "Layer" : name;
    layer.owner = owner;
    layers.layers.push_back(std::move(layer));
    layers.active = int(layers.layers.size()) - 1;
    return layers.active;
}

bool removeLayer(LandscapeComponent& land, LandscapeLayersComponent& layers, int index) {
    if (index <= 0 || !validIndex(layers, index)) {
        return false;
    }
    if (layers.layers[std::size_t(index)].owner == "auto") {
        layers.autoMaterial = false;
    }
    layers.layers.erase(layers.layers.begin() + index);
    adjustActiveAfterRemoval(layers, index);
    compositeAll(land, layers);
    return true;
}

bool moveLayer(LandscapeComponent& land, LandscapeLayersComponent& layers, int from, int to) {
    if (from <= 0 || !validIndex(layers, from)) {
        return false;
    }
    const int target = to > 0 ? std::min(to, int(layers.layers.size()) - 1) : 1;
    if (target == from) {
        return false;
    }
    LandscapeEditLayer moved = std::move(layers.layers[std::size_t(from)]);
    layers.layers.erase(layers.layers.begin() + from);
    layers.layers.insert(layers.layers.begin() + target, std::move(moved));
    if (layers.active == from) {
        layers.active = target;
    }
    compositeAll(land, layers);
    return true;
}

bool setLayerVisible(LandscapeComponent& land, LandscapeLayersComponent& layers, int index, bool visible) {
    if (!validIndex(layers, index) || layers.layers[std::size_t(index)].visible == visible) {
        return false;
    }
    layers.layers[std::size_t(index)].visible = visible;
    compositeAll(land, layers);
    return true;
}

bool setLayerAlpha(LandscapeComponent& land, LandscapeLayersComponent& layers, int index, float alpha) {
    if (!validIndex(layers, index) || std::isnan(alpha)) {
        return false;
    }
    alpha = std::clamp(alpha, -1.0f, 1.0f);
    if (layers.layers[std::size_t(index)].alpha == alpha) {
        return false;
    }
    layers.layers[std::size_t(index)].alpha = alpha;
    compositeAll(land, layers);
    return true;
}

bool mergeLayerDown(LandscapeComponent& land, LandscapeLayersComponent& layers, int index) {
    if (index <= 0 || !validIndex(layers, index)) {
        return false;
    }
    const std::size_t n = layerSamples(land);
    const LandscapeEditLayer& upper = layers.layers[std::size_t(index)];
    LandscapeEditLayer& lower = layers.layers[std::size_t(index) - 1];
    const bool upperHeights = counts(upper.height, n);
    const bool lowerHeights = counts(lower.height, n);
    if (upperHeights || lowerHeights) {
        std::vector<float> merged(n, 0.0f);
        for (std::size_t k = 0; k < n; ++k) {
            merged[k] = (upperHeights ? upper.height[k] * upper.alpha : 0.0f) +
                        (lowerHeights ? lower.height[k] * lower.alpha : 0.0f);
        }
        lower.height = std::move(merged);
    }
    mergePaint(lower, upper, index == 1, n);
    lower.visible = true;
    lower.alpha = 1.0f;
    if (upper.owner == "auto") {
        layers.autoMaterial = false;
    }
    layers.layers.erase(layers.layers.begin() + index);
    adjustActiveAfterRemoval(layers, index);
    compositeAll(land, layers);
    return true;
}

void flattenLayers(LandscapeComponent& land, LandscapeLayersComponent& layers) {
    if (layers.layers.empty()) {
        return;
    }
    compositeAll(land, layers);
    layers.layers.clear();
    layers.active = 0;
    layers.autoMaterial = false;
}

bool brushOnActiveLayer(LandscapeComponent& land, LandscapeLayersComponent* layers, const glm::vec3& landscapePosition,
                        const BrushDab& dab) {
    if (land.resolution < 2 || land.heights.size() != layerSamples(land)) {
        return false;
    }
    if (!layers) {
        applyBrush(land, landscapePosition, dab);
        return true;
    }
    const bool sculpting = dab.kind != BrushKind::Paint && dab.kind != BrushKind::Holes;
    if (dab.kind == BrushKind::Holes || layers->layers.empty()) {
        applyBrush(land, landscapePosition, dab);
        if (sculpting) {
            layers->autoMaterialDirty = true;
        }
        return true;
    }
    layers->active = std::clamp(layers->active, 0, int(layers->layers.size()) - 1);
    const LandscapeEditLayer& active = layers->layers[std::size_t(layers->active)];
    if (active.locked || !active.visible) {
        return false;
    }
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    if (!strokeRectangle(land, landscapePosition, dab, x0, z0, x1, z1)) {
        return false;
    }
    if (!sculpting) {
        if (land.weights.size() != 4 * layerSamples(land)) {
            return false; // the dab cannot paint without weights
        }
        return paintThroughLayer(land, *layers, landscapePosition, dab, x0, z0, x1, z1);
    }
    return sculptThroughLayer(land, *layers, landscapePosition, dab, x0, z0, x1, z1);
}

// --- generators' own layers ----------------------------------------------------------------------------------------

std::vector<LandscapeBaseSnapshot> beginOwnedEdit(Scene& scene, const std::string& owner) {
    std::vector<LandscapeBaseSnapshot> snapshots;
    std::vector<entt::entity> landscapes;
    for (auto [entity, land] : scene.registry.view<LandscapeComponent>().each()) {
        if (land.resolution >= 2 && land.heights.size() == layerSamples(land)) {
            landscapes.push_back(entity);
        }
    }
    for (const entt::entity entity : landscapes) {
        LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        if (LandscapeLayersComponent* layers = scene.registry.try_get<LandscapeLayersComponent>(entity)) {
            if (const int index = findLayerByOwner(*layers, owner); index >= 0) {
                LandscapeEditLayer& layer = layers->layers[std::size_t(index)];
                layer.height.clear();
                layer.paint.clear();
                layer.mask.clear();
                compositeAll(land, *layers);
            }
        }
        snapshots.push_back({entity, land.heights, land.weights});
    }
    return snapshots;
}

int commitOwnedEdit(Scene& scene, const std::string& owner, const std::string& layerName,
                    std::vector<LandscapeBaseSnapshot>& snapshots) {
    int total = 0;
    for (LandscapeBaseSnapshot& snapshot : snapshots) {
        if (!scene.registry.valid(snapshot.entity)) {
            continue;
        }
        LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(snapshot.entity);
        const std::size_t n = land ? layerSamples(*land) : 0;
        if (!land || land->heights.size() != n || snapshot.heights.size() != n) {
            continue;
        }
        int differing = 0;
        for (std::size_t k = 0; k < n; ++k) {
            differing += land->heights[k] != snapshot.heights[k] ? 1 : 0;
        }
        const bool weightsChanged = land->weights.size() == snapshot.weights.size() && land->weights != snapshot.weights;
        LandscapeLayersComponent* layers = scene.registry.try_get<LandscapeLayersComponent>(snapshot.entity);
        if (differing == 0 && !weightsChanged) {
            if (layers) {
                if (const int index = findLayerByOwner(*layers, owner); index > 0) {
                    removeLayer(*land, *layers, index);
                }
            }
            continue;
        }
        if (!layers) {
            layers = &scene.registry.emplace<LandscapeLayersComponent>(snapshot.entity);
            land = &scene.registry.get<LandscapeComponent>(snapshot.entity);
        }
        if (layers->layers.empty()) {
            std::swap(land->heights, snapshot.heights);
            std::swap(land->weights, snapshot.weights);
            ensureBaseLayer(*land, *layers);
            std::swap(land->heights, snapshot.heights);
            std::swap(land->weights, snapshot.weights);
        }
        int index = findLayerByOwner(*layers, owner);
        if (index < 0) {
            LandscapeEditLayer layer;
            layer.id = newLayerId(*layers);
            layer.owner = owner;
            layers->layers.push_back(std::move(layer));
            index = int(layers->layers.size()) - 1;
        }
        LandscapeEditLayer& layer = layers->layers[std::size_t(index)];
        layer.name = layerName;
        if (differing > 0) {
            const float alpha = std::fabs(layer.alpha) < 0.001f ? 1.0f : layer.alpha;
            layer.height.assign(n, 0.0f);
            for (std::size_t k = 0; k < n; ++k) {
                layer.height[k] = (land->heights[k] - snapshot.heights[k]) / alpha;
            }
        }
        if (weightsChanged) {
            layer.paint.assign(4 * n, 0);
            layer.mask.assign(n, 0);
            for (std::size_t k = 0; k < n; ++k) {
                if (!std::equal(land->weights.begin() + std::ptrdiff_t(4 * k),
                                land->weights.begin() + std::ptrdiff_t(4 * k + 4),
                                snapshot.weights.begin() + std::ptrdiff_t(4 * k))) {
                    std::copy_n(land->weights.begin() + std::ptrdiff_t(4 * k), 4,
                                layer.paint.begin() + std::ptrdiff_t(4 * k));
                    layer.mask[k] = 255;
                }
            }
        }
        compositeAll(*land, *layers);
        total += differing;
        layers->autoMaterialDirty = true;
    }
    snapshots.clear();
    return total;
}

} // namespace Landscape
