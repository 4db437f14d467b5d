// The gameplay runtime of a played level: attributes, damage, death and revival, effects with stacks and periods,
// abilities with their refusals and steps, the frame update, the lifecycle (the seeded generator, timed effect
// actors, resets), and amounts that are not finite numbers. Events reach a recording script on each actor.

#include "GameplayTestSupport.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include "core/input/InputMap.h"
#include "gameplay/GameFramework.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/data/Definitions.h"

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace GameplayTest;
using GameFramework::AbilityDef;
using GameFramework::AbilityStep;
using GameFramework::AbilityStepType;
using GameFramework::DamageInfo;
using GameFramework::EffectDef;
using GameFramework::EffectDuration;
using GameFramework::ModifierOp;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// Every gameplay event of an actor is appended to the global text `events` as "<who> <event> <values>;".
const char* kRecorder = R"(
local R = { properties = { who = "?" } }
local function add(self, text) events = (events or "") .. self.who .. " " .. text .. ";" end
local function n(x) return string.format("%g", x) end
function R:on_damaged(dealt, kind, _, health) add(self, "damaged " .. n(dealt) .. " " .. kind .. " " .. n(health)) end
function R:on_any_damage(dealt) add(self, "any " .. n(dealt)) end
function R:on_kill() add(self, "kill") end
function R:on_death() add(self, "death") end
function R:on_revived() add(self, "revived") end
function R:on_effect_applied(name) add(self, "applied " .. name) end
function R:on_effect_removed(name) add(self, "removed " .. name) end
function R:on_ability_activated(name) add(self, "activated " .. name) end
function R:on_ability_event(name, a, b) add(self, "event " .. name .. " " .. tostring(a) .. (b and (" " .. n(b)) or "")) end
function R:on_ability_ended(name, cancelled) add(self, "ended " .. name .. " " .. tostring(cancelled)) end
return R
)";

GameFramework::Runtime* current = nullptr;

/// heal_actor(entity value, amount): a handler that heals, for the death test.
int healActor(lua_State* L) {
    const auto actor = static_cast<entt::entity>(static_cast<std::uint32_t>(lua_tointeger(L, 1)));
    current->heal(actor, static_cast<float>(lua_tonumber(L, 2)));
    return 0;
}

class GameFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        useAnimators();
        Log::clear();
        ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/rec.lua", kRecorder));
        ScriptSystem::setContentRoot(folder_.path().string());
    }
    void TearDown() override {
        InputMap::stopSimulating();
        InputMap::update(InputSnapshot{});
        ScriptSystem::setContentRoot(".");
        GameNet::hooks() = GameNet::Hooks{};
    }

    void begin() {
        world_.begin(scene_);
        runtime_ = world_.runtime.get();
        current = runtime_;
    }

    /// An actor with a recording script and an ability system holding "health" (min 0, max 100) at `health`.
    entt::entity fighter(const std::string& who, float health, std::uint8_t team = 0) {
        const entt::entity entity = actor(scene_, who, {0.0f, 0.0f, 0.0f});
        auto& script = scene_.registry.emplace<ScriptComponent>(entity);
        script.file = "Scripts/rec.lua";
        script.properties = nlohmann::json{{"who", who}};
        auto& system = scene_.registry.emplace<AbilitySystemComponent>(entity);
        Attribute attribute;
        attribute.name = "health";
        attribute.base = health;
        system.attributes.push_back(attribute);
        system.team = team;
        system.ragdollOnDeath = false;
        return entity;
    }

    AbilitySystemComponent& systemOf(entt::entity actor) { return scene_.registry.get<AbilitySystemComponent>(actor); }

    /// The events since the last call.
    std::string takeEvents() {
        std::string out;
        world_.scripts.evalConsole("events or ''", out);
        std::string ignored;
        world_.scripts.evalConsole("events = nil", ignored);
        return out;
    }

    void tick(float dt) { runtime_->tick(GameInput::neutral(), dt); }

    TestSupport::TempDir folder_;
    Scene scene_;
    PlayingWorld play_;
    GameWorld& world_ = play_.world;
    GameFramework::Runtime* runtime_ = nullptr;
};

// --- damage, death, revival ----------------------------------------------------------------------------------------------

