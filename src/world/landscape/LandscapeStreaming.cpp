// Making and unmaking streamed landscapes.
//
// Converting cuts a landscape's heights, weights, holes and edit-layer contents into pieces that share their
// border samples; merging pastes the pieces back at x·Q + k, so converting and merging give back the same data.
// Both check everything before they change anything: merging refuses pieces that lie outside the grid or share a
// place (a file can say anything about a piece), which would otherwise write outside the merged arrays or leave a
// gap in them.

#include "world/landscape/LandscapeStream.h"

#include "core/Log.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeLook.h"

#include <algorithm>
#include <set>

namespace Landscape {
namespace {

std::uint64_t ownerUid(const Scene& scene, entt::entity owner) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(owner);
    return id ? id->uid : 0;
}

/// Copies a (q + 1)² window at (x0, z0) of a grid of `side` samples, `stride` values a sample.
template <typename T>
std::vector<T> cutWindow(const std::vector<T>& source, std::size_t side, std::size_t stride, std::size_t x0,
                         std::size_t z0, std::size_t q) {
    std::vector<T> out((q + 1) * (q + 1) * stride);
    for (std::size_t j = 0; j <= q; ++j) {
        const T* row = &source[((z0 + j) * side + x0) * stride];
        std::copy_n(row, (q + 1) * stride, &out[j * (q + 1) * stride]);
    }
    return out;
}

/// Pastes a (q + 1)² window at (x0, z0) into a grid of `side` samples.
template <typename T>
void pasteWindow(std::vector<T>& target, std::size_t side, std::size_t stride, std::size_t x0, std::size_t z0,
                 std::size_t q, const std::vector<T>& window) {
    for (std::size_t j = 0; j <= q; ++j) {
        std::copy_n(&window[j * (q + 1) * stride], (q + 1) * stride, &target[((z0 + j) * side + x0) * stride]);
    }
}

/// A new piece actor of the owner, placed and linked, with the owner's look (its chunk list laid out).
entt::entity makePiece(Scene& scene, const std::string& ownerName, const glm::vec3& origin, std::uint64_t uid,
                       const LandscapeStreamComponent& stream, int x, int z) {
    const entt::entity piece =
        scene.createEntity(ownerName + " " + std::to_string(x) + "_" + std::to_string(z));
    const float total = float(stream.pieces) * stream.pieceSize;
    scene.registry.get<TransformComponent>(piece).position =
        glm::vec3((float(x) + 0.5f) * stream.pieceSize - total / 2.0f + origin.x, origin.y,
                  (float(z) + 0.5f) * stream.pieceSize - total / 2.0f + origin.z);
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(piece);
    land.resolution = stream.pieceQuads + 1;
    land.size = stream.pieceSize;
    land.chunkQuads = chunkQuadsFor(land.resolution);
    scene.registry.emplace<LandscapePieceComponent>(piece, LandscapePieceComponent{uid, x, z});
    const LookTile tile{x, z, stream.pieces};
    copyLookTo(stream.look, land, &tile);
    resizeChunks(land);
    return piece;
}

/// Copies each piece into the distant grid and records what was copied.
void sampleAll(Scene& scene, LandscapeStreamComponent& stream, const std::vector<entt::entity>& pieces) {
    for (const entt::entity entity : pieces) {
        LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        const LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        sampleDistant(stream, land, piece.x, piece.z);
        piece.sampledRevision = land.changeCount;
    }
}

bool refuse(std::string* reason, const std::string& text) {
    if (reason) {
        *reason = text;
    }
    return false;
}

} // namespace

