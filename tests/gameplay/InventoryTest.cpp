// Inventories of a played level: fitting the slot list, giving (stacks, empty slots, the pool, the weight limit,
// the caps on slots and counts), taking (pool first, then slots from the last), selecting, and the held model
// carried in front of its owner. Events reach a recording script on the actor.

#include "GameplayTestSupport.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include "gameplay/GameFramework.h"
#include "gameplay/GameNet.h"
#include "gameplay/Inventory.h"
#include "gameplay/WeaponChecks.h"
#include "anim/runtime/AnimComponents.h"
#include "scene/Components.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/data/Definitions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace InventoryCases {

using namespace GameplayTest;
using GameFramework::kMaxInventorySlots;
using GameFramework::kMaxItemCount;

const char* kRecorder = R"(
local R = {}
local function add(text) events = (events or "") .. text .. ";" end
function R:on_item_added(id, n) add("added " .. id .. " " .. string.format("%g", n)) end
function R:on_item_removed(id, n) add("removed " .. id .. " " .. string.format("%g", n)) end
function R:on_equipped(id, slot) add("equipped " .. id .. " " .. string.format("%g", slot)) end
return R
)";

/// Slot entries written as text: "Id:count" per slot, "-" for an empty one.
std::vector<InventoryItem> slotsOf(const std::vector<std::string>& texts) {
    std::vector<InventoryItem> out;
    for (const std::string& text : texts) {
        InventoryItem slot;
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
            slot.item = text.substr(0, colon);
            slot.count = std::stoi(text.substr(colon + 1));
        }
        out.push_back(slot);
    }
    return out;
}

std::vector<std::string> textsOf(const std::vector<InventoryItem>& slots) {
    std::vector<std::string> out;
    for (const InventoryItem& slot : slots) {
        out.push_back(slot.item.empty() ? "-" : slot.item + ":" + std::to_string(slot.count));
    }
    return out;
}

class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::clear();
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/rec.lua", kRecorder));
        ScriptSystem::setContentRoot(folder_.path().string());
        carrier_ = actor(scene_, "Carrier", {1.0f, 0.0f, 2.0f});
        scene_.registry.emplace<ScriptComponent>(carrier_).file = "Scripts/rec.lua";
        world_.begin(scene_);
        runtime_ = world_.runtime.get();
        define("Rock", "item", 10, 0.0f);
        define("Brick", "item", 10, 0.5f);
        define("Pistol", "weapon", 1, 0.0f);
        define("Shells", "ammo", 1, 0.0f);
        define("Wood", "resource", 1, 0.5f);
        define("Dust", "item", 10, 1e-9f);
    }
    void TearDown() override {
        world_.player = entt::null;
        GameNet::hooks() = GameNet::Hooks{};
        ScriptSystem::setContentRoot(".");
    }

    static void define(const std::string& id, const std::string& kind, std::int32_t stack, float weight,
                       bool automatic = true, bool perRound = false) {
        GameFramework::ItemDef item;
        item.id = id;
        item.kind = kind;
        item.stack_size = stack;
        item.weight = weight;
        item.weapon.automatic = automatic;
        item.weapon.reload_per_round = perRound;
        item.weapon.magazine = 6;
        GameFramework::defineItem(item);
    }

    InventoryComponent& inventory(std::int32_t slots, const std::vector<std::string>& items, float maxWeight = 0.0f) {
        auto& out = scene_.registry.emplace_or_replace<InventoryComponent>(carrier_);
        out.slots = slots;
        out.items = slotsOf(items);
        out.maxWeight = maxWeight;
        return out;
    }

    std::string takeEvents() {
        std::string out;
        world_.scripts.evalConsole("events or ''", out);
        std::string ignored;
        world_.scripts.evalConsole("events = nil", ignored);
        return out;
    }

    TestSupport::TempDir folder_;
    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
    GameFramework::Runtime* runtime_ = nullptr;
    entt::entity carrier_ = entt::null;
};

