// Attachments through whole update passes, and the editor fields through the scene's own entity writer, reader
// and actor copy.

#include "tools/actors/ActorTools.h"

#include "anim/runtime/AnimComponents.h"
#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"

#include <nlohmann/json.hpp>

#include "ActorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ActorTools;
using ActorTest::expectVec;

namespace {

entt::entity placed(Scene& scene, std::uint64_t uid, const glm::vec3& position,
                    const glm::vec3& rotation = glm::vec3(0.0f), const glm::vec3& scale = glm::vec3(1.0f)) {
    const entt::entity actor = scene.createEntity("A" + std::to_string(uid), uid);
    TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
    transform.position = position;
    transform.rotation = rotation;
    transform.scale = scale;
    return actor;
}

TransformComponent& transformOf(Scene& scene, entt::entity actor) {
    return scene.registry.get<TransformComponent>(actor);
}

/// The scene's hooks hold the actor tools for every test of this program.
struct Hooks {
    Hooks() { registerSceneHooks(Scene::hooks()); }
} hooks;

} // namespace

TEST(Attachments, RefusalsChangeNothing) {
    Scene scene;
    const entt::entity a = placed(scene, 1, glm::vec3(1.0f));
    const entt::entity b = placed(scene, 2, glm::vec3(2.0f));
    const entt::entity bare = scene.registry.create();
    scene.registry.emplace<TransformComponent>(bare);
    EXPECT_FALSE(attach(scene, a, a));
    EXPECT_FALSE(attach(scene, a, bare));
    EXPECT_FALSE(attach(scene, bare, a));
    ASSERT_TRUE(attach(scene, b, a));
    EXPECT_FALSE(attach(scene, a, b)); // would close a cycle
    EXPECT_FALSE(scene.registry.all_of<AttachComponent>(a));

    // A parent with 60 attach-ancestors is accepted, with 61 refused.
    std::vector<entt::entity> chain{placed(scene, 100, glm::vec3(0.0f))};
    for (std::uint64_t uid = 101; uid <= 161; ++uid) {
        chain.push_back(placed(scene, uid, glm::vec3(0.0f)));
        scene.registry.emplace<AttachComponent>(chain.back()).parent = uid - 1;
    }
    EXPECT_TRUE(attach(scene, placed(scene, 500, glm::vec3(0.0f)), chain[60]));
    const entt::entity refused = placed(scene, 501, glm::vec3(0.0f));
    EXPECT_FALSE(attach(scene, refused, chain[61]));
    EXPECT_FALSE(scene.registry.all_of<AttachComponent>(refused));
}

TEST(Attachments, AttachKeepsThePlaceAndTheOffsetReproducesIt) {
    Scene scene;
    // A uniform parent scale: the offset of a turned child below a stretched parent would need a shear.
    const entt::entity parent =
        placed(scene, 1, glm::vec3(3.0f, 1.0f, -2.0f), glm::vec3(10.0f, 40.0f, 5.0f), glm::vec3(1.5f));
    const entt::entity child =
        placed(scene, 2, glm::vec3(5.0f, 0.0f, 1.0f), glm::vec3(-20.0f, 15.0f, 30.0f), glm::vec3(1.0f));
    scene.registry.emplace<SocketAttachComponent>(child).parent = 1;
    const TransformComponent before = transformOf(scene, child);
    ASSERT_TRUE(attach(scene, child, parent));
    EXPECT_FALSE(scene.registry.all_of<SocketAttachComponent>(child)); // a socket or a plain attachment, not both
    EXPECT_EQ(transformOf(scene, child).position, before.position);
    const AttachComponent& link = scene.registry.get<AttachComponent>(child);
    EXPECT_EQ(link.parent, 1u);
    const glm::mat4 rebuilt =
        transformOf(scene, parent).matrix() * composeMatrix(link.position, link.rotation, link.scale);
    const glm::mat4 expected = before.matrix();
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(rebuilt[c][r], expected[c][r], 1e-4f);
        }
    }
    EXPECT_TRUE(updateAttachments(scene).empty()); // a placed attachment at rest writes nothing
}

