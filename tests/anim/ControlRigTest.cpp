// Control rigs: the file form with its reading rules and messages, the cached loader, key editing, the controls'
// evaluation (FK, two-bone IK, look-at, foot placement on a probed ground) and the bake into a clip.

#include "AnimTestModels.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include "anim/AnimJson.h"
#include "anim/ControlRig.h"
#include "anim/PoseSolvers.h"
#include "anim/QuatMath.h"
#include "anim/RigAssets.h"
#include "assets/Assets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using json = nlohmann::json;

float angleBetween(const glm::vec4& a, const glm::vec4& b) {
    const float d = std::min(1.0f, std::fabs(glm::dot(a, b)));
    return 2.0f * std::acos(d) * 57.29578f;
}

glm::vec3 nodePosition(const ModelAsset& model, const Pose& pose, const std::string& name) {
    std::vector<glm::mat4> m;
    model.globalMatrices(pose, m);
    return glm::vec3(m[size_t(model.findNode(name))][3]);
}

glm::vec4 nodeRotation(const ModelAsset& model, const Pose& pose, const std::string& name) {
    std::vector<glm::mat4> m;
    model.globalMatrices(pose, m);
    return Anim::rotationOf(m[size_t(model.findNode(name))]);
}

Anim::ControlRig::Control control(const std::string& name, int32_t type) {
    Anim::ControlRig::Control c;
    c.name = name;
    c.type = type;
    return c;
}

TEST(ControlRigFiles, ReadingRulesAndByteIdenticalRoundTrip) {
    const json document = json::parse(R"({
        "type": "control_rig", "name": "Rig", "model": "m.glb", "ikRig": "r", "skeleton": "",
        "controls": [
            {"name": "Fk"},
            {"name": "Arm", "type": "ik", "chain": "LeftArm", "root": "a", "mid": "b", "end": "c", "target": [1, 2]},
            {"name": "Look0", "type": "look_at", "chainLength": 0},
            {"name": "Look20", "type": "look_at", "chainLength": 20, "target": "far"},
            {"name": "Look37", "type": "look_at", "chainLength": 3.7, "aimAxis": [1, 0, 0, 9]},
            {"name": "Feet", "type": "foot_placement", "maxStep": 0.3}
        ],
        "animation": {"baseClip": "Idle", "duration": 0, "fps": 500,
                      "tracks": [{"control": "Fk", "keys": [{"time": 2}, {"time": 1, "weight": 0.5},
                                                           {"time": 1, "weight": 0.25}]},
                                 {"control": "Empty"}]}
    })");
    Anim::ControlRig rig;
    std::string error;
    ASSERT_TRUE(Anim::controlRigFromJson(rig, document, &error)) << error;
    ASSERT_EQ(rig.controls.size(), 6u);
    EXPECT_EQ(rig.controls[0].type, Anim::FK);
    EXPECT_EQ(rig.controls[1].chain, "LeftArm");
    EXPECT_EQ(rig.controls[1].end, "c");
    EXPECT_EQ(rig.controls[1].target, glm::vec3(0.0f)); // fewer than three elements keep the default
    EXPECT_EQ(rig.controls[2].chainLength, 1);
    EXPECT_EQ(rig.controls[3].chainLength, 8);
    EXPECT_EQ(rig.controls[3].target, glm::vec3(0.0f));
    EXPECT_EQ(rig.controls[4].chainLength, 3);
    EXPECT_EQ(rig.controls[4].aimAxis, glm::vec3(1, 0, 0));
    EXPECT_EQ(rig.controls[2].aimAxis, glm::vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(rig.duration, 0.01f);
    EXPECT_FLOAT_EQ(rig.fps, 240.0f);
    ASSERT_EQ(rig.tracks.size(), 2u);
    ASSERT_EQ(rig.tracks[0].keys.size(), 3u);
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[0].weight, 0.5f); // equal times keep their file order
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[1].weight, 0.25f);
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[2].time, 2.0f);

    const json written = Anim::controlRigToJson(rig);
    EXPECT_TRUE(written["controls"][1].contains("chain"));
    EXPECT_FALSE(written["controls"][1].contains("root")); // a chain wins over the three bones
    EXPECT_TRUE(written["controls"][2]["chainLength"].is_number_integer());
    EXPECT_FALSE(written["controls"][5].contains("bone"));

    TestSupport::TempDir dir;
    ASSERT_TRUE(Anim::writeControlRigFile(rig, dir.file("a.kctrlrig"), &error)) << error;
    Anim::ControlRig again;
    ASSERT_TRUE(Anim::readControlRigFile(again, dir.file("a.kctrlrig"), &error)) << error;
    ASSERT_TRUE(Anim::writeControlRigFile(again, dir.file("b.kctrlrig"), &error)) << error;
    EXPECT_EQ(TestSupport::readFile(dir.file("a.kctrlrig")), TestSupport::readFile(dir.file("b.kctrlrig")));

    // An "animation" that is not an object keeps the defaults.
    ASSERT_TRUE(Anim::controlRigFromJson(rig, json::parse(R"({"type": "control_rig", "animation": []})"), &error));
    EXPECT_FLOAT_EQ(rig.duration, 1.0f);
    EXPECT_FLOAT_EQ(rig.fps, 30.0f);
}