TEST(InventorySlots, FittingPadsTrimsTrailingEmptiesOnlyAndClampsTheActiveSlot) {
    struct Case {
        std::int32_t slots;
        std::vector<std::string> items;
        std::int32_t active;
        std::size_t size;
        std::int32_t clamped;
    };
    const Case cases[] = {
        {3, {"A:1", "B:1", "C:1", "D:1"}, 0, 4, 0}, // occupied entries beyond the limit stay
        {3, {"A:1", "-", "C:1", "-", "-"}, 4, 3, 2}, // trailing empties go down to the limit
        {3, {"A:1", "-", "-", "-", "D:1"}, 0, 5, 0}, // an occupied last entry keeps those before it
        {5, {"A:1", "B:0"}, -3, 5, 0},
        {0, {"A:1", "-"}, 7, 2, 1}, // unlimited: nothing padded or trimmed
        {0, {}, 2, 0, 0},
        {2147483647, {}, 9999, std::size_t(kMaxInventorySlots), kMaxInventorySlots - 1},
    };
    for (const Case& c : cases) {
        InventoryComponent inventory;
        inventory.slots = c.slots;
        inventory.items = slotsOf(c.items);
        inventory.active = c.active;
        EXPECT_EQ(GameFramework::fitSlots(inventory), c.clamped) << c.slots << " " << c.items.size();
        EXPECT_EQ(inventory.items.size(), c.size) << c.slots << " " << c.items.size();
        EXPECT_EQ(inventory.active, c.clamped);
    }
}

TEST_F(InventoryTest, GivingFillsStacksThenEmptySlotsAndReportsWhatWasAdded) {
    struct Case {
        std::int32_t slots;
        std::vector<std::string> before;
        std::string item;
        std::int32_t count;
        std::int32_t added;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {2, {}, "Rock", 30, 20, {"Rock:10", "Rock:10"}},
        {3, {"-", "Rock:7", "Rock:10"}, "Rock", 5, 5, {"Rock:2", "Rock:10", "Rock:10"}},
        {2, {"Rock:0", "Rock:9"}, "Rock", 4, 4, {"Rock:3", "Rock:10"}}, // a slot holding none is filled, not topped
        {1, {"Pistol:1"}, "Shells", 500, 500, {"Pistol:1"}}, // the pool ignores stacks and slots
        {1, {"Pistol:1"}, "Pistol", 1, 0, {"Pistol:1"}},
        {0, {"Rock:4"}, "Rock", 17, 17, {"Rock:10", "Rock:10", "Rock:1"}},
    };
    for (const Case& c : cases) {
        inventory(c.slots, c.before);
        EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, c.item, c.count), c.added) << c.item << " " << c.count;
        EXPECT_EQ(textsOf(scene_.registry.get<InventoryComponent>(carrier_).items), c.after) << c.item;
        const std::string event = c.added > 0 ? "added " + c.item + " " + std::to_string(c.added) + ";" : "";
        EXPECT_EQ(takeEvents(), event);
    }
    EXPECT_EQ(scene_.registry.get<InventoryComponent>(carrier_).pool.size(), 0u); // replaced inventories
}

TEST_F(InventoryTest, TheWeightLimitLetsExactlyWhatFitsAndAFullOneTakesNothing) {
    struct Case {
        std::int32_t wood; // pool entry before, 0.5 each
        std::string item;
        std::int32_t count;
        std::int32_t added;
    };
    const Case cases[] = {
        {19, "Brick", 3, 1}, // 9.5 + 0.5 is exactly 10
        {19, "Wood", 3, 1},
        {20, "Brick", 1, 0},
        {0, "Brick", 2147483647, 20}, // the allowance is compared before it becomes a count
        {0, "Rock", 30, 30}, // weightless items ignore the limit
        {0, "Dust", 25, 25}, // room for 10^10 of them
    };
    for (const Case& c : cases) {
        InventoryComponent& held = inventory(3, {}, 10.0f);
        held.pool["Wood"] = c.wood;
        EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, c.item, c.count), c.added) << c.item << " " << c.wood;
        EXPECT_EQ(takeEvents().empty(), c.added == 0);
    }
}

TEST_F(InventoryTest, SlotListsAndCountsStopAtTheirCaps) {
    inventory(0, {});
    EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, "Pistol", 1000000000), kMaxInventorySlots);
    EXPECT_EQ(scene_.registry.get<InventoryComponent>(carrier_).items.size(), std::size_t(kMaxInventorySlots));
    EXPECT_EQ(takeEvents(), "added Pistol 4096;");

    InventoryComponent& held = inventory(2, {"Rock:5"});
    held.pool["Shells"] = kMaxItemCount - 9;
    EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, "Shells", 100), 9);
    EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, "Shells", 100), 0);
    EXPECT_EQ(scene_.registry.get<InventoryComponent>(carrier_).pool.at("Shells"), kMaxItemCount);
    scene_.registry.get<InventoryComponent>(carrier_).items[1] = InventoryItem{"Shells", 5, -1};
    EXPECT_EQ(GameFramework::itemCount(*runtime_, carrier_, "Shells"), kMaxItemCount);

    EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, "Nope", 1), 0);
    EXPECT_EQ(TestSupport::countLogged("No item 'Nope'"), 1);
}

