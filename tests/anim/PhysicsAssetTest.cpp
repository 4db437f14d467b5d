// Physics assets: the ".kphys" form, its checks in one sentence, collision
// pairs and the cached loader.

#include "anim/AnimJson.h"
#include "anim/PhysicsAssets.h"

#include "AnimTestModels.h"
#include "TestSupport.h"
#include "assets/Assets.h"
#include "core/Log.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Anim;
using nlohmann::json;

namespace {

std::string readError(const std::string& text, const ModelAsset* model = nullptr) {
    PhysicsAsset asset;
    std::string error;
    if (!asset.fromJson(json::parse(text), &error))
        return error;
    if (model && !asset.validate(model, &error))
        return error;
    return "ok";
}

} // namespace

TEST(PhysicsAssets, ReadFailuresInOneSentence) {
    auto model = AnimTest::humanoid();
    const std::string head = R"({"type": "physics_asset", )";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {R"({"type": "ragdoll"})", "not a Physics Asset (\"type\": \"physics_asset\")"},
        {"[1]", "not a Physics Asset (\"type\": \"physics_asset\")"},
        {"{}", "not a Physics Asset (\"type\": \"physics_asset\")"},
        {head + R"("bodies": []})", "ok"},
        {head + R"("bodies": [{"bone": "Hips"}, {"bone": "Hips"}]})", "two bodies on the bone Hips"},
        {head + R"("bodies": [{"bone": "Hips"}, {"bone": ""}]})", "body 2 follows no bone"},
        {head + R"("bodies": [{"bone": "Spine", "mass": 0}]})", "the body on Spine has no mass"},
        {head + R"("bodies": [{"bone": "Spine", "mass": -1}, {"bone": ""}]})", "the body on Spine has no mass"},
        {head + R"("bodies": [{"bone": "Tail"}]})", "the bone Tail is not in the model"},
        {head + R"("bodies": [{"bone": "Spine"}], "constraints": [{"parent": "Spine", "child": "Spine"}]})",
         "the joint on Spine joins the body to itself"},
        {head + R"("bodies": [{"bone": "Spine"}], "constraints": [{"parent": "Spine", "child": "Tail"}]})",
         "the joint Spine - Tail joins a bone without a body"},
        {head +
             R"("bodies": [{"bone": "Spine"}, {"bone": "Hips"}], "constraints": [{"parent": "Hips", "child": "Spine"}]})",
         "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readError(c.text, model.get()), c.message) << c.text;

    // Wrong JSON kinds fail with the library's text; nothing is thrown.
    for (const char* text :
         {R"({"type": 5})", R"({"type": "physics_asset", "selfCollision": 0})",
          R"({"type": "physics_asset", "bodies": [{"bone": "A", "mass": "2"}]})",
          R"({"type": "physics_asset", "bodies": [3]})", R"({"type": "physics_asset", "bodies": 3})"}) {
        std::string message;
        EXPECT_NO_THROW(message = readError(text));
        EXPECT_NE(message.find("type_error"), std::string::npos) << text << ": " << message;
    }
}

TEST(PhysicsAssets, DefaultsShapesAndExactRoundTrip) {
    PhysicsAsset asset;
    ASSERT_TRUE(asset.fromJson(
        json::parse(R"({"type": "physics_asset", "name": "R", "noCollide": [["a"], ["a", 3], ["Hips", "Spine"]],
        "bodies": [{"bone": "Hips", "shape": "Box", "center": [1, 2]}, {"bone": "Spine", "shape": "sphere", "linearDamping": 0.3},
                   {"bone": "Head", "shape": "box", "extents": [0.2, 0.3, 0.4], "rotation": [10, 20, 30.5]}],
        "constraints": [{"parent": "Hips", "child": "Spine", "swing1": 30}, {"parent": "Spine", "child": "Head"}]})")));
    EXPECT_EQ(asset.noCollide.size(), 1u);
    EXPECT_EQ(asset.bodies[0].shape, PhysicsAsset::Capsule);
    EXPECT_EQ(asset.bodies[0].center, glm::vec3(0.0f));
    EXPECT_EQ(asset.constraints[0].swing2, 30.0f);
    EXPECT_EQ(asset.constraints[1].swing1, 45.0f);
    EXPECT_EQ(asset.constraints[1].swing2, 45.0f);
    EXPECT_TRUE(asset.selfCollision);

    json j = json::parse(jsonFileText(asset.toJson()));
    EXPECT_TRUE(j["bodies"][0].contains("radius") && j["bodies"][0].contains("length"));
    EXPECT_FALSE(j["bodies"][0].contains("extents") || j["bodies"][0].contains("linearDamping"));
    EXPECT_TRUE(j["bodies"][1].contains("radius") && !j["bodies"][1].contains("length"));
    EXPECT_EQ(j["bodies"][1]["linearDamping"], 0.3);
    EXPECT_TRUE(j["bodies"][2].contains("extents") && !j["bodies"][2].contains("radius"));
    EXPECT_EQ(j["constraints"][0].size(), 8u);

    TestSupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(asset.save(dir.file("a.kphys"), &error)) << error;
    PhysicsAsset back;
    ASSERT_TRUE(back.load(dir.file("a.kphys"), &error)) << error;
    ASSERT_TRUE(back.save(dir.file("b.kphys"), &error)) << error;
    EXPECT_EQ(TestSupport::readFile(dir.file("a.kphys")), TestSupport::readFile(dir.file("b.kphys")));
    EXPECT_EQ(back.bodies[2].rotation, asset.bodies[2].rotation);
}

TEST(PhysicsAssets, CollisionPairsLiveInOnePlace) {
    PhysicsAsset asset;
    asset.bodies = {{"A"}, {"B"}, {"C"}};
    asset.constraints = {{"B", "A"}};
    asset.constraints[0].collide = true;
    asset.setCollision("A", "B", false);
    EXPECT_FALSE(asset.constraints[0].collide);
    EXPECT_TRUE(asset.noCollide.empty());
    for (int i = 0; i < 3; ++i)
        asset.setCollision("A", "C", false);
    ASSERT_EQ(asset.noCollide.size(), 1u);
    asset.setCollision("C", "A", true);
    EXPECT_TRUE(asset.noCollide.empty());
}

TEST(PhysicsAssets, LoaderCachesAndLogsOnce) {
    TestSupport::TempDir dir;
    Assets::setContentRoot(dir.path().string()); // the loader reads only inside the content's places
    clearPhysicsAssetCaches();
    auto count = [&] {
        int n = 0;
        for (const Log::Entry& e : Log::snapshot())
            n += e.verbosity == 1 &&
                 e.message.rfind("Physics Asset " + dir.file("missing.kphys") + ": cannot open", 0) == 0;
        return n;
    };
    EXPECT_EQ(loadPhysicsAsset(""), nullptr);
    EXPECT_EQ(loadPhysicsAsset(dir.file("missing.kphys")), nullptr);
    EXPECT_EQ(loadPhysicsAsset(dir.file("missing.kphys")), nullptr);
    EXPECT_EQ(count(), 1);
    clearPhysicsAssetCaches();
    EXPECT_EQ(loadPhysicsAsset(dir.file("missing.kphys")), nullptr);
    EXPECT_EQ(count(), 2);
    PhysicsAsset asset;
    ASSERT_TRUE(asset.save(dir.file("ok.kphys")));
    auto loaded = loadPhysicsAsset(dir.file("ok.kphys"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loadPhysicsAsset(dir.file("ok.kphys")), loaded);
    clearPhysicsAssetCaches();
}

TEST(PhysicsAssets, BodyGeometryAndLookups) {
    PhysicsAsset::Body capsule;
    capsule.rotation = {0, 0, 90};
    capsule.length = 0.4f;
    capsule.center = {1, 2, 3};
    PhysicsAsset::Body::Segment s = capsule.segment();
    EXPECT_NEAR(glm::length(s.a - glm::vec3(1.2f, 2, 3)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(s.b - glm::vec3(0.8f, 2, 3)), 0.0f, 1e-6f);
    EXPECT_EQ(s.radius, 0.05f);

    struct Box {
        glm::vec3 extents;
        glm::vec3 axis;
        float half, radius;
    } boxes[] = {{{0.2f, 0.6f, 0.2f}, {0, 1, 0}, 0.2f, 0.1f},
                 {{0.4f, 0.4f, 0.4f}, {1, 0, 0}, 0.0f, 0.2f},
                 {{0.2f, 0.2f, 0.8f}, {0, 0, 1}, 0.3f, 0.1f},
                 {{0.6f, 0.6f, 0.2f}, {1, 0, 0}, 0.2f, 0.1f},
                 {{0.2f, 0.6f, 0.6f}, {0, 1, 0}, 0.2f, 0.1f}};
    for (const Box& b : boxes) {
        PhysicsAsset::Body box;
        box.shape = PhysicsAsset::Box;
        box.extents = b.extents;
        s = box.segment();
        EXPECT_FLOAT_EQ(s.radius, b.radius);
        EXPECT_NEAR(glm::length(s.b - b.axis * b.half), 0.0f, 1e-6f) << b.extents.x << b.extents.y << b.extents.z;
    }
    PhysicsAsset::Body sphere;
    sphere.shape = PhysicsAsset::Sphere;
    sphere.center = {0, 1, 0};
    EXPECT_EQ(sphere.segment().a, sphere.segment().b);

    auto model = AnimTest::humanoid();
    PhysicsAsset asset;
    asset.bodies = {{"LeftArm"}, {"LeftHand"}, {"Hips"}, {"Spine1"}};
    asset.constraints = {{"Hips", "Spine1"}, {"LeftArm", "LeftHand"}};
    asset.constraints[1].collide = true;
    asset.noCollide = {{"LeftHand", "Hips"}};
    EXPECT_EQ(asset.parentBody(*model, asset.bodies[1]), 0); // the forearm has no body
    EXPECT_EQ(asset.parentBody(*model, asset.bodies[0]), 3);
    EXPECT_EQ(asset.parentBody(*model, asset.bodies[2]), -1);
    EXPECT_EQ(asset.findJoint(asset.bodies[3]), 0);
    EXPECT_EQ(asset.findBody("Spine1"), 3);
    EXPECT_FALSE(asset.bodiesCollide("Spine1", "Hips"));
    EXPECT_TRUE(asset.bodiesCollide("LeftHand", "LeftArm"));
    EXPECT_FALSE(asset.bodiesCollide("Hips", "LeftHand"));
    EXPECT_TRUE(asset.bodiesCollide("Hips", "LeftArm"));
    EXPECT_FALSE(asset.bodiesCollide("Hips", "Hips"));
    asset.selfCollision = false;
    EXPECT_FALSE(asset.bodiesCollide("Hips", "LeftArm"));

    EXPECT_EQ(rotationFromUp({0, 2, 0}), glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(rotationFromUp({0, -1, 0}), glm::vec4(0, 0, -1, -4.371139e-08f));
    const glm::vec3 d = glm::normalize(glm::vec3(1, 2, -3));
    const glm::vec4 q = rotationFromUp(d);
    const glm::vec3 up(0, 1, 0), u(q.x, q.y, q.z);
    const glm::vec3 turned = up + q.w * 2.0f * glm::cross(u, up) + glm::cross(u, 2.0f * glm::cross(u, up));
    EXPECT_NEAR(glm::length(turned - d), 0.0f, 1e-6f);
    EXPECT_EQ(defaultJointLimits(12), std::make_pair(30.0f, 15.0f));
    EXPECT_EQ(defaultJointLimits(BodyPart::UpperArm), std::make_pair(75.0f, 40.0f));
    EXPECT_STREQ(shapeName(7), "capsule");
}