TEST(Attachments, FiveDeepChainFollowsItsRootInOneUpdate) {
    Scene scene;
    std::vector<entt::entity> chain{placed(scene, 1, glm::vec3(0.0f))};
    for (std::uint64_t uid = 2; uid <= 6; ++uid) {
        chain.push_back(placed(scene, uid, glm::vec3(float(uid), 0.0f, 0.0f)));
    }
    // Attach from the leaf upwards so the update meets children before parents in the registry.
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
        ASSERT_TRUE(attach(scene, chain[i], chain[i - 1]));
    }
    transformOf(scene, chain[0]).position += glm::vec3(0.0f, 0.0f, 10.0f);
    transformOf(scene, chain[0]).rotation.y = 60.0f;
    const std::vector<entt::entity> moved = updateAttachments(scene);
    EXPECT_EQ(moved.size(), 5u);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        // Turned 60 degrees about +Y around the root: +X turns towards -Z.
        const float along = float(i + 1);
        expectVec(transformOf(scene, chain[i]).position, glm::vec3(0.5f * along, 0.0f, 10.0f - 0.8660254f * along),
                  1e-4f * along);
        EXPECT_NEAR(transformOf(scene, chain[i]).rotation.y, 60.0f, 1e-3f);
    }
    EXPECT_TRUE(updateAttachments(scene).empty());
}

