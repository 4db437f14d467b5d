// Operations that treat a streamed landscape and a plain one alike.
//
// A streamed landscape's owner has no grid of its own: queries walk its loaded pieces (most recently added first)
// and a brush stroke runs on every piece whose square, grown by a metre, meets the brush. Pieces share their border
// samples, so a sculpting stroke that changed one side of a border would open a crack: after the stroke every
// shared sample of the stroked pieces and their neighbours is set to the mean of its copies, each global sample
// once and from the heights before the pass, and the difference is added to that piece's active edit layer
// (divided by its alpha) so that compositing keeps the evened height.

#include "world/landscape/LandscapeStream.h"

#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"
#include "world/landscape/LandscapeLayers.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Landscape {
namespace {

std::uint64_t uidOf(const Scene& scene, entt::entity entity) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
    return id ? id->uid : 0;
}

bool usable(const LandscapeComponent& land) {
    return land.resolution >= 2 && land.heights.size() == std::size_t(land.resolution) * std::size_t(land.resolution);
}

bool covers(const LandscapeComponent& land, const glm::vec3& position, float x, float z) {
    return std::fabs(x - position.x) <= land.size / 2.0f && std::fabs(z - position.z) <= land.size / 2.0f;
}

glm::vec3 positionOf(const Scene& scene, entt::entity entity) {
    const TransformComponent* transform = scene.registry.try_get<TransformComponent>(entity);
    return transform ? transform->position : glm::vec3(0.0f);
}

/// The ray's entry into the square of half side `extent` around (cx, cz), or false when it misses.
bool entersSquare(const glm::vec3& origin, const glm::vec3& direction, float cx, float cz, float extent) {
    double entry = 0.0;
    double exit = 1e30;
    const float lows[2] = {cx - extent, cz - extent};
    const float highs[2] = {cx + extent, cz + extent};
    const float o[2] = {origin.x, origin.z};
    const float d[2] = {direction.x, direction.z};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(d[axis]) < 1e-6f) {
            if (o[axis] < lows[axis] || o[axis] > highs[axis]) {
                return false;
            }
            continue;
        }
        double a = (double(lows[axis]) - o[axis]) / d[axis];
        double b = (double(highs[axis]) - o[axis]) / d[axis];
        if (a > b) {
            std::swap(a, b);
        }
        entry = std::max(entry, a);
        exit = std::min(exit, b);
    }
    return entry <= exit;
}

/// Evens the shared border samples of `pieces` (ordered by entity) to their means.
void evenSeams(Scene& scene, const std::set<entt::entity>& pieces, int q) {
    struct Copy {
        entt::entity piece;
        std::size_t sample;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<Copy>> global;
    for (const entt::entity entity : pieces) {
        const LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        const LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        if (land.resolution != q + 1 || !usable(land)) {
            continue;
        }
        const auto add = [&](int column, int row) {
            const std::pair<std::int64_t, std::int64_t> key(std::int64_t(column) + std::int64_t(q) * piece.x,
                                                            std::int64_t(row) + std::int64_t(q) * piece.z);
            const Copy copy{entity, std::size_t(row) * std::size_t(q + 1) + std::size_t(column)};
            std::vector<Copy>& list = global[key];
            if (std::none_of(list.begin(), list.end(),
                             [&](const Copy& c) { return c.piece == copy.piece && c.sample == copy.sample; })) {
                list.push_back(copy);
            }
        };
        for (int k = 0; k <= q; ++k) {
            add(0, k);
            add(q, k);
            add(k, 0);
            add(k, q);
        }
    }
    // Global keys ordered by column, then row: the map's order.
    std::set<entt::entity> changed;
    for (const auto& [key, copies] : global) {
        if (copies.size() < 2) {
            continue;
        }
        double sum = 0.0;
        const float first = scene.registry.get<LandscapeComponent>(copies[0].piece).heights[copies[0].sample];
        bool equal = true;
        for (const Copy& c : copies) {
            const float h = scene.registry.get<LandscapeComponent>(c.piece).heights[c.sample];
            sum += h;
            equal = equal && h == first;
        }
        if (equal) {
            continue;
        }
        const float mean = float(sum / double(copies.size()));
        for (const Copy& c : copies) {
            LandscapeComponent& land = scene.registry.get<LandscapeComponent>(c.piece);
            const float old = land.heights[c.sample];
            land.heights[c.sample] = mean;
            if (LandscapeLayersComponent* layers = scene.registry.try_get<LandscapeLayersComponent>(c.piece);
                layers && !layers->layers.empty()) {
                LandscapeEditLayer& active =
                    layers->layers[std::size_t(std::clamp(layers->active, 0, int(layers->layers.size()) - 1))];
                if (std::fabs(active.alpha) > 0.001f && active.height.size() == land.heights.size()) {
                    active.height[c.sample] += (mean - old) / active.alpha;
                }
            }
            changed.insert(c.piece);
        }
    }
    for (const entt::entity entity : changed) {
        LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        ++land.changeCount;
        const std::size_t side = std::size_t(std::max(chunksPerSide(land), 0));
        if (land.chunkDirty.size() == side * side) {
            for (std::uint8_t& flag : land.chunkDirty) {
                flag = flag == 0 ? 2 : flag;
            }
        } else {
            resizeChunks(land);
        }
    }
}

bool sameHeader(const LandscapeEditLayer& a, const LandscapeEditLayer& b) {
    return a.id == b.id && a.name == b.name && a.visible == b.visible && a.locked == b.locked && a.alpha == b.alpha &&
           a.owner == b.owner;
}

void copyHeader(const LandscapeEditLayer& from, LandscapeEditLayer& to) {
    to.id = from.id;
    to.name = from.name;
    to.visible = from.visible;
    to.locked = from.locked;
    to.alpha = from.alpha;
    to.owner = from.owner;
}

} // namespace

