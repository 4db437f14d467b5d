// Consumables in a played level: instant and timed uses, the use that is already under way, the cancellation by
// a slot switch, the use of another slot, refusals, and the request a network client sends instead.

#include "gameplay/GameplayTestSupport.h"
#include "TestSupport.h"

#include "gameplay/GameFramework.h"
#include "gameplay/GameNet.h"
#include "gameplay/Inventory.h"
#include "gameplay/systems/Consumables.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/data/Definitions.h"
#include "scene/gameplay/data/Effects.h"
#include "scene/gameplay/data/Items.h"

#include <gtest/gtest.h>

namespace ConsumableCases {

using namespace GameplayTest;
using GameFramework::useItem;

const char* kUseRecorder = R"(
local R = {}
local function add(text) events = (events or "") .. text .. ";" end
function R:on_use_started(id, s) add("started " .. id .. " " .. string.format("%g", s)) end
function R:on_used(id) add("used " .. id) end
function R:on_equipped(id, slot) add("equipped " .. id .. " " .. string.format("%g", slot)) end
return R
)";

class ConsumablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/use.lua", kUseRecorder));
        ScriptSystem::setContentRoot(folder_.path().string());
        user_ = actor(scene_, "User", {0.0f, 0.0f, 0.0f});
        scene_.registry.emplace<ScriptComponent>(user_).file = "Scripts/use.lua";
        auto& system = scene_.registry.emplace<AbilitySystemComponent>(user_);
        Attribute health;
        health.name = "health";
        health.base = 50.0f;
        system.attributes.push_back(health);
        auto& inventory = scene_.registry.emplace<InventoryComponent>(user_);
        inventory.slots = 3;
        inventory.items = {{"Bandage", 2, -1}, {"Rock", 1, -1}, {"Medkit", 1, -1}};
        world_.begin(scene_);
        runtime_ = world_.runtime.get();
        GameFramework::EffectDef heal;
        heal.id = "Heal";
        heal.modifiers = {{"health", GameFramework::ModifierOp::Add, 10.0f}};
        GameFramework::defineEffect(heal);
        define("Bandage", 0.0f);
        define("Medkit", 2.0f);
        GameFramework::ItemDef rock;
        rock.id = "Rock";
        GameFramework::defineItem(rock);
        takeRecordedEvents(world_);
    }
    void TearDown() override {
        world_.player = entt::null;
        GameNet::hooks() = GameNet::Hooks{};
        ScriptSystem::setContentRoot(".");
    }

    static void define(const std::string& id, float seconds) {
        GameFramework::ItemDef item;
        item.id = id;
        item.kind = "consumable";
        item.use_effect = "Heal";
        item.use_magnitude = 1.0f;
        item.use_seconds = seconds;
        GameFramework::defineItem(item);
    }

    InventoryComponent& inventory() { return scene_.registry.get<InventoryComponent>(user_); }
    float health() { return runtime_->attribute(user_, "health"); }
    void tick(float dt) { runtime_->tickInventories(GameInput::neutral(), dt); }

    TestSupport::TempDir folder_; // outlives the play
    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
    GameFramework::Runtime* runtime_ = nullptr;
    entt::entity user_ = entt::null;
};

TEST_F(ConsumablesTest, AnInstantUseAppliesItsEffectAndCostsOneItemInTheSameCall) {
    ASSERT_TRUE(useItem(*runtime_, user_, -1));
    EXPECT_FLOAT_EQ(health(), 60.0f);
    EXPECT_EQ(inventory().items[0].count, 1);
    EXPECT_EQ(inventory().useLeft, -1.0f);
    EXPECT_EQ(takeRecordedEvents(world_), "used Bandage;");
}

TEST_F(ConsumablesTest, ATimedUseRunsItsTimeOnceAndCompletesOnlyWithTheSameItemActive) {
    ASSERT_TRUE(useItem(*runtime_, user_, 2)); // selects the medkit, then starts
    EXPECT_EQ(takeRecordedEvents(world_), "equipped Medkit 2;started Medkit 2;");
    tick(1.0f);
    EXPECT_TRUE(useItem(*runtime_, user_, -1)); // already under way: the timer keeps running
    EXPECT_FLOAT_EQ(inventory().useLeft, 1.0f);
    tick(0.5f);
    EXPECT_FLOAT_EQ(health(), 50.0f);
    tick(0.6f);
    EXPECT_FLOAT_EQ(health(), 60.0f);
    EXPECT_EQ(GameFramework::itemCount(*runtime_, user_, "Medkit"), 0);
    EXPECT_EQ(takeRecordedEvents(world_), "used Medkit;");

    // A switch away cancels: nothing is applied and the item stays.
    GameFramework::addItem(*runtime_, user_, "Medkit", 1);
    ASSERT_TRUE(useItem(*runtime_, user_, 2));
    ASSERT_TRUE(GameFramework::selectSlot(*runtime_, user_, 0));
    tick(3.0f);
    EXPECT_FLOAT_EQ(health(), 60.0f);
    EXPECT_EQ(GameFramework::itemCount(*runtime_, user_, "Medkit"), 1);
    EXPECT_EQ(inventory().useLeft, -1.0f);
    EXPECT_TRUE(inventory().usingItem.empty());
}

TEST_F(ConsumablesTest, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::int32_t slot;
    };
    for (const Case& c : {Case{"not a consumable", 1}, Case{"outside the inventory", 7}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(useItem(*runtime_, user_, c.slot));
    }
    EXPECT_FALSE(useItem(*runtime_, actor(scene_, "Empty-handed", {}), -1));
    EXPECT_FLOAT_EQ(health(), 50.0f);
    EXPECT_EQ(GameFramework::itemCount(*runtime_, user_, "Bandage"), 2);
}

TEST_F(ConsumablesTest, ANetworkClientAsksTheServerForItsPlayerOnly) {
    std::vector<std::int64_t> sent;
    GameNet::hooks().isClientSide = [](const GameWorld&) { return true; };
    GameNet::hooks().sendItemRequest = [&sent](GameWorld&, std::uint8_t action, std::int64_t slot,
                                               std::int64_t count) {
        sent = {action, slot, count};
        return true;
    };
    const entt::entity other = actor(scene_, "Other", {});
    scene_.registry.emplace<InventoryComponent>(other) = inventory();
    EXPECT_FALSE(useItem(*runtime_, other, 0));
    EXPECT_TRUE(sent.empty());
    world_.player = user_;
    EXPECT_TRUE(useItem(*runtime_, user_, 0));
    EXPECT_EQ(sent, (std::vector<std::int64_t>{3, 0, -1}));
    EXPECT_FLOAT_EQ(health(), 50.0f);
    EXPECT_EQ(GameFramework::itemCount(*runtime_, user_, "Bandage"), 2);
}

} // namespace ConsumableCases