TEST_F(GameFrameworkTest, ALethalHitDealsWhatWasLeftThenKillsWithEventsInOrder) {
    const entt::entity bob = fighter("Bob", 10.0f);
    const entt::entity ann = fighter("Ann", 100.0f);
    begin();
    DamageInfo hit;
    hit.amount = 25.0f;
    hit.instigator = ann;
    const GameFramework::DamageResult result = runtime_->applyDamage(bob, hit);
    EXPECT_TRUE(result.applied);
    EXPECT_FLOAT_EQ(result.dealt, 10.0f);
    EXPECT_FLOAT_EQ(result.absorbed, 0.0f);
    EXPECT_FLOAT_EQ(result.health, 0.0f);
    EXPECT_TRUE(result.killed);
    EXPECT_EQ(takeEvents(), "Bob damaged 10 Generic 0;Bob any 10;Ann kill;Bob death;");
    EXPECT_EQ(TestSupport::countLogged("Bob died (by Ann)"), 1);
    EXPECT_TRUE(runtime_->isDead(bob));
    EXPECT_FALSE(runtime_->isLive(bob));
    EXPECT_FLOAT_EQ(systemOf(bob).attributes[0].base, 0.0f);
    EXPECT_EQ(systemOf(bob).lastInstigator, ann);
    // The dead take no damage; revival restores the effective maximum and clears the death tag.
    EXPECT_FALSE(runtime_->applyDamage(bob, hit).applied);
    EXPECT_TRUE(runtime_->revive(bob, 0.0f));
    EXPECT_FALSE(runtime_->revive(bob, 0.0f));
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "health"), 100.0f);
    EXPECT_TRUE(systemOf(bob).grantedTags.empty());
    EXPECT_EQ(takeEvents(), "Bob revived;");
}

TEST_F(GameFrameworkTest, ShieldsResistancesAndTeamsDecideWhatAHitDeals) {
    struct Case {
        const char* name;
        float shield; ///< below 0: no shield attribute
        std::map<std::string, float> resistances;
        std::uint8_t victimTeam, attackerTeam;
        bool self, ignoreShield;
        const char* type;
        float amount;
        bool applied;
        float dealt, absorbed, health;
        bool event;
    };
    const std::map<std::string, float> fireAll{{"Fire", 0.5f}, {"All", 2.0f}};
    const Case cases[] = {
        {"shield takes all", 30.0f, {}, 0, 0, false, false, "Generic", 20.0f, true, 20.0f, 20.0f, 100.0f, true},
        {"shield ignored", 30.0f, {}, 0, 0, false, true, "Generic", 20.0f, true, 20.0f, 0.0f, 80.0f, true},
        {"shield runs out", 5.0f, {}, 0, 0, false, false, "Generic", 20.0f, true, 20.0f, 5.0f, 85.0f, true},
        {"child of Fire", -1.0f, fireAll, 0, 0, false, false, "fire.Napalm", 20.0f, true, 10.0f, 0.0f, 90.0f, true},
        {"other type: All", -1.0f, fireAll, 0, 0, false, false, "Ice", 20.0f, true, 40.0f, 0.0f, 60.0f, true},
        {"empty type: All", -1.0f, fireAll, 0, 0, false, false, "", 20.0f, true, 40.0f, 0.0f, 60.0f, true},
        {"negative multiplier", -1.0f, {{"All", -3.0f}}, 0, 0, false, false, "Ice", 20.0f, true, 0.0f, 0.0f, 100.0f,
         false},
        {"negative amount", -1.0f, {}, 0, 0, false, false, "Generic", -5.0f, true, 0.0f, 0.0f, 100.0f, false},
        {"not a number", -1.0f, {}, 0, 0, false, false, "Generic", kNaN, true, 0.0f, 0.0f, 100.0f, false},
        {"same team", -1.0f, {}, 3, 3, false, false, "Generic", 20.0f, false, 0.0f, 0.0f, 0.0f, false},
        {"team 0 has no friends", -1.0f, {}, 0, 0, false, false, "Generic", 20.0f, true, 20.0f, 0.0f, 80.0f, true},
        {"oneself, same team", -1.0f, {}, 3, 3, true, false, "Generic", 20.0f, true, 20.0f, 0.0f, 80.0f, true},
    };
    begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const entt::entity victim = fighter("V", 100.0f, c.victimTeam);
        const entt::entity attacker = fighter("A", 100.0f, c.attackerTeam);
        world_.beginActors(scene_, {victim, attacker});
        AbilitySystemComponent& system = systemOf(victim);
        system.resistances = c.resistances;
        if (c.shield >= 0.0f) {
            Attribute shield;
            shield.name = "shield";
            shield.base = c.shield;
            runtime_->defineAttribute(victim, shield);
        }
        DamageInfo hit;
        hit.amount = c.amount;
        hit.type = c.type;
        hit.instigator = c.self ? victim : attacker;
        hit.ignoreShield = c.ignoreShield;
        takeEvents();
        const GameFramework::DamageResult result = runtime_->applyDamage(victim, hit);
        EXPECT_EQ(result.applied, c.applied);
        EXPECT_FLOAT_EQ(result.dealt, c.dealt);
        EXPECT_FLOAT_EQ(result.absorbed, c.absorbed);
        EXPECT_FLOAT_EQ(result.health, c.health);
        EXPECT_EQ(takeEvents().find("V damaged") != std::string::npos, c.event);
        EXPECT_FALSE(std::isnan(runtime_->attribute(victim, "health")));
    }
}

