#include "scene/gameplay/data/ComponentJson.h"
#include "scene/gameplay/data/Definitions.h"

#include "scene/Scene.h"
#include "scene/SceneHooks.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

using nlohmann::json;

/// An actor with every gameplay block, most values away from their defaults.
const char* kEveryBlock = R"({"name": "Everything", "uid": 42,
  "abilitySystem": {"attributes": [{"name": "health", "base": 80.5, "min": -1, "max": 120, "regen": 0.25,
                     "regenDelay": 3}, {"name": "stamina"}], "abilities": ["Dash"], "startEffects": "Haste",
                     "resistances": {"All": 0.9, "Fire": 0.1}, "team": 2, "hitReaction": "Flinch",
                     "deathAnimation": "Die", "ragdollOnDeath": false, "destroyAfterDeath": 4.5},
  "viewModel": {"offset": [0.1, -0.2, 0.3], "rotation": [1, 2, 3], "pullBack": false, "reach": 0.7,
                "firstPersonOnly": false},
  "inventory": {"slots": 3, "maxWeight": 40.5, "items": [{"item": "Pistol", "count": 1, "ammo": 7}, {}],
                "pool": {"LightAmmo": 60, "Wood": 5}, "active": 1, "socket": "hand_l", "autoPickup": false,
                "pickupRadius": 2.2, "dropOnDeath": true},
  "pickup": {"item": "Medkit", "count": 2, "ammo": 0, "requireUse": true, "respawn": 30, "spin": false},
  "perception": {"enabled": false, "sightRadius": 40, "loseSightRadius": 30, "fieldOfView": 90, "eyeHeight": 1.7,
                 "hearingRange": 10, "senseDamage": false, "memorySeconds": 3, "targetTag": "Player",
                 "interval": -0.5},
  "coverPoint": {"enabled": false},
  "navLink": {"end": [1, 2, 3], "kind": 2, "bothWays": false, "cost": 1.5},
  "buildArea": {"size": [10, 20, 30], "cellSize": 2, "storeyHeight": 2.5, "health": [1, 2, 3],
                "buildSeconds": [4, 5, 6], "cost": [-1, 0, 1], "resource": ["A", "B", "C"], "free": true},
  "buildPiece": {"piece": "Ramp", "material": 2, "cell": [-1, 5, 9], "direction": 3, "health": 12.5,
                 "maxHealth": 300, "built": 0.25, "editMask": 4294967295, "team": 4, "area": 18446744073709551615},
  "safeZone": {"phases": [{"wait": 10, "shrink": 20, "radius": 30, "damage": 2}, {}], "startRadius": 120,
               "autoStart": false, "randomCentre": false, "seed": 99, "damageInterval": 0.5, "damageType": "Storm"},
  "lootContainer": {"table": "Chest", "rolls": 2, "throwDistance": 2, "opened": true},
  "lootSpawner": {"table": "Floor", "chance": 0.3, "respawn": 60},
  "constraint": {"type": "ball", "other": 43, "pivot": [0, 1, 0], "otherPivot": [0, -1, 0], "axis": [1, 0, 0],
                 "min": -30, "max": 30, "springFrequency": 4, "springDamping": 0.8, "restLength": 2,
                 "breakForce": 5000},
  "vehicle": {"halfExtents": [1, 0.5, 2], "mass": 900, "passengerSeats": [[0.5, 0.6, -1], [-0.5, 0.6, -1]],
              "maxSpeed": 55, "fourWheelDrive": true, "exit": [2, 0, 0]},
  "carrier": {"exitOffset": [0, -2, 0], "hideRiders": false, "glideOnExit": false, "canLeave": false,
              "exitSpeed": 3},
  "characterMovement": {"canCrouch": false, "crouchedHeight": 1.1, "canLean": true, "leanAngle": 15,
                        "slideClip": "Skid", "glideSpeed": 9.75}})";

class GameplayRoundTrips : public ::testing::Test {
protected:
    GameplayRoundTrips() { GameFramework::registerSceneHooks(Scene::hooks()); }
    TestSupport::TempDir folder;
};

