// Building: the grid's set-up, placing pieces, their collision, support and collapse.
//
// A piece is a record in `pieces` (its id is its index, for the whole match), a set of static bodies tagged with
// that id, its key in `occupiedSlots` and its id in the `nodePieces` lists of its four grid nodes. Two pieces are
// connected when they share two nodes; a piece is grounded when the land or a body that is not a piece lies close
// under it (decided once, at placement). When a piece breaks, every group of pieces connected to its former
// neighbours is searched (an explicit stack, no recursion); a group with no grounded member is queued to fall,
// lowest first, within 3 s. The support update runs the queue (at most 6 a frame), grows pieces still being built
// and asks for new render instances when something changed.
//
// Online clients place and break what the server's events say, through the same functions, without checks and
// without a collapse search of their own.

#include "game/match/building/BuildGrid.h"

#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "game/match/combat/BodyTag.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavrok {

namespace {

const char* const kImpactSounds[3] = {"imp_wood", "imp_stone", "imp_metal"};

glm::vec3 rotateY(const glm::vec3& v, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

glm::quat yawRotation(float yaw) { return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

} // namespace

// ---- grid ---------------------------------------------------------------------------------------------------------

float Match::landHeight(float x, float z) const {
    if (!scene)
        return 0.0f;
    auto view = scene->registry.view<TransformComponent, LandscapeComponent>();
    for (auto entity : view) {
        const auto& land = view.get<LandscapeComponent>(entity);
        if (land.heights.empty())
            continue;
        const auto& t = view.get<TransformComponent>(entity);
        return land.heightAt(x - t.position.x, z - t.position.z) + t.position.y;
    }
    return 0.0f;
}

float Match::computeGridBase() const {
    if (const char* text = std::getenv("TAVROK_GRID_BASE"))
        return gridBaseFromText(text);
    if (!scene)
        return 0.0f;
    int bins[96] = {};
    auto view = scene->registry.view<TransformComponent, LandscapeComponent>();
    for (auto entity : view) {
        const auto& land = view.get<LandscapeComponent>(entity);
        if (land.heights.empty())
            continue;
        const auto& t = view.get<TransformComponent>(entity);
        const float size = land.size;
        const float d = size / 192.0f;
        const float s = std::max(1.0f, d / 2.0f);
        auto h = [&](float x, float z) { return land.heightAt(x, z) + t.position.y; };
        for (int j = 1; j <= 190; ++j) {
            for (int k = 1; k <= 190; ++k) {
                const float x = float(k) * d - size / 2.0f;
                const float z = float(j) * d - size / 2.0f;
                const float height = h(x, z);
                if (height < -0.35f)
                    continue;
                const float dz = h(x, z + s) - h(x, z - s);
                const float dx = h(x + s, z) - h(x - s, z);
                if (std::sqrt(dz * dz + dx * dx) / (2.0f * s) > 0.06f)
                    continue;
                const float phase = std::fmod(std::fmod(height, kLevelHeight) + kLevelHeight, kLevelHeight);
                bins[std::min(95, int(std::floor(phase / kLevelHeight * 96.0f)))] += 1;
            }
        }
        break;
    }
    int bestBin = -1;
    float best = 0.0f;
    for (int j = 0; j < 96; ++j) {
        float sum = 0.0f;
        for (int k = -7; k <= 7; ++k)
            sum += (1.0f - float(std::abs(k)) / 8.0f) * float(bins[((j + k) % 96 + 96) % 96]);
        if (sum > 0.0f && sum > best) {
            best = sum;
            bestBin = j;
        }
    }
    if (bestBin < 0)
        return 0.0f;
    float count = 0.0f, weighted = 0.0f;
    for (int k = -7; k <= 7; ++k) {
        const float n = float(bins[((bestBin + k) % 96 + 96) % 96]);
        count += n;
        weighted += n * (float(bestBin + k) + 0.5f) * kLevelHeight / 96.0f;
    }
    return std::fmod(std::fmod(weighted / count, kLevelHeight) + kLevelHeight, kLevelHeight);
}

void Match::setUpBuildGrid() {
    for (BuildPiece& p : pieces)
        for (int body : p.bodies)
            if (Physics* phys = physics())
                phys->removeBody(std::uint32_t(body));
    pieces.clear();
    occupiedSlots.clear();
    nodePieces.clear();
    collapseQueue.clear();
    buildClock = 0.0f;
    for (const TempLight& light : tempLights) // lights of an earlier match on this record
        destroyEntity(light.entity);
    tempLights.clear();
    liveLightCount = 0;
    gridBaseHeight = computeGridBase();
    Log::print(0, "LogGame", "Building: the island's build grid, level 0 at %.2f m (+ n x %.2f m)", double(gridBaseHeight),
               double(kLevelHeight));
    if (scene) {
        const std::string folder = Scene::assetRoot() + "/tavrok/build/";
        static const float kRoughness[3] = {0.78f, 0.88f, 0.42f};
        static const float kMetallic[3] = {0.0f, 0.0f, 0.55f};
        auto make = [&](const std::string& name, const std::string& model, int material) {
            const entt::entity e = scene->createEntity(name);
            auto& mesh = scene->registry.emplace<InstancedMeshComponent>(e);
            mesh.model = model;
            mesh.albedoTexture = folder + kMaterialNames[material] + "_c.png";
            mesh.normalTexture = folder + kMaterialNames[material] + "_n.png";
            mesh.castShadows = true;
            mesh.collision = 0;
            mesh.roughness = kRoughness[material];
            mesh.metallic = kMetallic[material];
            matchEntities.push_back(e);
            return e;
        };
        for (int kind = 0; kind < 4; ++kind)
            for (int m = 0; m < 3; ++m)
                pieceMeshEntities[kind][m] =
                    make(std::string("Build_") + kPieceKindNames[kind] + "_" + kMaterialNames[m],
                         folder + kPieceKindNames[kind] + ".glb", m);
        for (int tile = 0; tile < 2; ++tile)
            for (int m = 0; m < 3; ++m)
                tileMeshEntities[tile][m] =
                    make(std::string("Build_") + (tile == 0 ? "walltile_" : "floortile_") + kMaterialNames[m],
                         folder + (tile == 0 ? "walltile.glb" : "floortile.glb"), m);
    }
    piecesDirty = 1;
}

// ---- placing ------------------------------------------------------------------------------------------------------

int Match::placePiece(const BuildSlot& slot, int material, int owner, bool instant) {
    if (slot.kind < 0 || slot.kind > 3)
        return -1;
    if (!isClient() && !checkPlacement(slot, owner).empty())
        return -1;
    BuildPiece p;
    p.kind = slot.kind;
    p.rotation = slot.rotation;
    p.cellX = slot.cellX;
    p.level = slot.level;
    p.cellZ = slot.cellZ;
    p.base = slot.base;
    p.material = std::clamp(material, 0, 2);
    p.owner = owner;
    p.maxHealth = fullHealth(p.kind, p.material);
    p.health = instant ? p.maxHealth : placementHealth(p.kind, p.material);
    p.buildRemaining = instant ? 0.0f : p.maxHealth - p.health;
    p.hitFlash = 0.0f;
    p.alive = 1;
    p.editMask = 0;
    const auto nodes = pieceNodes(slot);
    p.nodes.assign(nodes.begin(), nodes.end());
    p.grounded = isGrounded(slot, p.nodes) ? 1 : 0;
    const int index = int(pieces.size());
    pieces.push_back(std::move(p));
    buildPieceBodies(index);
    occupiedSlots[pieceKey(slot)] = index;
    for (const BuildNode& n : nodes)
        nodePieces[n].push_back(index);
    piecesDirty = 1;
    if (isServer())
        encodePiecePlaced(index);
    return index;
}

void Match::buildPieceBodies(int index) {
    if (index < 0 || index >= int(pieces.size()))
        return;
    BuildPiece& piece = pieces[std::size_t(index)];
    Physics* phys = physics();
    if (phys)
        for (int body : piece.bodies)
            phys->removeBody(std::uint32_t(body));
    piece.bodies.clear();
    if (!phys)
        return;
    BodyDesc desc;
    desc.dynamic = false;
    desc.mass = 0.0f;
    desc.friction = 0.6f;
    desc.restitution = 0.1f;
    desc.layer = 0;
    desc.mask = 0xFF;
    desc.userData = bodyTag(BodyKind::Piece, std::uint32_t(index));
    const PieceOrigin o = pieceOrigin(slotOf(piece));
    const glm::quat turn = yawRotation(o.yaw);
    auto box = [&](const glm::vec3& half, const glm::vec3& local) {
        const int id = phys->addBox(half, o.position + rotateY(local, o.yaw), turn, desc);
        if (id >= 0)
            piece.bodies.push_back(id);
    };
    if (piece.kind == 0) {
        if (piece.editMask == 0) {
            box({2.56f, 1.92f, 0.12f}, {0.0f, 1.92f, 0.0f});
        } else {
            for (int r = 0; r < 3; ++r) {
                int c = 0;
                while (c < 3) {
                    if (piece.editMask & (1u << (r * 3 + c))) {
                        ++c;
                        continue;
                    }
                    const int a = c;
                    while (c < 3 && !(piece.editMask & (1u << (r * 3 + c))))
                        ++c;
                    const int b = c - 1;
                    box({float(b - a + 1) * 0.8533333f, 0.64f, 0.12f},
                        {float(a + b + 1) * 0.8533333f - 2.56f, float(r) * 1.28f + 0.64f, 0.0f});
                }
            }
        }
    } else if (piece.kind == 1) {
        if (piece.editMask == 0) {
            box({2.56f, 0.12f, 2.56f}, {0.0f, 0.0f, 0.0f});
        } else {
            for (int q = 0; q < 4; ++q)
                if (!(piece.editMask & (1u << q)))
                    box({1.28f, 0.12f, 1.28f}, {(q == 0 || q == 2) ? -1.28f : 1.28f, 0.0f, q < 2 ? -1.28f : 1.28f});
        }
    } else if (piece.kind == 3) {
        const std::vector<glm::vec3> points = {{-2.56f, -0.06f, -2.56f}, {2.56f, -0.06f, -2.56f},
                                               {-2.56f, -0.06f, 2.56f},  {2.56f, -0.06f, 2.56f},
                                               {0.0f, 1.92f, 0.0f}};
        const int id = phys->addConvexHull(points, o.position, turn, desc);
        if (id >= 0)
            piece.bodies.push_back(id);
    } else {
        StairsSection flights[2];
        const int n = stairsSections(piece.editMask, flights);
        for (int i = 0; i < n; ++i) {
            const StairsSection& f = flights[i];
            const float yaw = o.yaw + f.yaw;
            std::vector<glm::vec3> points;
            for (float x : {-f.width / 2.0f, f.width / 2.0f}) {
                points.push_back(rotateY({x, f.bottom + 0.02f, f.run / 2.0f}, yaw));
                points.push_back(rotateY({x, f.top, -f.run / 2.0f}, yaw));
                points.push_back(rotateY({x, f.bottom - 0.25f, f.run / 2.0f}, yaw));
                points.push_back(rotateY({x, f.top - 0.27f, -f.run / 2.0f}, yaw));
            }
            const glm::vec3 at = o.position + rotateY({f.offsetX, 0.0f, f.offsetZ}, o.yaw);
            const int id = phys->addConvexHull(points, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), desc);
            if (id >= 0)
                piece.bodies.push_back(id);
        }
    }
}

bool Match::buildFromInventory(Fighter& f, const BuildSlot& slot, int preferred) {
    if (slot.kind < 0 || f.buildCooldown > 0.0f || f.state == StateEliminated)
        return false;
    int* stocks[3] = {&f.wood, &f.brick, &f.metal};
    int material = -1;
    for (int k = 0; k < 3; ++k) {
        const int m = ((preferred + k) % 3 + 3) % 3;
        if (*stocks[m] >= 10) {
            material = m;
            break;
        }
    }
    if (material < 0) {
        f.buildReason = "mats";
        return false;
    }
    const int index = placePiece(slot, material, f.id, false);
    if (index < 0)
        return false;
    if (material != f.buildMaterial && f.building)
        f.buildMaterial = material;
    *stocks[material] -= 10;
    f.buildCooldown = 0.05f;
    playSound(std::string("build_") + kMaterialNames[material], pieceCentre(slot), f.local ? 0.7f : 1.0f, 40.0f);
    return true;
}

void Match::updateBuild(Fighter& f, const FighterInput& input, float dt) {
    f.buildCooldown = std::max(0.0f, f.buildCooldown - dt);
    if (!f.building) {
        f.buildSlot = BuildSlot{};
        return;
    }
    if (input.buildRightClick) {
        f.buildMaterial = (f.buildMaterial + 1) % 3;
        if (f.local)
            Audio::playSound("ui_toggle", 0.5f, 1.0f);
    }
    if (input.buildKeyR)
        f.stairsTurn = (f.stairsTurn + 1) % 4;
    glm::vec3 origin, direction;
    aimOf(f, origin, direction);
    std::string reason;
    f.buildSlot = findBuildSlot(f, f.buildKind, origin, direction, reason);
    f.lastSlot = f.buildSlot;
    f.buildReason = reason;
    const int* stocks[3] = {&f.wood, &f.brick, &f.metal};
    if (f.buildReason.empty() && *stocks[std::clamp(f.buildMaterial, 0, 2)] < 10 && f.wood + f.brick + f.metal < 10)
        f.buildReason = "mats";
    bool build = false;
    if (input.firePressed) {
        f.buildRepeat = 0.15f;
        build = true;
    } else if (input.fire) {
        f.buildRepeat -= dt;
        if (f.buildRepeat <= 0.0f) {
            f.buildRepeat = 0.05f;
            build = true;
        }
    }
    if (build && f.buildReason.empty())
        buildFromInventory(f, f.buildSlot, f.buildMaterial);
}

// ---- support ------------------------------------------------------------------------------------------------------

bool Match::isGrounded(const BuildSlot& slot, const std::vector<BuildNode>& nodes) {
    if (nodes.empty())
        return false;
    float lowest = 1e30f;
    for (const BuildNode& n : nodes)
        lowest = std::min(lowest, float(n.level) * kLevelHeight + slot.base);
    for (const BuildNode& n : nodes) {
        const float h = float(n.level) * kLevelHeight + slot.base;
        if (h <= lowest + 0.01f && h <= landHeight(float(n.x) * kCellSize, float(n.z) * kCellSize) + 1.4f)
            return true;
    }
    const glm::vec3 origin = pieceOrigin(slot).position;
    const glm::vec3 centre(float(slot.cellX) * kCellSize + kHalfCell, 0.0f, float(slot.cellZ) * kCellSize + kHalfCell);
    if (lowest <= landHeight(centre.x, centre.z) + 1.4f)
        return true;
    Physics* phys = physics();
    if (!phys)
        return false;
    const float y0 = float(slot.level) * kLevelHeight + slot.base;
    float bottom = y0, top = y0 + kLevelHeight;
    if (slot.kind == 1) {
        bottom = y0 - 0.12f;
        top = y0 + 0.12f;
    } else if (slot.kind == 3) {
        top = y0 + 1.92f;
    }
    (void)origin;
    std::vector<glm::vec2> starts = {{centre.x, centre.z}};
    for (const BuildNode& n : nodes)
        starts.push_back({float(n.x) * kCellSize * 0.94f + centre.x * 0.06f,
                          float(n.z) * kCellSize * 0.94f + centre.z * 0.06f});
    const float length = (top - bottom) + 0.12f + 1.4f;
    for (const glm::vec2& s : starts) {
        RayHit hit;
        if (phys->rayCast(glm::vec3(s.x, top + 0.12f, s.y), glm::vec3(0.0f, -1.0f, 0.0f), length, hit) &&
            bodyKindOf(hit.userData) != BodyKind::Piece)
            return true;
    }
    return false;
}

bool Match::touchesPiece(const BuildSlot& slot) const {
    std::map<int, int> counts;
    for (const BuildNode& n : pieceNodes(slot)) {
        auto it = nodePieces.find(n);
        if (it == nodePieces.end())
            continue;
        for (int id : it->second) {
            const BuildPiece& p = pieces[std::size_t(id)];
            if (!p.alive || std::fabs(p.base - slot.base) >= 0.03f)
                continue;
            if (++counts[id] >= 2)
                return true;
        }
    }
    return false;
}

bool Match::isSupported(const BuildSlot& slot) {
    if (touchesPiece(slot))
        return true;
    const auto nodes = pieceNodes(slot);
    return isGrounded(slot, std::vector<BuildNode>(nodes.begin(), nodes.end()));
}

std::vector<int> Match::pieceNeighbours(int index) const {
    std::vector<int> result;
    if (index < 0 || index >= int(pieces.size()))
        return result;
    const BuildPiece& piece = pieces[std::size_t(index)];
    std::map<int, int> counts;
    for (const BuildNode& n : piece.nodes) {
        auto it = nodePieces.find(n);
        if (it == nodePieces.end())
            continue;
        for (int id : it->second) {
            if (id == index)
                continue;
            const BuildPiece& p = pieces[std::size_t(id)];
            if (std::fabs(p.base - piece.base) < 0.03f)
                counts[id] += 1;
        }
    }
    for (const auto& [id, count] : counts)
        if (count > 1 && pieces[std::size_t(id)].alive)
            result.push_back(id);
    return result;
}

void Match::damagePiece(int index, float amount, const glm::vec3& point) {
    if (index < 0 || index >= int(pieces.size()) || !pieces[std::size_t(index)].alive)
        return;
    BuildPiece& p = pieces[std::size_t(index)];
    p.hitFlash = 0.15f;
    p.health -= amount;
    piecesDirty = 1;
    if (isServer() && p.health > 0.0f)
        encodePieceHealth(index);
    spawnHitSparks(point, glm::vec3(0.0f, 1.0f, 0.0f), false);
    playSound(kImpactSounds[std::clamp(p.material, 0, 2)], point, 0.6f, 30.0f);
    if (pieces[std::size_t(index)].health <= 0.0f)
        breakPiece(index, true);
}

void Match::breakPiece(int index, bool effects) {
    if (index < 0 || index >= int(pieces.size()) || !pieces[std::size_t(index)].alive)
        return;
    if (isServer())
        encodePieceDestroyed(index, effects);
    const std::vector<int> neighbours = pieceNeighbours(index);
    BuildPiece& p = pieces[std::size_t(index)];
    p.alive = 0;
    const BuildSlot slot = slotOf(p);
    auto key = occupiedSlots.find(pieceKey(slot));
    if (key != occupiedSlots.end() && key->second == index)
        occupiedSlots.erase(key);
    for (const BuildNode& n : p.nodes) {
        auto it = nodePieces.find(n);
        if (it == nodePieces.end())
            continue;
        it->second.erase(std::remove(it->second.begin(), it->second.end(), index), it->second.end());
        if (it->second.empty())
            nodePieces.erase(it);
    }
    if (Physics* phys = physics())
        for (int body : p.bodies)
            phys->removeBody(std::uint32_t(body));
    p.bodies.clear();
    piecesDirty = 1;
    if (effects) {
        const glm::vec3 centre = pieceCentre(slot);
        for (int i = 0; i < 4; ++i) {
            const float z = randomRange(rng, -1.5f, 1.5f);
            const float y = randomRange(rng, -1.0f, 1.0f);
            const float x = randomRange(rng, -1.5f, 1.5f);
            spawnHitSparks(centre + glm::vec3(x, y, z), glm::vec3(0.0f, 1.0f, 0.0f), false);
        }
        playSound(std::string("build_break_") + kMaterialNames[std::clamp(p.material, 0, 2)], centre, 0.9f, 60.0f);
    }
    if (isClient())
        return;
    // A piece already waiting to fall keeps its place in the queue: queued again by every break of its group, a
    // falling group of n pieces would fill the queue with n^2 entries and take far longer than its 3 s to fall.
    std::vector<std::uint8_t> visited(pieces.size(), 0);
    std::vector<std::uint8_t> queued(pieces.size(), 0);
    for (const CollapseEntry& entry : collapseQueue)
        if (entry.piece >= 0 && entry.piece < int(pieces.size()))
            queued[std::size_t(entry.piece)] = 1;
    std::vector<int> stack;
    for (int start : neighbours) {
        if (!pieces[std::size_t(start)].alive || visited[std::size_t(start)])
            continue;
        std::vector<int> group;
        bool grounded = false;
        stack.assign(1, start);
        visited[std::size_t(start)] = 1;
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            group.push_back(id);
            grounded = grounded || pieces[std::size_t(id)].grounded;
            for (int next : pieceNeighbours(id)) {
                if (!visited[std::size_t(next)]) {
                    visited[std::size_t(next)] = 1;
                    stack.push_back(next);
                }
            }
        }
        if (grounded)
            continue;
        std::stable_sort(group.begin(), group.end(), [&](int a, int b) {
            const float ha = pieceCentre(slotOf(pieces[std::size_t(a)])).y;
            const float hb = pieceCentre(slotOf(pieces[std::size_t(b)])).y;
            return ha != hb ? ha < hb : a < b;
        });
        group.erase(std::remove_if(group.begin(), group.end(), [&](int id) { return queued[std::size_t(id)] != 0; }),
                    group.end());
        if (group.empty())
            continue;
        const float interval = std::min(0.035f, 3.0f / float(group.size()));
        for (std::size_t k = 0; k < group.size(); ++k) {
            collapseQueue.push_back({buildClock + float(k + 1) * interval, group[k]});
            queued[std::size_t(group[k])] = 1;
        }
    }
    std::stable_sort(collapseQueue.begin(), collapseQueue.end(), [](const CollapseEntry& a, const CollapseEntry& b) {
        return a.time != b.time ? a.time < b.time : a.piece < b.piece;
    });
}

