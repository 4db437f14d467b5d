// Merging instanced meshes, mesh statistics, material keys, light kinds and moving actors into level files on disk.

#include "tools/actors/ActorTools.h"

#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace ActorTools;
using json = nlohmann::json;

namespace {

entt::entity instanced(Scene& scene, const glm::vec3& position, float yaw, float scale, int count) {
    const entt::entity actor = scene.createEntity("Trees");
    TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
    transform.position = position;
    transform.rotation = glm::vec3(0.0f, yaw, 0.0f);
    transform.scale = glm::vec3(scale);
    InstancedMeshComponent& mesh = scene.registry.emplace<InstancedMeshComponent>(actor);
    mesh.model = "tree.glb";
    for (int i = 0; i < count; ++i) {
        MeshInstance instance;
        instance.position = glm::vec3(float(i), 0.5f * float(i), -float(i));
        instance.rotation = glm::angleAxis(0.3f * float(i + 1), glm::normalize(glm::vec3(1.0f, 2.0f, 0.5f)));
        instance.scale = glm::vec3(1.0f + 0.1f * float(i));
        instance.color = glm::vec4(0.1f * float(i), 0.2f, 0.3f, 0.4f);
        instance.state = 5.0f;
        mesh.instances.push_back(instance);
    }
    return actor;
}

/// The world matrices of every instance of an actor.
std::vector<glm::mat4> worldMatrices(Scene& scene, entt::entity actor) {
    std::vector<glm::mat4> result;
    const glm::mat4 owner = scene.registry.get<TransformComponent>(actor).matrix();
    for (const MeshInstance& instance : scene.registry.get<InstancedMeshComponent>(actor).instances) {
        result.push_back(owner * glm::translate(glm::mat4(1.0f), instance.position) *
                         glm::mat4_cast(instance.rotation) * glm::scale(glm::mat4(1.0f), instance.scale));
    }
    return result;
}

void writeText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(TestSupport::writeFile(path, text));
}

} // namespace

