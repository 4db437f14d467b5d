// How build pieces are drawn: eighteen instanced meshes made at match start, one per piece kind and material,
// and one per material for wall tiles and for floor quarters (edited walls and floors are drawn from those).
// Every rebuild makes all eighteen lists afresh and replaces only the lists that changed, counting up their
// component's revision, so an unchanged scene costs the renderers nothing. A piece shows its state by its tint:
// cool while it builds up (warming in four steps), darker as it loses health, brighter for a moment after a hit.

#include "game/match/Match.h"

#include "game/match/building/BuildGrid.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr int kPieceLists = 18; ///< 4 kinds x 3 materials, then 3 wall-tile and 3 floor-quarter lists
constexpr float kTileWidth = 1.7066666f;
constexpr float kTileHeight = 1.28f;

bool sameInstanceLists(const std::vector<MeshInstance>& a, const std::vector<MeshInstance>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].rotation != b[i].rotation || a[i].scale != b[i].scale ||
            a[i].color != b[i].color || a[i].state != b[i].state)
            return false;
    return true;
}

glm::quat pieceYawRotation(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

} // namespace

glm::vec4 pieceTint(const BuildPiece& piece) {
    const float spread = std::max(1.0f, piece.maxHealth - placementHealth(piece.kind, piece.material));
    const float f = piece.buildRemaining / spread;
    glm::vec3 tint(1.0f);
    if (f > 1.0f) {
        tint = {0.846f, 0.945f, 1.165f};
    } else if (f >= 0.0f) {
        const float s = std::ceil(4.0f * f) * 0.25f * 0.55f;
        tint = {1.0f - s + 0.72f * s, 1.0f - s + 0.9f * s, 1.0f - s + 1.3f * s};
    }
    const float whole = piece.health + piece.buildRemaining;
    const float x = 1.0f - (piece.maxHealth < 1.0f ? whole : whole / piece.maxHealth);
    if (x > 1.0f)
        tint *= 0.5f;
    else if (x >= 0.0f)
        tint *= 1.0f - 0.5f * x;
    if (piece.hitFlash > 0.0f)
        tint *= 1.55f;
    return {tint, 1.0f};
}

std::vector<glm::vec3> pieceOutline(const BuildSlot& slot) {
    std::vector<glm::vec3> points;
    const float e = kHalfCell;
    switch (slot.kind) {
    case 0:
        for (float x : {-e, e})
            for (float y : {0.0f, kLevelHeight})
                for (float z : {-0.12f, 0.12f})
                    points.push_back({x, y, z});
        break;
    case 1:
        for (float x : {-e, e})
            for (float y : {-0.12f, 0.12f})
                for (float z : {-e, e})
                    points.push_back({x, y, z});
        break;
    case 2:
        for (float x : {-e, e}) {
            points.push_back({x, 0.0f, e});
            points.push_back({x, kLevelHeight, -e});
            points.push_back({x, -0.25f, e});
            points.push_back({x, 3.59f, -e});
        }
        break;
    case 3:
        points = {{-e, 0.0f, -e}, {e, 0.0f, -e}, {e, 0.0f, e}, {-e, 0.0f, e}, {0.0f, 1.92f, 0.0f}};
        break;
    default:
        break;
    }
    const glm::mat4 matrix = pieceMatrix(slot);
    for (glm::vec3& p : points)
        p = glm::vec3(matrix * glm::vec4(p, 1.0f));
    return points;
}

void Match::rebuildPieceInstances() {
    std::vector<MeshInstance> lists[kPieceLists];
    for (const BuildPiece& piece : pieces) {
        if (piece.alive == 0 || piece.kind < 0 || piece.kind > 3 || piece.material < 0 || piece.material > 2)
            continue;
        const PieceOrigin origin = pieceOrigin(slotOf(piece));
        const glm::quat q = pieceYawRotation(origin.yaw);
        MeshInstance instance;
        instance.rotation = q;
        instance.color = pieceTint(piece);
        instance.state = 0.0f;
        auto add = [&](int list, const glm::vec3& local) {
            instance.position = origin.position + q * local;
            lists[list].push_back(instance);
        };
        const int own = piece.kind * 3 + piece.material;
        if (piece.kind == 3 || (piece.kind < 2 && piece.editMask == 0)) {
            add(own, glm::vec3(0.0f));
        } else if (piece.kind == 0) {
            for (int t = 0; t < 9; ++t)
                if ((piece.editMask & (1u << t)) == 0)
                    add(12 + piece.material, {(float(t % 3) + 0.5f) * kTileWidth - kHalfCell,
                                              (float(t / 3) + 0.5f) * kTileHeight, 0.0f});
        } else if (piece.kind == 1) {
            for (int quarter = 0; quarter < 4; ++quarter)
                if ((piece.editMask & (1u << quarter)) == 0)
                    add(15 + piece.material, {(quarter == 0 || quarter == 2) ? -1.28f : 1.28f, 0.0f,
                                              quarter < 2 ? -1.28f : 1.28f});
        } else {
            StairsSection flights[2];
            const int count = stairsSections(piece.editMask, flights);
            for (int i = 0; i < count; ++i) {
                const StairsSection& s = flights[i];
                MeshInstance flight;
                flight.position = origin.position + q * glm::vec3(s.offsetX, s.bottom, s.offsetZ);
                flight.rotation = pieceYawRotation(origin.yaw + s.yaw + 1.5707964f);
                flight.scale = {s.run / kCellSize, (s.top - s.bottom) / kLevelHeight, s.width / kCellSize};
                flight.color = instance.color;
                lists[own].push_back(flight);
            }
        }
    }
    if (scene == nullptr)
        return;
    auto publish = [&](entt::entity entity, std::vector<MeshInstance>& list) {
        if (entity == kNoEntity || !scene->registry.valid(entity))
            return;
        InstancedMeshComponent* mesh = scene->registry.try_get<InstancedMeshComponent>(entity);
        if (mesh == nullptr || sameInstanceLists(mesh->instances, list))
            return;
        mesh->instances = std::move(list);
        ++mesh->revision;
    };
    for (int kind = 0; kind < 4; ++kind)
        for (int material = 0; material < 3; ++material)
            publish(pieceMeshEntities[kind][material], lists[kind * 3 + material]);
    for (int material = 0; material < 3; ++material) {
        publish(tileMeshEntities[0][material], lists[12 + material]);
        publish(tileMeshEntities[1][material], lists[15 + material]);
    }
}

} // namespace tavrok
