// Editing and repairing build pieces.
//
// A fighter edits only its own walls, floors and stairs. While editing, the fire button paints tiles of a wall
// (3 x 3) or quarters of a floor (2 x 2) out or back in, or draws a path over the 3 x 3 tiles of a stairs cell
// that picks one of the stairs variants; releasing the button, the edit key, a slot or a piece choice confirm the
// edit, the reset key restores the whole piece. A selection that would remove everything is never accepted.
// Repair costs a tenth of the full health per material and lets the missing health grow back at the build rate.

#include "game/match/building/BuildGrid.h"

#include "audio/engine/AudioVoices.h"
#include "game/match/combat/BodyTag.h"
#include "physics/Physics.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kTile = 1.7066666f;

bool validMask(int kind, std::uint32_t mask) {
    switch (kind) {
    case 0:
        return mask <= 510;
    case 1:
        return mask < 15;
    case 2:
        return mask < 7;
    default:
        return mask == 0;
    }
}

/// The piece's plane in world space: a point and a unit normal.
void piecePlane(const BuildPiece& p, glm::vec3& point, glm::vec3& normal) {
    const glm::mat4 m = pieceMatrix(slotOf(p));
    glm::vec3 localPoint(0.0f), localNormal(0.0f, 1.0f, 0.0f);
    if (p.kind == 0)
        localNormal = glm::vec3(0.0f, 0.0f, 1.0f);
    else if (p.kind == 2) {
        localPoint = glm::vec3(0.0f, 1.92f, 0.0f);
        localNormal = glm::normalize(glm::vec3(0.0f, 5.12f, 3.84f));
    }
    point = glm::vec3(m * glm::vec4(localPoint, 1.0f));
    normal = glm::normalize(glm::vec3(m * glm::vec4(localNormal, 0.0f)));
}

/// The ray's distance to the piece's plane, negative when it does not meet it.
float planeHit(const BuildPiece& p, const glm::vec3& origin, const glm::vec3& dir) {
    glm::vec3 point, normal;
    piecePlane(p, point, normal);
    const float dn = glm::dot(dir, normal);
    if (std::fabs(dn) < 0.0001f)
        return -1.0f;
    return glm::dot(point - origin, normal) / dn;
}

glm::vec3 toLocal(const BuildPiece& p, const glm::vec3& world) {
    return glm::vec3(glm::inverse(pieceMatrix(slotOf(p))) * glm::vec4(world, 1.0f));
}

void editTick(const Fighter& f) {
    if (f.local)
        Audio::playSound("ui_tick", 0.4f, 1.0f);
}

} // namespace

std::uint32_t stairsVariantTiles(std::uint32_t variant) {
    static constexpr std::uint32_t kTiles[7] = {130, 73, 292, 40, 40, 79, 295};
    return variant >= 1 && variant <= 6 ? kTiles[variant] : 130;
}

int Match::editTarget(const Fighter& f, const glm::vec3& origin, const glm::vec3& dirIn) {
    const glm::vec3 dir = glm::length(dirIn) > 1e-6f ? glm::normalize(dirIn) : glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 eye = f.position + glm::vec3(0.0f, 1.6f, 0.0f);
    const glm::vec3 start = origin + dir * std::max(0.0f, glm::dot(eye - origin, dir) - 0.5f);
    float limit = 7.8f;
    if (Physics* phys = physics()) {
        RayHit hit;
        if (phys->rayCast(start, dir, 7.5f, hit)) {
            if (bodyKindOf(hit.userData) == BodyKind::Piece && glm::length(hit.point - eye) <= 7.0f &&
                bodyIndexOf(hit.userData) < pieces.size())
                return int(bodyIndexOf(hit.userData));
            limit = hit.distance + 0.3f;
        }
    }
    int best = -1;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const BuildPiece& p = pieces[i];
        if (!p.alive || p.kind == 3 || glm::length(pieceOriginOf(p) - eye) > 9.0f)
            continue;
        const float t = planeHit(p, start, dir);
        if (t < 0.0f || t >= limit)
            continue;
        const glm::vec3 world = start + dir * t;
        const glm::vec3 h = toLocal(p, world);
        const bool on = std::fabs(h.x) <= 2.56f && (p.kind == 0 ? h.y >= 0.0f && h.y <= 3.84f : std::fabs(h.z) <= 2.56f);
        if (!on || glm::length(world - eye) > 7.0f)
            continue;
        limit = t;
        best = int(i);
    }
    return best;
}