TEST(ControlRigFiles, FailuresNameTheirReason) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"type": "skeleton"})", "not a Control Rig (\"type\": \"control_rig\")"},
        {R"([1, 2])", "not a Control Rig (\"type\": \"control_rig\")"},
        {R"({"type": "control_rig", "controls": [{"name": "X", "type": "spin"}]})", "unknown control type in X"},
        {R"({"type": "control_rig", "controls": [{"type": "spin"}]})", "unknown control type in "},
        {R"({"type": "control_rig", "controls": [{"type": "ik"}]})", "a control has no name"},
    };
    for (const auto& c : cases) {
        Anim::ControlRig rig;
        std::string error;
        EXPECT_FALSE(Anim::controlRigFromJson(rig, json::parse(c.text), &error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
    Anim::ControlRig rig;
    std::string error;
    EXPECT_FALSE(Anim::controlRigFromJson(
        rig, json::parse(R"({"type": "control_rig", "controls": [{"name": "A", "weight": "heavy"}]})"), &error));
    EXPECT_NE(error.find("type must be number"), std::string::npos) << error; // the JSON library's own message
}

TEST(ControlRigFiles, LoaderCachesFailuresAndNewFilesTakeTheirStem) {
    TestSupport::TempDir dir;
    Assets::setContentRoot(dir.path().string());
    Anim::clearControlRigCache();
    Log::clear();
    const std::string missing = dir.file("Missing.kctrlrig");
    EXPECT_EQ(Anim::loadControlRig(missing), nullptr);
    EXPECT_EQ(Anim::loadControlRig(missing), nullptr);
    EXPECT_EQ(TestSupport::countLoggedStarting("Control Rig " + missing + ": "), 1u);

    std::string error;
    ASSERT_TRUE(Anim::createControlRigFile(dir.file("Hero.kctrlrig"), &error)) << error;
    const auto hero = Anim::loadControlRig(dir.file("Hero.kctrlrig"));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->name, "Hero");
    EXPECT_TRUE(hero->controls.empty());
    EXPECT_EQ(Anim::loadControlRig(dir.file("Hero.kctrlrig")), hero); // shared from the cache

    ASSERT_TRUE(Anim::createControlRigFile(missing, &error));
    EXPECT_EQ(Anim::loadControlRig(missing), nullptr); // the failure stays cached ...
    Anim::clearControlRigCache();
    EXPECT_NE(Anim::loadControlRig(missing), nullptr); // ... until the cache is emptied
    Anim::clearControlRigCache();
}

TEST(ControlRigKeys, HalfAFrameDecidesBetweenOverwriteAndInsert) {
    Anim::ControlRig rig;
    rig.fps = 30.0f;
    Anim::ControlRig::Control c = control("Fk", Anim::FK);
    c.rotation = glm::vec3(0, 10, 0);
    rig.setKey(c, 1.0f);
    c.rotation = glm::vec3(0, 20, 0);
    rig.setKey(c, 1.01f); // within 1/60 s: overwrites, the time stays
    ASSERT_EQ(rig.tracks.size(), 1u);
    ASSERT_EQ(rig.tracks[0].keys.size(), 1u);
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[0].time, 1.0f);
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[0].rotation.y, 20.0f);
    rig.setKey(c, 1.02f); // beyond it: a new key after
    ASSERT_EQ(rig.tracks[0].keys.size(), 2u);
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[1].time, 1.02f);
    rig.setKey(c, -3.0f); // negative times key at 0, first
    EXPECT_FLOAT_EQ(rig.tracks[0].keys[0].time, 0.0f);
    EXPECT_TRUE(rig.removeKey("Fk", 1.01f));
    EXPECT_FALSE(rig.removeKey("Fk", 0.5f));
    EXPECT_FALSE(rig.removeKey("Other", 0.0f));
    EXPECT_EQ(rig.tracks[0].keys.size(), 2u);

    // Sampling between keys at 1 s (y 0) and 2 s (y 90).
    Anim::ControlRig sampled;
    sampled.controls.push_back(control("Fk", Anim::FK));
    sampled.tracks.push_back({"Fk", {{1.0f, {0, 0, 0}, {}, {}, 1.0f}, {2.0f, {0, 90, 0}, {}, {}, 1.0f}}});
    for (const auto& [time, y] : {std::pair{0.5f, 0.0f}, {1.5f, 45.0f}, {3.0f, 90.0f}})
        EXPECT_FLOAT_EQ(Anim::controlsAt(sampled, time)[0].rotation.y, y) << time;
}