TEST_F(GameFrameworkTest, InvulnerabilityAndAHealingHandlerKeepAnActorAlive) {
    ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/healer.lua", R"(
local H = {}
function H:on_damaged() heal_actor(heal_who, 50) end
return H
)"));
    const entt::entity guarded = fighter("G", 10.0f);
    const entt::entity healer = fighter("H", 10.0f);
    scene_.registry.get<ScriptComponent>(healer).file = "Scripts/healer.lua";
    begin();
    systemOf(guarded).grantedTags.push_back("State.Invulnerable.Spawn");
    DamageInfo hit;
    hit.amount = 50.0f;
    EXPECT_FALSE(runtime_->applyDamage(guarded, hit).applied);
    EXPECT_FLOAT_EQ(runtime_->attribute(guarded, "health"), 10.0f);

    // The "damaged" handler heals the actor above its minimum before the death test.
    lua_register(world_.scripts.state(), "heal_actor", healActor);
    std::string error;
    ASSERT_TRUE(world_.scripts.runString("heal_who = " + std::to_string(entt::to_integral(healer)), "set", error))
        << error;
    const GameFramework::DamageResult result = runtime_->applyDamage(healer, hit);
    EXPECT_TRUE(result.applied);
    EXPECT_FALSE(result.killed);
    EXPECT_FLOAT_EQ(result.health, 50.0f);
    EXPECT_FALSE(runtime_->isDead(healer));
    EXPECT_TRUE(runtime_->heal(healer, kNaN));
    EXPECT_FLOAT_EQ(runtime_->attribute(healer, "health"), 50.0f);
}

TEST_F(GameFrameworkTest, SetAttributeCreatesKillsAndNeverStoresNaN) {
    const entt::entity bob = fighter("Bob", 50.0f);
    begin();
    systemOf(bob).attributes[0].name = "Health";
    EXPECT_TRUE(runtime_->setAttribute(bob, "mana", 150.0f));
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "mana"), 150.0f);
    EXPECT_FLOAT_EQ(runtime_->maxAttribute(bob, "mana"), 150.0f);
    EXPECT_TRUE(runtime_->setAttribute(bob, "mana", kNaN));
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "mana"), 0.0f);
    Attribute odd;
    odd.name = "odd";
    odd.base = kNaN;
    odd.min = 5.0f;
    odd.max = 2.0f; // below the minimum: everything becomes the minimum
    runtime_->defineAttribute(bob, odd);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "odd"), 5.0f);
    EXPECT_FLOAT_EQ(runtime_->maxAttribute(bob, "odd"), 5.0f);
    EXPECT_TRUE(runtime_->setAttribute(bob, "Health", 0.0f));
    EXPECT_TRUE(runtime_->isDead(bob));
    EXPECT_EQ(TestSupport::countLogged("Bob died"), 1);
}

// --- effects ---------------------------------------------------------------------------------------------------------------

TEST_F(GameFrameworkTest, StacksRefreshAndAMaxModifierScalesWithStacks) {
    const entt::entity bob = fighter("Bob", 100.0f);
    begin();
    EffectDef bless;
    bless.id = "Bless";
    bless.duration = EffectDuration::Duration;
    bless.seconds = 5.0f;
    bless.stackLimit = 3;
    bless.refreshOnStack = true;
    bless.modifiers = {{"health.max", ModifierOp::Multiply, 1.5f}};
    GameFramework::defineEffect(bless);
    const std::uint32_t id = runtime_->applyEffect(bob, "Bless", 1.0f, bob);
    EXPECT_EQ(id, 2u); // the reset at begin numbers from 2
    EXPECT_FLOAT_EQ(runtime_->maxAttribute(bob, "health"), 150.0f);
    tick(1.0f);
    EXPECT_EQ(runtime_->applyEffect(bob, "Bless", 1.0f, bob), id);
    EXPECT_FLOAT_EQ(systemOf(bob).activeEffects[0].remaining, 5.0f);
    EXPECT_FLOAT_EQ(runtime_->maxAttribute(bob, "health"), 200.0f); // (1.5 - 1) x 2 + 1 = 2
    EXPECT_EQ(runtime_->applyEffect(bob, "Bless", 1.0f, bob), id);
    EXPECT_EQ(runtime_->applyEffect(bob, "Bless", 1.0f, bob), id);
    EXPECT_EQ(runtime_->effectStacks(bob, "Bless"), 3);
    EXPECT_EQ(systemOf(bob).activeEffects.size(), 1u);
    EXPECT_EQ(takeEvents(), "Bob applied Bless;");
}

