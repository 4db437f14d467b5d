// Actors built from Schematic classes in a real scene: names, the root record, parts made parents first and
// attached through the actor tools, and the limits on broken parent names.

#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "scene/ScriptComponent.h"
#include "tools/actors/ActorComponents.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicSpawn.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using KGraph::Asset;
using KGraph::Component;

Schematic::Class makeClass(std::vector<Component> components, const std::string& name = "Enemy") {
    Asset asset = Asset::create(Asset::Schematic, name);
    asset.components = std::move(components);
    Schematic::Class cls(asset, "Classes/SC_Enemy.kbp");
    cls.components = asset.components; // exactly the list given, without a root put in front
    return cls;
}

nlohmann::json mesh(const nlohmann::json& transform = nullptr) {
    nlohmann::json record = {{"staticMesh", {{"mesh", "Cube"}}}};
    if (!transform.is_null()) record["transform"] = transform;
    return record;
}

std::uint64_t uidOf(Scene& scene, entt::entity e) {
    return scene.registry.get<IdComponent>(e).uid;
}

TEST(SchematicSpawn, PartsAreMadeParentsFirstAndHangOnTheirParents) {
    Scene scene;
    const Schematic::Class cls = makeClass({
        {"Root", "", {{"transform", {{"position", {9, 9, 9}}, {"scale", {2, "x", 2}}}}, {"script", "own.lua"}}},
        {"Gun", "Body", mesh({{"position", {0, 1, 0}}})}, // listed before its parent
        {"Body", "Root", mesh({{"position", {1, 2}}})},
        {"Loose", "Nowhere", mesh()},
        {"A", "B", mesh()},
        {"B", "A", mesh()},
    });
    const entt::entity actor = Schematic::spawnFromClass(scene, cls, {5, 0, 0}, 90.0f, nlohmann::json::array());
    ASSERT_NE(entt::null, actor);
    EXPECT_EQ("Enemy", scene.registry.get<NameComponent>(actor).name);
    const TransformComponent& placed = scene.registry.get<TransformComponent>(actor);
    EXPECT_EQ(glm::vec3(5, 0, 0), placed.position);
    EXPECT_EQ(glm::vec3(0, 90, 0), placed.rotation);
    EXPECT_EQ(glm::vec3(2, 1, 2), placed.scale);
    const SchematicComponent& marker = scene.registry.get<SchematicComponent>(actor);
    EXPECT_EQ("Classes/SC_Enemy.kbp", marker.file);
    EXPECT_EQ(cls.revision, marker.revision);
    const nlohmann::json written = scene.writeEntity(actor);
    EXPECT_EQ("Classes/SC_Enemy.kbp", written["script"]["file"]) << written.dump();
    EXPECT_EQ(nlohmann::json::object(), written["script"]["properties"]);

    const auto part = [&](const std::string& name) {
        const entt::entity e = scene.findByName("Enemy." + name);
        EXPECT_NE(entt::null, e) << name;
        return e;
    };
    const entt::entity body = part("Body"), gun = part("Gun"), loose = part("Loose"), a = part("A"), b = part("B");
    EXPECT_EQ(uidOf(scene, actor), scene.registry.get<AttachComponent>(body).parent);
    EXPECT_EQ(uidOf(scene, body), scene.registry.get<AttachComponent>(gun).parent);
    EXPECT_EQ(glm::vec3(0.0f), scene.registry.get<AttachComponent>(body).position) << "two values are no position";
    for (entt::entity e : {loose, a}) EXPECT_EQ(uidOf(scene, actor), scene.registry.get<AttachComponent>(e).parent);
    // A cycle waits until the last pass: A then hangs on the actor, and B on A, made just before it.
    EXPECT_EQ(uidOf(scene, a), scene.registry.get<AttachComponent>(b).parent);
    const SchematicPartComponent& record = scene.registry.get<SchematicPartComponent>(gun);
    EXPECT_EQ(uidOf(scene, actor), record.owner);
    EXPECT_EQ("Gun", record.component);
    EXPECT_FALSE(record.constructed);
    // The attachments were placed: the gun sits one metre above the body, which sits on the actor.
    EXPECT_TRUE(scene.registry.get<AttachComponent>(gun).hasLast);
    const glm::vec3 at = scene.registry.get<TransformComponent>(gun).position;
    EXPECT_NEAR(5.0f, at.x, 1e-4f);
    EXPECT_NEAR(1.0f, at.y, 1e-4f);
    EXPECT_NEAR(0.0f, at.z, 1e-4f);

    const entt::entity second = Schematic::spawnFromClass(scene, cls, {}, 0.0f, {{"Speed", 3}});
    EXPECT_EQ("Enemy2", scene.registry.get<NameComponent>(second).name);
    EXPECT_NE(entt::null, scene.findByName("Enemy2.Gun"));
    EXPECT_EQ(3, scene.writeEntity(second)["script"]["properties"]["Speed"]);
}

TEST(SchematicSpawn, TheRootRecordKeepsTheActorKeysAndRunsTheClass) {
    const Schematic::Class cls = makeClass({{"Root", "", {{"uid", 7}, {"script", "own.lua"}, {"pointLight", {}}}}});
    const nlohmann::json record = Schematic::rootRecord(
        cls, {{"uid", 42}, {"name", "Door"}, {"schematic", {{"file", "x"}}}, {"schematicPart", {{"owner", 1}}},
              {"script", {{"file", "ignored.lua"}, {"properties", {{"Open", true}}}}}, {"staticMesh", {}}});
    EXPECT_EQ(42, record["uid"]);
    EXPECT_EQ("Door", record["name"]);
    EXPECT_FALSE(record.contains("schematic"));
    EXPECT_FALSE(record.contains("staticMesh")) << "only actor keys come from the actor record";
    EXPECT_TRUE(record.contains("pointLight"));
    EXPECT_TRUE(record.contains("schematicPart"));
    EXPECT_EQ((nlohmann::json{{"file", "Classes/SC_Enemy.kbp"}, {"properties", {{"Open", true}}}}), record["script"]);

    const Schematic::Class nameless = makeClass({}, "");
    Scene scene;
    const entt::entity actor = Schematic::spawnFromClass(scene, nameless, {}, 0.0f, 5);
    ASSERT_NE(entt::null, actor);
    EXPECT_EQ("SC_Enemy", scene.registry.get<NameComponent>(actor).name);
}

TEST(SchematicSpawn, AChainPastSixteenPassesHangsItsRestOnTheActor) {
    // Entry k hangs under entry k + 1, listed in reverse so that each pass makes one more.
    std::vector<Component> chain = {{"Root", "", nlohmann::json::object()}};
    for (int k = 0; k < 20; ++k) chain.push_back({"C" + std::to_string(k), k == 19 ? "Root" : "C" + std::to_string(k + 1), mesh()});
    Scene scene;
    const entt::entity actor = Schematic::spawnFromClass(scene, makeClass(chain), {}, 0.0f, nullptr);
    int onActor = 0;
    for (int k = 0; k < 20; ++k) {
        const entt::entity e = scene.findByName("Enemy.C" + std::to_string(k));
        ASSERT_NE(entt::null, e) << k;
        onActor += scene.registry.get<AttachComponent>(e).parent == uidOf(scene, actor);
    }
    EXPECT_EQ(5, onActor) << "C19 in the first pass, C0..C3 forced onto the actor in the sixteenth";
}

} // namespace
