// The Schematic runtime's vocabulary, component kinds and class loading, on class files written to a real game
// folder (the script system's content root) with their write times set explicitly.

#include "TestSupport.h"
#include "script/ScriptSystem.h"
#include "tools/schematic/Schematic.h"
#include "tools/schematic/SchematicActors.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicRecords.h"
#include "tools/schematic/SchematicSpawn.h"
#include "tools/schematic/SchematicWriteBack.h"
#include "tools/actors/ActorComponents.h"
#include "tools/actors/ActorTools.h"
#include "scene/Components.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using KGraph::Asset;

TEST(SchematicVocabulary, KindsKeysTransformsAndWords) {
    const auto& kinds = Schematic::componentKinds();
    ASSERT_EQ(13u, kinds.size());
    EXPECT_EQ("Scene", kinds[0]);
    EXPECT_EQ("Sound", kinds[8]);
    EXPECT_EQ("Interactable", kinds[12]);

    const nlohmann::json record = {{"name", "A"}, {"uid", 4}, {"transform", {}}, {"staticMesh", {{"mesh", "Cube"}}},
                                   {"script", "door.lua"}};
    EXPECT_EQ((nlohmann::json{{"staticMesh", {{"mesh", "Cube"}}}, {"script", "door.lua"}}),
              Schematic::stripActorKeys(record));
    EXPECT_EQ((nlohmann::json{{"script", 1}}), Schematic::stripActorKeys({{"script", 1}}));
    try {
        Schematic::stripActorKeys(nlohmann::json::array({1}));
        ADD_FAILURE() << "an array was stripped";
    } catch (const nlohmann::json::type_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot use erase() with array"), std::string::npos);
    }

    EXPECT_EQ(R"({"position":[1.0,2.0,3.0],"rotation":[0.0,90.0,0.0],"scale":[1.0,1.0,1.0]})",
              Schematic::transformJson({1, 2, 3}, {0, 90, 0}, {1, 1, 1}).dump());

    const std::string text = "Open Door";
    const struct {
        std::vector<std::string> words;
        bool matches;
    } cases[] = {{{"door"}, true}, {{"door", ""}, true}, {{"door", "x"}, false}, {{"Door"}, false}, {{}, true}};
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, Schematic::matchesWords(c.words, text.data(), text.size())) << c.words.size();
    EXPECT_TRUE(Schematic::matchesWords({}, "", 0));
    EXPECT_FALSE(Schematic::matchesWords({"a"}, "", 0));
}

TEST(SchematicKinds, DefaultsComeFromTheSceneWriterAndKindsAreFoundByKeys) {
    const nlohmann::json mesh = Schematic::defaultComponentJson("Static Mesh");
    ASSERT_EQ(1u, mesh.size()) << mesh.dump();
    ASSERT_TRUE(mesh.contains("staticMesh"));
    EXPECT_EQ(mesh, Schematic::defaultComponentJson("Static Mesh"));
    for (const std::string& kind : Schematic::componentKinds()) {
        if (kind != "Scene") EXPECT_FALSE(Schematic::defaultComponentJson(kind).empty()) << kind;
    }
    EXPECT_TRUE(Schematic::defaultComponentJson("Scene").empty());
    EXPECT_TRUE(Schematic::defaultComponentJson("static mesh").empty());

    const std::string body = Schematic::defaultComponentJson("Physics Body").dump();
    nlohmann::json both = mesh;
    both.update(Schematic::defaultComponentJson("Physics Body"));
    EXPECT_EQ((std::vector<std::string>{"Static Mesh", "Physics Body"}), Schematic::componentKindsOf(both)) << body;
    EXPECT_EQ((std::vector<std::string>{"Static Mesh"}), Schematic::componentKindsOf(mesh));
    nlohmann::json camera = Schematic::defaultComponentJson("Camera");
    camera.begin().value() = {{"active", true}};
    EXPECT_EQ((std::vector<std::string>{"Camera"}), Schematic::componentKindsOf(camera));
    for (const nlohmann::json& none : {nlohmann::json::object(), nlohmann::json::array(), nlohmann::json("x")})
        EXPECT_TRUE(Schematic::componentKindsOf(none).empty()) << none.dump();
}