TEST_F(GameFrameworkTest, PeriodicEffectsExecuteOnTimeAndAtMostAHundredTimesAFrame) {
    const entt::entity bob = fighter("Bob", 100.0f);
    begin();
    EffectDef burn;
    burn.id = "Burn";
    burn.duration = EffectDuration::Duration;
    burn.seconds = 3.5f;
    burn.period = 1.0f;
    burn.modifiers = {{"health", ModifierOp::Add, -1.0f}};
    GameFramework::defineEffect(burn);
    ASSERT_NE(runtime_->applyEffect(bob, "Burn", 1.0f, entt::null), 0u);
    for (int frame = 0; frame < 7; ++frame) {
        tick(0.5f);
    }
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "health"), 96.0f); // at 0, 1, 2 and 3 s
    EXPECT_EQ(takeEvents(), "Bob applied Burn;Bob removed Burn;");

    // A period below the timer's float step never lets the timer rise above 0: a frame runs it 100 times, then
    // the timer starts again at its period.
    runtime_->setAttribute(bob, "heat", 0.0f);
    systemOf(bob).attributes[1].max = 1000.0f;
    burn.id = "Tiny";
    burn.period = 1e-30f;
    burn.seconds = 10.0f;
    burn.modifiers = {{"heat", ModifierOp::Add, 1.0f}};
    GameFramework::defineEffect(burn);
    ASSERT_NE(runtime_->applyEffect(bob, "Tiny", 1.0f, entt::null), 0u);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "heat"), 1.0f);
    tick(0.5f);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "heat"), 101.0f);
    EXPECT_FLOAT_EQ(systemOf(bob).activeEffects[0].periodTimer, 1e-30f);
    tick(0.5f);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "heat"), 201.0f);
}

TEST_F(GameFrameworkTest, ADamageModifierScalesWithLevelAndStacksAndNaNDealsNothing) {
    const entt::entity bob = fighter("Bob", 100.0f);
    const entt::entity ann = fighter("Ann", 100.0f);
    begin();
    EffectDef hit;
    hit.id = "Hit";
    hit.damageType = "Fire";
    hit.modifiers = {{"damage", ModifierOp::Add, 10.0f}};
    runtime_->executeEffect(bob, hit, 2.0f, 3, ann);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "health"), 40.0f);
    EXPECT_EQ(takeEvents(), "Bob damaged 60 Fire 40;Bob any 60;");
    runtime_->executeEffect(bob, hit, kNaN, 1, ann);
    hit.modifiers = {{"health", ModifierOp::Multiply, 2.0f}};
    runtime_->executeEffect(bob, hit, 1.0f, 3, ann); // doubles once, not three times
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "health"), 80.0f);
    hit.modifiers = {{"health", ModifierOp::Add, kNaN}};
    runtime_->executeEffect(bob, hit, 1.0f, 1, ann);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "health"), 80.0f);
}

// --- abilities -------------------------------------------------------------------------------------------------------------

AbilityDef ability(const std::string& id, std::vector<AbilityStep> steps) {
    AbilityDef definition;
    definition.id = id;
    definition.steps = std::move(steps);
    return definition;
}

AbilityStep step(AbilityStepType type, float seconds, const std::string& name = "", float value = 1.0f,
                 float up = 0.0f) {
    AbilityStep made;
    made.type = type;
    made.seconds = seconds;
    made.name = name;
    made.value = value;
    made.up = up;
    return made;
}

