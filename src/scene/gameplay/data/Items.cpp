// Item definitions: the reader, the writer and the built-in items.
//
// The item and its weapon block are tables of fields; the kind, stack size, rarity, weapon mode and recoil
// pattern have rules of their own and name hand-written readers. The reader resets its record, reads the keys in
// the fixed order of the tables and stops at the first refusal; a value of the wrong JSON type raises the
// library's type error, which `readItem` turns into a refusal with the library's text.

#include "scene/gameplay/data/Items.h"

#include "scene/gameplay/data/DefinitionJson.h"
#include "scene/gameplay/data/Fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>

using nlohmann::json;

namespace GameFramework {
namespace {

using Fields::Field;
using Fields::When;

constexpr std::array<const char*, 6> kRarities = {"Common", "Uncommon", "Rare", "Epic", "Legendary", "Mythic"};
constexpr std::array<const char*, 5> kKinds = {"item", "weapon", "ammo", "resource", "consumable"};

bool countsById(const std::string& kind) {
    return kind == "ammo" || kind == "resource";
}

bool readName(const json& object, const char* key, ItemDef& item, std::string*) {
    item.name = JsonRead::valueText(object, key, item.id);
    return true;
}

bool readKind(const json& object, const char* key, ItemDef& item, std::string* error) {
    item.kind = toLower(JsonRead::valueText(object, key, "item"));
    if (std::find(kKinds.begin(), kKinds.end(), item.kind) != kKinds.end()) {
        return true;
    }
    return JsonRead::refuse(error,
                            "\"kind\" is item, weapon, ammo, resource or consumable (not \"" + item.kind + "\")");
}

bool readStackSize(const json& object, const char* key, ItemDef& item, std::string*) {
    const json* value = JsonRead::find(object, key);
    item.stack_size = value ? std::max(1, JsonRead::toInt32(*value)) : (countsById(item.kind) ? 999 : 1);
    return true;
}

bool readRarity(const json& object, const char* key, ItemDef& item, std::string*) {
    if (const json* value = JsonRead::find(object, key)) {
        item.rarity = value->is_string() ? parseRarity(value->get_ref<const std::string&>())
                                         : std::clamp(JsonRead::toInt32(*value), 0, 5);
    }
    return true;
}

void writeRarity(json& object, const char* key, const ItemDef& item) {
    object[key] = rarityName(item.rarity);
}

bool usesEffect(const ItemDef& item) {
    return !item.use_effect.empty();
}

constexpr Field<ItemDef> kItemFields[] = {
    {"id", &ItemDef::id},
    {"name", &ItemDef::name, When::Always, Fields::kNoFloor, readName},
    {"description", &ItemDef::description, When::NotEmpty},
    {"kind", &ItemDef::kind, When::Always, Fields::kNoFloor, readKind},
    {"stack_size", &ItemDef::stack_size, When::Always, Fields::kNoFloor, readStackSize},
    {"rarity", &ItemDef::rarity, When::Always, Fields::kNoFloor, readRarity, writeRarity},
    {"icon", &ItemDef::icon, When::NotEmpty},
    {"mesh", &ItemDef::mesh},
    {"mesh_scale", &ItemDef::mesh_scale},
    {"color", &ItemDef::color},
    {"tags", &ItemDef::tags, When::NotEmpty},
    {"weight", &ItemDef::weight, When::AboveZero},
    {"use_effect", &ItemDef::use_effect, When::Always, Fields::kNoFloor, nullptr, nullptr, usesEffect},
    {"use_magnitude", &ItemDef::use_magnitude, When::Always, Fields::kNoFloor, nullptr, nullptr, usesEffect},
    {"use_seconds", &ItemDef::use_seconds, When::Always, Fields::kNoFloor, nullptr, nullptr, usesEffect},
    {"socket", &ItemDef::socket, When::NotEmpty},
    {"hold_offset", &ItemDef::hold_offset, When::NotZero},
    {"hold_rotation", &ItemDef::hold_rotation, When::NotZero},
};

bool readMode(const json& object, const char* key, WeaponDef& weapon, std::string*) {
    weapon.hitscan = toLower(JsonRead::valueText(object, key, "hitscan")) != "projectile";
    return true;
}

void writeMode(json& object, const char* key, const WeaponDef& weapon) {
    object[key] = weapon.hitscan ? "hitscan" : "projectile";
}

bool readRecoil(const json& object, const char* key, WeaponDef& weapon, std::string*) {
    const json* value = JsonRead::find(object, key);
    if (!value || !value->is_array()) {
        return true;
    }
    for (const json& element : *value) {
        if (element.is_array() && element.size() >= 2) {
            weapon.recoil.emplace_back(JsonRead::toFloat(element[0]), JsonRead::toFloat(element[1]));
        } else if (element.is_number()) {
            weapon.recoil.emplace_back(JsonRead::toFloat(element), 0.0f);
        }
    }
    return true;
}

void writeRecoil(json& object, const char* key, const WeaponDef& weapon) {
    json pairs(json::value_t::array);
    for (const auto& [up, sideways] : weapon.recoil) {
        pairs.push_back(json::array({JsonRead::floatJson(up), JsonRead::floatJson(sideways)}));
    }
    object[key] = std::move(pairs);
}

bool firesProjectiles(const WeaponDef& weapon) {
    return !weapon.hitscan;
}

using W = WeaponDef;
constexpr Field<W> kWeaponFields[] = {
    {"mode", &W::hitscan, When::Always, Fields::kNoFloor, readMode, writeMode},
    {"damage", &W::damage},
    {"headshot_multiplier", &W::headshot_multiplier},
    {"body_multiplier", &W::body_multiplier},
    {"leg_multiplier", &W::leg_multiplier},
    {"damage_type", &W::damage_type},
    {"fire_rate", &W::fire_rate, When::Always, 0.05},
    {"automatic", &W::automatic},
    {"pellets", &W::pellets, When::Always, 1.0},
    {"range", &W::range},
    {"falloff_start", &W::falloff_start},
    {"falloff_end", &W::falloff_end},
    {"falloff_min", &W::falloff_min},
    {"magazine", &W::magazine, When::Always, 1.0},
    {"reload_seconds", &W::reload_seconds},
    {"reload_empty_seconds", &W::reload_empty_seconds},
    {"reload_per_round", &W::reload_per_round},
    {"reload_round_seconds", &W::reload_round_seconds},
    {"ammo", &W::ammo},
    {"spread", &W::spread},
    {"spread_per_shot", &W::spread_per_shot},
    {"spread_max", &W::spread_max},
    {"spread_recovery", &W::spread_recovery},
    {"moving_spread", &W::moving_spread},
    {"aim_spread", &W::aim_spread},
    {"crouch_spread", &W::crouch_spread},
    {"prone_spread", &W::prone_spread},
    {"aim_sway", &W::aim_sway},
    {"hold_breath_seconds", &W::hold_breath_seconds},
    {"recoil", &W::recoil, When::Always, Fields::kNoFloor, readRecoil, writeRecoil},
    {"recoil_recovery", &W::recoil_recovery},
    {"aim_recoil", &W::aim_recoil},
    {"aim_fov", &W::aim_fov},
    {"aim_seconds", &W::aim_seconds},
    {"projectile_speed", &W::projectile_speed, When::Always, Fields::kNoFloor, nullptr, nullptr, firesProjectiles},
    {"projectile_gravity", &W::projectile_gravity, When::Always, Fields::kNoFloor, nullptr, nullptr, firesProjectiles},
    {"projectile_life", &W::projectile_life, When::Always, Fields::kNoFloor, nullptr, nullptr, firesProjectiles},
    {"explosion_radius", &W::explosion_radius, When::AboveZero},
    {"muzzle_effect", &W::muzzle_effect},
    {"impact_effect", &W::impact_effect},
    {"fire_sound", &W::fire_sound, When::NotEmpty},
    {"reload_sound", &W::reload_sound, When::NotEmpty},
    {"impact_sound", &W::impact_sound, When::NotEmpty},
    {"fire_montage", &W::fire_montage, When::NotEmpty},
    {"reload_montage", &W::reload_montage, When::NotEmpty},
    {"loudness", &W::loudness},
};

bool readItemFields(const json& source, ItemDef& out, std::string* error) {
    if (!Fields::readFields<ItemDef>(source, out, kItemFields, error)) {
        return false;
    }
    if (const json* weapon = JsonRead::find(source, "weapon")) {
        if (!weapon->is_object()) {
            return JsonRead::refuse(error, "\"weapon\" must be an object");
        }
        Fields::readFields<WeaponDef>(*weapon, out.weapon, kWeaponFields, error);
        if (out.kind == "item") {
            out.kind = "weapon";
        }
    }
    if (out.kind == "consumable" && out.use_effect.empty()) {
        return JsonRead::refuse(error, "a consumable needs a \"use_effect\"");
    }
    return true;
}

/// A built-in item with the fields every table row gives.
ItemDef builtin(const char* id, const char* kind, std::int32_t stackSize, std::int32_t rarity, const char* mesh,
                glm::vec3 scale, glm::vec3 color, std::string tag, float weight) {
    ItemDef item;
    item.id = id;
    item.name = id;
    item.kind = kind;
    item.stack_size = stackSize;
    item.rarity = rarity;
    item.mesh = mesh;
    item.mesh_scale = scale;
    item.color = color;
    item.tags = {std::move(tag)};
    item.weight = weight;
    return item;
}

/// The fields in which the built-in weapons differ from the weapon defaults.
struct WeaponRow {
    const char* id;
    bool hitscan;
    float damage;
    const char* damageType;
    float fireRate;
    bool automatic;
    std::int32_t pellets;
    float range;
    float falloffStart, falloffEnd, falloffMin;
    std::int32_t magazine;
    float reloadSeconds;
    const char* ammo;
    float spread;
    std::initializer_list<std::pair<float, float>> recoil;
    float projectileSpeed, projectileGravity;
    float explosionRadius;
    const char* impactEffect;
    float loudness;
};

WeaponDef weaponOf(const WeaponRow& row) {
    WeaponDef weapon;
    weapon.hitscan = row.hitscan;
    weapon.damage = row.damage;
    weapon.damage_type = row.damageType;
    weapon.fire_rate = row.fireRate;
    weapon.automatic = row.automatic;
    weapon.pellets = row.pellets;
    weapon.range = row.range;
    weapon.falloff_start = row.falloffStart;
    weapon.falloff_end = row.falloffEnd;
    weapon.falloff_min = row.falloffMin;
    weapon.magazine = row.magazine;
    weapon.reload_seconds = row.reloadSeconds;
    weapon.ammo = row.ammo;
    weapon.spread = row.spread;
    weapon.recoil.assign(row.recoil.begin(), row.recoil.end());
    weapon.projectile_speed = row.projectileSpeed;
    weapon.projectile_gravity = row.projectileGravity;
    weapon.explosion_radius = row.explosionRadius;
    weapon.impact_effect = row.impactEffect;
    weapon.loudness = row.loudness;
    return weapon;
}

} // namespace

bool readItem(const json& source, ItemDef& out, std::string* error) {
    if (!source.is_object()) {
        return JsonRead::refuse(error, "an item is a JSON object");
    }
    out = ItemDef{};
    return JsonRead::readGuarded(error, [&] { return readItemFields(source, out, error); });
}

json writeItem(const ItemDef& item) {
    json object(json::value_t::object);
    Fields::writeFields<ItemDef>(item, kItemFields, object);
    if (item.kind == "weapon") {
        Fields::writeFields<WeaponDef>(item.weapon, kWeaponFields, object["weapon"]);
    }
    return object;
}

const char* rarityName(int index) {
    return kRarities[static_cast<std::size_t>(std::clamp(index, 0, 5))];
}

int parseRarity(std::string_view text) {
    const std::string lowered = toLower(text);
    for (std::size_t i = 0; i < kRarities.size(); ++i) {
        if (lowered == toLower(kRarities[i])) {
            return static_cast<int>(i);
        }
    }
    // The leading decimal integer: white space, a sign, digits (none: 0). Past a few digits the value only grows,
    // so it is held at a bound far above the clamp.
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    long long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = std::min(number * 10 + (text[at] - '0'), 1000000LL);
    }
    return static_cast<int>(std::clamp(negative ? -number : number, 0LL, 5LL));
}

