// What fighters hold, ride and take along: the weapons (barrel along +x, y up, the grip where the catalogue puts
// it), the consumables and the grenade, the pickaxes (handle along +y through the fist at the origin), the
// gliders (the bar their lowest 6 cm, everything else above), the pets with their clips, the bus with its
// balloon, and the lobby's pad ring.

#include "gamegen/Cosmetics.h"
#include "gamegen/Equipment.h"
#include "gamegen/GameOutput.h"
#include "gamegen/Rig.h"

#include "game/data/GameAssets.h"

#include <cmath>
#include <string>

namespace GameGen {

namespace {

using tavrok::assets::WeaponFiles;

const glm::vec4 kGunMetal(0.16f, 0.17f, 0.19f, 1), kPolymer(0.1f, 0.1f, 0.1f, 1), kWood(0.5f, 0.32f, 0.17f, 1),
    kOlive(0.3f, 0.36f, 0.2f, 1);

glm::vec4 colourOf(const Cosmetic& item, float alpha = 1.0f) {
    return {item.colour[0], item.colour[1], item.colour[2], alpha};
}

/// The proportions of a weapon model, metres along x from the grip.
struct GunShape {
    const char* file; ///< the model file's stem
    float rear; ///< the stock's end (negative)
    float receiver; ///< the receiver's front end
    float muzzle; ///< the barrel's end
    float barrelRadius;
    float magazine; ///< the magazine's length below the receiver; 0 for none
    bool scope;
    bool tube; ///< a launcher: one wide tube instead of receiver and barrel
    glm::vec4 body;
};

const GunShape kGunShapes[] = {
    {"ar", -0.42f, 0.24f, 0.62f, 0.014f, 0.16f, false, false, kGunMetal},
    {"smg", -0.2f, 0.2f, 0.36f, 0.013f, 0.2f, false, false, kPolymer},
    {"shotgun", -0.44f, 0.18f, 0.7f, 0.02f, 0.0f, false, false, kWood},
    {"sniper", -0.46f, 0.26f, 0.9f, 0.012f, 0.08f, true, false, kOlive},
    {"pistol", -0.04f, 0.16f, 0.18f, 0.01f, 0.0f, false, false, kGunMetal},
    {"rocket", -0.55f, 0.0f, 0.62f, 0.075f, 0.0f, false, true, kOlive},
    {"revolver", -0.04f, 0.12f, 0.26f, 0.012f, 0.0f, false, false, glm::vec4(0.55f, 0.55f, 0.58f, 1)},
    {"dmr", -0.42f, 0.26f, 0.78f, 0.013f, 0.12f, true, false, glm::vec4(0.35f, 0.3f, 0.22f, 1)},
    {"launcher", -0.3f, 0.0f, 0.45f, 0.06f, 0.0f, false, true, glm::vec4(0.25f, 0.3f, 0.35f, 1)},
};

/// A weapon model: the grip (a material of its own, "Grip", centred on the grip point) under a body that sits
/// on the grip's top, a barrel ahead, a stock behind, and a node "Grip" at the grip point.
Importers::Scene weapon(const GunShape& shape, const glm::vec3& grip) {
    MeshBuilder b(std::string("W_") + shape.file);
    int body = b.material("Body", shape.body, 0.6f, 0.45f);
    int dark = b.material("Dark", kPolymer, 0.2f, 0.6f);
    int handle = b.material("Grip", glm::vec4(0.12f, 0.1f, 0.09f, 1), 0.0f, 0.85f);
    const glm::vec3 gripHalf(0.018f, 0.05f, 0.017f);
    b.box(handle, grip, gripHalf);
    const float top = grip.y + gripHalf.y; // the body starts where the hand's top ends
    if (shape.tube) {
        float axis = top + shape.barrelRadius + 0.01f;
        b.tube(body, {shape.rear, axis, 0}, {shape.muzzle, axis, 0}, shape.barrelRadius, 16);
        b.tube(dark, {shape.muzzle - 0.06f, axis, 0}, {shape.muzzle + 0.02f, axis, 0}, shape.barrelRadius * 1.15f, 16);
        b.box(dark, {grip.x + 0.18f, top - 0.02f, 0}, {0.015f, 0.04f, 0.015f}); // the front handle
        b.box(dark, {0.05f, axis + shape.barrelRadius + 0.03f, -0.02f}, {0.05f, 0.025f, 0.015f}); // the sight
        return b.scene();
    }
    const float height = 0.045f + (shape.magazine > 0.15f ? 0.015f : 0.0f);
    b.box(body, {(shape.receiver + grip.x - 0.12f) * 0.5f, top + height * 0.5f, 0},
          {(shape.receiver - grip.x + 0.12f) * 0.5f, height * 0.5f, 0.022f});
    float barrelY = top + height * 0.65f;
    b.tube(dark, {shape.receiver, barrelY, 0}, {shape.muzzle, barrelY, 0}, shape.barrelRadius, 10);
    if (shape.rear < -0.1f) // a stock
        b.box(shape.body == kWood ? body : dark, {(shape.rear + grip.x - 0.12f) * 0.5f, top + height * 0.3f, 0},
              {(grip.x - 0.12f - shape.rear) * 0.5f, height * 0.55f, 0.018f});
    if (shape.magazine > 0.0f)
        b.box(dark, {grip.x + 0.09f, top - shape.magazine * 0.5f, 0}, {0.02f, shape.magazine * 0.5f, 0.014f},
              glm::angleAxis(glm::radians(-8.0f), glm::vec3(0, 0, 1)));
    if (shape.muzzle - shape.receiver > 0.25f) // a handguard under the barrel, where the support hand goes
        b.box(body, {shape.receiver + 0.08f, barrelY - 0.012f, 0}, {0.09f, 0.02f, 0.024f});
    if (shape.scope)
        b.tube(dark, {grip.x - 0.05f, top + height + 0.04f, 0}, {grip.x + 0.22f, top + height + 0.04f, 0}, 0.022f, 12);
    if (std::string(shape.file) == "revolver")
        b.tube(body, {grip.x + 0.04f, barrelY - 0.005f, 0}, {grip.x + 0.09f, barrelY - 0.005f, 0}, 0.028f, 8);
    if (std::string(shape.file) == "shotgun") // the pump
        b.tube(kWood == shape.body ? dark : body, {0.28f, barrelY - 0.03f, 0}, {0.46f, barrelY - 0.03f, 0}, 0.022f, 10);
    return b.scene();
}

Importers::Scene bandageRoll(const std::string& name) {
    MeshBuilder b(name);
    b.tube(b.material("Cloth", glm::vec4(0.95f, 0.93f, 0.88f, 1)), {0, -0.04f, 0}, {0, 0.04f, 0}, 0.045f, 16);
    b.tube(b.material("Band", glm::vec4(0.85f, 0.2f, 0.2f, 1)), {0, -0.01f, 0}, {0, 0.01f, 0}, 0.047f, 16);
    return b.scene();
}
Importers::Scene medkit(const std::string& name) {
    MeshBuilder b(name);
    b.box(b.material("Case", glm::vec4(0.95f, 0.95f, 0.95f, 1)), {0, 0, 0}, {0.14f, 0.1f, 0.05f});
    int red = b.material("Cross", glm::vec4(0.85f, 0.1f, 0.1f, 1));
    b.box(red, {0, 0, 0.051f}, {0.06f, 0.018f, 0.002f});
    b.box(red, {0, 0, 0.051f}, {0.018f, 0.06f, 0.002f});
    b.box(b.material("Handle", kPolymer), {0, 0.115f, 0}, {0.05f, 0.015f, 0.012f});
    return b.scene();
}
Importers::Scene flask(const std::string& name, float size) {
    MeshBuilder b(name);
    int glass = b.material("Elixir", glm::vec4(0.25f, 0.6f, 1.0f, 1), 0.0f, 0.15f);
    b.scene().materials[size_t(glass)].emissive = {0.05f, 0.2f, 0.5f};
    b.sphere(glass, {0, 0, 0}, glm::vec3(0.05f * size), 12, 8);
    b.tube(glass, {0, 0.04f * size, 0}, {0, 0.1f * size, 0}, 0.016f * size, 10);
    b.tube(b.material("Cork", kWood), {0, 0.1f * size, 0}, {0, 0.12f * size, 0}, 0.018f * size, 10);
    return b.scene();
}
Importers::Scene grenade(const std::string& name) {
    MeshBuilder b(name);
    b.sphere(b.material("Shell", glm::vec4(0.25f, 0.35f, 0.2f, 1), 0.2f, 0.6f), {0, 0, 0}, {0.038f, 0.045f, 0.038f}, 12, 8);
    int metal = b.material("Fuse", glm::vec4(0.6f, 0.6f, 0.62f, 1), 0.9f, 0.35f);
    b.tube(metal, {0, 0.04f, 0}, {0, 0.06f, 0}, 0.012f, 8);
    b.box(metal, {0.018f, 0.045f, 0}, {0.018f, 0.004f, 0.006f});
    return b.scene();
}

/// A pickaxe: the handle along +y through the fist at the origin, the head across the top along x.
Importers::Scene pickaxe(const Cosmetic& item) {
    MeshBuilder b(item.id);
    int handle = b.material("Handle", std::string(item.id) == "pick_default" ? kWood : glm::vec4(0.2f, 0.18f, 0.16f, 1));
    int head = b.material("Head", colourOf(item), 0.8f, 0.35f);
    b.tube(handle, {0, -0.18f, 0}, {0, 0.62f, 0}, 0.02f, 10);
    std::string id = item.id;
    if (id == "pick_royal") { // a sceptre: an orb on a crown
        b.sphere(head, {0, 0.7f, 0}, glm::vec3(0.07f), 12, 8);
        for (int i = 0; i < 5; ++i) {
            float a = 2.0f * kPi * float(i) / 5.0f;
            b.box(head, {0.06f * std::sin(a), 0.63f, 0.06f * std::cos(a)}, {0.012f, 0.04f, 0.012f});
        }
    } else if (id == "pick_vanguard") { // an axe: one broad blade
        b.box(head, {0.1f, 0.56f, 0}, {0.1f, 0.08f, 0.008f});
    } else { // a pick: two curved points
        float spread = id == "pick_ironbeak" ? 0.26f : 0.2f;
        for (float side : {-1.0f, 1.0f}) {
            b.tube(head, {0, 0.58f, 0}, {side * spread, 0.54f, 0}, 0.025f, 8, 0.01f);
        }
        b.box(head, {0, 0.58f, 0}, {0.04f, 0.035f, 0.03f});
    }
    return b.scene();
}

/// A glider: a bar 0.9 m wide at the bottom (0..0.04 m), struts from 7 cm up to a wing 1.3 m above.
Importers::Scene glider(const Cosmetic& item) {
    MeshBuilder b(item.id);
    int metal = b.material("Frame", glm::vec4(0.3f, 0.3f, 0.32f, 1), 0.9f, 0.35f);
    int cloth = b.material("Wing", colourOf(item));
    b.scene().materials[size_t(cloth)].doubleSided = true;
    b.tube(metal, {-0.45f, 0.02f, 0}, {0.45f, 0.02f, 0}, 0.02f, 10);
    for (float side : {-1.0f, 1.0f}) {
        b.tube(metal, {side * 0.42f, 0.07f, 0}, {side * 0.9f, 1.3f, 0.1f}, 0.015f, 8);
        b.tube(metal, {side * 0.42f, 0.07f, 0}, {side * 0.2f, 1.3f, -0.3f}, 0.012f, 8);
    }
    std::string id = item.id;
    int sections = id == "glider_royal" ? 5 : 3;
    for (int i = 0; i < sections; ++i) {
        float x = -1.6f + 3.2f * (float(i) + 0.5f) / float(sections);
        float lift = 0.12f * (1.0f - std::abs(x) / 1.6f);
        b.box(cloth, {x, 1.36f + lift, 0}, {1.6f / float(sections), 0.04f, 0.65f},
              glm::angleAxis(glm::radians(-x * 8.0f), glm::vec3(0, 0, 1)));
    }
    if (id == "glider_sunset") // a tail
        b.box(cloth, {0, 1.4f, -0.9f}, {0.4f, 0.03f, 0.3f});
    return b.scene();
}

// --- pets --------------------------------------------------------------------------------------------------------

/// A four-legged pet about 1.6 m long (the store shows it at 0.3): idle, sit, walk, trot, run.
Importers::Scene walkingPet(const std::string& name, const glm::vec4& fur) {
    MeshBuilder b(name);
    Rig rig(b);
    int coat = b.material("Fur", fur), dark = b.material("Nose", glm::vec4(0.08f, 0.06f, 0.05f, 1));
    int body = rig.bone("body", -1, {0, 0.85f, 0});
    b.box(coat, rig.at(body), {0.28f, 0.25f, 0.55f});
    int head = rig.bone("head", body, {0, 0.3f, 0.55f});
    b.box(coat, rig.at(head) + glm::vec3(0, 0.05f, 0.12f), {0.2f, 0.2f, 0.22f});
    b.box(dark, rig.at(head) + glm::vec3(0, 0.0f, 0.36f), {0.06f, 0.05f, 0.04f});
    for (float side : {-1.0f, 1.0f})
        b.box(coat, rig.at(head) + glm::vec3(side * 0.14f, 0.27f, 0.05f), {0.05f, 0.09f, 0.03f});
    int tail = rig.bone("tail", body, {0, 0.15f, -0.55f});
    b.tube(coat, rig.at(tail), rig.at(tail) + glm::vec3(0, 0.25f, -0.2f), 0.05f, 6, 0.02f);
    int legs[4];
    const char* legNames[4] = {"leg_fl", "leg_fr", "leg_bl", "leg_br"};
    for (int i = 0; i < 4; ++i) {
        glm::vec3 hip((i % 2 ? -0.18f : 0.18f), -0.15f, i < 2 ? 0.4f : -0.4f);
        legs[i] = rig.bone(legNames[i], body, hip);
        b.box(coat, rig.at(legs[i]) - glm::vec3(0, 0.35f, 0), {0.08f, 0.35f, 0.08f});
    }
    rig.finish();
    auto gait = [&](float swing, float cycles) {
        std::vector<Rig::Wave> waves;
        for (int i = 0; i < 4; ++i)
            waves.push_back({legs[i], {1, 0, 0}, 0, swing, cycles, (i == 0 || i == 3) ? 0.0f : 0.5f});
        waves.push_back({tail, {0, 1, 0}, 0, 20, cycles * 2});
        waves.push_back({head, {1, 0, 0}, 0, swing * 0.15f, cycles * 2});
        return waves;
    };
    rig.clip("idle", 3.0f, {{head, {0, 1, 0}, 0, 12, 1}, {tail, {0, 1, 0}, 0, 25, 3}});
    rig.clip("sit", 3.0f, {{body, {1, 0, 0}, -25, 0}, {legs[2], {1, 0, 0}, 70, 0}, {legs[3], {1, 0, 0}, 70, 0},
                           {tail, {0, 1, 0}, 0, 30, 3}});
    rig.clip("walk", 1.2f, gait(25, 1), 0.02f);
    rig.clip("trot", 0.7f, gait(35, 1), 0.04f);
    rig.clip("run", 0.5f, gait(50, 1), 0.08f);
    return b.scene();
}

/// A winged pet: glide, flap and idle; the dragon also walks.
Importers::Scene flyingPet(const std::string& name, const glm::vec4& body, const glm::vec4& wing, bool dragon) {
    MeshBuilder b(name);
    Rig rig(b);
    int skin = b.material("Body", body), wings = b.material("Wings", wing),
        beak = b.material("Beak", dragon ? glm::vec4(0.9f, 0.85f, 0.6f, 1) : glm::vec4(0.95f, 0.75f, 0.15f, 1));
    b.scene().materials[size_t(wings)].doubleSided = true;
    int root = rig.bone("body", -1, {0, 0.8f, 0});
    b.sphere(skin, rig.at(root), {0.25f, 0.25f, dragon ? 0.55f : 0.4f}, 10, 6);
    int head = rig.bone("head", root, {0, 0.25f, dragon ? 0.55f : 0.38f});
    b.sphere(skin, rig.at(head), glm::vec3(0.16f), 10, 6);
    b.tube(beak, rig.at(head) + glm::vec3(0, 0, 0.12f), rig.at(head) + glm::vec3(0, -0.04f, 0.3f), 0.05f, 6, 0.0f);
    int tail = rig.bone("tail", root, {0, 0, dragon ? -0.5f : -0.35f});
    b.tube(dragon ? skin : wings, rig.at(tail), rig.at(tail) + glm::vec3(0, 0.05f, dragon ? -0.8f : -0.3f),
           dragon ? 0.1f : 0.12f, 6, 0.01f);
    int wingBones[2];
    for (int side = 0; side < 2; ++side) {
        float s = side == 0 ? 1.0f : -1.0f;
        wingBones[side] = rig.bone(side == 0 ? "wing_l" : "wing_r", root, {s * 0.2f, 0.12f, 0});
        b.box(wings, rig.at(wingBones[side]) + glm::vec3(s * 0.6f, 0, 0), {0.6f, 0.02f, dragon ? 0.35f : 0.25f});
    }
    int legs[2];
    for (int side = 0; side < 2; ++side) {
        float s = side == 0 ? 1.0f : -1.0f;
        legs[side] = rig.bone(side == 0 ? "leg_l" : "leg_r", root, {s * 0.12f, -0.2f, 0.05f});
        b.box(beak, rig.at(legs[side]) - glm::vec3(0, 0.25f, 0), {0.035f, 0.25f, 0.035f});
    }
    rig.finish();
    auto flap = [&](float amplitude, float cycles) {
        return std::vector<Rig::Wave>{{wingBones[0], {0, 0, 1}, 0, amplitude, cycles},
                                      {wingBones[1], {0, 0, 1}, 0, -amplitude, cycles},
                                      {tail, {1, 0, 0}, 0, 6, cycles, 0.25f}};
    };
    rig.clip("glide", 2.0f, {{wingBones[0], {0, 0, 1}, -5, 4, 1}, {wingBones[1], {0, 0, 1}, 5, -4, 1},
                             {root, {0, 0, 1}, 0, 6, 1}});
    rig.clip("flap", 0.6f, flap(45, 1), 0.05f);
    rig.clip("idle", 2.5f, {{wingBones[0], {0, 0, 1}, 70, 3, 1}, {wingBones[1], {0, 0, 1}, -70, -3, 1},
                            {head, {0, 1, 0}, 0, 25, 1}});
    if (dragon)
        rig.clip("walk", 1.0f, {{legs[0], {1, 0, 0}, 0, 30, 1}, {legs[1], {1, 0, 0}, 0, 30, 1, 0.5f},
                                {tail, {0, 1, 0}, 0, 15, 1}});
    return b.scene();
}

// --- the bus, the balloon and the pad ring -----------------------------------------------------------------------

/// The battle bus: a blue coach 9 m long facing +z, wheels, windows and a roof rail the balloon's ropes hold.
Importers::Scene bus(const std::string& name) {
    MeshBuilder b(name);
    int paint = b.material("Paint", glm::vec4(0.1f, 0.35f, 0.85f, 1), 0.3f, 0.4f);
    int glass = b.material("Glass", glm::vec4(0.08f, 0.12f, 0.16f, 1), 0.2f, 0.1f);
    int tyre = b.material("Tyre", glm::vec4(0.06f, 0.06f, 0.06f, 1));
    int trim = b.material("Trim", glm::vec4(0.95f, 0.8f, 0.2f, 1), 0.8f, 0.3f);
    b.box(paint, {0, 1.9f, 0}, {1.25f, 1.3f, 4.5f});
    b.box(trim, {0, 1.0f, 0}, {1.27f, 0.12f, 4.52f});
    for (float side : {-1.0f, 1.0f})
        for (int i = 0; i < 5; ++i)
            b.box(glass, {side * 1.26f, 2.4f, -3.4f + 1.6f * float(i)}, {0.02f, 0.45f, 0.6f});
    b.box(glass, {0, 2.4f, 4.51f}, {1.05f, 0.55f, 0.02f});
    for (float side : {-1.0f, 1.0f})
        for (float z : {-3.0f, 3.0f})
            b.tube(tyre, {side * 1.1f, 0.55f, z}, {side * 1.4f, 0.55f, z}, 0.55f, 16);
    for (float side : {-1.0f, 1.0f})
        b.box(trim, {side * 1.0f, 3.3f, 0}, {0.05f, 0.1f, 4.0f});
    return b.scene();
}

/// The balloon that carries the bus: an envelope 10 m high above the bus's roof and ropes down to it.
Importers::Scene balloon(const std::string& name) {
    MeshBuilder b(name);
    int envelope = b.material("Envelope", glm::vec4(0.95f, 0.3f, 0.25f, 1));
    int stripe = b.material("Stripe", glm::vec4(0.98f, 0.9f, 0.3f, 1));
    int rope = b.material("Rope", glm::vec4(0.55f, 0.45f, 0.3f, 1));
    b.sphere(envelope, {0, 11.0f, 0}, {5.0f, 5.5f, 5.0f}, 24, 14);
    b.tube(stripe, {0, 10.6f, 0}, {0, 11.4f, 0}, 5.08f, 24);
    for (float x : {-1.0f, 1.0f})
        for (float z : {-3.8f, 3.8f})
            b.tube(rope, {x, 3.4f, z}, {x * 3.0f, 6.5f, z * 0.7f}, 0.04f, 6);
    return b.scene();
}

/// The ring around a lobby pad: a thin glowing band of radius 1 m, just above the pad.
Importers::Scene padRing(const std::string& name) {
    MeshBuilder b(name);
    int glow = b.material("Glow", glm::vec4(0.3f, 0.75f, 1.0f, 1), 0.0f, 0.4f);
    b.scene().materials[size_t(glow)].emissive = {0.6f, 1.6f, 2.2f};
    b.ring(glow, 0.0f, 0.96f, 1.02f, 64);
    b.ring(glow, 0.0f, 0.80f, 0.82f, 64);
    return b.scene();
}

} // namespace

Importers::Scene weaponModel(const std::string& file) {
    for (const GunShape& shape : kGunShapes)
        if (file == shape.file)
            for (const WeaponFiles& w : tavrok::assets::kWeapons)
                if (std::string(w.model) == std::string(tavrok::assets::kWeaponFolder) + file + ".glb") {
                    Importers::Scene scene = weapon(shape, {w.grip[0], w.grip[1], w.grip[2]});
                    Importers::Node gripNode;
                    gripNode.name = "Grip";
                    gripNode.translation = {w.grip[0], w.grip[1], w.grip[2]};
                    scene.nodes.push_back(gripNode);
                    return scene;
                }
    return {};
}

Importers::Scene itemModel(const std::string& id) {
    if (id == "bandages")
        return bandageRoll(id);
    if (id == "medkit")
        return medkit(id);
    if (id == "grenade")
        return grenade(id);
    return flask(id, id == "big_shield" ? 1.5f : 1.0f);
}

Importers::Scene pickaxeModelFor(const Cosmetic& item) {
    return pickaxe(item);
}

Importers::Scene gliderModelFor(const Cosmetic& item) {
    return glider(item);
}

Importers::Scene petModelFor(const Cosmetic& item) {
    std::string model = item.extra;
    if (model == "eagle")
        return flyingPet(model, colourOf(item), glm::vec4(0.35f, 0.22f, 0.12f, 1), false);
    if (model == "dragon")
        return flyingPet(model, colourOf(item), glm::vec4(0.7f, 0.2f, 0.15f, 1), true);
    return walkingPet(model, colourOf(item));
}

void writeEquipment(GameOutput& out) {
    const std::string root = "assets/";
    for (const GunShape& shape : kGunShapes)
        out.writeGlb(root + tavrok::assets::kWeaponFolder + shape.file + ".glb", weaponModel(shape.file));
    for (const auto& item : tavrok::assets::kItems)
        out.writeGlb(root + item.model, itemModel(item.id));
    for (const Cosmetic& item : cosmetics()) {
        std::string type = item.type;
        if (type == "pickaxe")
            out.writeGlb(root + tavrok::assets::kWeaponFolder + item.id + ".glb", pickaxe(item));
        else if (type == "glider")
            out.writeGlb(root + tavrok::assets::kProps + item.id + ".glb", glider(item));
        else if (type == "pet")
            out.writeGlb(root + tavrok::assets::kPets + "pet_" + item.extra + ".glb", petModelFor(item));
    }
    out.writeGlb(root + tavrok::assets::kProps + tavrok::assets::kBusFile, bus("BattleBus"));
    out.writeGlb(root + tavrok::assets::kProps + tavrok::assets::kBalloonFile, balloon("BusBalloon"));
    out.writeGlb(root + tavrok::assets::kPadRing, padRing("PadRing"));
}

} // namespace GameGen