entt::entity streamOwner(Scene& scene, entt::entity entity) {
    const entt::registry& registry = scene.registry;
    if (entity == entt::null || !registry.valid(entity)) {
        return entt::null;
    }
    if (registry.all_of<LandscapeStreamComponent>(entity)) {
        return entity;
    }
    if (const auto* piece = registry.try_get<LandscapePieceComponent>(entity)) {
        if (piece->owner == 0) {
            return entt::null;
        }
        const entt::entity owner = scene.findByUid(piece->owner);
        return owner != entt::null && registry.valid(owner) && registry.all_of<LandscapeStreamComponent>(owner)
                   ? owner
                   : entt::entity(entt::null);
    }
    if (const auto* distant = registry.try_get<LandscapeDistantComponent>(entity); distant && distant->owner != 0) {
        return scene.findByUid(distant->owner);
    }
    return entt::null;
}

std::vector<entt::entity> piecesOf(Scene& scene, entt::entity owner) {
    std::vector<entt::entity> pieces;
    const std::uint64_t uid = uidOf(scene, owner);
    const auto* storage = std::as_const(scene.registry).storage<LandscapePieceComponent>();
    if (!storage) {
        return pieces;
    }
    for (const entt::entity entity : *storage) {
        if (storage->get(entity).owner == uid && scene.registry.all_of<LandscapeComponent>(entity)) {
            pieces.push_back(entity);
        }
    }
    return pieces;
}

const LandscapeComponent* lookOf(Scene& scene, entt::entity entity) {
    const entt::entity owner = streamOwner(scene, entity);
    if (owner != entt::null) {
        return &scene.registry.get<LandscapeStreamComponent>(owner).look;
    }
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return nullptr;
    }
    return scene.registry.try_get<LandscapeComponent>(entity);
}

entt::entity distantOf(Scene& scene, entt::entity owner) {
    const std::uint64_t uid = uidOf(scene, owner);
    const auto* storage = std::as_const(scene.registry).storage<LandscapeDistantComponent>();
    if (!storage) {
        return entt::null;
    }
    for (const entt::entity entity : *storage) {
        if (storage->get(entity).owner == uid) {
            return entity;
        }
    }
    return entt::null;
}

int pieceCount(Scene& scene, entt::entity entity) {
    const auto* stream = isStreamed(scene, entity) ? &scene.registry.get<LandscapeStreamComponent>(entity) : nullptr;
    return stream ? stream->pieces * stream->pieces : 0;
}

bool isStreamed(Scene& scene, entt::entity entity) {
    return entity != entt::null && scene.registry.valid(entity) &&
           scene.registry.all_of<LandscapeStreamComponent>(entity);
}