int Match::editTileAt(int index, const glm::vec3& origin, const glm::vec3& dir) {
    if (index < 0 || index >= int(pieces.size()) || !pieces[std::size_t(index)].alive)
        return -1;
    const BuildPiece& p = pieces[std::size_t(index)];
    const float t = planeHit(p, origin, dir);
    if (t < 0.0f)
        return -1;
    const glm::vec3 h = toLocal(p, origin + dir * t);
    if (p.kind == 0) {
        if (std::fabs(h.x) > 2.66f || h.y < -0.1f || h.y > 3.94f)
            return -1;
        const int row = std::clamp(int(std::floor(h.y / 1.28f)), 0, 2);
        const int column = std::clamp(int(std::floor((h.x + 2.56f) / kTile)), 0, 2);
        return row * 3 + column;
    }
    if (std::fabs(h.x) > 2.66f || std::fabs(h.z) > 2.66f)
        return -1;
    if (p.kind == 2) {
        const int row = std::clamp(int(std::floor((h.z + 2.56f) / kTile)), 0, 2);
        const int column = std::clamp(int(std::floor((h.x + 2.56f) / kTile)), 0, 2);
        return row * 3 + column;
    }
    const int row = std::clamp(int(std::floor((h.z + 2.56f) / 2.56f)), 0, 1);
    const int column = std::clamp(int(std::floor((h.x + 2.56f) / 2.56f)), 0, 1);
    return row * 2 + column;
}

int Match::repairCost(const Fighter& f, int index) const {
    if (index < 0 || index >= int(pieces.size()))
        return -1;
    const BuildPiece& p = pieces[std::size_t(index)];
    if (!p.alive || p.owner != f.id || p.buildRemaining > 0.001f)
        return -1;
    const float missing = p.maxHealth - p.health;
    if (missing < 0.5f)
        return -1;
    const float cost = p.maxHealth < 1.0f ? missing * 10.0f : std::ceil(missing * 10.0f / p.maxHealth);
    return std::clamp(int(cost), 1, 10);
}

void Match::setEditMask(int index, std::uint32_t mask) {
    if (index < 0 || index >= int(pieces.size()))
        return;
    BuildPiece& p = pieces[std::size_t(index)];
    if (!p.alive || !validMask(p.kind, mask) || p.editMask == mask)
        return;
    p.editMask = mask;
    buildPieceBodies(index);
    piecesDirty = 1;
    if (isServer())
        encodePieceEdited(index);
}

void Match::finishEdit(Fighter& f, bool confirm) {
    if (confirm && f.editPiece >= 0 && f.editPiece < int(pieces.size())) {
        const BuildPiece& p = pieces[std::size_t(f.editPiece)];
        if (p.alive && f.editSelection != p.editMask) {
            setEditMask(f.editPiece, f.editSelection);
            playSound("edit_confirm", pieceCentre(slotOf(p)), 0.8f, 30.0f);
        }
    }
    f.editing = 0;
    f.editPiece = -1;
    f.editPaint = -1;
    f.editPath.clear();
    if (f.editResumeBuild) {
        f.building = 1;
        f.editResumeBuild = 0;
    }
}

std::uint32_t stairsVariantOfPath(const std::vector<int>& path, std::uint32_t current) {
    if (path.size() < 2)
        return current;
    const int first = path.front(), last = path.back();
    bool oneColumn = true, oneRow = true;
    for (int t : path) {
        oneColumn = oneColumn && t % 3 == first % 3;
        oneRow = oneRow && t / 3 == first / 3;
    }
    if (oneColumn) {
        const int column = first % 3;
        if (column == 0)
            return 1;
        if (column == 2)
            return 2;
        return last / 3 < first / 3 ? 0 : current;
    }
    if (oneRow)
        return last % 3 > first % 3 ? 4 : 3;
    const auto passes = [&](int tile) { return std::find(path.begin(), path.end(), tile) != path.end(); };
    if (first % 3 == 2 && (last == 0 || last == 1) && passes(2))
        return 6;
    if (first % 3 == 0 && (last == 1 || last == 2) && passes(0))
        return 5;
    return current;
}

