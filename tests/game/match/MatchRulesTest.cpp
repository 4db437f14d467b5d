// The match's rules one by one on a small island: loot rolls and their weights, taking floor items, throw arcs,
// chests and their glow and hum, doors and cables, the kit and the arena platform, damage and eliminations, the
// bot brain's choices, names, and the hour of the day.

#include "MatchIsland.h"

#include "anim/Animator.h"
#include "assets/model/Model.h"
#include "scene/LightComponents.h"
#include "scene/SceneHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

using matchtest::Island;
using tavrok::Fighter;
using tavrok::FighterInput;
using tavrok::ItemSlot;

TEST(Loot, RarityAndWeaponWeightsPassChiSquared)
{
    Island island;
    tavrok::Match& m = *island.match;
    m.rng.seed(99);
    const int rolls = 100000;
    // Chests: rarities 1..4 by 35 : 35 : 22 : 8; never COMMON.
    int chestRarity[6] = {};
    std::map<std::string, int> picked;
    for (int i = 0; i < rolls; ++i) {
        const ItemSlot slot = m.rollLoot(true);
        ASSERT_EQ(slot.kind, 1);
        ++chestRarity[slot.rarity];
        if (slot.rarity == 3)
            ++picked[slot.id];
    }
    EXPECT_EQ(chestRarity[0], 0);
    const double expected[4] = {0.35, 0.35, 0.22, 0.08};
    double chi = 0.0;
    for (int r = 1; r <= 4; ++r) {
        const double e = expected[r - 1] * rolls;
        chi += (chestRarity[r] - e) * (chestRarity[r] - e) / e;
    }
    EXPECT_LT(chi, 16.27); // 3 degrees of freedom, 0.1 %
    // Within one rarity, "ar" : "sniper" : "rocket" = 4 : 2 : 1 when all three drop at it.
    const double ar = picked["ar"], sniper = picked["sniper"], rocket = picked["rocket"];
    if (ar > 0 && sniper > 0 && rocket > 0) {
        const double total = ar + sniper + rocket;
        const double shares[3] = {4.0 / 7.0, 2.0 / 7.0, 1.0 / 7.0};
        const double counts[3] = {ar, sniper, rocket};
        double chiWeapons = 0.0;
        for (int k = 0; k < 3; ++k)
            chiWeapons += (counts[k] - shares[k] * total) * (counts[k] - shares[k] * total) / (shares[k] * total);
        EXPECT_LT(chiWeapons, 13.82); // 2 degrees of freedom, 0.1 %
    }
    int consumables = 0;
    for (int i = 0; i < 20000; ++i) {
        const ItemSlot slot = m.rollLoot(false);
        EXPECT_LT(slot.rarity, 5);
        consumables += slot.kind == 2 ? 1 : 0;
    }
    EXPECT_NEAR(consumables / 20000.0, 0.3, 0.02);
}

TEST(Loot, ScatterUsesAtMost420Spots)
{
    Island island;
    std::vector<glm::vec3> spots;
    for (int i = 0; i < 1000; ++i)
        spots.push_back({-140.0f + 0.28f * static_cast<float>(i), 5.0f, -50.0f + 0.1f * static_cast<float>(i)});
    island.addInstances("Floors", "SM_KT_Floor2", spots);
    island.start(1);
    EXPECT_EQ(island.match->floorItems.size(), 420u);
    for (std::size_t i = 0; i < island.match->floorItems.size(); ++i)
        EXPECT_EQ(island.match->floorItems[i].uid, static_cast<int>(i) + 1);
}

