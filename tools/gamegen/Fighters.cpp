// The fighters: one humanoid skeleton with every bone the game's skeleton map looks up, the outfits skinned to
// it (one file per outfit), and the animation library with every clip the fighters, the lobby and the emotes
// play. Model space: metres, y up, facing +z, the fighter's left on +x; the rest pose is a T-pose.
//
// Clips are sums of sine motions of whole cycles over the clip, sampled at 30 keys a second, so that a looping
// clip's last key is its first.

#include "gamegen/Cosmetics.h"
#include "gamegen/Fighters.h"
#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"
#include "gamegen/MeshBuilder.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace GameGen {

namespace {

struct BoneDef {
    std::string name;
    std::string parent;
    glm::vec3 offset; ///< from the parent, metres
};

std::vector<BoneDef> boneDefs() {
    std::vector<BoneDef> bones = {
        {"root", "", {0, 0, 0}},
        {"pelvis", "root", {0, 0.95f, 0}},
        {"spine_01", "pelvis", {0, 0.1f, 0}},
        {"spine_02", "spine_01", {0, 0.15f, 0}},
        {"spine_03", "spine_02", {0, 0.15f, 0}},
        {"neck_01", "spine_03", {0, 0.17f, 0}},
        {"head", "neck_01", {0, 0.1f, 0}},
    };
    for (int side = 0; side < 2; ++side) {
        const std::string s = side == 0 ? "_l" : "_r";
        const float x = side == 0 ? 1.0f : -1.0f; // left is +x
        bones.push_back({"thigh" + s, "pelvis", {0.1f * x, -0.05f, 0}});
        bones.push_back({"calf" + s, "thigh" + s, {0, -0.43f, 0}});
        bones.push_back({"foot" + s, "calf" + s, {0, -0.42f, 0}});
        bones.push_back({"ball" + s, "foot" + s, {0, -0.06f, 0.12f}});
        bones.push_back({"clavicle" + s, "spine_03", {0.05f * x, 0.12f, 0}});
        bones.push_back({"upperarm" + s, "clavicle" + s, {0.14f * x, 0, 0}});
        bones.push_back({"lowerarm" + s, "upperarm" + s, {0.28f * x, 0, 0}});
        bones.push_back({"hand" + s, "lowerarm" + s, {0.26f * x, 0, 0}});
        // Fingers point along the arm; index toward the front (+z), pinky toward the back.
        const struct {
            const char* name;
            float along, across;
        } fingers[] = {{"index", 0.09f, 0.03f}, {"middle", 0.095f, 0.01f}, {"ring", 0.09f, -0.01f},
                       {"pinky", 0.08f, -0.03f}, {"thumb", 0.03f, 0.045f}};
        for (const auto& f : fingers) {
            std::string base = std::string(f.name);
            bones.push_back({base + "_01" + s, "hand" + s, {f.along * x, -0.01f, f.across}});
            bones.push_back({base + "_02" + s, base + "_01" + s, {0.035f * x, 0, 0}});
            bones.push_back({base + "_03" + s, base + "_02" + s, {0.025f * x, 0, 0}});
        }
    }
    return bones;
}

/// The skeleton's nodes in a scene; returns the global rest position of each bone.
std::vector<glm::vec3> addSkeleton(Importers::Scene& scene, const std::vector<BoneDef>& bones) {
    std::vector<glm::vec3> global;
    for (const BoneDef& bone : bones) {
        Importers::Node node;
        node.name = bone.name;
        node.translation = bone.offset;
        glm::vec3 base(0.0f);
        for (size_t i = 0; i < scene.nodes.size(); ++i)
            if (scene.nodes[i].name == bone.parent) {
                node.parent = int32_t(i);
                base = global[i];
            }
        global.push_back(base + bone.offset);
        scene.nodes.push_back(node);
    }
    return global;
}

int boneIndex(const std::vector<BoneDef>& bones, const std::string& name) {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name)
            return int(i);
    return -1;
}