TEST(Attachments, SmallChangesAreNotWrittenAndMovedChildrenKeepTheirPlace) {
    Scene scene;
    const entt::entity parent = placed(scene, 1, glm::vec3(0.0f));
    const entt::entity child = placed(scene, 2, glm::vec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(attach(scene, child, parent));
    transformOf(scene, parent).position.x = 0.000005f;
    EXPECT_TRUE(updateAttachments(scene).empty());
    EXPECT_EQ(transformOf(scene, child).position.x, 1.0f);
    transformOf(scene, parent).position.x = 0.00002f;
    EXPECT_EQ(updateAttachments(scene), std::vector<entt::entity>{child});

    // Someone moves the child: it stays, and follows the parent from its new place.
    transformOf(scene, child).position = glm::vec3(1.0f, 5.0f, 0.0f);
    EXPECT_TRUE(updateAttachments(scene).empty());
    EXPECT_EQ(transformOf(scene, child).position, glm::vec3(1.0f, 5.0f, 0.0f));
    transformOf(scene, parent).position = glm::vec3(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(updateAttachments(scene), std::vector<entt::entity>{child});
    expectVec(transformOf(scene, child).position, glm::vec3(11.0f, 5.0f, 0.0f));
}

TEST(Attachments, BrokenLinksGoAfterThePassAndCyclesDoNotFail) {
    Scene scene;
    const entt::entity gone = placed(scene, 1, glm::vec3(0.0f));
    const entt::entity orphan = placed(scene, 2, glm::vec3(4.0f));
    const entt::entity self = placed(scene, 3, glm::vec3(5.0f));
    const entt::entity shapeless = scene.createEntity("S", 4);
    scene.registry.remove<TransformComponent>(shapeless);
    const entt::entity hangs = placed(scene, 5, glm::vec3(6.0f));
    scene.registry.emplace<AttachComponent>(orphan).parent = 1;
    scene.registry.emplace<AttachComponent>(self).parent = 3;
    scene.registry.emplace<AttachComponent>(hangs).parent = 4;
    scene.destroyEntity(gone);
    const entt::entity a = placed(scene, 6, glm::vec3(0.0f));
    const entt::entity b = placed(scene, 7, glm::vec3(1.0f));
    scene.registry.emplace<AttachComponent>(a).parent = 7;
    scene.registry.emplace<AttachComponent>(b).parent = 6;
    updateAttachments(scene);
    for (const entt::entity broken : {orphan, self, hangs}) {
        EXPECT_FALSE(scene.registry.all_of<AttachComponent>(broken));
    }
    EXPECT_EQ(transformOf(scene, orphan).position, glm::vec3(4.0f));
    EXPECT_TRUE(scene.registry.all_of<AttachComponent>(a));
    EXPECT_TRUE(scene.registry.all_of<AttachComponent>(b));
}

TEST(EditorFields, RoundTripThroughTheSceneAndCopies) {
    Scene scene;
    const entt::entity parent = placed(scene, 1, glm::vec3(0.0f));
    const entt::entity child = placed(scene, 2, glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(0.0f, 30.0f, 0.0f));
    ASSERT_TRUE(attach(scene, child, parent));
    scene.registry.emplace<GroupComponent>(child, GroupComponent{9, false});
    scene.registry.emplace<MovementLockComponent>(child);
    scene.registry.emplace<LayersComponent>(child).names = {"Props", "Lights"};
    const nlohmann::json object = scene.writeEntity(child);
    EXPECT_EQ(object["attach"]["parent"], 1u);
    EXPECT_EQ(object["group"], (nlohmann::json{{"id", 9}, {"locked", false}}));
    EXPECT_EQ(object["lockMovement"], true);
    EXPECT_EQ(object["editorLayers"], (nlohmann::json{"Props", "Lights"}));
    EXPECT_FALSE(scene.writeEntity(parent).contains("attach"));

    Scene other;
    const entt::entity read = other.entityFromJson(object, true);
    const AttachComponent& link = other.registry.get<AttachComponent>(read);
    const AttachComponent& original = scene.registry.get<AttachComponent>(child);
    EXPECT_EQ(link.parent, 1u);
    EXPECT_EQ(link.position, original.position);
    EXPECT_EQ(link.rotation, original.rotation);
    EXPECT_EQ(link.scale, original.scale);
    EXPECT_FALSE(link.hasLast);
    EXPECT_EQ(other.registry.get<GroupComponent>(read).id, 9u);
    EXPECT_FALSE(other.registry.get<GroupComponent>(read).locked);
    EXPECT_TRUE(other.registry.get<MovementLockComponent>(read).locked);
    EXPECT_EQ(other.registry.get<LayersComponent>(read).names, (std::vector<std::string>{"Props", "Lights"}));

    // A duplicate moved before the next update stays where it was moved, attached to the same parent.
    const entt::entity copy = scene.copyActor(child);
    ASSERT_TRUE(scene.registry.all_of<AttachComponent>(copy));
    EXPECT_TRUE(std::isnan(scene.registry.get<AttachComponent>(copy).lastPosition.x));
    transformOf(scene, copy).position = glm::vec3(-7.0f, 0.0f, 0.0f);
    updateAttachments(scene);
    EXPECT_EQ(transformOf(scene, copy).position, glm::vec3(-7.0f, 0.0f, 0.0f));
    EXPECT_EQ(scene.registry.get<AttachComponent>(copy).parent, 1u);
    EXPECT_EQ(scene.registry.get<GroupComponent>(copy).id, 9u);
}

TEST(EditorFields, ReadingRules) {
    using json = nlohmann::json;
    struct Case {
        const char* text;
        const char* error; ///< empty when the object reads
    };
    for (const Case& c : {
             Case{R"({"lockMovement": 3})", "type must be boolean, but is number"},
             Case{R"({"editorLayers": ["a", 2]})", "type must be string, but is number"},
             Case{R"({"attach": {"parent": "x"}})", "type must be number, but is string"},
             Case{R"({"group": {"id": null}})", "type must be number, but is null"},
             Case{R"({"group": {"id": 5, "locked": 1}})", "type must be boolean, but is number"},
             Case{R"({"editorLayers": "single", "attach": [], "group": {"id": 0}})", ""},
         }) {
        Scene scene;
        const entt::entity actor = scene.createEntity("A", 1);
        try {
            readEditorFields(scene, actor, json::parse(c.text));
            EXPECT_STREQ(c.error, "") << c.text;
        } catch (const json::type_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.text << ": " << error.what();
            EXPECT_NE(std::string(c.error), "");
        }
    }
    Scene scene;
    const entt::entity actor = scene.createEntity("A", 1);
    EXPECT_THROW(readEditorFields(scene, actor, json::array()), json::type_error);
    scene.registry.emplace<MovementLockComponent>(actor);
    readEditorFields(scene, actor, json::parse(R"({"lockMovement": false, "group": {"id": 5},
                                     "attach": {"parent": 3, "position": [1, "y", 3], "scale": [2, 2]}})"));
    EXPECT_TRUE(scene.registry.all_of<MovementLockComponent>(actor));
    EXPECT_EQ(scene.registry.get<GroupComponent>(actor).id, 5u);
    EXPECT_TRUE(scene.registry.get<GroupComponent>(actor).locked);
    EXPECT_EQ(scene.registry.get<AttachComponent>(actor).position, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(scene.registry.get<AttachComponent>(actor).scale, glm::vec3(1.0f));
    const entt::entity plain = scene.createEntity("B", 2);
    scene.registry.emplace<GroupComponent>(plain, GroupComponent{0, true});
    scene.registry.emplace<AttachComponent>(plain);
    scene.registry.emplace<MovementLockComponent>(plain, MovementLockComponent{false});
    scene.registry.emplace<LayersComponent>(plain);
    const json written = scene.writeEntity(plain);
    for (const char* key : {"attach", "group", "lockMovement", "editorLayers"}) {
        EXPECT_FALSE(written.contains(key)) << key;
    }
}
