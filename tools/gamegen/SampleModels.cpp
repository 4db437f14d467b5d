// The engine's sample models under "assets/models/" (the start-up table of sample meshes names them): the
// mannequin (a fighter in grey with a few clips), the expressive robot (clips and face shapes), the fox (a
// four-legged walker) and the brick wall with its colour and normal maps. Also the combat bots' behaviour tree.

#include "gamegen/Cosmetics.h"
#include "gamegen/Equipment.h"
#include "gamegen/Fighters.h"
#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"
#include "gamegen/Rig.h"

#include "game/data/GameAssets.h"
#include "scene/gameplay/data/CombatBotTree.h"

#include <nlohmann/json.hpp>

namespace GameGen {

namespace {

Importers::Scene mannequin() {
    Cosmetic grey = cosmetics().front();
    grey.id = "Mannequin";
    grey.colour[0] = grey.colour[1] = grey.colour[2] = 0.55f;
    Importers::Scene scene = fighterOutfit(grey);
    // The library's skeleton is the outfit's, node for node, so its clips apply as they are.
    for (const Importers::Animation& clip : fighterAnimationLibrary().animations)
        if (clip.name == "idle" || clip.name == "jog" || clip.name == "sprint" || clip.name == "emote_wave")
            scene.animations.push_back(clip);
    return scene;
}

/// A robot 1.5 m tall: clips "Idle", "Walking", "Wave" and the face shapes "Angry", "Surprised", "Sad".
Importers::Scene robot() {
    MeshBuilder b("RobotExpressive");
    Rig rig(b);
    int shell = b.material("Shell", glm::vec4(0.85f, 0.72f, 0.2f, 1), 0.6f, 0.35f);
    int joint = b.material("Joints", glm::vec4(0.2f, 0.2f, 0.22f, 1), 0.8f, 0.4f);
    int face = b.material("Face", glm::vec4(0.05f, 0.05f, 0.06f, 1), 0.0f, 0.2f);
    int body = rig.bone("Body", -1, {0, 0.75f, 0});
    b.box(shell, rig.at(body) + glm::vec3(0, 0.2f, 0), {0.25f, 0.28f, 0.18f});
    int head = rig.bone("Head", body, {0, 0.5f, 0});
    b.box(shell, rig.at(head) + glm::vec3(0, 0.14f, 0), {0.2f, 0.16f, 0.18f});
    b.box(face, rig.at(head) + glm::vec3(0, 0.14f, 0.181f), {0.15f, 0.1f, 0.005f});
    // The mouth: a bar whose face shapes open, tilt and droop it.
    int mouth = b.material("Mouth", glm::vec4(0.3f, 0.9f, 1.0f, 1), 0.0f, 0.3f);
    b.scene().materials[size_t(mouth)].emissive = {0.2f, 0.8f, 1.0f};
    b.box(mouth, rig.at(head) + glm::vec3(0, 0.09f, 0.19f), {0.06f, 0.012f, 0.004f});
    Importers::Primitive& lips = b.primitiveOf(mouth);
    const glm::vec3 centre = rig.at(head) + glm::vec3(0, 0.09f, 0.19f);
    std::vector<glm::vec3> angry, surprised, sad;
    for (const glm::vec3& p : lips.positions) {
        glm::vec3 d = p - centre;
        angry.push_back({0, d.x * 0.3f, 0});
        surprised.push_back({0, d.y * 2.5f, 0});
        sad.push_back({0, -std::abs(d.x) * 0.4f + 0.01f, 0});
    }
    lips.targetPositions = {angry, surprised, sad};
    b.mesh().targetNames = {"Angry", "Surprised", "Sad"};
    int arms[2], legs[2];
    for (int side = 0; side < 2; ++side) {
        float s = side == 0 ? 1.0f : -1.0f;
        arms[side] = rig.bone(side == 0 ? "Arm_L" : "Arm_R", body, {s * 0.3f, 0.4f, 0});
        b.box(joint, rig.at(arms[side]) + glm::vec3(s * 0.04f, -0.25f, 0), {0.05f, 0.25f, 0.05f});
        legs[side] = rig.bone(side == 0 ? "Leg_L" : "Leg_R", body, {s * 0.12f, -0.05f, 0});
        b.box(joint, rig.at(legs[side]) - glm::vec3(0, 0.35f, 0), {0.07f, 0.35f, 0.07f});
    }
    rig.finish();
    rig.clip("Idle", 2.0f, {{head, {0, 1, 0}, 0, 10, 1}, {arms[0], {0, 0, 1}, 5, 3, 1}, {arms[1], {0, 0, 1}, -5, -3, 1}});
    rig.clip("Walking", 1.0f, {{legs[0], {1, 0, 0}, 0, 30, 1}, {legs[1], {1, 0, 0}, 0, 30, 1, 0.5f},
                               {arms[0], {1, 0, 0}, 0, 25, 1, 0.5f}, {arms[1], {1, 0, 0}, 0, 25, 1}}, 0.03f);
    rig.clip("Wave", 2.0f, {{arms[1], {0, 0, 1}, -150, 20, 3}, {head, {0, 0, 1}, 0, 8, 1}});
    return b.scene();
}

/// A brick wall 2.5 m high, 4 m wide and 0.3 m thick, with the brick maps.
Importers::Scene brickWall(const std::string& colour, const std::string& normal) {
    MeshBuilder b("BrickWall");
    int brick = b.material("Brick", glm::vec4(1.0f), 0.0f, 0.85f);
    b.scene().materials[size_t(brick)].baseColorTexture = colour;
    b.scene().materials[size_t(brick)].normalTexture = normal;
    b.box(brick, {0, 1.25f, 0}, {2.0f, 1.25f, 0.15f});
    return b.scene();
}

} // namespace

void writeSampleModels(GameOutput& out) {
    out.writeGlb("assets/models/Mannequin.glb", mannequin());
    out.writeGlb("assets/models/RobotExpressive.glb", robot());
    Cosmetic fox = cosmetics().front();
    fox.type = "pet";
    fox.extra = "Fox";
    fox.colour[0] = 0.85f, fox.colour[1] = 0.45f, fox.colour[2] = 0.15f;
    out.writeGlb("assets/models/Fox.glb", petModelFor(fox));
    writeMaterialMaps(out, "assets/models/BrickWall_BaseColor.png", "assets/models/BrickWall_Normal.png", "brick");
    out.writeGlb("assets/models/BrickWall.glb",
                 brickWall(out.prepare("assets/models/BrickWall_BaseColor.png"), out.prepare("assets/models/BrickWall_Normal.png")));
    out.writeJson(tavrok::assets::kCombatBotTree, GameFramework::combatBotTree());
}

} // namespace GameGen