/// A box between two points of one bone, rigidly skinned to it.
void limb(Importers::Primitive& p, int joint, const glm::vec3& from, const glm::vec3& to, float thickness) {
    glm::vec3 axis = to - from;
    float length = glm::length(axis);
    glm::vec3 dir = axis / length;
    glm::vec3 side = std::abs(dir.y) > 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    glm::vec3 u = glm::normalize(glm::cross(dir, side)), v = glm::cross(dir, u);
    uint32_t base = uint32_t(p.positions.size());
    for (int end = 0; end < 2; ++end)
        for (int corner = 0; corner < 4; ++corner) {
            float a = (corner == 0 || corner == 3) ? -1.0f : 1.0f, b = corner < 2 ? -1.0f : 1.0f;
            p.positions.push_back((end ? to : from) + (u * a + v * b) * thickness);
            p.joints.push_back({uint16_t(joint), 0, 0, 0});
            p.weights.push_back({1, 0, 0, 0});
        }
    const uint32_t quads[6][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {3, 2, 1, 0}, {4, 5, 6, 7}};
    for (const auto& q : quads) {
        // Wind each face so that it faces away from the limb's axis.
        glm::vec3 a = p.positions[base + q[0]], b = p.positions[base + q[1]], c = p.positions[base + q[2]];
        glm::vec3 centre = (from + to) * 0.5f, faceCentre = (a + c) * 0.5f;
        bool outward = glm::dot(glm::cross(b - a, c - a), faceCentre - centre) > 0.0f;
        if (outward)
            p.indices.insert(p.indices.end(), {base + q[0], base + q[1], base + q[2], base + q[0], base + q[2], base + q[3]});
        else
            p.indices.insert(p.indices.end(), {base + q[0], base + q[2], base + q[1], base + q[0], base + q[3], base + q[2]});
    }
}

/// The outfit's second colour: gold for the crown's, else a darker shade of its own.
glm::vec4 trimOf(const Cosmetic& item) {
    if (std::string(item.set) == "Crown")
        return {0.9f, 0.72f, 0.2f, 1};
    return {item.colour[0] * 0.45f, item.colour[1] * 0.45f, item.colour[2] * 0.45f, 1};
}

/// Appends the parts `draw` makes with a `MeshBuilder` to primitive `into`, bound wholly to `bone`.
template <class Draw>
void boundPart(Importers::Primitive& into, int bone, Draw draw) {
    MeshBuilder part("part");
    int m = part.material("m", glm::vec4(1));
    part.bindTo(bone);
    draw(part, m);
    const Importers::Primitive& from = part.mesh().primitives[0];
    uint32_t base = uint32_t(into.positions.size());
    into.positions.insert(into.positions.end(), from.positions.begin(), from.positions.end());
    into.joints.insert(into.joints.end(), from.joints.begin(), from.joints.end());
    into.weights.insert(into.weights.end(), from.weights.begin(), from.weights.end());
    for (uint32_t index : from.indices)
        into.indices.push_back(base + index);
}

