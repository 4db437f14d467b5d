// The level building kit and the template levels: the kit's sizes and
// angles, the crate numbering, the levels' actors, and every template this
// build makes: created, opened, its start level loaded and saved back
// byte for byte; the ThirdPerson motion-matching files.

#include "ProjectToolsSupport.h"

#include "anim/AnimGraphRecords.h"
#include "anim/runtime/AnimComponents.h"
#include "files/project/Projects.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/WaterComponents.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/MovementComponents.h"
#include "tools/project/ProjectTemplates.h"
#include "tools/project/templates/LevelKit.h"
#include "tools/project/templates/ProjectCreation.h"
#include "tools/project/templates/TemplateContent.h"
#include "tools/project/templates/TemplateLevels.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const TransformComponent& transformOf(Scene& scene, const std::string& name) {
    static const TransformComponent missing{glm::vec3(-1e9f)};
    const entt::entity entity = scene.findByName(name);
    EXPECT_NE(entity, entt::entity(entt::null)) << name;
    return entity == entt::entity(entt::null) ? missing : scene.registry.get<TransformComponent>(entity);
}

std::vector<std::string> namesWithPrefix(Scene& scene, const std::string& prefix) {
    std::vector<std::string> names;
    for (auto [entity, name] : scene.registry.view<NameComponent>().each())
        if (name.name.rfind(prefix, 0) == 0)
            names.push_back(name.name);
    std::sort(names.begin(), names.end());
    return names;
}

class LevelTemplates : public ProjectToolsFixture {
protected:
    void SetUp() override {
        ProjectToolsFixture::SetUp();
        Anim::registerSceneHooks(Scene::hooks());
    }
};

TEST_F(LevelTemplates, KitShapesHaveTheirSizes) {
    Scene scene;
    LevelKit::addFloorAndWalls(scene, 24.0f, 2.5f);
    EXPECT_EQ(transformOf(scene, "Wall_North").scale, glm::vec3(50, 2.5f, 1));
    EXPECT_EQ(transformOf(scene, "Wall_East").scale, glm::vec3(1, 2.5f, 48));
    EXPECT_EQ(transformOf(scene, "Wall_West").position, glm::vec3(-24.5f, 1.25f, 0));
    EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(scene.findByName("Floor")).castShadows);
    EXPECT_TRUE(scene.registry.get<StaticMeshComponent>(scene.findByName("Wall_South")).castShadows);

    LevelKit::addRamp(scene, "Ramp", 10.0f, -1.6f, -5.0f);
    const TransformComponent& ramp = transformOf(scene, "Ramp");
    EXPECT_NEAR(ramp.scale.z, 3.544f, 0.0005f);
    EXPECT_NEAR(ramp.rotation.x, 16.39f, 0.005f);
    EXPECT_FLOAT_EQ(ramp.position.z, -3.3f);

    LevelKit::addStairs(scene, "Stairs");
    EXPECT_EQ(transformOf(scene, "Stairs_5").scale, glm::vec3(2.6f, 1.2f, 0.4f));
    EXPECT_NEAR(transformOf(scene, "Stairs_0").position.z, 1.8f, 1e-6f);

    LevelKit::addCrateStack(scene, "Small", {4, 0, 20}, 3, 0.6f);
    const float xs[] = {3.38f, 4.0f, 4.62f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(transformOf(scene, "Small_" + std::to_string(i)).position.x, xs[i], 1e-5f);
        EXPECT_FLOAT_EQ(transformOf(scene, "Small_" + std::to_string(i)).position.y, 0.3f);
    }
    EXPECT_NEAR(transformOf(scene, "Small_5").position.x, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(transformOf(scene, "Small_5").position.y, 1.5f);
    LevelKit::addCrateStack(scene, "Four", {0, 0, 0}, 4, 0.5f);
    const auto colour = [&](const char* name) {
        return scene.registry.get<StaticMeshComponent>(scene.findByName(name)).material.baseColor;
    };
    EXPECT_EQ(colour("Four_0"), LevelKit::kOrange);
    EXPECT_EQ(colour("Four_1"), LevelKit::kBlue);
    EXPECT_EQ(colour("Four_4"), LevelKit::kBlue); // first of the second row
    EXPECT_EQ(namesWithPrefix(scene, "Four_").size(), 10u);
    EXPECT_TRUE(scene.registry.all_of<RigidBodyComponent>(scene.findByName("Four_9")));
}

