#include "scene/gameplay/data/Items.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

namespace {

using GameFramework::ItemDef;
using nlohmann::json;

ItemDef readItemOk(const json& source) {
    ItemDef item;
    std::string error;
    EXPECT_TRUE(GameFramework::readItem(source, item, &error)) << source.dump() << ": " << error;
    return item;
}

std::string itemRefusal(const json& source) {
    ItemDef item;
    std::string error;
    EXPECT_FALSE(GameFramework::readItem(source, item, &error)) << source.dump();
    return error;
}

const ItemDef& builtinItem(const std::string& id) {
    static const std::map<std::string, ItemDef> table = [] {
        std::map<std::string, ItemDef> made;
        GameFramework::builtinItems(made);
        return made;
    }();
    return table.at(id);
}

TEST(ItemDefinitions, RefusalsWordForWord) {
    EXPECT_EQ(itemRefusal(json::array()), "an item is a JSON object");
    EXPECT_EQ(itemRefusal({{"kind", "Gadget"}}),
              "\"kind\" is item, weapon, ammo, resource or consumable (not \"gadget\")");
    EXPECT_EQ(itemRefusal({{"weapon", 5}}), "\"weapon\" must be an object");
    EXPECT_EQ(itemRefusal({{"kind", "Consumable"}}), "a consumable needs a \"use_effect\"");
    // A value of the wrong JSON type is refused with the library's text.
    EXPECT_EQ(itemRefusal({{"stack_size", "3"}}), "[json.exception.type_error.302] type must be number, but is string");
    EXPECT_EQ(itemRefusal({{"id", nullptr}}), "[json.exception.type_error.302] type must be string, but is null");
    EXPECT_NE(itemRefusal({{"weapon", {{"recoil", json::array({json::array({"up", 1})})}}}}).find("type_error"),
              std::string::npos);

    // A refusal of the first kind leaves the record as it was.
    ItemDef kept;
    kept.id = "Kept";
    EXPECT_FALSE(GameFramework::readItem(json(3), kept));
    EXPECT_EQ(kept.id, "Kept");
}

TEST(ItemDefinitions, ReadingCases) {
    const ItemDef bare = readItemOk({{"id", "Thing"}});
    EXPECT_EQ(bare.name, "Thing");
    EXPECT_EQ(bare.kind, "item");
    EXPECT_EQ(bare.stack_size, 1);
    EXPECT_EQ(bare.mesh, "Cube");
    EXPECT_EQ(bare.mesh_scale, glm::vec3(0.3f));

    EXPECT_EQ(readItemOk({{"kind", "AMMO"}}).stack_size, 999);
    EXPECT_EQ(readItemOk({{"kind", "Resource"}}).kind, "resource");
    EXPECT_EQ(readItemOk({{"kind", "resource"}, {"stack_size", 0}}).stack_size, 1);
    EXPECT_EQ(readItemOk({{"stack_size", -4}}).stack_size, 1);
    EXPECT_EQ(readItemOk({{"stack_size", 1e30}}).stack_size, std::numeric_limits<std::int32_t>::max());

    struct RarityCase {
        json value;
        int rarity;
    };
    for (const RarityCase& c :
         {RarityCase{"LEGENDARY", 4}, RarityCase{"9", 5}, RarityCase{"rare", 2}, RarityCase{"  -3", 0},
          RarityCase{"2 things", 2}, RarityCase{"none", 0}, RarityCase{7, 5}, RarityCase{-1, 0}, RarityCase{3.9, 3},
          RarityCase{1e30, 5}, RarityCase{"99999999999999999999", 5}}) {
        EXPECT_EQ(readItemOk({{"rarity", c.value}}).rarity, c.rarity) << c.value.dump();
    }

    EXPECT_EQ(readItemOk({{"mesh_scale", 2}}).mesh_scale, glm::vec3(2.0f));
    EXPECT_EQ(readItemOk({{"mesh_scale", json::array({1, 2})}}).mesh_scale, glm::vec3(0.3f));
    EXPECT_EQ(readItemOk({{"tags", "Weapon.Rifle, Loot;Rare  Heavy"}}).tags,
              (GameFramework::TagList{"Weapon.Rifle", "Loot", "Rare", "Heavy"}));

    const ItemDef weapon = readItemOk({{"weapon", json::object()}});
    EXPECT_EQ(weapon.kind, "weapon");
    EXPECT_TRUE(weapon.weapon.hitscan);
    EXPECT_EQ(weapon.weapon.damage, 20.0f);
    EXPECT_EQ(readItemOk({{"kind", "ammo"}, {"weapon", json::object()}}).kind, "ammo");

    const ItemDef fired = readItemOk({{"weapon",
                                       {{"mode", "Projectile"},
                                        {"fire_rate", 0},
                                        {"pellets", 0},
                                        {"magazine", -1},
                                        {"recoil", json::array({json::array({1, 2}), 3, json::array({4}), "x"})}}}});
    EXPECT_FALSE(fired.weapon.hitscan);
    EXPECT_EQ(fired.weapon.fire_rate, 0.05f);
    EXPECT_EQ(fired.weapon.pellets, 1);
    EXPECT_EQ(fired.weapon.magazine, 1);
    EXPECT_EQ(fired.weapon.recoil, (std::vector<std::pair<float, float>>{{1.0f, 2.0f}, {3.0f, 0.0f}}));
    EXPECT_TRUE(readItemOk({{"weapon", {{"recoil", 5}}}}).weapon.recoil.empty());

    const ItemDef used = readItemOk({{"kind", "consumable"}, {"use_effect", "Heal"}});
    EXPECT_EQ(used.use_effect, "Heal");
    EXPECT_EQ(used.use_magnitude, 1.0f);
}

TEST(ItemDefinitions, BuiltinsAsTheTableGivesThem) {
    std::map<std::string, ItemDef> table;
    GameFramework::builtinItems(table);
    EXPECT_EQ(table.size(), 14u);
    const ItemDef& rifle = table.at("Rifle");
    EXPECT_EQ(rifle.rarity, 1);
    EXPECT_EQ(rifle.weapon.magazine, 30);
    EXPECT_EQ(rifle.weapon.recoil.size(), 5u);
    EXPECT_EQ(rifle.weapon.recoil[3], (std::pair{0.6f, -0.2f}));
    const ItemDef& launcher = table.at("Launcher");
    EXPECT_FALSE(launcher.weapon.hitscan);
    EXPECT_EQ(launcher.weapon.explosion_radius, 5.0f);
    EXPECT_EQ(launcher.weapon.impact_effect, "Smoke");
    EXPECT_EQ(table.at("Shells").tags, (GameFramework::TagList{"Ammo.Shells"}));
    EXPECT_EQ(table.at("ShieldPotion").use_magnitude, 50.0f);
    for (const auto& [id, item] : table) {
        EXPECT_EQ(item.name, id);
    }
}

TEST(ItemDefinitions, WritingThePistolAndWood) {
    const json pistol = GameFramework::writeItem(builtinItem("Pistol"));
    for (const char* absent : {"description", "icon", "socket", "use_effect", "hold_offset", "hold_rotation"}) {
        EXPECT_FALSE(pistol.contains(absent)) << absent;
    }
    EXPECT_EQ(pistol["rarity"], "Common");
    EXPECT_EQ(pistol["weight"], 1.0);
    EXPECT_EQ(pistol["stack_size"], 1);
    EXPECT_TRUE(pistol["stack_size"].is_number_integer());
    EXPECT_EQ(pistol["mesh_scale"], json::array({double(0.08f), double(0.15f), double(0.3f)}));
    const json& weapon = pistol["weapon"];
    for (const char* absent : {"projectile_speed", "projectile_gravity", "projectile_life", "explosion_radius",
                               "fire_sound", "reload_sound", "impact_sound", "fire_montage", "reload_montage"}) {
        EXPECT_FALSE(weapon.contains(absent)) << absent;
    }
    EXPECT_EQ(weapon["mode"], "hitscan");
    EXPECT_EQ(weapon["recoil"], json::array({json::array({double(1.2f), double(0.1f)})}));
    EXPECT_EQ(weapon["muzzle_effect"], "Sparks");
    EXPECT_EQ(weapon["ammo"], "LightAmmo");
    EXPECT_EQ(weapon["automatic"], false);
    EXPECT_EQ(weapon.size(), 37u);

    const json wood = GameFramework::writeItem(builtinItem("Wood"));
    EXPECT_EQ(wood, json::parse(R"({"color": [0.550000011920929, 0.36000001430511475, 0.20000000298023224],
        "id": "Wood", "kind": "resource", "mesh": "Cube",
        "mesh_scale": [0.3499999940395355, 0.3499999940395355, 0.3499999940395355],
        "name": "Wood", "rarity": "Common", "stack_size": 999, "tags": ["Resource.Wood"]})"));

    const json launcher = GameFramework::writeItem(builtinItem("Launcher"));
    EXPECT_EQ(launcher["weapon"]["mode"], "projectile");
    EXPECT_EQ(launcher["weapon"]["projectile_speed"], 45.0);
    EXPECT_EQ(launcher["weapon"]["explosion_radius"], 5.0);
}

TEST(ItemDefinitions, WhatTheWriterWritesReadsBack) {
    std::map<std::string, ItemDef> table;
    GameFramework::builtinItems(table);
    ItemDef custom = table.at("Rifle");
    custom.description = "A rifle";
    custom.hold_offset = glm::vec3(0.0f, 0.1f, 0.0f);
    custom.weapon.fire_sound = "bang.wav";
    custom.weapon.reload_empty_seconds = 2.5f;
    table["Custom"] = custom;
    for (const auto& [id, item] : table) {
        const json written = GameFramework::writeItem(item);
        const json again = GameFramework::writeItem(readItemOk(json::parse(written.dump())));
        EXPECT_EQ(again.dump(), written.dump()) << id;
    }
}

} // namespace