/// What tells the outfits apart beyond their colours: a helmet and shoulder guards, spiked hair and a scarf, a
/// cap and an air tank, a broad hat and a leaf cloak, a crown and a cape. Primitive 0 is the suit, 3 the trim.
void addOutfitFeatures(const Cosmetic& item, const std::vector<BoneDef>& bones, const std::vector<glm::vec3>& at,
                       Importers::Mesh& mesh) {
    const std::string id = item.id;
    const int head = boneIndex(bones, "head"), chest = boneIndex(bones, "spine_03");
    const glm::vec3 h = at[size_t(head)], c = at[size_t(chest)];
    Importers::Primitive& suit = mesh.primitives[0];
    Importers::Primitive& trim = mesh.primitives[3];
    if (id == "hero_vanguard") {
        boundPart(trim, head, [&](MeshBuilder& b, int m) {
            b.box(m, h + glm::vec3(0, 0.17f, 0), {0.125f, 0.08f, 0.125f});
            b.box(m, h + glm::vec3(0, 0.13f, 0.12f), {0.13f, 0.015f, 0.02f}); // the visor's rim
        });
        for (const char* side : {"upperarm_l", "upperarm_r"}) {
            int arm = boneIndex(bones, side);
            boundPart(trim, arm, [&](MeshBuilder& b, int m) { b.box(m, at[size_t(arm)] + glm::vec3(0, 0.06f, 0), {0.08f, 0.03f, 0.08f}); });
        }
    } else if (id == "hero_ember") {
        boundPart(trim, head, [&](MeshBuilder& b, int m) {
            for (int i = 0; i < 5; ++i)
                b.tube(m, h + glm::vec3(-0.08f + 0.04f * float(i), 0.2f, -0.02f),
                       h + glm::vec3(-0.12f + 0.06f * float(i), 0.3f, -0.08f), 0.03f, 6, 0.0f);
        });
        boundPart(suit, chest, [&](MeshBuilder& b, int m) { b.box(m, c + glm::vec3(0, 0.15f, 0), {0.13f, 0.04f, 0.13f}); });
    } else if (id == "hero_tide") {
        boundPart(trim, head, [&](MeshBuilder& b, int m) {
            b.sphere(m, h + glm::vec3(0, 0.2f, -0.01f), {0.125f, 0.07f, 0.125f}, 10, 5);
            b.box(m, h + glm::vec3(0, 0.17f, 0.14f), {0.1f, 0.01f, 0.06f}); // the peak
        });
        boundPart(trim, chest, [&](MeshBuilder& b, int m) { b.tube(m, c + glm::vec3(0, -0.25f, -0.26f), c + glm::vec3(0, 0.1f, -0.26f), 0.08f, 10); });
    } else if (id == "hero_moss") {
        boundPart(trim, head, [&](MeshBuilder& b, int m) {
            b.cylinder(m, h + glm::vec3(0, 0.22f, 0), 0.26f, 0.02f, 16);
            b.cylinder(m, h + glm::vec3(0, 0.24f, 0), 0.12f, 0.06f, 12, 0.09f);
        });
        boundPart(suit, chest, [&](MeshBuilder& b, int m) { b.box(m, c + glm::vec3(0, -0.2f, -0.22f), {0.2f, 0.3f, 0.02f}); });
    } else if (id == "hero_royal") {
        boundPart(trim, head, [&](MeshBuilder& b, int m) {
            b.cylinder(m, h + glm::vec3(0, 0.22f, 0), 0.12f, 0.04f, 12);
            for (int i = 0; i < 6; ++i) {
                float a = 2.0f * kPi * float(i) / 6.0f;
                b.box(m, h + glm::vec3(0.11f * std::sin(a), 0.28f, 0.11f * std::cos(a)), {0.015f, 0.025f, 0.015f});
            }
        });
        boundPart(suit, chest, [&](MeshBuilder& b, int m) { b.box(m, c + glm::vec3(0, -0.35f, -0.24f), {0.24f, 0.45f, 0.015f}); });
    }
}