entt::entity createStreamed(Scene& scene, const std::string& name, const glm::vec3& position, std::int32_t pieces,
                            std::int32_t pieceQuads, float pieceSize, std::int32_t seed, float height) {
    pieces = std::clamp(pieces, 1, 256);
    pieceQuads = std::clamp(pieceQuads, 2, 1024);
    const std::string ownerName = name.empty() ? std::string("Landscape") : name;
    const entt::entity owner = scene.createEntity(ownerName);
    scene.registry.get<TransformComponent>(owner).position = position;
    LandscapeStreamComponent stream;
    stream.pieces = pieces;
    stream.pieceQuads = pieceQuads;
    stream.pieceSize = pieceSize;
    stream.distantStep = defaultDistantStep(pieceQuads);
    stream.look.resolution = pieces * pieceQuads + 1;
    const float total = float(pieces) * pieceSize;
    stream.look.size = total;
    const std::uint64_t uid = ownerUid(scene, owner);
    const float centre = generateHeight(total / 2.0f, total / 2.0f, total, std::uint32_t(seed), height);
    const float cell = pieceSize / float(pieceQuads);
    const std::size_t side = std::size_t(pieceQuads) + 1;
    std::vector<entt::entity> made;
    for (int z = 0; z < pieces; ++z) {
        for (int x = 0; x < pieces; ++x) {
            const entt::entity piece = makePiece(scene, ownerName, position, uid, stream, x, z);
            LandscapeComponent& land = scene.registry.get<LandscapeComponent>(piece);
            land.heights.resize(side * side);
            land.weights.assign(side * side * 4, 0);
            for (std::size_t j = 0; j < side; ++j) {
                for (std::size_t k = 0; k < side; ++k) {
                    land.heights[j * side + k] =
                        generateHeight(float(std::size_t(x) * std::size_t(pieceQuads) + k) * cell,
                                       float(std::size_t(z) * std::size_t(pieceQuads) + j) * cell, total,
                                       std::uint32_t(seed), height) -
                        centre;
                    land.weights[(j * side + k) * 4] = 255;
                }
            }
            resizeChunks(land);
            made.push_back(piece);
        }
    }
    sampleAll(scene, stream, made);
    scene.registry.emplace<LandscapeStreamComponent>(owner, std::move(stream));
    Log::print(0, "LogLevel", "Streamed landscape '%s': %d x %d pieces of %.0f m (%d x %d points each), %.0f m a side",
               name.c_str(), pieces, pieces, double(pieceSize), pieceQuads + 1, pieceQuads + 1, double(total));
    return owner;
}