TEST(FloorItems, TakingAmmoMaterialsAndStacks)
{
    Island island;
    island.start(1);
    tavrok::Match& m = *island.match;
    Fighter& f = island.fighter(0);
    m.floorItems.clear();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool taken;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"ammo to 999",
         [&] {
             f.ammo["light"] = 990;
             m.spawnAmmo("light", 36, {0, 5, 0});
         },
         true,
         [&] {
             EXPECT_EQ(f.ammo["light"], 999);
             ASSERT_EQ(m.floorItems.size(), 1u);
             EXPECT_EQ(m.floorItems[0].ammoAmount, 27);
             EXPECT_FALSE(m.floorItems[0].announced);
         }},
        {"wood to 500",
         [&] {
             f.wood = 480;
             m.spawnMaterials("wood", 30, {0, 5, 0});
         },
         true,
         [&] {
             EXPECT_EQ(f.wood, 500);
             EXPECT_EQ(m.floorItems[0].materialAmount, 10);
         }},
        {"bandages to 15",
         [&] {
             f.slots[0] = ItemSlot{2, "bandages", 0, 0, 14};
             for (int s = 1; s < 5; ++s)
                 f.slots[s] = ItemSlot{1, "ar", 1, 30, 0};
             f.selectedSlot = -1;
             m.spawnItem(ItemSlot{2, "bandages", 0, 0, 5}, {0, 5, 0}, glm::vec3(0.0f));
         },
         false,
         [&] {
             EXPECT_EQ(f.slots[0].count, 15);
             EXPECT_EQ(m.floorItems[0].count, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.floorItems.clear();
        c.arrange();
        EXPECT_EQ(m.takeFloorItem(f, 0), c.taken);
        c.check();
    }
    // A full wood counter takes nothing.
    m.floorItems.clear();
    f.wood = 500;
    m.spawnMaterials("wood", 30, {0, 5, 0});
    EXPECT_FALSE(m.takeFloorItem(f, 0));
}

TEST(FloorItems, ThrowArcTakesPointFourFiveSecondsAndRises)
{
    Island island;
    island.start(1);
    tavrok::Match& m = *island.match;
    m.floorItems.clear();
    m.spawnMaterials("wood", 30, {0, 5, 0});
    tavrok::FloorItem& item = m.floorItems.back();
    item.arcFrom = {0, 6, 0};
    item.arcTo = {4, 6, 0};
    item.arcTime = 0.0f;
    m.tickLoot(0.225f);
    EXPECT_NEAR(item.position.y, 6.0f + 1.4f, 1e-4f);
    EXPECT_NEAR(item.position.x, 2.0f, 1e-4f);
    m.tickLoot(0.225f);
    EXPECT_EQ(item.arcTime, -1.0f);
    EXPECT_NEAR(item.position.x, 4.0f, 1e-4f);
}

TEST(Chests, GlowOfTheFourNearestHumAndLoot)
{
    Island island;
    island.addInstances("Chests", "SM_KT_P_Chest.glb", {{13, 5, 0}, {20, 5, 0}, {30, 5, 0}, {40, 5, 0}, {44, 5, 0}});
    island.addInstances("Boxes", "SM_KT_P_AmmoBox.glb", {{-20, 5, 0}});
    island.start(1);
    tavrok::Match& m = *island.match;
    ASSERT_EQ(m.chests.size(), 6u);
    Fighter& f = island.fighter(0);
    f.state = tavrok::StateOnFoot;
    f.position = {0, 5, 0};
    m.tickChests(0.016f);
    int lit = 0;
    for (const tavrok::Chest& chest : m.chests)
        lit += chest.glowLight != tavrok::kNoEntity ? 1 : 0;
    EXPECT_EQ(lit, 4);
    for (const tavrok::Chest& chest : m.chests)
        if (chest.position.x == 44.0f)
            EXPECT_EQ(chest.glowLight, tavrok::kNoEntity);

    EXPECT_NEAR(tavrok::Match::chestHumVolume(13.0f), 0.318f, 1e-3f);
    EXPECT_FLOAT_EQ(tavrok::Match::chestHumVolume(26.0f), 0.0f);

    m.floorItems.clear();
    const int chest = m.nearestChest(f.position, 100.0f, true);
    ASSERT_GE(chest, 0);
    m.openChest(chest, 0);
    EXPECT_EQ(m.floorItems.size(), 4u);
    EXPECT_EQ(f.chestsOpened, 1);
    for (const tavrok::FloorItem& item : m.floorItems)
        EXPECT_GE(item.arcTime, 0.0f);
    m.floorItems.clear();
    int box = -1;
    for (std::size_t i = 0; i < m.chests.size(); ++i)
        box = m.chests[i].kind == 1 ? static_cast<int>(i) : box;
    m.openChest(box, 0);
    ASSERT_EQ(m.floorItems.size(), 2u);
    EXPECT_NE(m.floorItems[0].ammoClass, m.floorItems[1].ammoClass);
    EXPECT_EQ(f.ammoBoxesOpened, 1);
}

TEST(Doors, OpenAwayFromTheUserAndCloseExactly)
{
    Island island;
    const entt::entity doorMesh = island.addInstances("Doors", "SM_KT_Door_A.glb", {{0, 0, 0}});
    const entt::entity cable = island.addInstances("Cable", "SM_KT_P_ZipCable.glb", {{0, 0, 0}});
    island.scene.registry.get<InstancedMeshComponent>(cable).instances[0].scale = {40, 1, 1};
    island.start(1);
    tavrok::Match& m = *island.match;
    ASSERT_EQ(m.doors.size(), 1u);
    ASSERT_EQ(m.ziplines.size(), 1u);
    EXPECT_EQ(m.ziplines[0].from, glm::vec3(-20, 0, 0));
    EXPECT_EQ(m.ziplines[0].to, glm::vec3(20, 0, 0));

    m.toggleDoor(0, {0, 0, 2});
    const MeshInstance& open = island.scene.registry.get<InstancedMeshComponent>(doorMesh).instances[0];
    EXPECT_NEAR(open.position.x, -0.55f, 1e-5f);
    EXPECT_NEAR(open.position.z, -0.55f, 1e-5f);
    const glm::vec3 freeEdge = open.position + open.rotation * glm::vec3(0.55f, 0, 0);
    EXPECT_NEAR(freeEdge.x, -0.55f, 1e-5f);
    EXPECT_NEAR(freeEdge.z, -1.1f, 1e-5f);
    m.toggleDoor(0, {0, 0, 2});
    const MeshInstance& closed = island.scene.registry.get<InstancedMeshComponent>(doorMesh).instances[0];
    EXPECT_EQ(closed.position, glm::vec3(0.0f));
    EXPECT_EQ(closed.rotation, glm::quat(1, 0, 0, 0));
}

TEST(KitAndPlatform, KitTableAndPlatformBearing)
{
    struct Row {
        const char* mode;
        bool respawn;
        int rarity, wood, brick;
    };
    const Row rows[] = {{"arena", false, 3, 500, 500},
                        {"builder", false, 3, 999, 500},
                        {"bt", true, 1, 300, 0},
                        {"nobuild", true, 1, 0, 0},
                        {"builder", true, 1, 999, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mode) + (row.respawn ? " practice" : ""));
        Island island;
        island.match->setup.mode = row.mode;
        island.match->setup.respawn = row.respawn ? 1 : 0;
        Fighter f;
        island.match->giveStartingKit(f);
        EXPECT_EQ(f.slots[0].id, "ar");
        EXPECT_EQ(f.slots[1].id, "shotgun");
        EXPECT_EQ(f.slots[0].rarity, row.rarity);
        EXPECT_EQ(f.ammo["medium"], 180);
        EXPECT_EQ(f.ammo["shells"], 30);
        EXPECT_EQ(f.wood, row.wood);
        EXPECT_EQ(f.brick, row.brick);
        EXPECT_EQ(f.selectedSlot, 0);
    }
    Island island;
    island.start(1, 370, "arena");
    const glm::vec3 spot = island.match->platformSpot;
    const float bearing = std::atan2(spot.z - island.match->islandCentre.y, spot.x - island.match->islandCentre.x);
    EXPECT_NEAR(bearing * 57.29578f, 10.0f, 1e-3f);
    // The sea at 0 (its walkable level 0.85 m lower) and the grid's base at 0: the first level 6 m above is 7.68.
    EXPECT_FLOAT_EQ(island.match->gridBaseHeight, 0.0f);
    EXPECT_NEAR(spot.y, 7.68f, 1e-4f);

    // Without water the platform stands 6 m above the ground below it (nothing there reads -20), and its fighters
    // stay on it instead of starting in the deep sea.
    Island dry(150.0f, false);
    dry.start(1, 370, "arena");
    EXPECT_NEAR(dry.match->platformSpot.y, -11.52f, 1e-3f);
    for (int i = 0; i < 30; ++i)
        dry.match->tick(tavrok::FighterInput{}, 1.0f / 30.0f);
    for (const tavrok::Fighter& f : dry.match->fighters)
        EXPECT_NE(f.state, tavrok::StateEliminated) << f.name;
}

