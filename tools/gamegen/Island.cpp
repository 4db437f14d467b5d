// The island: its ground mesh and prop meshes, the level that places them (one instanced mesh per model, the
// client and server levels byte for byte the same, so that prop events name the same entity ids), the island
// pictures and the place names.
//
// Places are laid out from fixed lists and the island's own random stream; every instance stands on the height
// field of IslandTerrain. Props are named by the rules the game's prop scan reads from model paths (trees and
// fences are wood, rocks and castles stone, lamps and barrels metal; floors, chests, ammo boxes and zip cables
// never break).

#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"
#include "gamegen/IslandTerrain.h"
#include "gamegen/MeshBuilder.h"
#include "gamegen/Random.h"

#include "game/data/IslandLayout.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace GameGen {

namespace {

using namespace tavrok::island;

glm::quat yawOf(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

// --- meshes ----------------------------------------------------------------------------------------------------

Importers::Scene groundMesh() {
    constexpr int kCells = 256;
    MeshBuilder b(kGroundMeshName);
    int ground = b.material("Ground", glm::vec4(1.0f), 0.0f, 0.95f);
    Importers::Primitive& p = b.primitiveOf(ground);
    const float step = 2.0f * kMapHalfSize / float(kCells);
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            float x = -kMapHalfSize + step * float(i), z = -kMapHalfSize + step * float(j);
            p.positions.push_back({x, islandHeight(x, z), z});
            p.uvs.push_back({float(i) / kCells, float(j) / kCells});
            uint8_t rgb[3];
            islandColour(x, z, rgb);
            p.colors.push_back({rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f});
        }
    const uint32_t row = kCells + 1;
    for (uint32_t j = 0; j < kCells; ++j)
        for (uint32_t i = 0; i < kCells; ++i) {
            uint32_t a = j * row + i, c = a + row;
            // Counter-clockwise seen from above (+y): a, c, a+1 and a+1, c, c+1.
            p.indices.insert(p.indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    return b.scene();
}

struct PropModel {
    const char* name; ///< the file stem after "SM_KT_"
    Importers::Scene (*make)(const std::string& name);
};

const glm::vec4 kWood(0.55f, 0.36f, 0.2f, 1), kLeaf(0.22f, 0.5f, 0.2f, 1), kStone(0.6f, 0.6f, 0.58f, 1),
    kMetal(0.5f, 0.52f, 0.55f, 1), kRoof(0.62f, 0.22f, 0.16f, 1), kGold(0.85f, 0.68f, 0.2f, 1);

Importers::Scene tree(const std::string& name) {
    MeshBuilder b(name);
    b.cylinder(b.material("Bark", kWood), {0, 0, 0}, 0.3f, 4.0f, 8, 0.22f);
    b.sphere(b.material("Leaves", kLeaf), {0, 5.0f, 0}, {2.4f, 2.2f, 2.4f}, 10, 6);
    return b.scene();
}
Importers::Scene fir(const std::string& name) {
    MeshBuilder b(name);
    b.cylinder(b.material("Bark", kWood), {0, 0, 0}, 0.25f, 2.0f, 8);
    int leaves = b.material("Needles", glm::vec4(0.12f, 0.36f, 0.2f, 1));
    b.cylinder(leaves, {0, 1.5f, 0}, 2.2f, 3.0f, 10, 0.6f);
    b.cylinder(leaves, {0, 4.0f, 0}, 1.6f, 3.0f, 10, 0.0f);
    return b.scene();
}
Importers::Scene bush(const std::string& name) {
    MeshBuilder b(name);
    b.sphere(b.material("Leaves", kLeaf), {0, 0.6f, 0}, {1.1f, 0.8f, 1.1f}, 8, 5);
    return b.scene();
}
Importers::Scene rock(const std::string& name) {
    MeshBuilder b(name);
    b.sphere(b.material("Rock", kStone), {0, 0.4f, 0}, {1.6f, 1.1f, 1.3f}, 7, 4);
    return b.scene();
}
Importers::Scene crate(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Wood", kWood), {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    return b.scene();
}
Importers::Scene barrel(const std::string& name) {
    MeshBuilder b(name);
    b.cylinder(b.material("Metal", glm::vec4(0.25f, 0.4f, 0.6f, 1), 0.6f, 0.5f), {0, 0, 0}, 0.4f, 1.1f, 14);
    return b.scene();
}
Importers::Scene fence(const std::string& name) {
    MeshBuilder b(name);
    int wood = b.material("Wood", kWood);
    b.box(wood, {-1.4f, 0.6f, 0}, {0.08f, 0.6f, 0.08f});
    b.box(wood, {1.4f, 0.6f, 0}, {0.08f, 0.6f, 0.08f});
    b.box(wood, {0, 0.8f, 0}, {1.5f, 0.07f, 0.04f});
    b.box(wood, {0, 0.4f, 0}, {1.5f, 0.07f, 0.04f});
    return b.scene();
}
Importers::Scene lamp(const std::string& name) {
    MeshBuilder b(name);
    b.cylinder(b.material("Metal", kMetal, 0.8f, 0.4f), {0, 0, 0}, 0.08f, 4.0f, 8);
    int glass = b.material("Light", glm::vec4(1, 0.9f, 0.6f, 1));
    b.scene().materials[size_t(glass)].emissive = {1.0f, 0.85f, 0.5f};
    b.sphere(glass, {0, 4.1f, 0}, {0.25f, 0.25f, 0.25f}, 8, 5);
    return b.scene();
}
Importers::Scene bench(const std::string& name) {
    MeshBuilder b(name);
    int wood = b.material("Wood", kWood);
    b.box(wood, {0, 0.45f, 0}, {0.9f, 0.05f, 0.25f});
    b.box(wood, {-0.8f, 0.22f, 0}, {0.05f, 0.22f, 0.22f});
    b.box(wood, {0.8f, 0.22f, 0}, {0.05f, 0.22f, 0.22f});
    return b.scene();
}
Importers::Scene well(const std::string& name) {
    MeshBuilder b(name);
    b.cylinder(b.material("Stone", kStone), {0, 0, 0}, 1.0f, 0.9f, 16);
    int wood = b.material("Wood", kWood);
    b.box(wood, {-0.9f, 1.4f, 0}, {0.07f, 0.6f, 0.07f});
    b.box(wood, {0.9f, 1.4f, 0}, {0.07f, 0.6f, 0.07f});
    b.box(b.material("Roof", kRoof), {0, 2.1f, 0}, {1.2f, 0.1f, 0.8f});
    return b.scene();
}
// House pieces are 4 m wide, in the build grid's measure: a wall stands on its bottom edge along x.
Importers::Scene wall(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Planks", glm::vec4(0.72f, 0.58f, 0.4f, 1)), {0, 1.6f, 0}, {2.0f, 1.6f, 0.1f});
    return b.scene();
}
Importers::Scene floorTile(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Boards", glm::vec4(0.6f, 0.45f, 0.3f, 1)), {0, 0.05f, 0}, {2.0f, 0.05f, 2.0f});
    return b.scene();
}
Importers::Scene roof(const std::string& name) {
    MeshBuilder b(name);
    int tiles = b.material("Tiles", kRoof);
    b.box(tiles, {0, 0.9f, -1.05f}, {2.3f, 0.08f, 1.3f}, glm::angleAxis(glm::radians(35.0f), glm::vec3(1, 0, 0)));
    b.box(tiles, {0, 0.9f, 1.05f}, {2.3f, 0.08f, 1.3f}, glm::angleAxis(glm::radians(-35.0f), glm::vec3(1, 0, 0)));
    return b.scene();
}
// The door leaf the match expects: 1.1 wide, 2.2 high, 0.14 thick, its centre 1.18 above the instance.
Importers::Scene door(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Door", glm::vec4(0.45f, 0.28f, 0.15f, 1)), {0, 1.18f, 0}, {0.55f, 1.1f, 0.07f});
    b.sphere(b.material("Handle", kGold, 1.0f, 0.3f), {0.4f, 1.1f, 0.1f}, {0.05f, 0.05f, 0.05f}, 6, 4);
    return b.scene();
}
Importers::Scene castleTower(const std::string& name) {
    MeshBuilder b(name);
    int stone = b.material("Stone", kStone);
    b.cylinder(stone, {0, 0, 0}, 3.0f, 14.0f, 16);
    for (int i = 0; i < 8; ++i) {
        float a = 2.0f * kPi * float(i) / 8.0f;
        b.box(stone, {2.8f * std::sin(a), 14.5f, 2.8f * std::cos(a)}, {0.45f, 0.5f, 0.45f}, yawOf(45.0f * float(i)));
    }
    return b.scene();
}
Importers::Scene castleWall(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Stone", kStone), {0, 3.0f, 0}, {6.0f, 3.0f, 0.8f});
    return b.scene();
}
Importers::Scene chest(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Wood", glm::vec4(0.5f, 0.3f, 0.12f, 1)), {0, 0.3f, 0}, {0.5f, 0.3f, 0.32f});
    b.box(b.material("Gold", kGold, 1.0f, 0.35f), {0, 0.68f, 0}, {0.52f, 0.08f, 0.34f});
    return b.scene();
}
Importers::Scene ammoBox(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Olive", glm::vec4(0.3f, 0.36f, 0.2f, 1)), {0, 0.2f, 0}, {0.45f, 0.2f, 0.25f});
    b.box(b.material("Lid", glm::vec4(0.25f, 0.3f, 0.16f, 1)), {0, 0.43f, 0}, {0.46f, 0.03f, 0.26f});
    return b.scene();
}
// One unit long along x, centred: the match scales it to the cable's length.
Importers::Scene zipCable(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Cable", glm::vec4(0.15f, 0.15f, 0.15f, 1), 0.9f, 0.4f), {0, 0, 0}, {0.5f, 0.02f, 0.02f});
    return b.scene();
}
Importers::Scene canopy(const std::string& name) {
    MeshBuilder b(name);
    int post = b.material("Post", kMetal, 0.8f, 0.4f);
    for (float x : {-1.8f, 1.8f})
        for (float z : {-1.8f, 1.8f})
            b.cylinder(post, {x, 0, z}, 0.06f, 2.5f, 6);
    b.box(b.material("Canopy", glm::vec4(1.0f)), {0, 2.55f, 0}, {2.0f, 0.05f, 2.0f});
    return b.scene();
}
Importers::Scene carBody(const std::string& name, const glm::vec4& paint, const glm::vec3& half) {
    MeshBuilder b(name);
    int body = b.material("Paint", paint, 0.4f, 0.35f);
    b.box(body, {0, half.y * 0.8f, 0}, {half.x, half.y * 0.5f, half.z});
    b.box(b.material("Glass", glm::vec4(0.1f, 0.15f, 0.2f, 1), 0.2f, 0.1f), {0, half.y * 1.55f, -0.2f},
          {half.x * 0.85f, half.y * 0.35f, half.z * 0.45f});
    return b.scene();
}
Importers::Scene wheel(const std::string& name) {
    MeshBuilder b(name);
    b.cylinder(b.material("Tyre", glm::vec4(0.08f, 0.08f, 0.08f, 1)), {0, 0, 0}, 0.36f, 0.24f, 14);
    // The cylinder stands along +y; a wheel turns about x: a quarter turn about z, centred on its axle.
    for (glm::vec3& p : b.mesh().primitives[0].positions)
        p = glm::vec3(p.y - 0.12f, -p.x, p.z);
    b.mesh().primitives[0].normals.clear();
    return b.scene();
}

const PropModel kProps[] = {
    {"Nature_Tree_01", tree},
    {"Nature_Tree_Fir_01", fir},
    {"Nature_Bush_01", bush},
    {"Nature_Rock_01", rock},
    {"Feat_Crate_01", crate},
    {"Feat_Barrel_01", barrel},
    {"Feat_Fence_01", fence},
    {"Feat_Lamp_01", lamp},
    {"Feat_Bench_01", bench},
    {"Feat_Well_01", well},
    {"House_Wall_01", wall},
    {"Floor2", floorTile},
    {"House_Roof_01", roof},
    {"Door_01", door},
    {"CastleTower_01", castleTower},
    {"CastleWall_01", castleWall},
    {"P_Chest", chest},
    {"P_AmmoBox", ammoBox},
    {"P_ZipCable", zipCable},
    {"Feat_ProbeCanopy", canopy},
    {"V_Hyper_Body", [](const std::string& n) { return carBody(n, {0.9f, 0.2f, 0.1f, 1}, {0.96f, 0.55f, 2.4f}); }},
    {"V_Hyper_WheelL", wheel},
    {"V_Hyper_WheelR", wheel},
    {"V_Police_Body", [](const std::string& n) { return carBody(n, {0.1f, 0.15f, 0.4f, 1}, {0.98f, 0.75f, 2.65f}); }},
    {"V_Police_WheelL", wheel},
    {"V_Police_WheelR", wheel},
};

std::string meshPath(const std::string& stem) {
    return std::string(kMeshFolder) + "SM_KT_" + stem + ".glb";
}

// --- placement -------------------------------------------------------------------------------------------------

/// Instances of each prop model, by stem, in the order they were placed.
struct Placements {
    std::map<std::string, std::vector<MeshInstance>> props;
    /// Car parts by actor name ("KTCar_<key>_SM_KT_V_..."), instances in the car's own space.
    std::map<std::string, std::pair<glm::vec3, std::vector<MeshInstance>>> cars;

    MeshInstance& add(const std::string& stem, const glm::vec3& position, float yaw = 0.0f,
                      const glm::vec3& scale = glm::vec3(1.0f)) {
        MeshInstance instance;
        instance.position = position;
        instance.rotation = yawOf(yaw);
        instance.scale = scale;
        props[stem].push_back(instance);
        return props[stem].back();
    }
};

glm::vec3 onGround(float x, float z) {
    return {x, islandHeight(x, z), z};
}

/// A house of four walls (one with the door gap), floor tiles with loot spots, a roof, a chest and a crate.
void placeHouse(Placements& p, float x, float z, float yaw) {
    glm::quat turn = yawOf(yaw);
    float y = islandHeight(x, z) + 0.1f;
    auto at = [&](float lx, float lz) { return glm::vec3(x, y, z) + turn * glm::vec3(lx, 0, lz); };
    p.add("Floor2", at(0, 0), yaw);
    p.add("House_Wall_01", at(0, -2.0f), yaw);
    p.add("House_Wall_01", at(-2.0f, 0), yaw + 90.0f);
    p.add("House_Wall_01", at(2.0f, 0), yaw + 90.0f);
    p.add("House_Wall_01", at(-1.35f, 2.0f), yaw, {0.33f, 1, 1});
    p.add("House_Wall_01", at(1.35f, 2.0f), yaw, {0.33f, 1, 1});
    p.add("Door_01", at(0, 2.0f), yaw);
    p.add("House_Roof_01", at(0, 0) + glm::vec3(0, 3.2f, 0), yaw);
    p.add("P_Chest", at(-1.2f, -1.3f), yaw + 180.0f);
    p.add("Feat_Crate_01", at(1.3f, -1.3f), yaw + 10.0f, glm::vec3(0.8f));
}

bool isFlatLand(float x, float z) {
    float h = islandHeight(x, z);
    return h > 2.0f && std::abs(islandHeight(x + 3, z) - h) < 1.5f && std::abs(islandHeight(x, z + 3) - h) < 1.5f;
}

bool nearCanopy(float x, float z, float distance) {
    for (const ProbeCanopy& c : kProbeCanopies)
        if ((x - c.x) * (x - c.x) + (z - c.z) * (z - c.z) < distance * distance)
            return true;
    return false;
}

struct Place {
    const char* name;
    float x, z, radius;
};

const Place kPlaces[] = {
    {"Harbor Row", -150.0f, 120.0f, 70.0f},  {"Old Keep", 110.0f, -120.0f, 80.0f},
    {"Canopy Green", 0.0f, 50.0f, 60.0f},    {"Pine Hollow", -140.0f, -110.0f, 70.0f},
    {"Sunset Bluff", 170.0f, 90.0f, 60.0f},  {"Tavrok Square", 20.0f, -20.0f, 90.0f},
};

Placements placeIsland() {
    Placements p;
    Random random(kIslandSeed);
    // Villages: houses in rings around each place that is not the castle's.
    for (const Place& place : kPlaces) {
        if (std::string(place.name) == "Old Keep" || std::string(place.name) == "Canopy Green")
            continue;
        for (int i = 0; i < 6; ++i) {
            float a = 2.0f * kPi * float(i) / 6.0f + random.range(0.0f, 0.4f);
            float d = place.radius * random.range(0.35f, 0.7f);
            float x = place.x + d * std::sin(a), z = place.z + d * std::cos(a);
            if (!isFlatLand(x, z) || nearCanopy(x, z, 25.0f))
                continue;
            placeHouse(p, x, z, std::floor(glm::degrees(a) / 90.0f) * 90.0f);
        }
        p.add("Feat_Well_01", onGround(place.x, place.z));
        for (int i = 0; i < 4; ++i) {
            float x = place.x + random.range(-12.0f, 12.0f), z = place.z + random.range(-12.0f, 12.0f);
            p.add("Feat_Lamp_01", onGround(x, z));
            p.add("Feat_Bench_01", onGround(x + 1.5f, z), random.range(0.0f, 360.0f));
            p.add("P_AmmoBox", onGround(x - 1.5f, z), random.range(0.0f, 360.0f));
            p.add("Feat_Barrel_01", onGround(x, z + 2.0f));
        }
    }
    // The keep: four towers and the walls between them.
    const Place& keep = kPlaces[1];
    for (int i = 0; i < 4; ++i) {
        float sx = (i & 1) ? 14.0f : -14.0f, sz = (i & 2) ? 14.0f : -14.0f;
        p.add("CastleTower_01", onGround(keep.x + sx, keep.z + sz) - glm::vec3(0, 0.5f, 0));
    }
    for (int side = 0; side < 4; ++side) {
        float yaw = 90.0f * float(side);
        glm::vec3 offset = yawOf(yaw) * glm::vec3(0, 0, 14.0f);
        p.add("CastleWall_01", onGround(keep.x + offset.x, keep.z + offset.z) - glm::vec3(0, 0.5f, 0), yaw);
    }
    p.add("P_Chest", onGround(keep.x, keep.z), 0.0f);
    p.add("Floor2", onGround(keep.x + 4, keep.z + 4));
    // A zipline from the keep's north-east tower down toward the square.
    {
        glm::vec3 from = onGround(keep.x + 14, keep.z + 14) + glm::vec3(0, 14.5f, 0);
        glm::vec3 to = onGround(kPlaces[5].x, kPlaces[5].z) + glm::vec3(0, 3.0f, 0);
        glm::vec3 d = to - from;
        MeshInstance cable;
        cable.position = (from + to) * 0.5f;
        float yaw = std::atan2(-d.z, d.x);
        float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
        cable.rotation = glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(pitch, glm::vec3(0, 0, 1));
        cable.scale = {glm::length(d), 1, 1};
        p.props["P_ZipCable"].push_back(cable);
    }
    // Fences along the square.
    for (int i = 0; i < 8; ++i)
        p.add("Feat_Fence_01", onGround(kPlaces[5].x - 12 + 3.0f * float(i), kPlaces[5].z + 16));
    // Nature: trees, firs, bushes and rocks on open land, away from houses and canopies.
    for (int i = 0; i < 1400; ++i) {
        float x = random.range(-290.0f, 290.0f), z = random.range(-290.0f, 290.0f);
        float h = islandHeight(x, z);
        uint32_t kind = random.below(10);
        float yaw = random.range(0.0f, 360.0f), size = random.range(0.8f, 1.25f);
        if (h < 2.5f || nearCanopy(x, z, 20.0f))
            continue;
        bool nearPlace = false;
        for (const Place& place : kPlaces)
            nearPlace |= (x - place.x) * (x - place.x) + (z - place.z) * (z - place.z) < 40.0f * 40.0f;
        if (nearPlace && kind < 8)
            continue;
        const char* stem = kind < 3 ? "Nature_Tree_01" : kind < 6 ? "Nature_Tree_Fir_01" : kind < 8 ? "Nature_Bush_01"
                                                                                               : "Nature_Rock_01";
        p.add(stem, onGround(x, z) - glm::vec3(0, 0.1f, 0), yaw, glm::vec3(size));
    }
    // Probe canopies, coloured by instance.
    for (const ProbeCanopy& c : kProbeCanopies) {
        MeshInstance& instance = p.add("Feat_ProbeCanopy", onGround(c.x, c.z));
        std::string colour = c.colour;
        instance.color = colour == "red" ? glm::vec4(1, 0.1f, 0.1f, 0) : colour == "green" ? glm::vec4(0.1f, 1, 0.1f, 0)
                                                                                             : glm::vec4(0.1f, 0.2f, 1, 0);
    }
    // Two cars on the square: body and wheels as parts of one key each.
    struct Car {
        const char* key;
        const char* model;
        float x, z, yaw, halfWidth, wheelY;
    };
    const Car cars[] = {{"KTCar_Police_01", "Police", 30.0f, -30.0f, 90.0f, 0.98f, 0.36f},
                        {"KTCar_Sports_01", "Hyper", 10.0f, -40.0f, 0.0f, 0.96f, 0.36f}};
    for (const Car& car : cars) {
        glm::vec3 at = onGround(car.x, car.z) + glm::vec3(0, 0.1f, 0);
        std::string base = std::string(car.key) + "_SM_KT_V_" + car.model;
        MeshInstance body;
        p.cars[base + "_Body"] = {at, {body}};
        for (int side = 0; side < 2; ++side) {
            std::vector<MeshInstance> wheels;
            for (float z : {1.5f, -1.5f}) {
                MeshInstance w;
                w.position = {side == 0 ? -car.halfWidth : car.halfWidth, car.wheelY, z};
                wheels.push_back(w);
            }
            p.cars[base + (side == 0 ? "_WheelL" : "_WheelR")] = {at, wheels};
        }
        (void)car.yaw;
    }
    return p;
}

void saveIslandLevel(GameOutput& out, const Placements& placements) {
    ::Scene scene;
    scene.name = "KelmorTavrok";
    // The ground first, then the sea, then the props in the order of the model list, then the cars by name.
    auto addMesh = [&](const std::string& name, const std::string& model, std::vector<MeshInstance> instances,
                       const glm::vec3& position) {
        entt::entity entity = scene.createEntity(name);
        scene.registry.get<TransformComponent>(entity).position = position;
        InstancedMeshComponent& mesh = scene.registry.emplace<InstancedMeshComponent>(entity);
        mesh.model = model;
        mesh.instances = std::move(instances);
        mesh.collision = 1;
    };
    addMesh("IslandGround", std::string(kMeshFolder) + kGroundMeshName + ".glb", {MeshInstance{}}, glm::vec3(0));
    // The sea: one endless water body at height 0, the level the ground sinks below off the island. The match
    // reads it for swimming, the deep sea and the arena platform's height.
    entt::entity sea = scene.createEntity("Sea");
    WaterComponent& water = scene.registry.emplace<WaterComponent>(sea);
    water.size = 2.0f * kMapHalfSize;
    water.infinite = true;
    for (const PropModel& prop : kProps) {
        auto found = placements.props.find(prop.name);
        if (found != placements.props.end())
            addMesh(prop.name, meshPath(prop.name), found->second, glm::vec3(0));
    }
    for (const auto& [name, part] : placements.cars) {
        std::string stem = name.substr(name.find("_SM_KT_") + 7);
        addMesh(name, meshPath(stem), part.second, part.first);
    }
    out.saveLevel(kClientLevel, scene);
    out.saveLevel(kServerLevel, scene);
}

void writeIslandPictures(GameOutput& out) {
    // The colour picture of the ground and the map picture: top row z = -1000, left column x = -1000.
    auto picture = [&](const std::string& path, int size) {
        std::vector<uint8_t> pixels(size_t(size) * size * 3);
        for (int j = 0; j < size; ++j)
            for (int i = 0; i < size; ++i) {
                float x = -kMapHalfSize + (float(i) + 0.5f) * 2.0f * kMapHalfSize / float(size);
                float z = -kMapHalfSize + (float(j) + 0.5f) * 2.0f * kMapHalfSize / float(size);
                islandColour(x, z, &pixels[(size_t(j) * size + i) * 3]);
            }
        out.writePng(path, size, size, 3, pixels);
    };
    picture("Imports/KelmorTavrok_QX/T_Island_Color.png", 1024);
    picture("assets/tavrok/ui/minimap.png", 512);
}

void writePlaceNames(GameOutput& out) {
    nlohmann::json locations = nlohmann::json::array();
    for (const Place& place : kPlaces)
        locations.push_back({{"name", place.name}, {"x", place.x}, {"z", place.z}, {"radius", place.radius}});
    out.writeJson("assets/tavrok/map_locations.json", {{"locations", locations}});
}

} // namespace

void writeIsland(GameOutput& out) {
    out.writeGlb(std::string(kMeshFolder) + kGroundMeshName + ".glb", groundMesh());
    for (const PropModel& prop : kProps)
        out.writeGlb(meshPath(prop.name), prop.make("SM_KT_" + std::string(prop.name)));
    saveIslandLevel(out, placeIsland());
    writeIslandPictures(out);
    writePlaceNames(out);
}

} // namespace GameGen