TEST(ControlRigEvaluation, FKWeightsClampAndTurnInTheBonesFrame) {
    auto model = AnimTest::threeBones();
    const auto rig = Anim::ikRigFor(model, "");
    for (const auto& [weight, degrees] : {std::pair{0.5f, 45.0f}, {3.0f, 90.0f}, {0.0f, 0.0f}}) {
        Anim::ControlRig::Control fk = control("Fk", Anim::FK);
        fk.bone = "Mid";
        fk.rotation = glm::vec3(0, 90, 0);
        fk.weight = weight;
        Pose pose = model->restPose();
        Anim::ControlRigState state;
        Anim::evaluateControlRig(*model, *rig, {fk}, Anim::ControlRigContext(), state, pose);
        EXPECT_NEAR(angleBetween(pose.rotations[1], AnimMath::identityQuat), degrees, 1e-3f) << weight;
        EXPECT_NEAR(pose.rotations[1].y, std::sin(degrees * 0.5f * 0.017453292f), 1e-5f) << "about Y";
    }
    // An override with weight 0 switches the control off; the pose must hold one entry per node.
    Anim::ControlRig::Control fk = control("Fk", Anim::FK);
    fk.bone = "Mid";
    fk.rotation = glm::vec3(0, 90, 0);
    std::map<std::string, Anim::ControlOverride> overrides{{"Fk", {{0, 0, 0}, 0.0f, false, true, true}}};
    Anim::ControlRigContext context;
    context.overrides = &overrides;
    Pose pose = model->restPose();
    Anim::ControlRigState state;
    Anim::evaluateControlRig(*model, *rig, {fk}, context, state, pose);
    EXPECT_EQ(pose.rotations[1], AnimMath::identityQuat);
    Pose shortPose;
    Anim::evaluateControlRig(*model, *rig, {fk}, Anim::ControlRigContext(), state, shortPose);
    EXPECT_TRUE(shortPose.rotations.empty());
}

TEST(ControlRigEvaluation, IKUsesTheLastThreeBonesOfAChain) {
    // A five-bone chain straight up the Y axis.
    auto model = std::make_shared<ModelAsset>();
    for (int i = 0; i < 5; ++i)
        model->nodes.push_back(AnimTest::node("B" + std::to_string(i), i - 1, i == 0 ? glm::vec3(0) : glm::vec3(0, 1, 0.05f)));
    AnimTest::link(*model);
    Anim::IKRig rig;
    rig.chains = {{"Long", "B0", "B4", ""}, {"Short", "B3", "B4", ""}};
    const glm::vec3 goal(0.0f, 3.0f, 1.2f);
    for (const auto& [chain, moves] : {std::pair{"Long", true}, {"Short", false}}) {
        Anim::ControlRig::Control ik = control("Ik", Anim::IK);
        ik.chain = chain;
        ik.target = goal;
        Pose pose = model->restPose();
        Anim::ControlRigState state;
        Anim::evaluateControlRig(*model, rig, {ik}, Anim::ControlRigContext(), state, pose);
        if (moves) {
            EXPECT_NEAR(glm::distance(nodePosition(*model, pose, "B4"), goal), 0.0f, 1e-3f);
            EXPECT_EQ(pose.rotations[0], AnimMath::identityQuat); // bones above the last three stay
            EXPECT_EQ(pose.rotations[1], AnimMath::identityQuat);
            EXPECT_NE(pose.rotations[2], AnimMath::identityQuat);
            EXPECT_NEAR(glm::distance(state.targets[0], goal), 0.0f, 1e-5f);
        } else {
            for (const glm::vec4& r : pose.rotations)
                EXPECT_EQ(r, AnimMath::identityQuat);
        }
    }
}