Importers::Scene outfit(const Cosmetic& item) {
    const std::vector<BoneDef> bones = boneDefs();
    Importers::Scene scene;
    scene.source = "Kelmor Tavrok game folder";
    std::vector<glm::vec3> at = addSkeleton(scene, bones);
    auto material = [&](const char* name, const glm::vec4& colour) {
        Importers::Material m;
        m.name = name;
        m.baseColor = colour;
        scene.materials.push_back(m);
        return int32_t(scene.materials.size()) - 1;
    };
    const glm::vec4 suit(item.colour[0], item.colour[1], item.colour[2], 1.0f);
    Importers::Mesh mesh;
    mesh.name = item.id;
    mesh.primitives.resize(4);
    mesh.primitives[0].material = material("Suit", suit);
    mesh.primitives[1].material = material("Skin", {0.87f, 0.68f, 0.55f, 1});
    mesh.primitives[2].material = material("Boots", {0.15f, 0.13f, 0.12f, 1});
    auto between = [&](int prim, const char* bone, const char* child, float thickness) {
        int b = boneIndex(bones, bone), c = boneIndex(bones, child);
        limb(mesh.primitives[size_t(prim)], b, at[size_t(b)], at[size_t(c)], thickness);
    };
    between(0, "pelvis", "spine_01", 0.16f);
    between(0, "spine_01", "spine_02", 0.15f);
    between(0, "spine_02", "spine_03", 0.17f);
    between(0, "spine_03", "neck_01", 0.19f);
    between(1, "neck_01", "head", 0.05f);
    int head = boneIndex(bones, "head");
    limb(mesh.primitives[1], head, at[size_t(head)], at[size_t(head)] + glm::vec3(0, 0.24f, 0), 0.11f);
    for (const char* s : {"_l", "_r"}) {
        std::string side = s;
        auto name = [&](const char* base) { return std::string(base) + side; };
        between(0, name("clavicle").c_str(), name("upperarm").c_str(), 0.05f);
        between(0, name("upperarm").c_str(), name("lowerarm").c_str(), 0.055f);
        between(0, name("lowerarm").c_str(), name("hand").c_str(), 0.045f);
        between(1, name("hand").c_str(), name("middle_01").c_str(), 0.035f);
        between(0, name("thigh").c_str(), name("calf").c_str(), 0.075f);
        between(0, name("calf").c_str(), name("foot").c_str(), 0.06f);
        between(2, name("foot").c_str(), name("ball").c_str(), 0.055f);
        for (const char* finger : {"index", "middle", "ring", "pinky", "thumb"})
            between(1, (std::string(finger) + "_01" + side).c_str(), (std::string(finger) + "_03" + side).c_str(),
                    0.01f);
    }
    mesh.primitives[3].material = material("Trim", trimOf(item));
    addOutfitFeatures(item, bones, at, mesh);
    scene.meshes.push_back(mesh);

    Importers::Skin skin;
    skin.name = "Fighter";
    for (size_t i = 0; i < bones.size(); ++i) {
        skin.joints.push_back(int32_t(i));
        skin.inverseBindMatrices.push_back(glm::translate(glm::mat4(1.0f), -at[i]));
    }
    skin.skeleton = 0;
    scene.skins.push_back(skin);
    Importers::Node body;
    body.name = "Body";
    body.mesh = 0;
    body.skin = 0;
    scene.nodes.push_back(body);
    return scene;
}

// --- clips ------------------------------------------------------------------------------------------------------

struct Motion {
    const char* bone;
    glm::vec3 axis;
    float base; ///< degrees
    float amplitude; ///< degrees
    float cycles; ///< whole cycles over the clip for a loop
    float phase; ///< of a cycle, 0..1
};

struct ClipDef {
    std::string name;
    float duration; ///< seconds
    std::vector<Motion> motions;
    float pelvisDrop = 0.0f; ///< metres the pelvis sinks (crouch, death), eased in over the clip when not looping
    bool loop = true;
};

std::vector<Motion> walkCycle(float swing, float arm, float lean) {
    return {{"thigh_l", {1, 0, 0}, 0, swing, 1, 0},       {"thigh_r", {1, 0, 0}, 0, swing, 1, 0.5f},
            {"calf_l", {1, 0, 0}, 15, 15, 1, 0.25f},      {"calf_r", {1, 0, 0}, 15, 15, 1, 0.75f},
            {"upperarm_l", {0, 0, 1}, -70, 0, 1, 0},      {"upperarm_r", {0, 0, 1}, 70, 0, 1, 0},
            {"upperarm_l", {1, 0, 0}, 0, arm, 1, 0.5f},   {"upperarm_r", {1, 0, 0}, 0, arm, 1, 0},
            {"spine_01", {1, 0, 0}, lean, 2, 2, 0}};
}