TEST_F(LevelTemplates, CharactersFollowTheirView) {
    Scene scene;
    struct Case {
        int view;
        const char* name;
        float fov;
        bool lean;
    };
    for (const Case& c : {Case{0, "ThirdPersonCharacter", 0.0f, true}, Case{1, "FirstPersonCharacter", 90.0f, false},
                          Case{2, "TopDownCharacter", 0.0f, true}}) {
        const entt::entity actor = LevelKit::addCharacter(scene, {1, 0, 2}, c.view);
        const auto& character = scene.registry.get<CharacterComponent>(actor);
        EXPECT_EQ(scene.registry.get<NameComponent>(actor).name, c.name);
        EXPECT_EQ(character.view, c.view);
        EXPECT_EQ(character.fov, c.fov);
        EXPECT_EQ(character.leanIntoTurns, c.lean);
        EXPECT_EQ(character.emotes.size(), 9u);
        EXPECT_EQ(character.emotes.back(), "Backflip");
        EXPECT_EQ(scene.registry.get<TransformComponent>(actor).rotation, glm::vec3(0, 180, 0));
        EXPECT_EQ(scene.registry.get<SkeletalMeshComponent>(actor).model, "Mannequin");
    }
}

TEST_F(LevelTemplates, LevelsHoldTheirActors) {
    struct Case {
        const char* id;
        const char* name;
        std::vector<std::pair<const char*, size_t>> counts;
    };
    const Case cases[] = {
        {"Blank", "Main", {{"Floor", 1}, {"PlayerStart", 1}, {"Wall_", 0}}},
        {"blank", "Main", {{"PlayerStart", 1}}},
        {"FirstPerson",
         "FirstPersonMap",
         {{"Crates_Centre_", 15}, {"Crates_Left_", 6}, {"Crates_Platform_", 10}, {"Crate_", 6}, {"Wall_", 4}}},
        {"ThirdPerson", "ThirdPersonMap", {{"Crate_", 10}, {"Stairs_", 7}, {"Pillar_", 2}}},
        {"TopDown", "TopDownMap", {{"Crate_", 6}, {"Wall_", 7}, {"TopDownCharacter", 1}}},
        {"UserInterface", "UserInterfaceMap", {{"Crate_", 6}, {"Coin_", 8}, {"GameUI", 1}}},
        {"Multiplayer", "MultiplayerMap", {{"MovingPlatform", 1}, {"MultiplayerMenu", 1}, {"Stairs_", 7}}},
        {"VR", "VRMap", {{"Grab_Cube_", 4}, {"Grab_Ball_", 3}, {"Crates_", 10}, {"Steps_", 4}, {"Crate_Platform_", 3}}},
    };
    for (const Case& c : cases) {
        Scene scene;
        TemplateLevels::build(scene, c.id);
        EXPECT_EQ(scene.name, c.name) << c.id;
        for (const auto& [prefix, count] : c.counts)
            EXPECT_EQ(namesWithPrefix(scene, prefix).size(), count) << c.id << " " << prefix;
    }
    Scene scene;
    TemplateLevels::build(scene, "UserInterface");
    EXPECT_EQ(transformOf(scene, "Coin_4").position, glm::vec3(-9, 2.9f, -8));
    EXPECT_EQ(scene.registry.get<ScriptComponent>(scene.findByName("Coin_1")).file, "assets/scripts/Coin.lua");
    EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(scene.findByName("Coin_8")).collision);
    TemplateLevels::build(scene, "ThirdPerson"); // building again clears what was there
    EXPECT_EQ(namesWithPrefix(scene, "Coin_").size(), 0u);
    const auto& graph = scene.registry.get<AnimGraphComponent>(scene.findByName("ThirdPersonCharacter"));
    EXPECT_EQ(graph.graph, "Content/Animations/MotionMatching.kanim");
    EXPECT_FALSE(graph.enabled);
    TemplateLevels::build(scene, "VR");
    const auto& marker = scene.registry.get<StaticMeshComponent>(scene.findByName("TeleportMarker"));
    EXPECT_FALSE(marker.visible || marker.castShadows || marker.collision);
    EXPECT_TRUE(scene.registry.all_of<RigidBodyComponent>(scene.findByName("Grab_Ball_2")));
    EXPECT_EQ(scene.registry.get<StaticMeshComponent>(scene.findByName("Grab_Ball_0")).material.baseColor,
              glm::vec4(0.85f, 0.25f, 0.25f, 1));
    EXPECT_THROW(TemplateLevels::build(scene, "TopDown2D"), std::runtime_error);
}