TEST_F(GameFrameworkTest, EveryRefusalWordInItsOrder) {
    const entt::entity bob = fighter("Bob", 100.0f);
    const entt::entity dead = fighter("Dead", 100.0f);
    const entt::entity bare = actor(scene_, "Bare", {0.0f, 0.0f, 0.0f});
    begin();
    AbilityDef wait = ability("Wait", {step(AbilityStepType::Wait, 1.0f)});
    wait.cooldown = 3.0f;
    GameFramework::defineAbility(wait);
    AbilityDef gated = ability("Gated", {});
    gated.requiredTags = {"Mode.Combat"};
    GameFramework::defineAbility(gated);
    AbilityDef pricey = ability("Pricey", {});
    pricey.costs = {{"mana", 30.0f}};
    GameFramework::defineAbility(pricey);
    for (const char* name : {"Wait", "Gated", "Pricey"}) {
        ASSERT_TRUE(runtime_->grantAbility(bob, name));
    }
    ASSERT_TRUE(runtime_->grantAbility(dead, "Wait"));
    runtime_->die(dead, entt::null, glm::vec3(0.0f));
    EXPECT_EQ(runtime_->activateAbility(entt::null, "Wait", entt::null), "invalid");
    EXPECT_EQ(runtime_->activateAbility(bob, "Nothing", entt::null), "unknown");
    EXPECT_EQ(runtime_->activateAbility(bare, "Wait", entt::null), "not_granted");
    EXPECT_EQ(runtime_->activateAbility(dead, "Wait", entt::null), "dead");
    EXPECT_EQ(runtime_->activateAbility(bob, "Wait", entt::null), "");
    EXPECT_EQ(runtime_->activateAbility(bob, "Wait", entt::null), "running");
    tick(1.0f);
    EXPECT_FALSE(runtime_->isAbilityActive(bob, "Wait"));
    EXPECT_EQ(runtime_->activateAbility(bob, "Wait", entt::null), "cooldown");
    EXPECT_FLOAT_EQ(runtime_->cooldownRemaining(bob, "Wait"), 2.0f);
    EXPECT_EQ(runtime_->activateAbility(bob, "Gated", entt::null), "blocked");
    EXPECT_EQ(runtime_->activateAbility(bob, "Pricey", entt::null), "cost");
    EXPECT_EQ(runtime_->activateAbility(bob, "Pricey", entt::null), "cost");
    EXPECT_EQ(TestSupport::countLogged("cannot pay for Pricey: it has no attribute \"mana\""), 1);
    runtime_->setAttribute(bob, "mana", 20.0f);
    EXPECT_EQ(runtime_->activateAbility(bob, "Pricey", entt::null), "cost");
    GameNet::hooks().isClientSide = [](const GameWorld&) { return true; };
    EXPECT_EQ(runtime_->activateAbility(bob, "Wait", entt::null), "remote");
}

TEST_F(GameFrameworkTest, StandardStaminaIsGivenAndPaidOnce) {
    const entt::entity bob = fighter("Bob", 100.0f);
    begin();
    AbilityDef dash = ability("Sprint", {});
    dash.costs = {{"stamina", 25.0f}, {"zeal", kNaN}};
    GameFramework::defineAbility(dash);
    runtime_->grantAbility(bob, "Sprint");
    runtime_->setAttribute(bob, "zeal", 10.0f);
    EXPECT_EQ(runtime_->activateAbility(bob, "Sprint", entt::null), "");
    AbilitySystemComponent& system = systemOf(bob);
    ASSERT_EQ(system.attributes.size(), 3u);
    EXPECT_EQ(system.attributes[2].name, "stamina");
    EXPECT_FLOAT_EQ(system.attributes[2].base, 75.0f);
    EXPECT_FLOAT_EQ(system.attributes[2].regen, 20.0f);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "zeal"), 10.0f); // a cost that is not a number costs nothing
    EXPECT_EQ(TestSupport::countLogged("Bob had no stamina for Sprint: it has the standard one now (100, +20/s)"), 1);
}

TEST_F(GameFrameworkTest, StepsRunInTheFrameTheyFinishAndReleasesReportTheirHold) {
    const entt::entity bob = fighter("Bob", 100.0f);
    begin();
    GameFramework::defineAbility(
        ability("Shout", {step(AbilityStepType::Wait, 0.5f), step(AbilityStepType::Event, 0.0f, "boom")}));
    GameFramework::defineAbility(ability("Charge", {step(AbilityStepType::WaitRelease, 0.0f, "jump")}));
    GameFramework::defineAbility(ability("Leap", {step(AbilityStepType::Launch, 0.0f, "", 8.0f, 2.0f)}));
    AbilityDef stop = ability("Stop", {});
    stop.cancelWithTags = {"Ability"};
    GameFramework::defineAbility(stop);
    AbilityDef tagged = ability("Dash", {step(AbilityStepType::Wait, 5.0f)});
    tagged.tags = {"Ability.Dash"};
    tagged.activeTags = {"State.Dashing"};
    GameFramework::defineAbility(tagged);
    for (const char* name : {"Shout", "Charge", "Leap", "Stop", "Dash"}) {
        runtime_->grantAbility(bob, name);
    }
    EXPECT_EQ(runtime_->activateAbility(bob, "Shout", entt::null), "");
    tick(0.6f);
    EXPECT_EQ(takeEvents(), "Bob activated Shout;Bob event Shout boom;Bob ended Shout false;");

    // The player holds the step's action for 1.2 s; a bot releases at once.
    world_.player = bob;
    ASSERT_TRUE(InputMap::simulatePress("Space", -1.0f, 100.0f));
    InputMap::update(InputSnapshot{});
    ASSERT_TRUE(InputMap::isDown("jump"));
    EXPECT_EQ(runtime_->activateAbility(bob, "Charge", entt::null), "");
    for (int frame = 0; frame < 2; ++frame) {
        tick(0.6f);
    }
    ASSERT_TRUE(runtime_->isAbilityActive(bob, "Charge"));
    InputMap::stopSimulating();
    InputMap::update(InputSnapshot{});
    tick(0.6f);
    EXPECT_EQ(takeEvents(), "Bob activated Charge;Bob event Charge released 1.2;Bob ended Charge false;");
    world_.player = entt::null;
    EXPECT_EQ(runtime_->activateAbility(bob, "Charge", entt::null), "");
    EXPECT_EQ(takeEvents(), "Bob activated Charge;Bob event Charge released 0;Bob ended Charge false;");

    EXPECT_EQ(runtime_->activateAbility(bob, "Leap", entt::null), "");
    const glm::vec3 moved = scene_.registry.get<TransformComponent>(bob).position;
    EXPECT_NEAR(moved.y, 2.0f * 0.15f, 1e-6f); // velocity (0, 2, 8) for 0.15 s
    EXPECT_NEAR(moved.z, 8.0f * 0.15f, 1e-6f);
    EXPECT_NEAR(moved.x, 0.0f, 1e-6f);

    EXPECT_EQ(runtime_->activateAbility(bob, "Dash", entt::null), "");
    EXPECT_EQ(systemOf(bob).grantedTags, GameFramework::TagList{"State.Dashing"});
    takeEvents();
    EXPECT_EQ(runtime_->activateAbility(bob, "Stop", entt::null), "");
    EXPECT_EQ(takeEvents(), "Bob ended Dash true;Bob activated Stop;Bob ended Stop false;");
    EXPECT_TRUE(systemOf(bob).grantedTags.empty());
}