TEST(ControlRigEvaluation, LookAtIsCappedAndSharedAlongItsChain) {
    auto model = AnimTest::threeBones(); // Root -> Mid -> Tip
    const auto rig = Anim::ikRigFor(model, "");
    Anim::ControlRig::Control look = control("Look", Anim::LookAt);
    look.bone = "Mid";
    look.aimAxis = glm::vec3(0.0f); // counts as +Z
    look.target = glm::vec3(0.0f, 1.0f, -5.0f); // straight behind the +Z axis
    look.maxAngle = 30.0f;
    look.chainLength = 3; // Mid has one ancestor: two bones share the turn
    Pose pose = model->restPose();
    Anim::ControlRigState state;
    Anim::evaluateControlRig(*model, *rig, {look}, Anim::ControlRigContext(), state, pose);
    EXPECT_NEAR(angleBetween(nodeRotation(*model, pose, "Mid"), AnimMath::identityQuat), 30.0f, 1e-2f);
    EXPECT_NEAR(angleBetween(pose.rotations[0], AnimMath::identityQuat), 15.0f, 1e-2f);
    EXPECT_NEAR(angleBetween(pose.rotations[1], AnimMath::identityQuat), 15.0f, 1e-2f);
}

TEST(ControlRigBake, FramesCoverTheDurationAndTracksTurnTheBone) {
    auto model = AnimTest::threeBones();
    const auto ik = Anim::ikRigFor(model, "");
    Anim::ControlRig rig;
    Anim::ControlRig::Control fk = control("Fk", Anim::FK);
    fk.bone = "Mid";
    rig.controls.push_back(fk);
    rig.tracks.push_back({"Fk", {{0.0f, {0, 0, 0}, {}, {}, 1.0f}, {2.0f, {0, 180, 0}, {}, {}, 1.0f}}});
    for (const auto& [duration, frames] : {std::pair{2.0f, 61u}, {0.01f, 2u}}) {
        rig.duration = duration;
        const AnimClip clip = Anim::bakeControlRig(*model, rig, *ik, "Baked", nullptr);
        EXPECT_EQ(clip.name, "Baked");
        ASSERT_EQ(clip.channels.size(), 1u) << duration;
        EXPECT_EQ(clip.channels[0].times.size(), frames) << duration;
        EXPECT_FLOAT_EQ(clip.channels[0].times.back(), duration);
    }
    rig.duration = 1.0f;
    rig.tracks[0].keys[1] = {1.0f, {0, 90, 0}, {}, {}, 1.0f};
    const AnimClip clip = Anim::bakeControlRig(*model, rig, *ik, "Turn", nullptr);
    ASSERT_EQ(clip.channels.size(), 1u);
    const auto& values = clip.channels[0].values;
    ASSERT_EQ(values.size(), 31u);
    EXPECT_NEAR(angleBetween(values[0], values[1]), 3.0f, 1e-3f); // 3 degrees a frame
    EXPECT_NEAR(angleBetween(values[0], values[30]), 90.0f, 1e-3f);

    Anim::ControlRig still; // no tracks, no base clip, controls that change nothing
    EXPECT_TRUE(Anim::bakeControlRig(*model, still, *ik, "Still", nullptr).channels.empty());
}

/// A humanoid standing on ground whose height under each foot the test sets; the probe records its calls.
struct FootPlacementRig {
    std::shared_ptr<ModelAsset> model = AnimTest::humanoid();
    std::shared_ptr<const Anim::IKRig> ik = Anim::ikRigFor(model, "");
    Anim::ControlRig::Control feet = control("Feet", Anim::FootPlacement);
    float groundLeft = 0.0f, groundRight = 0.0f;
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float lastLength = 0.0f;
    Anim::ControlRigState state;
    Anim::ControlRigContext context;

    FootPlacementRig() {
        feet.speed = 0.0f;
        context.hasWorld = true;
        context.groundProbe = [this](const glm::vec3& origin, float length, glm::vec3& hit, glm::vec3& n) {
            lastLength = length;
            hit = glm::vec3(origin.x, origin.x > 0.0f ? groundLeft : groundRight, origin.z);
            n = normal;
            return true;
        };
    }
    Pose evaluate(float weight = 1.0f) {
        Pose pose = model->restPose();
        feet.weight = weight;
        Anim::evaluateControlRig(*model, *ik, {feet}, context, state, pose);
        return pose;
    }
};