TEST_F(LevelTemplates, EveryBuildableTemplateOpensAndSavesItsLevelUnchanged) {
    size_t made = 0;
    for (const Projects::BuiltinTemplate& row : Projects::builtinTemplates()) {
        if (!TemplateLevels::canBuild(row.id))
            continue;
        ++made;
        std::string file, error;
        ASSERT_TRUE(Projects::create(row.id, at("projects"), row.id, &file, &error)) << error;
        ASSERT_TRUE(Projects::open(file, &error)) << error;
        const std::string level = Projects::startupLevelPath();
        EXPECT_EQ(level, at("projects/" + row.id + "/Content/Levels/" + Projects::templateMapName(row.id) + ".klevel"));
        Scene scene;
        ASSERT_TRUE(scene.loadLevel(level)) << row.id;
        ASSERT_TRUE(scene.saveLevel(at("resaved.klevel")));
        EXPECT_EQ(TestSupport::readFile(at("resaved.klevel")), TestSupport::readFile(level)) << row.id;
        Projects::close();
    }
    EXPECT_EQ(made, 10u);
    const std::string thirdPerson = TestSupport::readFile(at("projects/ThirdPerson/Content/Levels/ThirdPersonMap.klevel"));
    EXPECT_NE(thirdPerson.find("Content/Animations/MotionMatching.kanim"), std::string::npos);
    const std::string multiplayer = TestSupport::readFile(at("projects/Multiplayer/Content/Levels/MultiplayerMap.klevel"));
    EXPECT_NE(multiplayer.find("assets/scripts/NetMover.lua"), std::string::npos);
}

TEST_F(LevelTemplates, ThirdPersonGetsItsMotionMatchingFiles) {
    Projects::writeTemplateContent("ThirdPerson", at("tp"));
    const nlohmann::json database =
        nlohmann::json::parse(TestSupport::readFile(at("tp/Content/Animations/MotionMatching.kposedb")));
    EXPECT_EQ(database["type"], "pose_search_database");
    EXPECT_EQ(database["name"], "MannequinLocomotion");
    EXPECT_EQ(database["model"], "Mannequin");
    EXPECT_EQ(database["bones"].size(), 3u);
    EXPECT_EQ(database["bones"][2], nlohmann::json({{"bone", "Hips"}, {"position", 0.0}, {"velocity", 1.0}}));
    ASSERT_EQ(database["clips"].size(), 5u);
    EXPECT_EQ(database["clips"][0], nlohmann::json({{"clip", "Idle"}, {"tags", {"Stand"}}}));
    EXPECT_FLOAT_EQ(database["clips"][2]["inPlaceSpeed"].get<float>(), 1.45f);
    EXPECT_FLOAT_EQ(database["clips"][4]["inPlaceSpeed"].get<float>(), 5.2f);
    EXPECT_FLOAT_EQ(database["trajectory"]["times"][0].get<float>(), -0.33f);

    Anim::Graph graph;
    std::string error;
    ASSERT_TRUE(graph.load(at("tp/Content/Animations/MotionMatching.kanim"), &error)) << error;
    EXPECT_EQ(graph.name, "MotionMatching");
    EXPECT_EQ(graph.model, "Mannequin");
    ASSERT_EQ(graph.parameters.size(), 3u);
    EXPECT_EQ(graph.parameters[2].name, "direction");
    const Anim::Graph::Node* search = graph.findNode(1);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->kind, Anim::Graph::MotionMatching);
    EXPECT_EQ(search->asset, "Content/Animations/MotionMatching.kposedb");
    EXPECT_EQ(search->tags, "Stand");
    EXPECT_FLOAT_EQ(search->rateMin, 0.6f);
    EXPECT_FLOAT_EQ(search->rateMax, 2.2f);
    EXPECT_EQ(graph.findNode(2)->clip, "JumpLoop");

    touch("blocked/Content", "a file where the folder should be");
    Log::clear();
    Projects::writeTemplateContent("ThirdPerson", at("blocked"));
    const auto lines = warnings("LogProject");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("Third Person: ", 0), 0u) << line;
}