std::vector<ClipDef> clipDefs() {
    const std::vector<Motion> armsDown = {{"upperarm_l", {0, 0, 1}, -70, 0, 1, 0}, {"upperarm_r", {0, 0, 1}, 70, 0, 1, 0}};
    const std::vector<Motion> rifle = {{"upperarm_r", {0, 1, 0}, -60, 0, 1, 0}, {"lowerarm_r", {0, 1, 0}, -30, 0, 1, 0},
                                       {"upperarm_l", {0, 1, 0}, 70, 0, 1, 0},  {"lowerarm_l", {0, 1, 0}, 40, 0, 1, 0}};
    auto with = [](std::vector<Motion> a, const std::vector<Motion>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto breathe = [](float amplitude) { return Motion{"spine_02", {1, 0, 0}, 0, amplitude, 1, 0}; };
    std::vector<ClipDef> clips = {
        {"idle", 3.0f, with(armsDown, {breathe(2)})},
        {"jog", 0.8f, walkCycle(30, 25, 6)},
        {"sprint", 0.6f, walkCycle(45, 40, 12)},
        {"walk_back", 1.0f, walkCycle(-20, 15, -3)},
        {"strafe_l", 0.9f, with(walkCycle(10, 10, 0), {{"pelvis", {0, 1, 0}, 40, 0, 1, 0}})},
        {"strafe_r", 0.9f, with(walkCycle(10, 10, 0), {{"pelvis", {0, 1, 0}, -40, 0, 1, 0}})},
        {"crouch_idle", 2.0f, with(armsDown, {{"thigh_l", {1, 0, 0}, -70, 0, 1, 0}, {"thigh_r", {1, 0, 0}, -70, 0, 1, 0},
                                               {"calf_l", {1, 0, 0}, 90, 0, 1, 0}, {"calf_r", {1, 0, 0}, 90, 0, 1, 0},
                                               breathe(2)}), 0.3f},
        {"crouch_walk", 1.0f, with(walkCycle(20, 10, 15), {{"calf_l", {1, 0, 0}, 60, 10, 1, 0}}), 0.3f},
        {"idle_rifle", 2.0f, with(rifle, {breathe(1.5f)})},
        {"idle_pistol", 2.0f, {{"upperarm_r", {0, 1, 0}, -80, 0, 1, 0}, {"upperarm_l", {0, 1, 0}, 80, 0, 1, 0}, breathe(1.5f)}},
        {"fire_rifle", 0.2f, with(rifle, {{"spine_03", {1, 0, 0}, 0, -4, 1, 0}}), 0, false},
        {"fire_pistol", 0.25f, {{"upperarm_r", {1, 0, 0}, 0, -10, 1, 0}}, 0, false},
        {"reload_rifle", 2.0f, with(rifle, {{"lowerarm_l", {0, 0, 1}, 0, 40, 1, 0}}), 0, false},
        {"reload_pistol", 1.4f, {{"lowerarm_l", {0, 0, 1}, 0, 50, 1, 0}, {"upperarm_r", {0, 1, 0}, -60, 0, 1, 0}}, 0, false},
        {"jump_air", 0.8f, with(armsDown, {{"thigh_l", {1, 0, 0}, -30, 5, 1, 0}, {"calf_l", {1, 0, 0}, 40, 5, 1, 0}})},
        {"freefall", 1.2f, {{"upperarm_l", {0, 0, 1}, -10, 8, 1, 0}, {"upperarm_r", {0, 0, 1}, 10, 8, 1, 0.5f},
                            {"thigh_l", {1, 0, 0}, 20, 6, 1, 0}, {"thigh_r", {1, 0, 0}, 20, 6, 1, 0.5f},
                            {"pelvis", {1, 0, 0}, 70, 0, 1, 0}}},
        {"glide", 1.5f, {{"upperarm_l", {0, 0, 1}, 20, 3, 1, 0}, {"upperarm_r", {0, 0, 1}, -20, 3, 1, 0},
                         {"thigh_l", {1, 0, 0}, 10, 10, 1, 0}, {"thigh_r", {1, 0, 0}, 10, 10, 1, 0.5f}}},
        {"swim", 1.2f, with(walkCycle(20, 60, 40), {{"pelvis", {1, 0, 0}, 60, 0, 1, 0}})},
        {"swim_idle", 2.0f, with(armsDown, {{"upperarm_l", {1, 0, 0}, 0, 25, 1, 0}, {"upperarm_r", {1, 0, 0}, 0, 25, 1, 0.5f}})},
        {"harvest", 0.7f, {{"upperarm_r", {1, 0, 0}, -60, 60, 1, 0}, {"spine_02", {0, 1, 0}, 0, 15, 1, 0}}, 0, false},
        {"consume", 1.0f, with(armsDown, {{"lowerarm_r", {0, 1, 0}, 0, -100, 1, 0.25f}}), 0, false},
        {"throw", 0.8f, {{"upperarm_r", {1, 0, 0}, -90, 80, 1, 0}}, 0, false},
        {"death_a", 1.2f, with(armsDown, {{"pelvis", {1, 0, 0}, 0, -85, 0.25f, 0}}), 0.8f, false},
        {"death_b", 1.2f, with(armsDown, {{"pelvis", {1, 0, 0}, 0, 85, 0.25f, 0}}), 0.8f, false},
        {"death_c", 1.2f, with(armsDown, {{"pelvis", {0, 0, 1}, 0, 85, 0.25f, 0}}), 0.8f, false},
        {"jump_land", 0.4f, with(armsDown, {{"thigh_l", {1, 0, 0}, 0, -40, 0.5f, 0}}), 0.15f, false},
        {"pickup", 0.8f, with(armsDown, {{"spine_01", {1, 0, 0}, 0, 45, 0.5f, 0}}), 0, false},
        {"open_chest", 1.0f, with(armsDown, {{"spine_01", {1, 0, 0}, 0, 30, 0.5f, 0},
                                             {"upperarm_r", {1, 0, 0}, 0, -60, 0.5f, 0}}), 0, false},
        // The lobby's fidgets.
        {"emote_foldarms", 3.0f, {{"upperarm_l", {0, 0, 1}, -60, 0, 1, 0}, {"upperarm_r", {0, 0, 1}, 60, 0, 1, 0},
                                  {"lowerarm_l", {0, 1, 0}, 110, 0, 1, 0}, {"lowerarm_r", {0, 1, 0}, -110, 0, 1, 0},
                                  breathe(2)}},
        {"emote_nod", 1.5f, with(armsDown, {{"head", {1, 0, 0}, 0, 15, 2, 0}}), 0, false},
    };
    // Emotes: the default eight and the store's, each a dance of its own speed and arm swing.
    std::vector<std::string> emotes = defaultEmotes();
    for (const Cosmetic& item : cosmetics())
        if (std::string(item.type) == "emote")
            emotes.push_back(emoteClipOf(item));
    std::sort(emotes.begin(), emotes.end());
    emotes.erase(std::unique(emotes.begin(), emotes.end()), emotes.end());
    for (size_t i = 0; i < emotes.size(); ++i) {
        float k = float(i % 5);
        clips.push_back({emotes[i], 2.0f + 0.25f * k,
                         {{"upperarm_l", {0, 0, 1}, -20, 40 + 5 * k, 2, 0},
                          {"upperarm_r", {0, 0, 1}, 20, 40 + 5 * k, 2, 0.5f},
                          {"spine_02", {0, 1, 0}, 0, 15 + 2 * k, 1, 0},
                          {"thigh_l", {1, 0, 0}, -10, 15, 2, 0},
                          {"thigh_r", {1, 0, 0}, -10, 15, 2, 0.5f},
                          {"head", {0, 0, 1}, 0, 8, 2, 0.25f}}});
    }
    return clips;
}

Importers::Animation sampleClip(const ClipDef& clip, const std::vector<BoneDef>& bones) {
    Importers::Animation animation;
    animation.name = clip.name;
    const int keys = std::max(2, int(std::lround(clip.duration * 30.0f)) + 1);
    // One rotation channel per moved bone, the bone's motions multiplied in list order.
    std::vector<std::string> moved;
    for (const Motion& m : clip.motions)
        if (std::find(moved.begin(), moved.end(), m.bone) == moved.end())
            moved.push_back(m.bone);
    for (const std::string& bone : moved) {
        Importers::Channel channel;
        channel.node = boneIndex(bones, bone);
        channel.path = Importers::Rotation;
        for (int k = 0; k < keys; ++k) {
            float t = float(k) / float(keys - 1);
            glm::quat q(1, 0, 0, 0);
            for (const Motion& m : clip.motions) {
                if (bone != m.bone)
                    continue;
                float wave = std::sin(2.0f * kPi * (m.cycles * t + m.phase));
                if (!clip.loop && m.cycles < 1.0f)
                    wave = std::sin(0.5f * kPi * std::min(1.0f, t / std::max(m.cycles * 4.0f, 1e-3f)));
                float angle = glm::radians(m.base + m.amplitude * wave);
                q = q * glm::angleAxis(angle, glm::normalize(m.axis));
            }
            channel.times.push_back(clip.duration * t);
            channel.values.push_back({q.x, q.y, q.z, q.w});
        }
        animation.channels.push_back(channel);
    }
    Importers::Channel pelvis;
    pelvis.node = boneIndex(bones, "pelvis");
    pelvis.path = Importers::Translation;
    const glm::vec3 rest = bones[size_t(pelvis.node)].offset;
    for (int k = 0; k < keys; ++k) {
        float t = float(k) / float(keys - 1);
        float drop = clip.loop ? clip.pelvisDrop : clip.pelvisDrop * std::min(1.0f, t * 2.0f);
        float bob = clip.loop ? 0.01f * (1.0f - std::cos(4.0f * kPi * t)) : 0.0f;
        pelvis.times.push_back(clip.duration * t);
        pelvis.values.push_back({rest.x, rest.y - drop + bob, rest.z, 0});
    }
    animation.channels.push_back(pelvis);
    return animation;
}

} // namespace

std::vector<std::string> fighterBoneNames() {
    std::vector<std::string> names;
    for (const BoneDef& bone : boneDefs())
        names.push_back(bone.name);
    return names;
}

std::vector<std::string> fighterClipNames() {
    std::vector<std::string> names;
    for (const ClipDef& clip : clipDefs())
        names.push_back(clip.name);
    return names;
}

Importers::Scene fighterOutfit(const Cosmetic& item) {
    return outfit(item);
}

Importers::Scene fighterAnimationLibrary() {
    const std::vector<BoneDef> bones = boneDefs();
    Importers::Scene scene;
    scene.source = "Kelmor Tavrok game folder";
    addSkeleton(scene, bones);
    for (const ClipDef& clip : clipDefs())
        scene.animations.push_back(sampleClip(clip, bones));
    return scene;
}

void writeFighters(GameOutput& out) {
    for (const Cosmetic& item : cosmetics())
        if (std::string(item.type) == "skin")
            out.writeGlb(std::string("assets/tavrok/characters/") + item.id + ".glb", outfit(item));
    out.writeGlb("assets/tavrok/characters/tavrok_anims.glb", fighterAnimationLibrary());
}

} // namespace GameGen