TEST(Damage, ShieldFallsPlacementsAndDrops)
{
    Island island;
    island.start(99);
    tavrok::Match& m = *island.match;
    for (Fighter& f : m.fighters)
        f.state = tavrok::StateOnFoot;
    Fighter& a = island.fighter(1);
    a.shield = 40.0f;
    m.damageFighter(1, 40.0f, 2, false, a.position, "ar");
    EXPECT_FLOAT_EQ(a.shield, 0.0f);
    EXPECT_FLOAT_EQ(a.health, 100.0f);
    Fighter& b = island.fighter(2);
    b.health = 100.0f;
    b.shield = 50.0f;
    m.damageFighter(2, 30.0f, -1, false, b.position, "fall");
    EXPECT_FLOAT_EQ(b.health, 70.0f);
    EXPECT_FLOAT_EQ(b.shield, 50.0f);

    Fighter& victim = island.fighter(5);
    victim.position = {0, 5, 0};
    for (int s = 0; s < 5; ++s)
        victim.slots[s] = ItemSlot{1, "ar", 1, 30, 0};
    victim.ammo["shells"] = 10;
    m.floorItems.clear();
    m.damageFighter(5, 500.0f, 3, false, victim.position, "ar");
    EXPECT_EQ(victim.state, tavrok::StateEliminated);
    EXPECT_EQ(victim.placement, 100);
    EXPECT_EQ(island.fighter(3).eliminations, 1);
    ASSERT_EQ(m.floorItems.size(), 6u);
    for (int k = 0; k < 5; ++k) {
        const glm::vec3 v = m.floorItems[static_cast<std::size_t>(k)].velocity;
        EXPECT_NEAR(std::atan2(v.z, v.x), std::remainder(1.1f * static_cast<float>(k), 6.2831853f), 1e-4f);
        EXPECT_FLOAT_EQ(v.y, 4.0f);
    }
    const glm::vec3 ammoAt = m.floorItems[5].position - victim.position;
    EXPECT_NEAR(std::atan2(ammoAt.z, ammoAt.x), std::remainder(5.5f, 6.2831853f), 1e-3f);
    EXPECT_EQ(m.feed.front().text, island.fighter(3).name + " eliminated " + victim.name + " with ar");

    for (int i = 0; i < 100; ++i)
        if (i != 0 && i != 5)
            m.eliminate(i, -1, "the storm");
    int left = 0;
    for (const Fighter& f : m.fighters)
        left += f.placement == 2 ? 1 : 0;
    EXPECT_EQ(left, 1);
}