void Match::updateEdit(Fighter& f, const FighterInput& input) {
    glm::vec3 origin, direction;
    aimOf(f, origin, direction);
    // 1. Repair.
    if (input.keyH && !f.editing && f.state == StateOnFoot) {
        const int target = editTarget(f, origin, direction);
        const int cost = repairCost(f, target);
        if (cost >= 1) {
            BuildPiece& p = pieces[std::size_t(target)];
            int* stocks[3] = {&f.wood, &f.brick, &f.metal};
            int& stock = *stocks[std::clamp(p.material, 0, 2)];
            if (stock >= cost) {
                stock -= cost;
                p.buildRemaining = p.maxHealth - p.health;
                piecesDirty = 1;
                playSound(std::string("build_") + kMaterialNames[std::clamp(p.material, 0, 2)],
                          pieceCentre(slotOf(p)), 0.6f, 30.0f);
            } else if (f.local) {
                f.buildReason = "mats";
            }
        }
    }
    // 2. Entering.
    if (input.keyG && f.state == StateOnFoot && !f.editing) {
        const int target = editTarget(f, origin, direction);
        if (target < 0)
            return;
        const BuildPiece& p = pieces[std::size_t(target)];
        if (p.kind == 3 || p.owner != f.id)
            return;
        f.editPiece = target;
        f.editing = 1;
        f.editSelection = p.editMask;
        f.editPaint = -1;
        f.editPath.clear();
        f.editResumeBuild = f.building;
        f.building = 0;
        f.editDragging = input.fire;
        if (f.local)
            Audio::playSound("ui_edit", 0.5f, 1.0f);
        return;
    }
    if (!f.editing)
        return;
    // 3. Editing.
    if (f.editPiece < 0 || f.editPiece >= int(pieces.size()) || !pieces[std::size_t(f.editPiece)].alive ||
        f.state != StateOnFoot) {
        finishEdit(f, false);
        return;
    }
    if (input.keyG || input.selectSlot != -2 || input.buildPiece >= 0) {
        finishEdit(f, true);
        return;
    }
    if (input.editRightClick) {
        setEditMask(f.editPiece, 0);
        if (f.local)
            Audio::playSound("ui_edit", 0.5f, 1.0f);
        f.editSelection = 0;
        finishEdit(f, false);
        return;
    }
    const BuildPiece& p = pieces[std::size_t(f.editPiece)];
    const int tile = editTileAt(f.editPiece, origin, direction);
    auto accept = [&](std::uint32_t selection) {
        if (selection != f.editSelection && validMask(p.kind, selection)) {
            f.editSelection = selection;
            editTick(f);
        }
    };
    if (input.firePressed && tile >= 0) {
        if (p.kind == 0 || p.kind == 1) {
            const bool kept = !(f.editSelection & (1u << tile));
            accept(f.editSelection ^ (1u << tile));
            f.editPaint = kept ? 1 : 0;
        } else if (p.kind == 2 && tile != 4) {
            f.editPath.assign(1, tile);
            f.editPaint = 1;
        }
    } else if (input.fire && tile >= 0 && f.editPaint >= 0) {
        if (p.kind == 0 || p.kind == 1) {
            accept(f.editPaint == 1 ? f.editSelection | (1u << tile) : f.editSelection & ~(1u << tile));
        } else if (p.kind == 2 && !f.editPath.empty()) {
            std::vector<int>& path = f.editPath;
            const int lastTile = path.back();
            if (path.size() >= 2 && tile == path[path.size() - 2]) {
                path.pop_back();
            } else if (std::find(path.begin(), path.end(), tile) == path.end() && tile != 4 && lastTile != 4 &&
                       path.size() < 5) {
                const int dr = std::abs(tile / 3 - lastTile / 3), dc = std::abs(tile % 3 - lastTile % 3);
                const bool next = dr + dc == 1;
                const bool overCentre = (tile / 3 == 1 && lastTile / 3 == 1 && dc == 2) ||
                                        (tile % 3 == 1 && lastTile % 3 == 1 && dr == 2);
                if (next || overCentre) {
                    path.push_back(tile);
                    editTick(f);
                }
            }
        }
    }
    if (input.fire) {
        f.editDragging = 1;
        return;
    }
    if (f.editDragging && f.editPaint >= 0) {
        if (p.kind == 2)
            accept(stairsVariantOfPath(f.editPath, f.editSelection));
        f.editPaint = -1;
        f.editPath.clear();
        f.editDragging = 0;
        finishEdit(f, true);
        return;
    }
    f.editDragging = 0;
}

} // namespace tavrok