TEST_F(InventoryTest, TakingEmptiesThePoolFirstThenSlotsFromTheLast) {
    struct Case {
        std::int32_t pool;
        std::vector<std::string> before;
        std::int32_t count;
        std::int32_t removed;
        std::vector<std::string> after;
        bool poolLeft;
    };
    const Case cases[] = {
        {2, {"Rock:2", "-", "-", "Rock:4"}, 5, 5, {"Rock:2", "-", "-", "Rock:1"}, false},
        {0, {"Rock:2", "Rock:3"}, 4, 4, {"Rock:1", "-"}, false},
        {3, {"Rock:2"}, 1, 1, {"Rock:2"}, true},
        {1, {"Rock:2", "Pistol:1"}, 50, 3, {"-", "Pistol:1"}, false},
        {0, {"Pistol:1"}, 1, 0, {"Pistol:1"}, false},
    };
    for (const Case& c : cases) {
        InventoryComponent& held = inventory(4, c.before);
        if (c.pool > 0) {
            held.pool["Rock"] = c.pool;
        }
        EXPECT_EQ(GameFramework::removeItem(*runtime_, carrier_, "Rock", c.count), c.removed) << c.count;
        const auto& after = scene_.registry.get<InventoryComponent>(carrier_);
        EXPECT_EQ(textsOf(after.items), c.after) << c.count;
        EXPECT_EQ(after.pool.count("Rock") == 1, c.poolLeft) << c.count;
        EXPECT_EQ(takeEvents(), c.removed > 0 ? "removed Rock " + std::to_string(c.removed) + ";" : "");
    }
}

TEST_F(InventoryTest, SelectingChangesTheHeldModelAndRefusesSlotsOutside) {
    InventoryComponent& held = inventory(5, {"Rock:3", "Pistol:1"});
    held.fireCooldown = 0.0f;
    runtime_->updateHeldItem(carrier_);
    const entt::entity rock = scene_.registry.get<InventoryComponent>(carrier_).heldActor;
    ASSERT_TRUE(scene_.registry.valid(rock));
    EXPECT_EQ(scene_.registry.get<NameComponent>(rock).name, "Held_Rock");

    EXPECT_TRUE(GameFramework::selectSlot(*runtime_, carrier_, 0));
    EXPECT_FALSE(GameFramework::selectSlot(*runtime_, carrier_, 7));
    EXPECT_FALSE(GameFramework::selectSlot(*runtime_, carrier_, -1));
    EXPECT_EQ(takeEvents(), "");
    EXPECT_TRUE(GameFramework::selectSlot(*runtime_, carrier_, 1));
    EXPECT_EQ(takeEvents(), "equipped Pistol 1;");
    const auto& now = scene_.registry.get<InventoryComponent>(carrier_);
    EXPECT_FLOAT_EQ(now.fireCooldown, 0.2f);
    EXPECT_FALSE(scene_.registry.valid(rock));
    EXPECT_EQ(scene_.registry.get<NameComponent>(now.heldActor).name, "Held_Pistol");

    // Taking the held item away leaves nothing in hand.
    EXPECT_EQ(GameFramework::removeItem(*runtime_, carrier_, "Pistol", 1), 1);
    const auto& emptied = scene_.registry.get<InventoryComponent>(carrier_);
    EXPECT_EQ(emptied.heldActor, entt::entity{entt::null});
    EXPECT_EQ(emptied.heldItem, "");
    EXPECT_TRUE(GameFramework::selectSlot(*runtime_, carrier_, 4));
    EXPECT_EQ(takeEvents(), "removed Pistol 1;equipped  4;");
}

TEST_F(InventoryTest, AResetFitsTheListWithinItsCapAndKeepsOrRemovesTheHeldModel) {
    InventoryComponent& held = inventory(2147483647, {"Rock:1"});
    held.fireCooldown = 3.0f;
    runtime_->updateHeldItem(carrier_);
    const entt::entity model = scene_.registry.get<InventoryComponent>(carrier_).heldActor;
    runtime_->resetActor(carrier_);
    const auto& reset = scene_.registry.get<InventoryComponent>(carrier_);
    EXPECT_EQ(reset.items.size(), std::size_t(kMaxInventorySlots));
    EXPECT_EQ(reset.fireCooldown, 0.0f);
    EXPECT_EQ(reset.heldActor, model); // the same item keeps its model

    scene_.registry.get<InventoryComponent>(carrier_).active = 3;
    runtime_->resetActor(carrier_);
    EXPECT_FALSE(scene_.registry.valid(model));
    EXPECT_EQ(scene_.registry.get<InventoryComponent>(carrier_).heldActor, entt::entity{entt::null});
}