TEST(MergeInstancedMeshes, TwoThreeFourBecomeNineInPlace) {
    Scene scene;
    const entt::entity a = instanced(scene, glm::vec3(1.0f, 0.0f, 0.0f), 90.0f, 2.0f, 2);
    const entt::entity b = instanced(scene, glm::vec3(-4.0f, 1.0f, 3.0f), -30.0f, 1.0f, 3);
    const entt::entity c = instanced(scene, glm::vec3(0.0f, 0.0f, 9.0f), 10.0f, 0.5f, 4);
    std::vector<glm::mat4> expected = worldMatrices(scene, a);
    for (const entt::entity donor : {b, c}) {
        const std::vector<glm::mat4> more = worldMatrices(scene, donor);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    const int revision = scene.registry.get<InstancedMeshComponent>(a).revision;
    const MergeResult result = mergeInstancedMeshes(scene, {a, b, a, c});
    EXPECT_EQ(result.receivers, std::vector<entt::entity>{a});
    EXPECT_EQ(result.actorsMerged, 3);
    EXPECT_EQ(result.instanceCount, 9);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_FALSE(scene.registry.valid(b));
    EXPECT_FALSE(scene.registry.valid(c));
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(a).revision, revision + 1);
    const std::vector<glm::mat4> now = worldMatrices(scene, a);
    ASSERT_EQ(now.size(), 9u);
    for (std::size_t i = 0; i < now.size(); ++i) {
        for (int col = 0; col < 4; ++col) {
            for (int row = 0; row < 4; ++row) {
                EXPECT_NEAR(now[i][col][row], expected[i][col][row], 2e-4f) << "instance " << i;
            }
        }
    }
    const MeshInstance& movedIn = scene.registry.get<InstancedMeshComponent>(a).instances[3];
    EXPECT_EQ(movedIn.color, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(movedIn.state, 0.0f);
}

TEST(MergeInstancedMeshes, OnlyIdenticalPlainActorsMerge) {
    Scene scene;
    EXPECT_EQ(mergeInstancedMeshes(scene, {}).skipped, 0);
    const entt::entity near = instanced(scene, glm::vec3(0.0f), 0.0f, 1.0f, 1);
    const entt::entity far = instanced(scene, glm::vec3(0.0f), 0.0f, 1.0f, 1);
    scene.registry.get<InstancedMeshComponent>(far).cullDistance = 50.0f;
    const entt::entity grouped = instanced(scene, glm::vec3(0.0f), 0.0f, 1.0f, 1);
    scene.registry.emplace<GroupComponent>(grouped, GroupComponent{3, true});
    const entt::entity lit = instanced(scene, glm::vec3(0.0f), 0.0f, 1.0f, 1);
    scene.registry.emplace<PointLightComponent>(lit);
    const entt::entity cube = scene.createEntity("Cube");
    scene.registry.emplace<StaticMeshComponent>(cube);
    const MergeResult result = mergeInstancedMeshes(scene, {near, far, grouped, lit, cube});
    EXPECT_TRUE(result.receivers.empty());
    EXPECT_EQ(result.skipped, 5);
    for (const entt::entity actor : {near, far, grouped, lit, cube}) {
        EXPECT_TRUE(scene.registry.valid(actor));
    }
}

TEST(MeshStatistics, RowsByKindAndNameHeaviestFirst) {
    Scene scene;
    for (const char* shape : {"Cube", "Cube", "Cone", "NotAShape"}) {
        scene.registry.emplace<StaticMeshComponent>(scene.createEntity(shape)).mesh = shape;
    }
    const entt::entity trees = scene.createEntity("Trees");
    InstancedMeshComponent& forest = scene.registry.emplace<InstancedMeshComponent>(trees);
    forest.model = "missing/tree.glb";
    forest.instances.resize(500);
    scene.registry.emplace<SkeletalMeshComponent>(scene.createEntity("Hero")).model = "missing/tree.glb";
    const std::vector<MeshStatsRow> rows = meshStatistics(scene);
    ASSERT_EQ(rows.size(), 5u);
    const auto row = [&rows](const std::string& kind, const std::string& name) -> const MeshStatsRow& {
        for (const MeshStatsRow& r : rows) {
            if (r.kind == kind && r.name == name) {
                return r;
            }
        }
        static MeshStatsRow none;
        ADD_FAILURE() << "no row " << kind << " " << name;
        return none;
    };
    const MeshStatsRow& cube = row("Static Mesh", "Cube");
    EXPECT_EQ(cube.actors, 2);
    EXPECT_EQ(cube.instances, 2);
    EXPECT_EQ(cube.triangles, 12u);
    EXPECT_EQ(cube.totalTriangles, 24u);
    EXPECT_EQ(cube.bytes, 24u * 60u + 36u * 4u);
    const MeshStatsRow& unknown = row("Static Mesh", "NotAShape");
    EXPECT_EQ(unknown.triangles, cube.triangles); // the Cube's figures
    const MeshStatsRow& forestRow = row("Instanced Static Mesh", "missing/tree.glb");
    EXPECT_EQ(forestRow.instances, 500);
    EXPECT_EQ(forestRow.totalTriangles, 0u);
    EXPECT_EQ(row("Skeletal Mesh", "missing/tree.glb").bytes, 0u);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i - 1].totalTriangles > rows[i].totalTriangles ||
                    (rows[i - 1].totalTriangles == rows[i].totalTriangles && rows[i - 1].name <= rows[i].name));
    }
}

TEST(MaterialKeys, KeysAndSelections) {
    Scene scene;
    const auto colored = [&scene](float red, const char* shape) {
        const entt::entity actor = scene.createEntity(shape);
        StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(actor);
        mesh.mesh = shape;
        mesh.material.baseColor = glm::vec4(red, 0.25f, 1.0f, 0.3f);
        mesh.material.roughness = 0.5f;
        mesh.material.metallic = 0.0f;
        return actor;
    };
    const entt::entity a = colored(0.501f, "Cube");
    const entt::entity b = colored(0.504f, "Sphere");
    const entt::entity c = colored(0.9f, "Cube");
    EXPECT_EQ(materialKey(scene, a), "color:0.50,0.25,1.00/0.50/0.00");
    EXPECT_EQ(selectSameMaterial(scene, {b}), (std::vector<entt::entity>{a, b}));
    const entt::entity graphMesh = colored(0.1f, "Cube");
    scene.registry.get<StaticMeshComponent>(graphMesh).material.graph = "Content/M.kmat";
    const entt::entity trees = scene.createEntity("Trees");
    scene.registry.emplace<InstancedMeshComponent>(trees).material = "Content/M.kmat";
    const entt::entity hero = scene.createEntity("Hero");
    scene.registry.emplace<SkeletalMeshComponent>(hero).model = "hero.glb";
    EXPECT_EQ(materialKey(scene, hero), "model:hero.glb");
    EXPECT_EQ(selectSameMaterial(scene, {trees}), (std::vector<entt::entity>{graphMesh, trees}));
    const entt::entity lamp = scene.createEntity("Lamp");
    scene.registry.emplace<PointLightComponent>(lamp);
    EXPECT_TRUE(selectSameMaterial(scene, {lamp}).empty());
    (void)c;
}