TEST_F(GameFrameworkTest, AClientDecidesNothingButPredictsItsPlayersAbilitiesUnderAKey) {
    const entt::entity bob = fighter("Bob", 100.0f);
    const entt::entity ann = fighter("Ann", 100.0f);
    begin();
    EffectDef burn;
    burn.id = "Burn";
    burn.duration = EffectDuration::Duration;
    burn.seconds = 10.0f;
    burn.period = 1.0f;
    burn.modifiers = {{"health", ModifierOp::Add, -1.0f}};
    GameFramework::defineEffect(burn);
    EffectDef jolt;
    jolt.id = "Jolt";
    jolt.modifiers = {{"health", ModifierOp::Add, -30.0f}};
    GameFramework::defineEffect(jolt);
    GameFramework::defineAbility(ability("Zap", {step(AbilityStepType::Effect, 0.0f, "Burn"),
                                                 step(AbilityStepType::Effect, 0.0f, "Jolt"),
                                                 step(AbilityStepType::Wait, 5.0f)}));
    runtime_->grantAbility(bob, "Zap");
    runtime_->grantAbility(ann, "Zap");
    ASSERT_NE(runtime_->applyEffect(ann, "Burn", 1.0f, entt::null), 0u);

    std::uint16_t key = 0;
    std::vector<std::uint16_t> sent;
    GameNet::hooks().isClientSide = [](const GameWorld&) { return true; };
    GameNet::hooks().predictionKey = [&key](const GameWorld&) { return key; };
    GameNet::hooks().setPredictionKey = [&key](GameWorld&, std::uint16_t value) { key = value; };
    GameNet::hooks().recordPrediction = [](GameWorld&, entt::entity, const std::string&) {
        return std::uint16_t{7};
    };
    GameNet::hooks().sendActivateAbility = [&sent, &key](GameWorld&, entt::entity, const std::string&, entt::entity,
                                                         std::uint16_t value) {
        EXPECT_EQ(key, 7); // sent while the key is in force
        sent.push_back(value);
    };

    // The server decides: a client changes nothing unless it applies a change the server sent.
    EXPECT_FALSE(runtime_->hasAuthority());
    EXPECT_FALSE(runtime_->applyDamage(bob, DamageInfo{}).applied);
    EXPECT_FALSE(runtime_->setAttribute(bob, "health", 5.0f));
    for (const int depth : {1, 2}) {
        runtime_->serverChangeDepth = depth;
        EXPECT_TRUE(runtime_->hasAuthority()) << depth;
    }
    runtime_->serverChangeDepth = 0;
    EXPECT_FALSE(runtime_->hasAuthority());

    // Effect timers only count down on a client: no period executions, no expiry.
    for (int frame = 0; frame < 12; ++frame) {
        tick(1.0f);
    }
    ASSERT_EQ(systemOf(ann).activeEffects.size(), 1u);
    EXPECT_FLOAT_EQ(systemOf(ann).activeEffects[0].remaining, 0.0f);
    EXPECT_FLOAT_EQ(runtime_->attribute(ann, "health"), 99.0f); // only the execution at application

    // Only the player predicts; its effects carry the key and skip their instant parts.
    EXPECT_EQ(runtime_->activateAbility(bob, "Zap", entt::null), "remote");
    world_.player = bob;
    EXPECT_EQ(runtime_->activateAbility(bob, "Zap", entt::null), "");
    EXPECT_EQ(sent, std::vector<std::uint16_t>{7});
    EXPECT_EQ(key, 0); // put back after the activation
    ASSERT_EQ(systemOf(bob).runningAbilities.size(), 1u);
    EXPECT_EQ(systemOf(bob).runningAbilities[0].predictionKey, 7);
    ASSERT_EQ(systemOf(bob).activeEffects.size(), 1u);
    EXPECT_EQ(systemOf(bob).activeEffects[0].predictionKey, 7);
    EXPECT_FLOAT_EQ(runtime_->attribute(bob, "health"), 100.0f); // no period run, no instant damage
}