TEST(Bots, SkyChoicesSightAndWeapons)
{
    Island island;
    island.start(3);
    tavrok::Match& m = *island.match;
    m.busDone = 1;
    Fighter& bot = island.fighter(1);
    bot.botBrain.botGoal = {0, 5, 0};
    bot.state = tavrok::StateSkydive;
    bot.position = {200, 305, 0};
    FighterInput input = m.botInput(bot, 0.016f);
    EXPECT_FLOAT_EQ(input.pitch, -60.0f);
    EXPECT_EQ(input.deployGlider, 0);
    bot.position = {200, 105, 0};
    input = m.botInput(bot, 0.016f);
    EXPECT_EQ(input.deployGlider, 1);

    // At 10 m the shotgun (class 2, score 3) beats the rifle (2); at 100 m the sniper (3) beats the rifle (1.2).
    for (Fighter& f : m.fighters)
        f.state = tavrok::StateOnFoot;
    Fighter& target = island.fighter(2);
    bot.slots[0] = ItemSlot{1, "ar", 0, 30, 0};
    bot.slots[1] = ItemSlot{1, "shotgun", 0, 5, 0};
    bot.slots[2] = ItemSlot{1, "sniper", 0, 1, 0};
    bot.selectedSlot = 0;
    struct Case {
        float distance;
        int slot;
    };
    for (const Case c : {Case{10.0f, 1}, Case{100.0f, 2}}) {
        bot.position = {0, 5, 0};
        target.position = {0, 5, c.distance};
        bot.botBrain.botMode = 3;
        bot.botBrain.botTargetFighter = 2;
        bot.botBrain.botThinkTimer = 10.0f;
        input = m.botInput(bot, 0.016f);
        EXPECT_EQ(input.selectSlot, c.slot) << c.distance;
    }

    // With 25 health a bot sees 45 m, no farther.
    bot.health = 25.0f;
    bot.botBrain.botYaw = 0.0f;
    for (const float distance : {44.0f, 46.0f}) {
        target.position = {0, 5, distance};
        bot.botBrain.botThinkTimer = 0.0f;
        bot.botBrain.botTargetFighter = -1;
        m.botInput(bot, 0.016f);
        EXPECT_EQ(bot.botBrain.botTargetFighter, distance < 45.0f ? 2 : -1) << distance;
    }
}