bool isLoadedPiece(Scene& scene, entt::entity entity) {
    return entity != entt::null && scene.registry.valid(entity) &&
           scene.registry.all_of<LandscapePieceComponent, LandscapeComponent>(entity);
}

void setLayers(Scene& scene, entt::entity entity, LandscapeLayersComponent&& layers) {
    scene.registry.emplace_or_replace<LandscapeLayersComponent>(entity, std::move(layers));
}

LandscapeLayersComponent* layersFor(Scene& scene, entt::entity entity, bool create) {
    const entt::entity owner = streamOwner(scene, entity);
    if (owner != entt::null) {
        return &scene.registry.get<LandscapeStreamComponent>(owner).layers;
    }
    if (entity == entt::null || !scene.registry.valid(entity) || !scene.registry.all_of<LandscapeComponent>(entity)) {
        return nullptr;
    }
    if (LandscapeLayersComponent* own = scene.registry.try_get<LandscapeLayersComponent>(entity)) {
        return own;
    }
    return create ? &scene.registry.emplace<LandscapeLayersComponent>(entity) : nullptr;
}

bool heightAt(Scene& scene, entt::entity entity, float x, float z, float& height) {
    const entt::entity owner = streamOwner(scene, entity);
    const std::vector<entt::entity> candidates =
        owner != entt::null ? piecesOf(scene, owner) : std::vector<entt::entity>{entity};
    for (const entt::entity candidate : candidates) {
        if (candidate == entt::null || !scene.registry.valid(candidate)) {
            continue;
        }
        const LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(candidate);
        const glm::vec3 position = positionOf(scene, candidate);
        if (land && usable(*land) && covers(*land, position, x, z)) {
            height = position.y + land->heightAt(x - position.x, z - position.z);
            return true;
        }
    }
    return false;
}

bool raycast(Scene& scene, entt::entity entity, const glm::vec3& origin, const glm::vec3& direction, glm::vec3& hit) {
    const entt::entity owner = streamOwner(scene, entity);
    const std::vector<entt::entity> candidates =
        owner != entt::null ? piecesOf(scene, owner) : std::vector<entt::entity>{entity};
    const glm::vec3 dir = direction * (1.0f / std::sqrt(glm::dot(direction, direction)));
    float best = 1e30f;
    bool found = false;
    for (const entt::entity candidate : candidates) {
        if (candidate == entt::null || !scene.registry.valid(candidate)) {
            continue;
        }
        const LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(candidate);
        if (!land) {
            continue;
        }
        const glm::vec3 position = positionOf(scene, candidate);
        glm::vec3 point(0.0f);
        if (!entersSquare(origin, dir, position.x, position.z, land->size / 2.0f + 1.0f) ||
            !land->raycast(position, origin, dir, point)) {
            continue;
        }
        const float distance = glm::length(point - origin);
        if (distance < best) {
            best = distance;
            hit = point;
            found = true;
        }
    }
    return found;
}

void brushStroke(Scene& scene, entt::entity entity, int kind, const glm::vec3& position, float radius, float strength,
                 float factor, bool invert, int paintLayer, float targetHeight) {
    BrushDab dab;
    dab.kind = BrushKind(std::clamp(kind, 0, 4));
    dab.centre = position;
    dab.radius = radius;
    dab.scale1 = strength;
    dab.scale2 = factor;
    dab.invert = invert;
    dab.layer = paintLayer;
    dab.targetHeight = targetHeight;
    const entt::entity owner = streamOwner(scene, entity);
    if (owner == entt::null) {
        if (entity != entt::null && scene.registry.valid(entity)) {
            if (LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(entity)) {
                brushOnActiveLayer(*land, scene.registry.try_get<LandscapeLayersComponent>(entity),
                                   positionOf(scene, entity), dab);
            }
        }
        return;
    }
    const LandscapeStreamComponent& stream = scene.registry.get<LandscapeStreamComponent>(owner);
    const int q = stream.pieceQuads;
    const float reach = stream.pieceSize / 2.0f + 1.0f;
    PieceGrid grid;
    for (const entt::entity piece : piecesOf(scene, owner)) {
        const LandscapePieceComponent& p = scene.registry.get<LandscapePieceComponent>(piece);
        grid[{p.x, p.z}] = piece;
    }
    PieceGrid affected;
    for (const auto& [cell, piece] : grid) {
        const glm::vec3 at = positionOf(scene, piece);
        if (at.x - reach <= position.x + radius && at.x + reach >= position.x - radius &&
            at.z - reach <= position.z + radius && at.z + reach >= position.z - radius) {
            affected[cell] = piece;
        }
    }
    for (const auto& [cell, piece] : affected) {
        brushOnActiveLayer(scene.registry.get<LandscapeComponent>(piece),
                           scene.registry.try_get<LandscapeLayersComponent>(piece), positionOf(scene, piece), dab);
    }
    if (dab.kind == BrushKind::Paint || dab.kind == BrushKind::Holes) {
        return;
    }
    std::set<entt::entity> around;
    for (const auto& [cell, piece] : affected) {
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (const auto found = grid.find({cell.first + dx, cell.second + dz}); found != grid.end()) {
                    around.insert(found->second);
                }
            }
        }
    }
    evenSeams(scene, around, q);
}