// --- a level played by the world -------------------------------------------------------------------------------------------

/// Plays a level: the player walks through a trigger to an interaction point and uses it, then kills a foe. The
/// scripts' log of the events, with the state hash of the play appended.
std::string playLevel(const std::filesystem::path& folder) {
    ScriptSystem::setContentRoot(folder.string());
    Scene scene;
    PlayingWorld play;
    GameWorld& world = play.world;
    const auto scripted = [&scene](entt::entity entity, const std::string& who) {
        auto& script = scene.registry.emplace<ScriptComponent>(entity);
        script.file = "Scripts/log.lua";
        script.properties = nlohmann::json{{"who", who}};
    };
    const entt::entity ann = character(scene, "Ann", {0.0f, 0.0f, 0.0f});
    scripted(ann, "Ann");
    scene.registry.emplace<AbilitySystemComponent>(ann).attributes = {Attribute{}};
    const entt::entity gate = actor(scene, "Gate", {0.0f, 0.0f, 3.0f});
    scene.registry.emplace<TriggerComponent>(gate).size = {2.0f, 3.0f, 1.0f};
    scripted(gate, "Gate");
    const entt::entity lever = actor(scene, "Lever", {0.0f, 0.9f, 8.0f});
    scene.registry.emplace<InteractableComponent>(lever).prompt = "Pull";
    scripted(lever, "Lever");
    const entt::entity bob = actor(scene, "Bob", {5.0f, 0.0f, 8.0f});
    scripted(bob, "Bob");
    auto& system = scene.registry.emplace<AbilitySystemComponent>(bob);
    system.attributes = {Attribute{}};
    system.attributes[0].base = 10.0f;
    system.ragdollOnDeath = false;
    world.begin(scene);
    for (int frame = 0; frame <= 80; ++frame) {
        scene.registry.get<TransformComponent>(ann).position = {0.0f, 0.0f, 0.1f * static_cast<float>(frame)};
        world.teleport(scene, ann);
        GameInput input = GameInput::neutral();
        input.interact = frame == 80;
        input.interactHeld = frame == 80;
        world.tick(scene, input, 1.0f / 60.0f);
    }
    GameFramework::DamageInfo hit;
    hit.amount = 25.0f;
    hit.instigator = ann;
    world.runtime->applyDamage(bob, hit);
    std::string log;
    world.scripts.evalConsole("events or ''", log);
    return log + " " + std::to_string(world.stateHash());
}