TEST(Bots, GivesUpAChestAfterTwoAndAHalfSeconds)
{
    Island island;
    island.addInstances("Chests", "SM_KT_P_Chest.glb", {{30, 5, 0}});
    island.start(1);
    tavrok::Match& m = *island.match;
    m.busDone = 1;
    Fighter& bot = island.fighter(1);
    bot.state = tavrok::StateOnFoot;
    bot.position = {0, 5, 0};
    for (int i = 0; i < 20; ++i) {
        bot.botBrain.botThinkTimer = 0.0f;
        m.botInput(bot, 0.3f); // the bot never moves: no progress
    }
    EXPECT_EQ(bot.botBrain.botSkipChest, 0);
    EXPECT_EQ(bot.botBrain.botMode, 2);
}

TEST(Looks, BotNamesAndHours)
{
    EXPECT_EQ(tavrok::botName(1), "Blaze");
    EXPECT_EQ(tavrok::botName(50), "Jet");
    EXPECT_EQ(tavrok::botName(51), "Blaze1");
    EXPECT_EQ(tavrok::botName(99), "Ash1");
    EXPECT_FLOAT_EQ(tavrok::hourFromText("30"), 24.0f);
    EXPECT_FLOAT_EQ(tavrok::hourFromText("nan"), 0.0f);
    EXPECT_FLOAT_EQ(tavrok::hourFromText("9.75"), 9.75f);
    Island island;
    island.start(1);
    EXPECT_EQ(island.match->lastLogLine.find("Match started"), 0u);
    island.match->setup.startHour = 9.75f;
    island.match->startDayNight();
    EXPECT_EQ(island.match->lastLogLine, "Day / night: the match starts at 09:45, 26.2 s per hour");
    setenv("TAVROK_HOUR", "30", 1);
    island.match->startDayNight();
    unsetenv("TAVROK_HOUR");
    EXPECT_EQ(island.match->lastLogLine, "Day / night: the match starts at 24:00, 26.2 s per hour");
    EXPECT_FLOAT_EQ(island.scene.sun().dayLength, 0.0f);
    island.scene.sun().timeOfDay = 12.0f;
    EXPECT_FLOAT_EQ(island.match->updateDaylight(), 0.45f);
    island.scene.sun().timeOfDay = 23.0f;
    EXPECT_NEAR(island.match->updateDaylight(), 0.1575f, 1e-6f);
}