TEST_F(GameplayRoundTrips, EveryBlockSavedLoadedAndSavedAgainThroughALevel) {
    Scene scene;
    scene.name = "Blocks";
    scene.ensureEnvironment(); // a loaded level has its sun, sky, fog and post-process actors
    const entt::entity actor = scene.entityFromJson(json::parse(kEveryBlock), true);
    const json first = scene.writeEntity(actor);
    for (const char* key : {"abilitySystem", "viewModel", "inventory", "pickup", "perception", "coverPoint", "navLink",
                            "buildArea", "buildPiece", "safeZone", "lootContainer", "lootSpawner", "constraint",
                            "vehicle", "carrier", "characterMovement"}) {
        EXPECT_TRUE(first.contains(key)) << key;
    }
    const std::string firstPath = folder.file("first.klevel");
    const std::string secondPath = folder.file("second.klevel");
    ASSERT_TRUE(scene.saveLevel(firstPath));

    Scene loaded;
    ASSERT_TRUE(loaded.loadLevel(firstPath));
    const entt::entity back = loaded.findByUid(42);
    ASSERT_NE(back, entt::null);
    EXPECT_EQ(loaded.writeEntity(back), first);
    ASSERT_TRUE(loaded.saveLevel(secondPath));
    EXPECT_EQ(TestSupport::readFile(firstPath), TestSupport::readFile(secondPath));
}

/// Definition documents: every built-in, and files as people write them (comments, keys in any order, values
/// the readers clamp or convert).
std::map<std::string, json> definitionDocuments() {
    std::map<std::string, json> documents;
    for (const char* id : {"Wood", "Stone", "Metal", "LightAmmo", "HeavyAmmo", "Shells", "Rockets", "Pistol", "Rifle",
                           "Shotgun", "Launcher", "Bandage", "Medkit", "ShieldPotion"}) {
        documents[std::string(id) + ".kitem"] = GameFramework::writeItem(*GameFramework::findItem(id));
    }
    for (const char* id : {"Chest", "Floor"}) {
        documents[std::string(id) + ".kloot"] = GameFramework::writeLootTable(*GameFramework::findLootTable(id));
    }
    for (const char* id : {"Damage", "Heal", "Shield", "Burning", "Haste"}) {
        documents[std::string(id) + ".keffect"] = GameFramework::writeEffect(*GameFramework::findEffect(id));
    }
    documents["Dash.kability"] = GameFramework::writeAbility(*GameFramework::findAbility("Dash"));
    return documents;
}

const std::map<std::string, std::string> kAuthoredFiles = {
    {"Items/Crossbow.kitem", R"(// a slow bow
        {"id": "Crossbow", "kind": "WEAPON", "rarity": "epic", "mesh_scale": 0.5, "hold_rotation": [0, 90, 0],
         "weapon": {"mode": "projectile", "fire_rate": 0.01, "recoil": [2, [1, -1]], "projectile_life": 9,
                    "reload_sound": "click.wav", /* quiet */ "loudness": 0.3}})"},
    {"Loot/Crate.kloot", R"({"rolls": 2, "unique": true, "nothing_weight": 0.5,
        "entries": [{"item": "Bandage", "weight": 2.5, "min": 2, "max": 1}, {"item": "Wood", "max": 30}]})"},
    {"Effects/Frost.keffect", R"({"duration": "Duration", "seconds": 3, "period": 0.5, "stack_limit": 3.7,
        "refresh_on_stack": false, "required_tags": "State.Wet", "blocked_tags": ["Status.Fire"],
        "remove_effects_with_tags": "Status.Burning", "cue_sound": "ice.wav",
        "modifiers": [{"attribute": "speed", "op": "Override", "value": 0.5}, {"attribute": "damage"}]})"},
    {"Abilities/Blink.kability", R"({"cooldown": 4, "costs": {"mana": 30, "bad": "x"}, "cancel_with_tags": "A B",
        "block_with_tags": ["C"], "required_tags": "D", "steps": [{"type": "montage", "name": "Blink", "seconds": 1},
        {"type": "effect", "name": "Haste", "on_target": true}, {"type": "event", "name": "blinked", "value": 7}]})"},
};