void Match::tickBuildSupport(float dt) {
    buildClock += dt;
    if (gridChanged) { // a piece's health set from the server's event
        gridChanged = 0;
        piecesDirty = 1;
    }
    int taken = 0;
    while (!collapseQueue.empty() && collapseQueue.front().time <= buildClock && taken < 6) {
        const int piece = collapseQueue.front().piece;
        collapseQueue.erase(collapseQueue.begin());
        breakPiece(piece, taken < 3);
        ++taken;
    }
    for (BuildPiece& p : pieces) {
        if (!p.alive)
            continue;
        if (p.hitFlash > 0.0f) {
            p.hitFlash -= dt;
            if (p.hitFlash <= 0.0f)
                piecesDirty = 1;
        }
        if (p.buildRemaining > 0.0f) {
            const float total = p.maxHealth - placementHealth(p.kind, p.material);
            const float time = buildTime(p.kind, p.material);
            const float step = std::min(p.buildRemaining, time > 0.0f ? total / time * dt : p.buildRemaining);
            const float before = p.buildRemaining;
            p.buildRemaining -= step;
            p.health += step;
            if (p.buildRemaining <= 0.001f) {
                p.buildRemaining = 0.0f;
                piecesDirty = 1;
            } else {
                const float d = std::max(1.0f, total);
                if (std::ceil(4.0f * before / d) != std::ceil(4.0f * p.buildRemaining / d))
                    piecesDirty = 1;
            }
        }
    }
    if (piecesDirty) {
        piecesDirty = 0;
        rebuildPieceInstances();
    }
    tickEffects(dt);
}

} // namespace tavrok