/// A game folder as the script system's content root, emptied of loaded classes.
class SchematicClasses : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptSystem::setContentRoot(dir.path().string());
        Schematic::clearClassCache();
        Schematic::registerSceneHooks(Scene::hooks());
    }
    void TearDown() override {
        Scene::hooks().schematic = {};
        Schematic::clearClassCache();
        ScriptSystem::setContentRoot("");
    }
    /// Writes a Schematic class with the parent and one own component, its write time set to `second`.
    void writeClass(const std::string& path, const std::string& name, const std::string& parent,
                    const std::string& component, int second = 0) {
        Asset asset = Asset::create(Asset::Schematic, name);
        asset.parent = parent;
        asset.components.push_back({component, "DefaultSceneRoot", {{"staticMesh", {{"mesh", "Cube"}}}}});
        const fs::path file = dir.path() / path;
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(asset.writeFile(file.string()));
        setTime(path, second);
    }
    void setTime(const std::string& path, int second) {
        fs::last_write_time(dir.path() / path, fs::file_time_type(std::chrono::seconds(1700000000 + second)));
    }
    TestSupport::TempDir dir;
};

TEST_F(SchematicClasses, TheStoreKeepsAClassUntilItOrAnAncestorChanges) {
    writeClass("Classes/Base.kbp", "Base", "Character", "Body");
    writeClass("Classes/Enemy.kbp", "Enemy", "Classes/Base.kbp", "Gun");
    std::string error;
    const auto first = Schematic::loadClass("Classes/Enemy.kbp", &error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ("", error);
    EXPECT_EQ(first, Schematic::loadClass("Classes/Enemy.kbp"));
    EXPECT_NE(0u, first->revision);
    EXPECT_EQ(first->revision, Schematic::componentsRevision(first->components));

    // A touched ancestor: a new object with the same components, so the same revision.
    setTime("Classes/Base.kbp", 5);
    const auto second = Schematic::loadClass("Classes/Enemy.kbp");
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->revision, second->revision);
    // Another spelling of the same file is another entry.
    EXPECT_NE(second, Schematic::loadClass("Classes//Enemy.kbp"));

    writeClass("Classes/Base.kbp", "Base", "Character", "Armour", 9);
    const auto third = Schematic::loadClass("Classes/Enemy.kbp");
    ASSERT_TRUE(third);
    EXPECT_NE(second->revision, third->revision);

    EXPECT_TRUE(Schematic::classIsA("Classes/Enemy.kbp", "Enemy"));
    EXPECT_TRUE(Schematic::classIsA("Classes/Enemy.kbp", "Base"));
    EXPECT_TRUE(Schematic::classIsA("Classes/Enemy.kbp", "Classes/Base.kbp"));
    EXPECT_TRUE(Schematic::classIsA("Classes/Enemy.kbp", "Pawn"));
    EXPECT_FALSE(Schematic::classIsA("Classes/Enemy.kbp", "pawn"));
    EXPECT_TRUE(Schematic::isA("Nowhere.kbp", "Nowhere.kbp"));
    EXPECT_FALSE(Schematic::isA("Classes/Enemy.kbp", ""));
}

TEST_F(SchematicClasses, RefusalsAndBrokenChainsGiveTheirTexts) {
    std::string error;
    EXPECT_FALSE(Schematic::loadClass("Classes/Missing.kbp", &error));
    EXPECT_EQ(0u, error.rfind("cannot read Classes/Missing.kbp: ", 0)) << error;

    ASSERT_TRUE(Asset::create(Asset::Class, "Plain").writeFile((dir.path() / "Plain.kgraph").string()));
    EXPECT_FALSE(Schematic::loadClass("Plain.kgraph", &error));
    EXPECT_EQ("Plain.kgraph is not a Schematic class", error);

    // A class outside the game folder, the project and the engine is not read, wherever it is.
    TestSupport::TempDir elsewhere;
    ASSERT_TRUE(Asset::create(Asset::Schematic, "Far").writeFile(elsewhere.file("Far.kbp")));
    EXPECT_FALSE(Schematic::loadClass(elsewhere.file("Far.kbp"), &error));
    EXPECT_EQ(0u, error.rfind("cannot read " + elsewhere.file("Far.kbp") + ": ", 0)) << error;

    // A loop in the parent chain loads, and its message comes with every request.
    writeClass("Classes/A.kbp", "A", "Classes/B.kbp", "PartA");
    writeClass("Classes/B.kbp", "B", "Classes/A.kbp", "PartB");
    error.clear();
    const auto looped = Schematic::loadClass("Classes/A.kbp", &error);
    ASSERT_TRUE(looped);
    EXPECT_NE(error.find("is its own parent"), std::string::npos) << error;
    error.clear();
    EXPECT_EQ(looped, Schematic::loadClass("Classes/A.kbp", &error));
    EXPECT_NE(error.find("is its own parent"), std::string::npos) << error;
    ASSERT_FALSE(looped->components.empty());
    EXPECT_EQ("DefaultSceneRoot", looped->components.front().name);
}