TEST(FootPlacement, FeetReachTheGroundAndThePelvisOnlyGoesDown) {
    const struct {
        float left, right, footHeight;
        float leftOffset, rightOffset, pelvis;
    } cases[] = {
        {-0.2f, 0.0f, 0.0f, -0.2f, 0.0f, -0.2f}, // the right leg bends to keep its foot in place
        {-1.0f, 0.0f, 0.0f, -0.45f, 0.0f, -0.45f}, // capped at maxStep
        {0.3f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f}, // a step up leaves the pelvis
        {0.0f, 0.0f, 0.1f, 0.1f, 0.1f, 0.0f}, // the sole's height lifts both feet
    };
    for (const auto& c : cases) {
        FootPlacementRig rig;
        rig.groundLeft = c.left;
        rig.groundRight = c.right;
        rig.feet.footHeight = c.footHeight;
        const Pose rest = rig.model->restPose();
        const Pose pose = rig.evaluate();
        EXPECT_NEAR(rig.state.leftFootOffset, c.leftOffset, 1e-5f) << c.left;
        EXPECT_NEAR(rig.state.rightFootOffset, c.rightOffset, 1e-5f) << c.left;
        EXPECT_NEAR(rig.state.pelvisOffset, c.pelvis, 1e-5f) << c.left;
        const glm::vec3 hips = nodePosition(*rig.model, pose, "Hips") - nodePosition(*rig.model, rest, "Hips");
        EXPECT_NEAR(hips.y, c.pelvis, 1e-4f) << c.left;
        for (const auto& [foot, offset] : {std::pair{"LeftFoot", c.leftOffset}, {"RightFoot", c.rightOffset}}) {
            const glm::vec3 moved = nodePosition(*rig.model, pose, foot) - nodePosition(*rig.model, rest, foot);
            EXPECT_NEAR(moved.y, offset, 2e-3f) << foot << " " << c.left;
        }
    }
}

TEST(FootPlacement, SmoothingSlopesScaleAndMissingWorld) {
    FootPlacementRig rig;
    rig.feet.speed = 12.0f;
    rig.context.deltaTime = 1.0f / 60.0f;
    rig.evaluate(); // flat: takes the offsets at once
    rig.groundLeft = -0.2f;
    rig.evaluate();
    EXPECT_NEAR(rig.state.leftFootOffset, -0.2f * (1.0f - std::exp(-0.2f)), 1e-6f); // 0.819 of the gap remains

    for (const auto& [weight, tilt] : {std::pair{1.0f, 35.0f}, {0.5f, 17.5f}}) {
        FootPlacementRig slope;
        slope.normal = glm::vec3(std::sin(50.0f * 0.017453292f), std::cos(50.0f * 0.017453292f), 0.0f);
        slope.groundLeft = -0.2f;
        const Pose straight = [&] {
            FootPlacementRig flat;
            flat.groundLeft = -0.2f;
            return flat.evaluate(weight);
        }();
        const Pose tilted = slope.evaluate(weight);
        EXPECT_NEAR(angleBetween(nodeRotation(*slope.model, tilted, "RightFoot"),
                                 nodeRotation(*slope.model, straight, "RightFoot")),
                    tilt, 0.05f)
            << weight;
        EXPECT_NEAR(slope.state.pelvisOffset * weight, -0.2f * weight, 1e-5f);
        const glm::vec3 hips = nodePosition(*slope.model, tilted, "Hips") - glm::vec3(0, 1, 0);
        EXPECT_NEAR(hips.y, -0.2f * weight, 1e-4f) << "the pelvis moves by the weight";
    }

    FootPlacementRig scaled;
    scaled.context.worldMatrix = glm::mat4(glm::mat3(2.0f));
    scaled.evaluate();
    EXPECT_NEAR(scaled.lastLength, 1.8f, 1e-5f); // probes twice 0.9

    FootPlacementRig noWorld;
    noWorld.context.hasWorld = false;
    noWorld.groundLeft = -0.3f;
    const Pose pose = noWorld.evaluate();
    for (size_t i = 0; i < pose.rotations.size(); ++i)
        EXPECT_EQ(pose.rotations[i], noWorld.model->nodes[i].rotation);
    EXPECT_FALSE(noWorld.state.initialized);
}

} // namespace