TEST_F(GameFrameworkTest, APlayedLevelLogsItsEventsInOrderAndTheSameTwice) {
    ASSERT_TRUE(TestSupport::writeFile(folder_.path() / "Scripts/log.lua", R"(
local L = { properties = { who = "?" } }
local function add(self, text) events = (events or "") .. self.who .. " " .. text .. ";" end
function L:on_enter(other) add(self, "on_enter") end
function L:on_exit(other) add(self, "on_exit") end
function L:on_interact() add(self, "on_interact") end
function L:on_damaged(dealt) add(self, "on_damaged " .. string.format("%g", dealt)) end
function L:on_kill() add(self, "on_kill") end
function L:on_death() add(self, "on_death") end
return L
)"));
    const std::string first = playLevel(folder_.path());
    const std::string expected = "Gate on_enter;Gate on_exit;Lever on_interact;Bob on_damaged 10;Ann on_kill;Bob on_death;";
    EXPECT_EQ(first.substr(0, expected.size()), expected);
    EXPECT_EQ(playLevel(folder_.path()), first);
}

// --- lifecycle ---------------------------------------------------------------------------------------------------------------

TEST_F(GameFrameworkTest, TheGeneratorIsSeededFromTheRegistrysSlots) {
    GameWorld bare;
    for (const auto& [slots, seed] : {std::pair<int, std::uint32_t>{0, 0x9E3779B9u}, {1, 0x00000008u}}) {
        Scene scene;
        while (scene.registry.storage<entt::entity>().size() < static_cast<std::size_t>(slots)) {
            scene.registry.create();
        }
        ASSERT_EQ(scene.registry.storage<entt::entity>().size(), static_cast<std::size_t>(slots));
        GameFramework::Runtime runtime;
        runtime.begin(bare, scene);
        EXPECT_EQ(runtime.randomState, seed);
        std::uint32_t state = seed;
        const float draw = GameFramework::random01(state);
        EXPECT_EQ(runtime.nextRandom(), state);
        EXPECT_GE(draw, 0.0f);
        EXPECT_LT(draw, 1.0f);
        runtime.stop();
    }
    std::uint32_t zero = 0;
    EXPECT_EQ(GameFramework::random01(zero), 0.0f);
    EXPECT_EQ(zero, 0u);
}

TEST_F(GameFrameworkTest, EffectActorsStopThenGoAndPendingDestroysRunOnce) {
    begin();
    runtime_->spawnEffect("Sparks", {1.0f, 2.0f, 3.0f}, 0.5f, 0.3f);
    ASSERT_EQ(runtime_->timedEffects.size(), 1u);
    const entt::entity sparks = runtime_->timedEffects[0].actor;
    EXPECT_EQ(scene_.registry.get<NameComponent>(sparks).name, "FX_Sparks");
    tick(0.25f);
    EXPECT_TRUE(scene_.registry.get<ParticleSystemComponent>(sparks).playing);
    tick(0.25f);
    ASSERT_TRUE(scene_.registry.valid(sparks));
    EXPECT_FALSE(scene_.registry.get<ParticleSystemComponent>(sparks).playing);
    tick(0.25f);
    EXPECT_FALSE(scene_.registry.valid(sparks));
    runtime_->spawnEffect("Sparks", {0.0f, 0.0f, 0.0f}, 0.5f, 0.3f);
    const entt::entity quick = runtime_->timedEffects[0].actor;
    tick(3.0f);
    EXPECT_FALSE(scene_.registry.valid(quick));
    EXPECT_TRUE(runtime_->timedEffects.empty());

    const entt::entity prop = actor(scene_, "Prop", {0.0f, 0.0f, 0.0f});
    runtime_->spawned.push_back(prop);
    runtime_->destroyLater(prop);
    runtime_->destroyLater(prop);
    EXPECT_EQ(runtime_->pendingDestroy.size(), 1u);
    EXPECT_FALSE(runtime_->isLive(prop));
    tick(0.1f);
    EXPECT_FALSE(scene_.registry.valid(prop));
    EXPECT_TRUE(runtime_->spawned.empty());
}

TEST_F(GameFrameworkTest, AResetNumbersEffectsFromTwoWithoutRemovalEventsAndDeadActorsGoOnTime) {
    const entt::entity bob = fighter("Bob", 100.0f);
    begin();
    EffectDef haste;
    haste.id = "Quick";
    haste.duration = EffectDuration::Infinite;
    GameFramework::defineEffect(haste);
    systemOf(bob).startEffects = {"Quick"};
    runtime_->applyEffect(bob, "Quick", 1.0f, bob);
    GameFramework::defineAbility(ability("Hold", {step(AbilityStepType::Wait, 9.0f)}));
    runtime_->grantAbility(bob, "Hold");
    runtime_->activateAbility(bob, "Hold", entt::null);
    runtime_->die(bob, entt::null, glm::vec3(0.0f));
    takeEvents();
    runtime_->resetActor(bob);
    EXPECT_EQ(takeEvents(), "Bob applied Quick;");
    EXPECT_FALSE(runtime_->isDead(bob));
    ASSERT_EQ(systemOf(bob).activeEffects.size(), 1u);
    EXPECT_EQ(systemOf(bob).activeEffects[0].id, 2u);

    struct Case {
        float destroyAfter;
        int framesToGo; ///< -1: never
    };
    for (const Case& c : {Case{2.0f, 4}, Case{0.0f, 1}, Case{-1.0f, -1}}) {
        const entt::entity victim = fighter("V", 10.0f);
        scene_.registry.remove<ScriptComponent>(victim); // scripted actors go at the end of the scripts' frame
        systemOf(victim).destroyAfterDeath = c.destroyAfter;
        runtime_->die(victim, entt::null, glm::vec3(0.0f));
        int frames = 0;
        while (scene_.registry.valid(victim) && frames < 8) {
            tick(0.5f);
            ++frames;
        }
        EXPECT_EQ(scene_.registry.valid(victim) ? -1 : frames, c.framesToGo) << c.destroyAfter;
    }
}

} // namespace