bool convertToStreamed(Scene& scene, entt::entity entity, std::int32_t q, std::string* reason) {
    if (entity == entt::null || !scene.registry.valid(entity) || !scene.registry.all_of<LandscapeComponent>(entity)) {
        return refuse(reason, "not a landscape");
    }
    if (scene.registry.any_of<LandscapePieceComponent, LandscapeStreamComponent>(entity)) {
        return refuse(reason, "this landscape is streamed already");
    }
    const LandscapeComponent& source = scene.registry.get<LandscapeComponent>(entity);
    const std::size_t side = std::size_t(std::max(source.resolution, 0));
    if (source.resolution < 2 || source.heights.size() != side * side) {
        return refuse(reason, "the landscape has no heights");
    }
    const int cells = source.resolution - 1;
    if (q < 2 || cells % q != 0) {
        return refuse(reason, "the piece size must divide the landscape's grid (" + std::to_string(cells) +
                                  " cells a side)");
    }
    const int count = cells / q;
    if (count <= 1) {
        return refuse(reason, "one piece would be the whole landscape: choose smaller pieces");
    }
    LandscapeStreamComponent stream;
    stream.pieces = count;
    stream.pieceQuads = q;
    stream.pieceSize = source.size / float(count);
    stream.distantStep = defaultDistantStep(q);
    copyLookTo(source, stream.look);
    stream.look.resolution = source.resolution;
    stream.look.size = source.size;
    const LandscapeLayersComponent* sourceLayers = scene.registry.try_get<LandscapeLayersComponent>(entity);
    if (sourceLayers) {
        stream.layers = copyLayerHeaders(*sourceLayers);
    }
    const NameComponent* nameComponent = scene.registry.try_get<NameComponent>(entity);
    const std::string ownerName = nameComponent ? nameComponent->name : std::string("Landscape");
    const glm::vec3 origin = scene.registry.get<TransformComponent>(entity).position;
    const std::uint64_t uid = ownerUid(scene, entity);
    const std::size_t quads = std::size_t(q);
    const std::size_t cellSide = std::size_t(cells);
    std::vector<entt::entity> made;
    for (int z = 0; z < count; ++z) {
        for (int x = 0; x < count; ++x) {
            const entt::entity piece = makePiece(scene, ownerName, origin, uid, stream, x, z);
            // Storages may have moved: take the source again.
            const LandscapeComponent& from = scene.registry.get<LandscapeComponent>(entity);
            const LandscapeLayersComponent* fromLayers = scene.registry.try_get<LandscapeLayersComponent>(entity);
            LandscapeComponent& land = scene.registry.get<LandscapeComponent>(piece);
            const std::size_t x0 = std::size_t(x) * quads;
            const std::size_t z0 = std::size_t(z) * quads;
            land.heights = cutWindow(from.heights, side, 1, x0, z0, quads);
            land.weights.assign((quads + 1) * (quads + 1) * 4, 0);
            if (from.weights.size() == side * side * 4) {
                land.weights = cutWindow(from.weights, side, 4, x0, z0, quads);
            }
            if (from.weights2.size() == side * side * 4) {
                land.weights2 = cutWindow(from.weights2, side, 4, x0, z0, quads);
            }
            if (from.holes.size() == cellSide * cellSide) {
                land.holes.assign(quads * quads, 0);
                for (std::size_t j = 0; j < quads; ++j) {
                    std::copy_n(&from.holes[(z0 + j) * cellSide + x0], quads, &land.holes[j * quads]);
                }
                if (holeCount(land) == 0) {
                    land.holes.clear();
                }
            }
            if (fromLayers) {
                LandscapeLayersComponent layers = copyLayerHeaders(*fromLayers);
                for (std::size_t i = 0; i < layers.layers.size(); ++i) {
                    const LandscapeEditLayer& whole = fromLayers->layers[i];
                    LandscapeEditLayer& part = layers.layers[i];
                    if (whole.height.size() == side * side) {
                        part.height = cutWindow(whole.height, side, 1, x0, z0, quads);
                    }
                    if (whole.paint.size() == side * side * 4) {
                        part.paint = cutWindow(whole.paint, side, 4, x0, z0, quads);
                    }
                    if (whole.mask.size() == side * side) {
                        part.mask = cutWindow(whole.mask, side, 1, x0, z0, quads);
                    }
                }
                setLayers(scene, piece, std::move(layers));
            }
            resizeChunks(land);
            made.push_back(piece);
        }
    }
    sampleAll(scene, stream, made);
    LandscapeComponent& old = scene.registry.get<LandscapeComponent>(entity);
    if (const auto& release = Scene::hooks().landscape.releaseChunks) {
        release(old);
    }
    scene.registry.remove<LandscapeComponent>(entity);
    scene.registry.remove<LandscapeLayersComponent>(entity);
    stream.distantDirty = true;
    scene.registry.emplace<LandscapeStreamComponent>(entity, std::move(stream));
    Log::print(0, "LogLevel", "Converted '%s' to a streamed landscape: %d x %d pieces of %d cells", ownerName.c_str(),
               count, count, q);
    return true;
}