TEST(LightKinds, SharedValuesCarryOver) {
    Scene scene;
    const entt::entity lamp = scene.createEntity("Lamp");
    SpotLightComponent& spot = scene.registry.emplace<SpotLightComponent>(lamp);
    spot.color = glm::vec3(1.0f, 0.5f, 0.0f);
    spot.intensity = 40.0f;
    spot.radius = 12.0f;
    spot.sourceRadius = 0.3f;
    spot.castShadows = true;
    spot.nightOnly = true;
    spot.iesProfile = "Profiles/a.ies";
    ASSERT_TRUE(setLightKind(scene, lamp, LightKind::Point));
    ASSERT_FALSE(scene.registry.all_of<SpotLightComponent>(lamp));
    const PointLightComponent& point = scene.registry.get<PointLightComponent>(lamp);
    EXPECT_EQ(point.color, glm::vec3(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(point.intensity, 40.0f);
    EXPECT_EQ(point.radius, 12.0f);
    EXPECT_EQ(point.sourceRadius, 0.3f);
    EXPECT_TRUE(point.nightOnly);
    EXPECT_EQ(point.iesProfile, "Profiles/a.ies");
    EXPECT_FALSE(setLightKind(scene, lamp, LightKind::Point));
    ASSERT_TRUE(setLightKind(scene, lamp, LightKind::Rect));
    RectLightComponent& rect = scene.registry.get<RectLightComponent>(lamp);
    EXPECT_EQ(rect.width, RectLightComponent().width);
    rect.width = 9.0f;
    ASSERT_TRUE(setLightKind(scene, lamp, LightKind::Point));
    EXPECT_EQ(scene.registry.get<PointLightComponent>(lamp).sourceRadius, 0.0f);
    ASSERT_TRUE(setLightKind(scene, lamp, LightKind::Rect));
    EXPECT_EQ(scene.registry.get<RectLightComponent>(lamp).width, RectLightComponent().width);
    EXPECT_FALSE(setLightKind(scene, scene.createEntity("Dark"), LightKind::Spot));
}

namespace {

json entityJson(std::uint64_t uid) {
    return json{{"uid", uid}, {"name", "E" + std::to_string(uid)}};
}

std::vector<std::uint64_t> levelUids(const std::string& path) {
    std::vector<std::uint64_t> uids;
    const json level = json::parse(TestSupport::readFile(path));
    for (const json& entity : level["entities"]) {
        uids.push_back(entity.value("uid", std::uint64_t(0)));
    }
    return uids;
}

} // namespace

TEST(MoveToLevel, UidsLinksAndGroups) {
    TestSupport::TempDir folder;
    const std::string level = folder.file("Target.klevel");
    writeText(level,
              json{{"entities", {entityJson(1), entityJson(2), json{{"uid", 5}, {"group", {{"id", 7}}}}}}}.dump());
    Scene scene;
    const entt::entity a = scene.createEntity("A", 5);
    const entt::entity b = scene.createEntity("B", 9);
    const entt::entity stays = scene.createEntity("Stays", 12);
    scene.registry.emplace<AttachComponent>(b).parent = 5;
    scene.registry.emplace<GroupComponent>(a, GroupComponent{3, true});
    scene.registry.emplace<GroupComponent>(b, GroupComponent{3, true});
    const entt::entity c = scene.createEntity("C", 13);
    scene.registry.emplace<AttachComponent>(c).parent = 12;
    scene.registry.emplace<GroupComponent>(c, GroupComponent{4, true});
    std::string error;
    ASSERT_TRUE(moveToLevel(scene, {a, b, a, c}, level, &error)) << error;
    const json written = json::parse(TestSupport::readFile(level));
    const json& entities = written["entities"];
    ASSERT_EQ(entities.size(), 6u);
    EXPECT_EQ(entities[3]["uid"], 6u);
    EXPECT_EQ(entities[4]["uid"], 9u);
    EXPECT_EQ(entities[4]["attach"]["parent"], 6u);
    EXPECT_FALSE(entities[5].contains("attach")); // its parent stays behind
    EXPECT_EQ(entities[3]["group"]["id"], 8u);
    EXPECT_EQ(entities[4]["group"]["id"], 8u);
    EXPECT_EQ(entities[5]["group"]["id"], 9u);
    EXPECT_FALSE(scene.registry.valid(a));
    EXPECT_FALSE(scene.registry.valid(c));
    EXPECT_TRUE(scene.registry.valid(stays));
}

TEST(MoveToLevel, PartitionedTargetsCountTheirCells) {
    TestSupport::TempDir folder;
    const std::string level = folder.file("World.klevel");
    writeText(level, json{{"entities", {entityJson(3)}}, {"worldPartition", {{"nextUid", 100}}}}.dump());
    writeText(folder.file("World.cells/0_0.json"), json{{"entities", {entityJson(40), entityJson(8)}}}.dump());
    writeText(folder.file("World.cells/notes.txt"), "not a cell");
    Scene scene;
    const entt::entity used = scene.createEntity("Used", 8);
    const entt::entity free = scene.createEntity("Free", 7);
    const entt::entity none = scene.createEntity("None", 0);
    scene.registry.get<IdComponent>(none).uid = 0;
    ASSERT_TRUE(moveToLevel(scene, {used, free, none}, level));
    EXPECT_EQ(levelUids(level), (std::vector<std::uint64_t>{3, 101, 7, 102}));

    writeText(folder.file("World.cells/1_-2.json"), "{ not json");
    const entt::entity more = scene.createEntity("More", 50);
    const std::string before = TestSupport::readFile(level);
    std::string error;
    EXPECT_FALSE(moveToLevel(scene, {more}, level, &error));
    EXPECT_EQ(error, "cannot read the cell 1_-2.json of " + level);
    EXPECT_EQ(TestSupport::readFile(level), before);
    EXPECT_TRUE(scene.registry.valid(more));
}

TEST(MoveToLevel, FailuresChangeNothing) {
    TestSupport::TempDir folder;
    Scene scene;
    const entt::entity actor = scene.createEntity("A", 1);
    const entt::entity gone = scene.createEntity("Gone", 2);
    scene.destroyEntity(gone);
    std::string error;
    struct Case {
        std::string file;
        std::string text; ///< empty: no file
        std::string message;
    };
    const std::string target = folder.file("T.klevel");
    for (const Case& c :
         {Case{target, "not json", target + " is not a level file"},
          Case{target, R"({"entities": {}})", target + " is not a level file"},
          Case{folder.file("missing.klevel"), "", "cannot read " + folder.file("missing.klevel")},
          Case{target, json{{"entities", {entityJson(1)}}, {"worldPartition", {{"nextUid", UINT64_MAX}}}}.dump(),
               "the level has no free uid"}}) {
        if (!c.text.empty()) {
            writeText(c.file, c.text);
        }
        EXPECT_FALSE(moveToLevel(scene, {actor}, c.file, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(scene.registry.valid(actor));
    }
    EXPECT_FALSE(moveToLevel(scene, {gone}, target, &error));
    EXPECT_EQ(error, "nothing to move");

    // A target that cannot be replaced (no write bit): the old file stays and so does the actor.
    const std::string locked = folder.file("Locked.klevel");
    const std::string lockedText = json{{"entities", json::array()}}.dump();
    writeText(locked, lockedText);
    ::chmod(locked.c_str(), 0400);
    EXPECT_FALSE(moveToLevel(scene, {actor}, locked, &error));
    EXPECT_EQ(error.rfind("cannot write " + locked + ": ", 0), 0u) << error;
    EXPECT_EQ(TestSupport::readFile(locked), lockedText);
    EXPECT_TRUE(scene.registry.valid(actor));
}