TEST_F(InventoryTest, ALooseHeldModelIsCarriedTurnedByTheYawAndHiddenInAVehicle) {
    struct Case {
        float yaw;
        glm::vec3 offset;
    };
    const Case cases[] = {
        {0.0f, {0.25f, 1.15f, 0.45f}},
        {90.0f, {0.45f, 1.15f, -0.25f}},
        {180.0f, {-0.25f, 1.15f, -0.45f}},
    };
    inventory(2, {"Rock:1"});
    runtime_->updateHeldItem(carrier_);
    const entt::entity model = scene_.registry.get<InventoryComponent>(carrier_).heldActor;
    ASSERT_TRUE(scene_.registry.valid(model));
    for (const Case& c : cases) {
        scene_.registry.get<TransformComponent>(carrier_).rotation.y = c.yaw;
        runtime_->tickHeldItems();
        const auto& placed = scene_.registry.get<TransformComponent>(model);
        const glm::vec3 expected = glm::vec3(1.0f, 0.0f, 2.0f) + c.offset;
        EXPECT_NEAR(placed.position.x, expected.x, 1e-5f) << c.yaw;
        EXPECT_NEAR(placed.position.y, expected.y, 1e-5f) << c.yaw;
        EXPECT_NEAR(placed.position.z, expected.z, 1e-5f) << c.yaw;
        EXPECT_FLOAT_EQ(placed.rotation.y, c.yaw);
    }
    const entt::entity car = actor(scene_, "Car", {0.0f, 0.0f, 0.0f});
    runtime_->seatVehicle[carrier_] = car;
    runtime_->tickHeldItems();
    EXPECT_FALSE(scene_.registry.get<StaticMeshComponent>(model).visible);
    runtime_->seatVehicle.clear();
    runtime_->tickHeldItems();
    EXPECT_TRUE(scene_.registry.get<StaticMeshComponent>(model).visible);

    // A model hidden by something else stays hidden.
    scene_.registry.get<StaticMeshComponent>(model).visible = false;
    runtime_->tickHeldItems();
    EXPECT_FALSE(scene_.registry.get<StaticMeshComponent>(model).visible);
}

TEST_F(InventoryTest, ASocketHeldModelHidesOnlyInThePlayersFirstPersonView) {
    useAnimators();
    publishBox("HeldRig", glm::vec3(0.5f, 1.8f, 0.5f), 2);
    const entt::entity owner = character(scene_, "Owner", {3.0f, 0.0f, 0.0f}, "HeldRig");
    auto& held = scene_.registry.emplace<InventoryComponent>(owner);
    held.items = slotsOf({"Rock:1"});
    held.socket = "Node1";
    runtime_->updateHeldItem(owner);
    const entt::entity model = scene_.registry.get<InventoryComponent>(owner).heldActor;
    ASSERT_TRUE(scene_.registry.valid(model));
    ASSERT_TRUE(scene_.registry.all_of<SocketAttachComponent>(model));

    struct Case {
        bool player;
        std::uint8_t view;
        bool visible;
    };
    const Case cases[] = {
        {true, CharacterComponent::ViewFirstPerson, false},
        {true, CharacterComponent::ViewThirdPerson, true},
        {false, CharacterComponent::ViewFirstPerson, true},
    };
    for (const Case& c : cases) {
        world_.player = c.player ? owner : entt::entity{entt::null};
        scene_.registry.get<CharacterComponent>(owner).view = c.view;
        runtime_->tickHeldItems();
        EXPECT_EQ(scene_.registry.get<StaticMeshComponent>(model).visible, c.visible) << c.player << int(c.view);
        EXPECT_EQ(scene_.registry.get<InventoryComponent>(owner).heldHidden, !c.visible);
    }
    world_.player = entt::null;
}