TEST_F(LevelTemplates, GameplayKitPlacesHousesTowersAndBots) {
    Scene scene;
    LevelKit::LootSpawnerMaker spawners(scene);
    LevelKit::HouseMaker houses(scene, LevelKit::kRed, spawners);
    LevelKit::TowerMaker towers(scene, LevelKit::kGrey, LevelKit::kBlue, spawners);
    houses.add("H", {10, 0, 20}, 90.0f);
    const glm::vec3 chest = transformOf(scene, "H_Chest").position;
    EXPECT_NEAR(chest.x, 7.0f, 1e-4f);
    EXPECT_NEAR(chest.y, 0.4f, 1e-6f);
    EXPECT_NEAR(chest.z, 20.0f, 1e-4f);
    const glm::vec3 spawner = transformOf(scene, "LootSpawner_1").position;
    EXPECT_NEAR(spawner.x, 11.0f, 1e-4f);
    EXPECT_NEAR(spawner.z, 18.0f, 1e-4f);
    EXPECT_EQ(transformOf(scene, "H_Roof").rotation, glm::vec3(0, 90, 0));
    towers.add("T", {0, 5, 0});
    EXPECT_FLOAT_EQ(transformOf(scene, "T").position.y, 3.0f);
    EXPECT_FLOAT_EQ(transformOf(scene, "LootSpawner_2").position.y, 6.0f);
    EXPECT_FLOAT_EQ(transformOf(scene, "T_Rung_11").position.y, 5.75f);
    EXPECT_EQ(scene.registry.get<NavLinkComponent>(scene.findByName("T_Ladder")).kind, NavLinkComponent::Ladder);

    LevelKit::addPickup(scene, "Ammo", 5, {1, 0, 1}, {0.2f, 0.2f, 0.2f}, LevelKit::kOrange);
    EXPECT_FLOAT_EQ(transformOf(scene, "Pickup_Ammo").position.y, 0.5f);
    EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(scene.findByName("Pickup_Ammo")).collision);
    LevelKit::addCombatBot(scene, "Bot", {0, 0, 0}, 10.0f, "Rifle", "HeavyAmmo");
    const auto& inventory = scene.registry.get<InventoryComponent>(scene.findByName("Bot"));
    ASSERT_EQ(inventory.items.size(), 2u);
    EXPECT_EQ(inventory.items[0].item, "Rifle");
    EXPECT_EQ(inventory.pool, (std::map<std::string, std::int32_t>{{"HeavyAmmo", 90}}));
    LevelKit::addVehicle(scene, "Car", {3, 7, 4}, 0.0f);
    EXPECT_FLOAT_EQ(transformOf(scene, "Car").position.y, 0.9f);
}

TEST_F(LevelTemplates, MatchLevelsEquipThePlayerAndNumberTheirSpawners) {
    Scene shooter;
    TemplateLevels::build(shooter, "Shooter");
    const entt::entity shooterPlayer = shooter.findByName("ThirdPersonCharacter");
    EXPECT_EQ(shooter.registry.get<TransformComponent>(shooterPlayer).position, glm::vec3(0, 0, 30));
    EXPECT_EQ(shooter.registry.get<AbilitySystemComponent>(shooterPlayer).attributes[1].base, 25.0f);
    EXPECT_EQ(shooter.registry.get<InventoryComponent>(shooterPlayer).items[0].item, "Pistol");
    EXPECT_EQ(namesWithPrefix(shooter, "LootSpawner_").size(), 5u);
    EXPECT_EQ(shooter.registry.get<LootSpawnerComponent>(shooter.findByName("LootSpawner_5")).respawn, 45.0f);
    EXPECT_EQ(shooter.registry.get<MistWallComponent>(shooter.findByName("SafeZone")).radius, 62.0f);
    EXPECT_EQ(namesWithPrefix(shooter, "CoverPoint_").size(), 7u);

    Scene battle;
    TemplateLevels::build(battle, "BattleTavrok");
    EXPECT_EQ(battle.name, "BattleTavrokMap");
    const auto spawners = namesWithPrefix(battle, "LootSpawner_");
    EXPECT_EQ(spawners.size(), 10u);
    const glm::vec3 pool = transformOf(battle, "LootSpawner_10").position;
    EXPECT_EQ(pool, glm::vec3(40, 0, -27));
    EXPECT_EQ(battle.registry.get<LootSpawnerComponent>(battle.findByName("LootSpawner_3")).respawn, 0.0f);
    const entt::entity player = battle.findByName("ThirdPersonCharacter");
    EXPECT_EQ(battle.registry.get<TransformComponent>(player).position, glm::vec3(0, 0.5f, 92));
    EXPECT_EQ(battle.registry.get<AbilitySystemComponent>(player).attributes[1].base, 0.0f);
    EXPECT_TRUE(battle.registry.get<InventoryComponent>(player).items.empty());
    EXPECT_EQ(battle.registry.get<InventoryComponent>(player).pool.at("Wood"), 50);
    EXPECT_FLOAT_EQ(transformOf(battle, "Rock_1").scale.y, 2.2f);
    EXPECT_FLOAT_EQ(transformOf(battle, "Rock_6").scale.y, 3.8f);
    EXPECT_NEAR(transformOf(battle, "Edge_1").position.x, 105.5f, 1e-4f);
    EXPECT_EQ(battle.registry.get<SafeZoneComponent>(battle.findByName("SafeZone")).phases.size(), 4u);
}

} // namespace