TEST(Pets, FollowAtAWalkAndJumpWhenFarBehind)
{
    // A model without nodes whose only clip is "sit": the pet sits when still.
    auto model = std::make_shared<ModelAsset>();
    AnimClip sit;
    sit.name = "sit";
    sit.duration = 1.0f;
    model->clips.push_back(sit);
    Scene::cacheModel("test-pet.glb", model);
    const auto savedBind = Scene::hooks().bindAnimator;
    Scene::hooks().bindAnimator = bindAnimator;
    Scene scene;
    tavrok::PetState pet;
    tavrok::PetLook look;
    look.model = "test-pet.glb";
    const glm::vec3 forward{0, 0, 1};
    const auto ground = [](float, float, float y) { return y; };
    tavrok::animatePet(pet, scene, look, {0, 0, 0}, forward, true, 0.0f, ground);
    ASSERT_EQ(pet.placed, 1);
    EXPECT_EQ(pet.position, glm::vec3(0.85f * 1.0f, 0.0f, -0.75f)); // beside and behind: side (f.z, -f.x)
    EXPECT_EQ(pet.clip, 0);
    // The owner steps 1 m ahead: the pet walks at 3 m/s.
    tavrok::animatePet(pet, scene, look, {0, 0, 1}, forward, true, 0.01f, ground);
    EXPECT_EQ(pet.moving, 1);
    EXPECT_NEAR(pet.speed, 3.0f, 1e-3f);
    // 0.5 m behind its spot it stands.
    pet.position = {0.85f, 0.0f, -0.25f};
    pet.moving = 0;
    tavrok::animatePet(pet, scene, look, {0, 0, 1}, forward, true, 0.01f, ground);
    EXPECT_EQ(pet.moving, 0);
    EXPECT_FLOAT_EQ(pet.speed, 0.0f);
    // An owner 40 m away: the pet appears beside it at once.
    tavrok::animatePet(pet, scene, look, {0, 0, 41}, forward, true, 0.01f, ground);
    EXPECT_EQ(pet.position, glm::vec3(0.85f, 0.0f, 40.25f));
    tavrok::hidePet(pet, scene);
    EXPECT_FALSE(scene.registry.get<SkeletalMeshComponent>(pet.actor).visible);
    Scene::hooks().bindAnimator = savedBind;
    Scene::cacheModel("test-pet.glb", nullptr);
}

TEST(ServerInput, PressesSurviveMergingAndAreUsedOnce)
{
    Island island;
    island.start(1);
    tavrok::Match& m = *island.match;
    m.setup.role = tavrok::RoleServer;
    Fighter& remote = island.fighter(1);
    remote.human = 1;
    FighterInput first;
    first.jump = 1;
    first.selectSlot = 2;
    FighterInput second;
    second.moveForward = 1.0f;
    m.setRemoteInput(1, first, {0, 5, 0}, {0, 0, 3});
    m.setRemoteInput(1, second, {0, 5, 0}, {0, 0, 0.1f});
    const FighterInput& merged = m.remoteInputs.at(remote.id);
    EXPECT_EQ(merged.jump, 1);
    EXPECT_EQ(merged.selectSlot, 2);
    EXPECT_FLOAT_EQ(merged.moveForward, 1.0f);
    EXPECT_EQ(remote.viewDirection, glm::vec3(0, 0, 1));
    m.setRemoteInput(7, first, {0, 5, 0}, {0, 0, 1}); // no such fighter: ignored
    EXPECT_EQ(m.remoteInputs.size(), 1u);
    m.tick(FighterInput{}, 1.0f / 30.0f);
    const FighterInput& kept = m.remoteInputs.at(remote.id);
    EXPECT_EQ(kept.jump, 0);
    EXPECT_EQ(kept.selectSlot, -2);
    EXPECT_FLOAT_EQ(kept.moveForward, 1.0f);
}

TEST(Queries, WithoutPhysicsAndWithoutLand)
{
    Island island(0.0f);
    tavrok::Match& m = *island.match;
    const glm::vec3 fallback = m.randomLandPoint({0, 0}, 100.0f);
    EXPECT_EQ(fallback, glm::vec3(0.0f, -19.0f, 0.0f)); // the centre, 1 m above the sea's "nothing hit"
    GameWorld bare;
    tavrok::Match noPhysics(&island.scene, &bare, &island.catalog);
    EXPECT_FLOAT_EQ(noPhysics.groundHeight(10.0f, 10.0f), 0.0f);
    EXPECT_TRUE(noPhysics.lineOfSight({0, 0, 0}, {100, 0, 0}));
    Fighter f;
    for (int s = 0; s < 5; ++s)
        f.slots[s] = ItemSlot{2, "medkit", 1, 0, 3};
    m.giveWeapon(f, "ar", 2);
    for (const ItemSlot& slot : f.slots)
        EXPECT_EQ(slot.id, "medkit");
    island.match->setup.mode = "arena";
    island.match->setup.respawn = 1;
    EXPECT_FALSE(island.match->isArenaOrBuilder());
}

} // namespace