void addBuiltinItem(std::map<std::string, ItemDef>& table, const ItemDef& item) {
    ItemDef copy = item;
    if (copy.name.empty()) {
        copy.name = copy.id;
    }
    table[copy.id] = std::move(copy);
}

void builtinItems(std::map<std::string, ItemDef>& table) {
    const glm::vec3 resourceScale(0.35f);
    for (const auto& [id, color] :
         {std::pair{"Wood", glm::vec3(0.55f, 0.36f, 0.2f)}, std::pair{"Stone", glm::vec3(0.55f, 0.55f, 0.55f)},
          std::pair{"Metal", glm::vec3(0.7f, 0.74f, 0.8f)}}) {
        addBuiltinItem(
            table, builtin(id, "resource", 999, 0, "Cube", resourceScale, color, std::string("Resource.") + id, 0.0f));
    }
    for (const char* id : {"LightAmmo", "HeavyAmmo", "Shells", "Rockets"}) {
        addBuiltinItem(table, builtin(id, "ammo", 999, 0, "Cylinder", glm::vec3(0.18f, 0.25f, 0.18f),
                                      glm::vec3(0.85f, 0.7f, 0.3f), std::string("Ammo.") + id, 0.0f));
    }

    const WeaponRow weapons[] = {
        {"Pistol", true, 22.0f,       "Bullet", 5.0f,           false, 1,    120.0f, 40.0f,    150.0f, 0.5f,
         12,       1.3f, "LightAmmo", 0.5f,     {{1.2f, 0.1f}}, 70.0f, 0.4f, 0.0f,   "Sparks", 1.5f},
        {"Rifle", true,        24.0f, "Bullet",
         7.0f,    true,        1,     250.0f,
         40.0f,   150.0f,      0.5f,  30,
         2.2f,    "HeavyAmmo", 0.4f,  {{0.6f, 0.05f}, {0.7f, -0.1f}, {0.8f, 0.15f}, {0.6f, -0.2f}, {0.5f, 0.2f}},
         70.0f,   0.4f,        0.0f,  "Sparks",
         1.5f},
        {"Shotgun", true, 9.0f,     "Bullet", 1.2f,           false, 9,    40.0f, 8.0f,     30.0f, 0.3f,
         6,         3.0f, "Shells", 4.5f,     {{4.0f, 0.4f}}, 70.0f, 0.4f, 0.0f,  "Sparks", 1.5f},
        {"Launcher", false, 90.0f,     "Explosion", 0.8f,           false, 1,    300.0f, 40.0f,   150.0f, 0.5f,
         1,          2.6f,  "Rockets", 0.2f,        {{3.0f, 0.0f}}, 45.0f, 0.1f, 5.0f,   "Smoke", 3.0f},
    };
    struct Look {
        std::int32_t rarity;
        const char* mesh;
        glm::vec3 scale, color;
        float weight;
    };
    const Look looks[] = {
        {0, "Cube", {0.08f, 0.15f, 0.3f}, {0.25f, 0.25f, 0.25f}, 1.0f},
        {1, "Cube", {0.08f, 0.16f, 0.8f}, {0.2f, 0.22f, 0.2f}, 3.5f},
        {2, "Cube", {0.1f, 0.16f, 0.7f}, {0.35f, 0.25f, 0.18f}, 3.0f},
        {3, "Cylinder", {0.18f, 0.9f, 0.18f}, {0.3f, 0.35f, 0.25f}, 6.0f},
    };
    for (std::size_t i = 0; i < std::size(weapons); ++i) {
        const Look& look = looks[i];
        ItemDef item = builtin(weapons[i].id, "weapon", 1, look.rarity, look.mesh, look.scale, look.color,
                               std::string("Weapon.") + weapons[i].id, look.weight);
        item.weapon = weaponOf(weapons[i]);
        addBuiltinItem(table, item);
    }

    struct Consumable {
        const char* id;
        std::int32_t stackSize, rarity;
        const char* mesh;
        glm::vec3 scale, color;
        const char* tag;
        const char* effect;
        float magnitude, seconds;
    };
    const Consumable consumables[] = {
        {"Bandage", 10, 0, "Cube", {0.2f, 0.1f, 0.2f}, {0.95f, 0.95f, 0.95f}, "Consumable.Heal", "Heal", 15.0f, 2.0f},
        {"Medkit", 3, 1, "Cube", {0.35f, 0.2f, 0.25f}, {0.9f, 0.2f, 0.2f}, "Consumable.Heal", "Heal", 100.0f, 5.0f},
        {"ShieldPotion",
         3,
         2,
         "Cylinder",
         {0.15f, 0.3f, 0.15f},
         {0.2f, 0.5f, 1.0f},
         "Consumable.Shield",
         "Shield",
         50.0f,
         2.0f},
    };
    for (const Consumable& row : consumables) {
        ItemDef item =
            builtin(row.id, "consumable", row.stackSize, row.rarity, row.mesh, row.scale, row.color, row.tag, 0.0f);
        item.use_effect = row.effect;
        item.use_magnitude = row.magnitude;
        item.use_seconds = row.seconds;
        addBuiltinItem(table, item);
    }
}

} // namespace GameFramework