TEST_F(SchematicClasses, ActorsOfAChangedClassAreStaleAndMadeAgainWithTheirIdentity) {
    Scene scene;
    std::string error;
    EXPECT_EQ(entt::entity(entt::null), Schematic::spawnByPath(scene, "Classes/None.kbp", {}, 0.0f, {}, &error));
    EXPECT_EQ(0u, error.rfind("cannot read Classes/None.kbp: ", 0)) << error;

    writeClass("Classes/Base.kbp", "Base", "Actor", "Body");
    writeClass("Classes/Tower.kbp", "Tower", "Classes/Base.kbp", "Top");
    const entt::entity tower = Schematic::spawnByPath(scene, "Classes/Tower.kbp", {1, 2, 3}, 0.0f, {}, &error);
    ASSERT_NE(entt::entity(entt::null), tower) << error;
    const entt::entity plain = Schematic::spawnByPath(scene, "Classes/Base.kbp", {}, 0.0f, {}, nullptr);
    EXPECT_FALSE(Schematic::isStale(scene, tower));
    const entt::entity copy = scene.copyActor(tower);
    EXPECT_TRUE(Schematic::isStale(scene, copy)) << "a copy has revision 0";

    const std::uint64_t uid = scene.registry.get<IdComponent>(tower).uid;
    EXPECT_EQ(1, Schematic::remakeActors(scene, "", false)) << "only the copy";
    EXPECT_EQ(tower, scene.findByUid(uid)) << "a fresh actor is left alone";

    // A part destroyed: stale with the same revision.
    const auto parts = Schematic::partsOf(scene, tower, false);
    ASSERT_EQ(Schematic::loadClass("Classes/Tower.kbp")->components.size() - 1, parts.size());
    scene.destroyEntity(parts.front());
    EXPECT_TRUE(Schematic::isStale(scene, tower));
    const entt::entity remade = Schematic::remakeActor(scene, tower);
    ASSERT_NE(entt::entity(entt::null), remade);
    EXPECT_FALSE(scene.registry.valid(tower));
    EXPECT_EQ(uid, scene.registry.get<IdComponent>(remade).uid);
    EXPECT_EQ("Tower", scene.registry.get<NameComponent>(remade).name);
    EXPECT_EQ(glm::vec3(1, 2, 3), scene.registry.get<TransformComponent>(remade).position);
    EXPECT_EQ(parts.size(), Schematic::partsOf(scene, remade, false).size());
    EXPECT_FALSE(Schematic::isStale(scene, remade));

    // The parent's component list changes: every class derived from it is stale; the filter by the parent's path
    // selects both the parent's own actors and the derived ones.
    writeClass("Classes/Base.kbp", "Base", "Actor", "Hull", 7);
    EXPECT_TRUE(Schematic::isStale(scene, remade));
    EXPECT_EQ(3, Schematic::remakeActors(scene, "Classes/Base.kbp", false));
    EXPECT_FALSE(scene.registry.valid(plain));
    EXPECT_EQ(0, Schematic::remakeActors(scene, "", false));
    EXPECT_EQ(3, Schematic::remakeActors(scene, "Base", true));
}