TEST_F(InventoryTest, AClientChangesNoContentsButSelectsForItsOwnPlayer) {
    inventory(3, {"Rock:4"});
    GameNet::hooks().isClientSide = [](const GameWorld&) { return true; };
    EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, "Rock", 2), 0);
    EXPECT_EQ(GameFramework::removeItem(*runtime_, carrier_, "Rock", 2), 0);
    EXPECT_FALSE(GameFramework::selectSlot(*runtime_, carrier_, 1));
    const std::vector<std::string> unchanged = {"Rock:4"};
    EXPECT_EQ(textsOf(scene_.registry.get<InventoryComponent>(carrier_).items), unchanged);
    EXPECT_EQ(takeEvents(), "");

    world_.player = carrier_;
    EXPECT_TRUE(GameFramework::selectSlot(*runtime_, carrier_, 1));
    EXPECT_EQ(scene_.registry.get<InventoryComponent>(carrier_).active, 1);
    runtime_->serverChangeDepth = 1; // a change the server sent
    EXPECT_EQ(GameFramework::addItem(*runtime_, carrier_, "Rock", 2), 2);
    runtime_->serverChangeDepth = 0;
    EXPECT_EQ(takeEvents(), "equipped  1;added Rock 2;");
}

TEST_F(InventoryTest, AShotMeetsItsRefusalsInOrder) {
    define("Rifle", "weapon", 1, 0.0f, false);
    // Case k makes every condition from k on true: the earliest one answers.
    const char* words[] = {"dead", "no weapon", "driving", "reloading", "busy", "semi", "cooldown", "empty", ""};
    for (int k = 0; k < 9; ++k) {
        const entt::entity shooter = actor(scene_, "Shooter" + std::to_string(k), {0.0f, 0.0f, 0.0f});
        auto& held = scene_.registry.emplace<InventoryComponent>(shooter);
        held.items = slotsOf({k <= 1 ? "Rock:1" : k <= 5 ? "Rifle:1" : "Pistol:1"});
        held.items[0].ammo = k <= 7 ? 0 : -1;
        held.reloadLeft = k <= 3 ? 1.0f : -1.0f;
        held.useLeft = k <= 4 ? 0.0f : -1.0f;
        held.fireCooldown = k <= 6 ? 0.1f : 0.0f;
        if (k <= 2) {
            runtime_->seatVehicle[shooter] = carrier_;
        }
        if (k == 0) {
            runtime_->destroyLater(shooter);
        }
        EXPECT_EQ(GameFramework::fireRefusal(*runtime_, shooter, true, false), words[k]) << k;
    }
}

TEST_F(InventoryTest, AFreshPressInterruptsARoundByRoundReloadAndAServerReplayOnlyCountsRounds) {
    define("Shotgun", "weapon", 1, 0.0f, false, true);
    struct Case {
        std::string item;
        std::int32_t ammo;
        float reloadLeft;
        float cooldown;
        bool triggerHeld;
        bool serverReplay;
        std::string word;
        float reloadAfter;
        std::int32_t ammoAfter;
    };
    const Case cases[] = {
        {"Shotgun", 3, 1.0f, 0.0f, false, false, "", -1.0f, 3},
        {"Shotgun", -1, 1.0f, 0.0f, false, false, "", -1.0f, 6},
        {"Shotgun", 3, 1.0f, 0.0f, true, false, "reloading", 1.0f, 3},
        {"Shotgun", 0, 1.0f, 0.0f, false, false, "reloading", 1.0f, 0},
        {"Pistol", 3, 1.0f, 0.0f, false, false, "reloading", 1.0f, 3},
        {"Shotgun", 2, -1.0f, 0.5f, true, true, "", -1.0f, 2},
        {"Shotgun", 0, -1.0f, 0.5f, true, true, "empty", -1.0f, 0},
        {"Pistol", -1, -1.0f, 0.0f, true, false, "", -1.0f, 6},
    };
    for (const Case& c : cases) {
        auto& held = inventory(2, {c.item + ":1"});
        held.items[0].ammo = c.ammo;
        held.reloadLeft = c.reloadLeft;
        held.fireCooldown = c.cooldown;
        EXPECT_EQ(GameFramework::fireRefusal(*runtime_, carrier_, c.triggerHeld, c.serverReplay), c.word)
            << c.item << " " << c.ammo;
        const auto& after = scene_.registry.get<InventoryComponent>(carrier_);
        EXPECT_EQ(after.reloadLeft, c.reloadAfter) << c.item << " " << c.ammo;
        EXPECT_EQ(after.items[0].ammo, c.ammoAfter) << c.item << " " << c.ammo;
    }
}

} // namespace InventoryCases