TEST_F(GameplayRoundTrips, DefinitionsReadWrittenAndWrittenAgainByteIdentical) {
    for (const auto& [name, text] : kAuthoredFiles) {
        ASSERT_TRUE(TestSupport::writeFile(folder.path() / name, text));
    }
    GameFramework::setContentRoot(folder.path().string());
    std::map<std::string, json> documents = definitionDocuments();
    documents["Crossbow.kitem"] = GameFramework::writeItem(*GameFramework::findItem("Crossbow"));
    documents["Crate.kloot"] = GameFramework::writeLootTable(*GameFramework::findLootTable("Crate"));
    documents["Frost.keffect"] = GameFramework::writeEffect(*GameFramework::findEffect("Frost"));
    documents["Blink.kability"] = GameFramework::writeAbility(*GameFramework::findAbility("Blink"));
    GameFramework::setContentRoot("");

    for (const auto& [name, written] : documents) {
        const std::string text = written.dump(2);
        const json reread = json::parse(text);
        json again;
        std::string error;
        if (name.ends_with(".kitem")) {
            GameFramework::ItemDef item;
            ASSERT_TRUE(GameFramework::readItem(reread, item, &error)) << name << ": " << error;
            again = GameFramework::writeItem(item);
        } else if (name.ends_with(".kloot")) {
            GameFramework::LootTable table;
            ASSERT_TRUE(GameFramework::readLootTable(reread, table, &error)) << name << ": " << error;
            again = GameFramework::writeLootTable(table);
        } else if (name.ends_with(".keffect")) {
            GameFramework::EffectDef effect;
            ASSERT_TRUE(GameFramework::readEffect(reread, effect, &error)) << name << ": " << error;
            again = GameFramework::writeEffect(effect);
        } else {
            GameFramework::AbilityDef ability;
            ASSERT_TRUE(GameFramework::readAbility(reread, ability, &error)) << name << ": " << error;
            again = GameFramework::writeAbility(ability);
        }
        EXPECT_EQ(again.dump(2), text) << name;
    }
    EXPECT_EQ(documents.at("Crossbow.kitem")["weapon"]["fire_rate"], double(0.05f));
    EXPECT_EQ(documents.at("Frost.keffect")["stack_limit"], 3);
}

/// Our own listing of a document, in the form the peer script prints.
void listValues(const std::string& file, const std::string& path, const json& value, std::vector<std::string>& out) {
    auto hex = [](const std::string& bytes) {
        std::string text;
        char digits[3];
        for (unsigned char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", c);
            text += digits;
        }
        return text;
    };
    const std::string head = file + "|" + path + "|";
    switch (value.type()) {
    case json::value_t::boolean:
        out.push_back(head + "b|" + (value.get<bool>() ? "true" : "false"));
        break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        out.push_back(head + "i|" + value.dump());
        break;
    case json::value_t::number_float: {
        const double number = value.get<double>();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
        out.push_back(head + "f|" + text);
        break;
    }
    case json::value_t::string:
        out.push_back(head + "s|" + hex(value.get<std::string>()));
        break;
    case json::value_t::object:
        if (value.empty()) {
            out.push_back(head + "o|");
        }
        for (auto member = value.begin(); member != value.end(); ++member) {
            listValues(file, path + "/" + hex(member.key()), member.value(), out);
        }
        break;
    case json::value_t::array:
        if (value.empty()) {
            out.push_back(head + "a|");
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            listValues(file, path + "/" + std::to_string(i), value[i], out);
        }
        break;
    default:
        out.push_back(head + "n|");
    }
}

TEST_F(GameplayRoundTrips, PythonsJsonModuleReadsWhatTheWritersWriteToTheSameValues) {
    std::map<std::string, json> documents = definitionDocuments();
    Scene scene;
    const entt::entity actor = scene.entityFromJson(json::parse(kEveryBlock), true);
    documents["Everything.entity"] = scene.writeEntity(actor);

    std::string command = std::string("python3 ") + KELMOR_GAMEPLAY_PEER_SCRIPT;
    std::vector<std::string> ours;
    for (const auto& [name, document] : documents) {
        ASSERT_TRUE(TestSupport::writeFile(folder.path() / name, document.dump()));
        command += " " + folder.file(name);
        listValues(name, "", document, ours);
    }
    const std::string listing = folder.file("listing.txt");
    ASSERT_EQ(std::system((command + " > " + listing).c_str()), 0);
    std::string expected;
    for (const std::string& line : ours) {
        expected += line + "\n";
    }
    EXPECT_EQ(TestSupport::readFile(listing), expected);
}

} // namespace