TEST_F(SchematicClasses, AnEditedActorIsWrittenBackAsOverridesAndNewComponents) {
    // Records in the form the scene writes them (as the editor makes them): an unchanged actor differs in nothing.
    Asset base = Asset::create(Asset::Schematic, "Base");
    nlohmann::json body = Schematic::defaultComponentJson("Static Mesh");
    body["transform"] = Schematic::transformJson(glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(1.0f));
    base.components.push_back({"Body", "DefaultSceneRoot", body});
    ASSERT_TRUE(base.writeFile(dir.file("Classes/Base.kbp")));
    Asset tower = Asset::create(Asset::Schematic, "Tower");
    tower.parent = "Classes/Base.kbp";
    ASSERT_TRUE(tower.writeFile(dir.file("Classes/Tower.kbp")));
    Scene scene;
    const entt::entity actor = Schematic::spawnByPath(scene, "Classes/Tower.kbp", {}, 0.0f, {}, nullptr);
    ASSERT_NE(entt::entity(entt::null), actor);
    KGraph::Asset asset = Schematic::loadClass("Classes/Tower.kbp")->asset;
    std::string error;
    ASSERT_TRUE(Schematic::applyActorToClass(scene, actor, asset, &error)) << error;
    EXPECT_TRUE(asset.component_overrides.empty()) << asset.component_overrides.dump();

    // The inherited part edited: one key changed, one removed. A plain actor attached under it, named like a
    // component, joins the class with "_" appended.
    const entt::entity part = scene.findByName("Tower.Body");
    ASSERT_NE(entt::entity(entt::null), part);
    scene.registry.get<StaticMeshComponent>(part).mesh = "Sphere";
    const entt::entity lamp = scene.createEntity("Body");
    scene.registry.emplace<PointLightComponent>(lamp);
    ASSERT_TRUE(ActorTools::attach(scene, lamp, part));
    ASSERT_TRUE(Schematic::applyActorToClass(scene, actor, asset, &error));
    ASSERT_TRUE(asset.component_overrides.contains("Body")) << asset.component_overrides.dump();
    EXPECT_EQ("Sphere", asset.component_overrides["Body"]["staticMesh"]["mesh"]);
    EXPECT_EQ(1u, asset.component_overrides["Body"].size()) << asset.component_overrides.dump();
    ASSERT_EQ("Body_", asset.components.back().name);
    EXPECT_EQ("Body", asset.components.back().parent);
    EXPECT_TRUE(asset.components.back().actor.contains("pointLight"));

    // The written class spawns a copy whose body is the edited one.
    ASSERT_TRUE(asset.writeFile(dir.file("Classes/Tower.kbp")));
    setTime("Classes/Tower.kbp", 30);
    Scene again;
    ASSERT_NE(entt::entity(entt::null), Schematic::spawnByPath(again, "Classes/Tower.kbp", {}, 0.0f, {}, nullptr));
    const entt::entity copyBody = again.findByName("Tower.Body");
    ASSERT_NE(entt::entity(entt::null), copyBody);
    EXPECT_EQ("Sphere", again.writeEntity(copyBody)["staticMesh"]["mesh"]);
    EXPECT_NE(entt::entity(entt::null), again.findByName("Tower.Body_"));

    const entt::entity plain = scene.createEntity("Plain");
    EXPECT_FALSE(Schematic::applyActorToClass(scene, plain, asset, &error));
    EXPECT_EQ("not a copy of a Schematic class", error);
    EXPECT_EQ((nlohmann::json{{"a", nullptr}, {"b", {{"c", 2}}}}),
              Schematic::mergePatchDiff({{"a", 1}, {"b", {{"c", 1}, {"d", 1}}}}, {{"b", {{"c", 2}, {"d", 1}}}}));
}

TEST_F(SchematicClasses, RevisionsAreFnvOfTheComponentListAndLevelsKeepTheRecordsByteForByte) {
    writeClass("Classes/Base.kbp", "Base", "Character", "Body");
    writeClass("Classes/Mid.kbp", "Mid", "Classes/Base.kbp", "Arm");
    writeClass("Classes/Top.kbp", "Top", "Classes/Mid.kbp", "Hand");
    const auto cls = Schematic::loadClass("Classes/Top.kbp");
    ASSERT_TRUE(cls);
    // FNV-1a over the compact JSON of [[name, parent, actor], ...], seeded 0x14650fb0739d0383.
    std::string text = "[";
    for (std::size_t i = 0; i < cls->components.size(); ++i) {
        const KGraph::Component& c = cls->components[i];
        text += (i ? "," : "") + nlohmann::json::array({c.name, c.parent, c.actor}).dump();
    }
    text += "]";
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (unsigned char byte : text) hash = (hash ^ byte) * 0x100000001b3ull;
    EXPECT_EQ(hash, cls->revision);

    Scene scene;
    ASSERT_NE(entt::entity(entt::null), Schematic::spawnByPath(scene, "Classes/Top.kbp", {1, 0, 2}, 45.0f, {}, nullptr));
    scene.ensureEnvironment(); // what a loaded level gets
    ASSERT_TRUE(scene.saveLevel(dir.file("first.klevel")));
    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(dir.file("first.klevel")));
    ASSERT_TRUE(loaded.saveLevel(dir.file("second.klevel")));
    const std::string first = TestSupport::readFile(dir.path() / "first.klevel");
    EXPECT_NE(first.find("\"schematicPart\""), std::string::npos);
    EXPECT_EQ(first, TestSupport::readFile(dir.path() / "second.klevel"));
}

TEST_F(SchematicClasses, StampsFollowTimeAndSize) {
    EXPECT_EQ(-1, Schematic::stampFile("missing.kbp"));
    TestSupport::writeFile(dir.path() / "a.txt", "one");
    setTime("a.txt", 0);
    const std::int64_t first = Schematic::stampFile("a.txt");
    TestSupport::writeFile(dir.path() / "a.txt", "three");
    setTime("a.txt", 0);
    EXPECT_NE(first, Schematic::stampFile("a.txt"));
    const std::int64_t sized = Schematic::stampFile("a.txt");
    setTime("a.txt", 1);
    EXPECT_NE(sized, Schematic::stampFile("a.txt"));
    fs::create_directories(dir.path() / "folder");
    const auto time = fs::last_write_time(dir.path() / "folder").time_since_epoch().count();
    EXPECT_EQ(~static_cast<std::int64_t>(time), Schematic::stampFile("folder"));
}

} // namespace