bool mergePieces(Scene& scene, entt::entity owner, std::string* reason) {
    if (owner == entt::null || !scene.registry.valid(owner) || !scene.registry.all_of<LandscapeStreamComponent>(owner)) {
        return refuse(reason, "not a streamed landscape");
    }
    const LandscapeStreamComponent stream = scene.registry.get<LandscapeStreamComponent>(owner);
    const std::vector<entt::entity> pieces = piecesOf(scene, owner);
    const int wanted = stream.pieces * stream.pieces;
    if (int(pieces.size()) != wanted) {
        return refuse(reason, "every piece must be loaded (Window > World Partition > Load All): " +
                                  std::to_string(pieces.size()) + " of " + std::to_string(wanted));
    }
    const std::size_t q = std::size_t(stream.pieceQuads);
    std::set<std::pair<int, int>> places;
    for (const entt::entity entity : pieces) {
        const LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        if (scene.registry.get<LandscapeComponent>(entity).resolution != stream.pieceQuads + 1) {
            return refuse(reason, "a piece has another size than the landscape says");
        }
        if (piece.x < 0 || piece.z < 0 || piece.x >= stream.pieces || piece.z >= stream.pieces) {
            return refuse(reason, "a piece lies outside the landscape's grid");
        }
        if (!places.insert({piece.x, piece.z}).second) {
            return refuse(reason, "two pieces share a place");
        }
    }
    const std::size_t total = std::size_t(stream.pieces) * q + 1;
    LandscapeComponent merged;
    merged.resolution = int(total);
    merged.size = float(stream.pieces) * stream.pieceSize;
    copyLookTo(stream.look, merged);
    merged.chunkQuads = chunkQuadsFor(merged.resolution);
    merged.heights.assign(total * total, 0.0f);
    merged.weights.assign(total * total * 4, 0);
    LandscapeLayersComponent layers = stream.layers;
    const std::size_t n = (q + 1) * (q + 1);
    for (const entt::entity entity : pieces) {
        const LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        const LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        const std::size_t x0 = std::size_t(piece.x) * q;
        const std::size_t z0 = std::size_t(piece.z) * q;
        if (land.heights.size() == n) {
            pasteWindow(merged.heights, total, 1, x0, z0, q, land.heights);
        }
        if (land.weights.size() == n * 4) {
            pasteWindow(merged.weights, total, 4, x0, z0, q, land.weights);
        }
        if (land.weights2.size() == n * 4) {
            merged.weights2.resize(total * total * 4, 0);
            pasteWindow(merged.weights2, total, 4, x0, z0, q, land.weights2);
        }
        if (land.holes.size() == q * q) {
            merged.holes.resize((total - 1) * (total - 1), 0);
            for (std::size_t j = 0; j < q; ++j) {
                std::copy_n(&land.holes[j * q], q, &merged.holes[(z0 + j) * (total - 1) + x0]);
            }
        }
        const LandscapeLayersComponent* own = scene.registry.try_get<LandscapeLayersComponent>(entity);
        for (std::size_t i = 0; own && i < layers.layers.size(); ++i) {
            const int match = i == 0 ? (own->layers.empty() ? -1 : 0) : findLayerById(*own, layers.layers[i].id);
            if (match < 0) {
                continue;
            }
            const LandscapeEditLayer& from = own->layers[std::size_t(match)];
            LandscapeEditLayer& to = layers.layers[i];
            if (from.height.size() == n) {
                to.height.resize(total * total, 0.0f);
                pasteWindow(to.height, total, 1, x0, z0, q, from.height);
            }
            if (from.paint.size() == n * 4) {
                to.paint.resize(total * total * 4, 0);
                pasteWindow(to.paint, total, 4, x0, z0, q, from.paint);
            }
            if (from.mask.size() == n) {
                to.mask.resize(total * total, 0);
                pasteWindow(to.mask, total, 1, x0, z0, q, from.mask);
            }
        }
    }
    for (const entt::entity entity : pieces) {
        scene.destroyEntity(entity);
    }
    if (stream.distantActor != entt::null && scene.registry.valid(stream.distantActor)) {
        scene.destroyEntity(stream.distantActor);
    }
    if (const entt::entity distant = distantOf(scene, owner); distant != entt::null) {
        scene.destroyEntity(distant);
    }
    scene.registry.remove<LandscapeStreamComponent>(owner);
    resizeChunks(merged);
    scene.registry.emplace_or_replace<LandscapeComponent>(owner, std::move(merged));
    if (!layers.layers.empty() || layers.autoMaterial || !layers.grassTypes.empty()) {
        setLayers(scene, owner, std::move(layers));
    }
    Log::print(0, "LogLevel", "Merged the pieces of the streamed landscape into one (%d x %d points)", int(total),
               int(total));
    return true;
}

} // namespace Landscape