const LandscapeComponent* neighbourPiece(Scene& scene, const PieceGrid& grid, const LandscapePieceComponent& piece,
                                         int dx, int dz, int resolution, const LandscapeComponent& reference) {
    const auto found = grid.find({piece.x + dx, piece.z + dz});
    if (found == grid.end() || !scene.registry.valid(found->second)) {
        return nullptr;
    }
    const LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(found->second);
    return land && land->resolution == resolution && land->heights.size() == reference.heights.size() ? land : nullptr;
}

void syncLayers(LandscapeComponent& landscape, LandscapeLayersComponent& target,
                const LandscapeLayersComponent& source) {
    if (!source.layers.empty()) {
        bool changed = false;
        if (target.layers.empty()) {
            ensureBaseLayer(landscape, target);
            changed = true;
        }
        std::vector<bool> used(target.layers.size(), false);
        std::vector<LandscapeEditLayer> next;
        next.reserve(source.layers.size());
        for (std::size_t i = 0; i < source.layers.size(); ++i) {
            const LandscapeEditLayer& wanted = source.layers[i];
            int match = i == 0 ? 0 : findLayerById(target, wanted.id);
            if (match < 0 && !wanted.owner.empty()) {
                match = findLayerByOwner(target, wanted.owner);
            }
            LandscapeEditLayer layer;
            if (match >= 0 && !used[std::size_t(match)]) {
                used[std::size_t(match)] = true;
                LandscapeEditLayer& old = target.layers[std::size_t(match)];
                changed = changed || !sameHeader(old, wanted);
                layer = std::move(old);
            } else {
                changed = true;
            }
            copyHeader(wanted, layer);
            next.push_back(std::move(layer));
        }
        changed = changed || std::find(used.begin(), used.end(), false) != used.end();
        target.layers = std::move(next);
        target.nextId = std::max(target.nextId, source.nextId);
        target.active = std::clamp(source.active, 0, int(target.layers.size()) - 1);
        if (changed) {
            compositeLayers(landscape, target, -1, -1, -1, -1);
        }
    } else if (!target.layers.empty()) {
        flattenLayers(landscape, target);
    }
    if (target.autoMaterial != source.autoMaterial || target.autoRules != source.autoRules) {
        target.autoMaterial = source.autoMaterial;
        target.autoRules = source.autoRules;
        target.autoMaterialDirty = true;
    }
    if (target.grassTypes != source.grassTypes) {
        target.grassTypes = source.grassTypes;
        ++landscape.changeCount;
    }
}

LandscapeLayersComponent copyLayerHeaders(const LandscapeLayersComponent& layers) {
    LandscapeLayersComponent copy;
    copy.active = layers.active;
    copy.nextId = layers.nextId;
    copy.autoMaterial = layers.autoMaterial;
    copy.autoRules = layers.autoRules;
    copy.grassTypes = layers.grassTypes;
    copy.autoMaterialDirty = true;
    for (const LandscapeEditLayer& layer : layers.layers) {
        LandscapeEditLayer header;
        copyHeader(layer, header);
        copy.layers.push_back(std::move(header));
    }
    return copy;
}

std::vector<std::int32_t> chunkSizeChoices(std::int32_t resolution) {
    std::vector<std::int32_t> choices;
    const std::int32_t q = resolution - 1;
    for (std::int32_t n = 16; n <= std::min(q, 512); ++n) {
        if (q % n == 0) {
            choices.push_back(n);
        }
    }
    return choices;
}

} // namespace Landscape
