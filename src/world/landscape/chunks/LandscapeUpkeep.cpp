// The per-frame upkeep of landscapes.
//
// A pass that finds nothing changed only compares: look signatures against the owner's, change counts against the
// revisions last sampled and evened, the loaded mask against the last build, the chunk flags. Pieces arrive and
// leave with world partition, so everything a piece needs from its owner is handed over here, keyed by the owner's
// look signature; a piece whose own signature moved while its stored one still equals the owner's was edited on
// its own, and that change goes to the owner first (one piece per owner and pass), so the owner's list wins when
// both changed. Seam normals of a piece are redone when its change count or a neighbour's (or the neighbour itself)
// changed, by a fingerprint over those, and only for chunks on edges that face a loaded neighbour.

#include "world/landscape/chunks/LandscapeUpkeep.h"

#include "assets/mesh/Mesh.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeLook.h"
#include "world/landscape/LandscapeStream.h"
#include "world/landscape/chunks/LandscapeChunks.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <map>

namespace Landscape {
namespace {

using OwnerPieces = std::map<std::uint64_t, PieceGrid>;

bool upkeepHasGl() {
    return glGenVertexArrays != nullptr && glBufferData != nullptr;
}

OwnerPieces indexPieces(Scene& scene) {
    OwnerPieces index;
    for (auto [entity, piece] : scene.registry.view<LandscapePieceComponent>().each()) {
        index[piece.owner][{piece.x, piece.z}] = entity;
    }
    return index;
}

/// Inserts the auto material's header (and a base header first) into the owner's list, or takes it out.
void keepAutoHeader(LandscapeLayersComponent& layers) {
    const int autoIndex = findLayerByOwner(layers, "auto");
    if (!layers.autoMaterial) {
        if (autoIndex > 0) {
            layers.layers.erase(layers.layers.begin() + autoIndex);
        }
        return;
    }
    if (autoIndex >= 0) {
        return;
    }
    std::uint32_t id = layers.nextId == 0 ? 1 : layers.nextId;
    for (const LandscapeEditLayer& layer : layers.layers) {
        id = std::max(id, layer.id + 1);
    }
    if (layers.layers.empty()) {
        LandscapeEditLayer base;
        base.id = id++;
        base.name = "Base";
        layers.layers.push_back(base);
    }
    LandscapeEditLayer header;
    header.id = id++;
    header.name = "Auto Material";
    header.owner = "auto";
    layers.layers.insert(layers.layers.begin() + 1, header);
    layers.nextId = id;
}

std::uint64_t signatureOf(Scene& scene, entt::entity piece) {
    return lookSignature(scene.registry.get<LandscapeComponent>(piece),
                         scene.registry.try_get<LandscapeLayersComponent>(piece));
}

/// Takes a change made on one piece over into the owner; the owner's signature after it.
std::uint64_t takeOverPieceChange(Scene& scene, LandscapeStreamComponent& stream, const PieceGrid& pieces,
                                  std::uint64_t signature) {
    if (stream.lookFingerprint != 0 && stream.lookFingerprint != signature) {
        return signature;
    }
    for (const auto& [cell, entity] : pieces) {
        if (!scene.registry.all_of<LandscapeComponent>(entity)) {
            continue;
        }
        const LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        if (piece.lookFingerprint != signature || piece.lookFingerprint == 0 || signatureOf(scene, entity) == signature) {
            continue;
        }
        copyLookTo(scene.registry.get<LandscapeComponent>(entity), stream.look);
        if (const auto* layers = scene.registry.try_get<LandscapeLayersComponent>(entity)) {
            stream.layers = copyLayerHeaders(*layers);
        }
        return lookSignature(stream.look, &stream.layers);
    }
    return signature;
}

void bringInStep(Scene& scene, LandscapeStreamComponent& stream, const PieceGrid& pieces, std::uint64_t signature,
                 UpkeepCounts& counts) {
    const bool sharesLayers =
        !stream.layers.layers.empty() || stream.layers.autoMaterial || !stream.layers.grassTypes.empty();
    for (const auto& [cell, entity] : pieces) {
        if (!scene.registry.all_of<LandscapeComponent>(entity)) {
            continue;
        }
        LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        const bool hasLayers = scene.registry.all_of<LandscapeLayersComponent>(entity);
        if (piece.lookFingerprint == signature && (!hasLayers || signatureOf(scene, entity) == signature)) {
            continue;
        }
        LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        const LookTile tile{piece.x, piece.z, stream.pieces};
        copyLookTo(stream.look, land, &tile);
        if (sharesLayers || hasLayers) {
            LandscapeLayersComponent& own = scene.registry.get_or_emplace<LandscapeLayersComponent>(entity);
            syncLayers(scene.registry.get<LandscapeComponent>(entity), own, stream.layers);
        }
        scene.registry.get<LandscapePieceComponent>(entity).lookFingerprint = signature;
        ++counts.piecesInStep;
    }
}

void sampleChanged(Scene& scene, LandscapeStreamComponent& stream, const PieceGrid& pieces, UpkeepCounts& counts) {
    for (const auto& [cell, entity] : pieces) {
        const LandscapeComponent* land = scene.registry.try_get<LandscapeComponent>(entity);
        LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        if (!land || land->changeCount == piece.sampledRevision) {
            continue;
        }
        if (land->resolution == stream.pieceQuads + 1 && piece.x >= 0 && piece.z >= 0 && piece.x < stream.pieces &&
            piece.z < stream.pieces) {
            sampleDistant(stream, *land, piece.x, piece.z);
        }
        piece.sampledRevision = land->changeCount;
        ++counts.piecesSampled;
    }
}

void followLoadedSet(Scene& scene, entt::entity owner, LandscapeStreamComponent& stream, const PieceGrid& pieces,
                     UpkeepCounts& counts) {
    std::vector<std::uint8_t> mask = loadedMask(stream, pieces);
    const bool shown = stream.distantActor != entt::null && scene.registry.valid(stream.distantActor) &&
                       stream.distantModel != nullptr;
    if ((shown && mask == stream.loadedPieces && !stream.distantDirty) || stream.distantHeights.empty()) {
        return;
    }
    stream.loadedPieces = std::move(mask);
    buildDistant(scene, owner, stream, stream.distantDirty || !shown);
    stream.distantDirty = false;
    ++counts.distantBuilds;
}

std::uint64_t seamFingerprint(Scene& scene, const PieceGrid& pieces, const LandscapePieceComponent& piece,
                              const LandscapeComponent& land) {
    SignatureHash hash;
    hash.u32(std::uint32_t(land.changeCount));
    for (const auto& [dx, dz] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
        const auto found = pieces.find({piece.x + dx, piece.z + dz});
        std::uint32_t count = 0;
        std::uint32_t value = 0;
        if (found != pieces.end()) {
            value = std::uint32_t(entt::to_integral(found->second));
            if (scene.registry.valid(found->second)) {
                if (const LandscapeComponent* other = scene.registry.try_get<LandscapeComponent>(found->second)) {
                    count = std::uint32_t(other->changeCount);
                }
            }
        }
        hash.u32(count);
        hash.u32(value);
    }
    return hash.value;
}

/// Redoes the normals along the edges of a piece's chunks that face a loaded neighbour; chunks redone.
int evenSeamNormals(Scene& scene, const PieceGrid& pieces, const LandscapePieceComponent& piece,
                    const LandscapeComponent& land) {
    const int side = chunksPerSide(land);
    const int q = land.chunkQuads;
    if (land.resolution <= 2 || side < 1 || land.chunkMeshes.size() != std::size_t(side) * std::size_t(side)) {
        return 0;
    }
    const LandscapeComponent* left = neighbourPiece(scene, pieces, piece, -1, 0, land.resolution, land);
    const LandscapeComponent* right = neighbourPiece(scene, pieces, piece, 1, 0, land.resolution, land);
    const LandscapeComponent* lower = neighbourPiece(scene, pieces, piece, 0, -1, land.resolution, land);
    const LandscapeComponent* upper = neighbourPiece(scene, pieces, piece, 0, 1, land.resolution, land);
    if (!left && !right && !lower && !upper) {
        return 0;
    }
    const int last = land.resolution - 1;
    const float s = land.size / float(last);
    const auto h = [&](int x, int z) {
        return seamHeight(land.heights, land.resolution, left ? &left->heights : nullptr,
                          right ? &right->heights : nullptr, lower ? &lower->heights : nullptr,
                          upper ? &upper->heights : nullptr, x, z);
    };
    int redone = 0;
    for (int cz = 0; cz < side; ++cz) {
        for (int cx = 0; cx < side; ++cx) {
            const bool faces = (cx == 0 && left) || (cx == side - 1 && right) || (cz == 0 && lower) ||
                               (cz == side - 1 && upper);
            const std::shared_ptr<Mesh>& mesh = land.chunkMeshes[std::size_t(cz) * std::size_t(side) + std::size_t(cx)];
            if (!faces || !mesh || mesh->vertices.size() != std::size_t(q + 1) * std::size_t(q + 1)) {
                continue;
            }
            for (int j = 0; j <= q; ++j) {
                for (int i = 0; i <= q; ++i) {
                    const int x = cx * q + i;
                    const int z = cz * q + j;
                    const bool onEdge = (x == 0 && left) || (x == last && right) || (z == 0 && lower) ||
                                        (z == last && upper);
                    if (onEdge) {
                        mesh->vertices[std::size_t(j) * std::size_t(q + 1) + std::size_t(i)].normal =
                            glm::normalize(glm::vec3(h(x - 1, z) - h(x + 1, z), 2.0f * s, h(x, z - 1) - h(x, z + 1)));
                    }
                }
            }
            mesh->upload();
            ++redone;
        }
    }
    return redone;
}

void keepChunksAndSeams(Scene& scene, const PieceGrid& pieces, UpkeepCounts& counts) {
    for (const auto& [cell, entity] : pieces) {
        if (!scene.registry.valid(entity) || !scene.registry.all_of<LandscapeComponent>(entity)) {
            continue;
        }
        LandscapeComponent& land = scene.registry.get<LandscapeComponent>(entity);
        const std::vector<std::uint8_t> before = land.chunkDirty;
        rebuildChunks(land, true);
        const bool rebuilt = !land.chunkDirty.empty() && land.chunkDirty != before;
        LandscapePieceComponent& piece = scene.registry.get<LandscapePieceComponent>(entity);
        const std::uint64_t fingerprint = seamFingerprint(scene, pieces, piece, land);
        if (!rebuilt && fingerprint == piece.seamFingerprint) {
            continue;
        }
        piece.seamFingerprint = fingerprint;
        counts.seamChunks += evenSeamNormals(scene, pieces, piece, land);
    }
}

} // namespace

float seamHeight(const std::vector<float>& heights, int resolution, const std::vector<float>* left,
                 const std::vector<float>* right, const std::vector<float>* lower, const std::vector<float>* upper,
                 int x, int z) {
    const int l = resolution;
    const auto at = [l](const std::vector<float>& grid, int column, int row) {
        return grid[std::size_t(row) * std::size_t(l) + std::size_t(column)];
    };
    if (x < 0 && left) {
        return at(*left, l - 2, std::clamp(z, 0, l - 1));
    }
    if (x >= l && right) {
        return at(*right, 1, std::clamp(z, 0, l - 1));
    }
    if (z < 0 && lower) {
        return at(*lower, std::clamp(x, 0, l - 1), l - 2);
    }
    if (z >= l && upper) {
        return at(*upper, std::clamp(x, 0, l - 1), 1);
    }
    return at(heights, std::clamp(x, 0, l - 1), std::clamp(z, 0, l - 1));
}

UpkeepCounts applyEditLayers(Scene& scene) {
    UpkeepCounts counts;
    if (scene.registry.view<LandscapeStreamComponent>().size_hint() == 0) {
        if (scene.registry.view<LandscapeLayersComponent>().size_hint() > 0) {
            refreshAutoMaterials(scene);
        }
        return counts;
    }
    const OwnerPieces index = indexPieces(scene);
    std::vector<entt::entity> owners;
    for (const entt::entity owner : scene.registry.view<LandscapeStreamComponent>()) {
        owners.push_back(owner);
    }
    const PieceGrid none;
    for (std::size_t o = 0; o < owners.size(); ++o) {
        const entt::entity owner = owners[o];
        const IdComponent* id = scene.registry.try_get<IdComponent>(owner);
        const auto found = index.find(id ? id->uid : 0);
        const PieceGrid& pieces = found != index.end() ? found->second : none;
        LandscapeStreamComponent& stream = scene.registry.get<LandscapeStreamComponent>(owner);
        keepAutoHeader(stream.layers);
        std::uint64_t signature = lookSignature(stream.look, &stream.layers);
        signature = takeOverPieceChange(scene, stream, pieces, signature);
        stream.lookFingerprint = signature;
        bringInStep(scene, stream, pieces, signature, counts);
        if (o == 0) {
            refreshAutoMaterials(scene);
        }
        LandscapeStreamComponent& again = scene.registry.get<LandscapeStreamComponent>(owner);
        sampleChanged(scene, again, pieces, counts);
        followLoadedSet(scene, owner, scene.registry.get<LandscapeStreamComponent>(owner), pieces, counts);
        if (upkeepHasGl()) {
            keepChunksAndSeams(scene, pieces, counts);
        }
    }
    return counts;
}

bool mergeEditLayer(Scene& scene, entt::entity entity, int index, std::string* reason) {
    const auto refuse = [&](const char* text) {
        if (reason) {
            *reason = text;
        }
        return false;
    };
    const entt::entity owner = streamOwner(scene, entity);
    if (owner != entt::null) {
        const LandscapeStreamComponent& stream = scene.registry.get<LandscapeStreamComponent>(owner);
        if (int(piecesOf(scene, owner).size()) != stream.pieces * stream.pieces) {
            return refuse("merging a layer needs every piece of the landscape loaded (Window > World Partition > Load "
                          "All)");
        }
        if (index <= 0 || index >= int(stream.layers.layers.size())) {
            return refuse("no such layer");
        }
        applyEditLayers(scene);
        for (const entt::entity piece : piecesOf(scene, owner)) {
            if (auto* layers = scene.registry.try_get<LandscapeLayersComponent>(piece)) {
                mergeLayerDown(scene.registry.get<LandscapeComponent>(piece), *layers, index);
                scene.registry.get<LandscapePieceComponent>(piece).lookFingerprint = 0;
            }
        }
        LandscapeStreamComponent& merged = scene.registry.get<LandscapeStreamComponent>(owner);
        std::vector<LandscapeEditLayer>& headers = merged.layers.layers;
        headers[std::size_t(index) - 1].alpha = 1.0f;
        headers[std::size_t(index) - 1].visible = true;
        if (headers[std::size_t(index)].owner == "auto") {
            merged.layers.autoMaterial = false;
        }
        headers.erase(headers.begin() + index);
        if (merged.layers.active >= index) {
            merged.layers.active = std::max(0, merged.layers.active - 1);
        }
        merged.lookFingerprint = 0;
        for (auto [piece, link] : scene.registry.view<LandscapePieceComponent>().each()) {
            link.lookFingerprint = 0;
        }
        applyEditLayers(scene);
        return true;
    }
    if (entity != entt::null && scene.registry.valid(entity) &&
        scene.registry.all_of<LandscapeLayersComponent, LandscapeComponent>(entity)) {
        return mergeLayerDown(scene.registry.get<LandscapeComponent>(entity),
                              scene.registry.get<LandscapeLayersComponent>(entity), index);
    }
    return refuse("no edit layers");
}

} // namespace Landscape
