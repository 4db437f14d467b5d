#pragma once
/// Item definitions: one kind of item that actors carry, drop, pick up, hold, use or fire; its display, stacking,
/// weight, rarity, tags, use effect, how it is held and, for weapons, the weapon block. The JSON form of item
/// files (".kitem") and script tables, read by `readItem` and written by `writeItem`, and the fourteen built-in
/// items.
///
/// Definitions are plain values; the registry (Definitions.h) keeps the built-in, loaded and script-made ones
/// and finds them by id. Any thread for the functions here; the registry's tables are the game thread's.

#include "scene/gameplay/AbilityComponents.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace GameFramework {

/// The weapon block of an item. Seconds, metres, degrees.
struct WeaponDef {
    bool hitscan = true; ///< "mode": true "hitscan" (shots along a ray), false "projectile"
    float damage = 20.0f; ///< of one hit (one pellet)
    float headshot_multiplier = 2.0f;
    float body_multiplier = 1.0f;
    float leg_multiplier = 1.0f;
    std::string damage_type = "Bullet";
    float fire_rate = 6.0f; ///< shots per second; at least 0.05
    bool automatic = true; ///< fires while the trigger is held
    std::int32_t pellets = 1; ///< per shot; at least 1
    float range = 250.0f;
    float falloff_start = 40.0f;
    float falloff_end = 150.0f;
    float falloff_min = 0.5f; ///< damage factor reached at falloff_end
    std::int32_t magazine = 20; ///< rounds; at least 1
    float reload_seconds = 1.8f;
    float reload_empty_seconds = 0.0f;
    bool reload_per_round = false;
    float reload_round_seconds = 0.5f;
    std::string ammo; ///< item id of its ammunition
    float spread = 0.6f;
    float spread_per_shot = 0.35f;
    float spread_max = 4.0f;
    float spread_recovery = 6.0f; ///< per second
    float moving_spread = 1.6f;
    float aim_spread = 0.4f;
    float crouch_spread = 0.75f;
    float prone_spread = 0.5f;
    float aim_sway = 0.0f;
    float hold_breath_seconds = 4.0f;
    std::vector<std::pair<float, float>> recoil; ///< (up, sideways) per consecutive shot, the last repeating
    float recoil_recovery = 10.0f; ///< per second
    float aim_recoil = 0.6f;
    float aim_fov = 45.0f;
    float aim_seconds = 0.15f;
    float projectile_speed = 70.0f;
    float projectile_gravity = 0.4f;
    float projectile_life = 4.0f;
    float explosion_radius = 0.0f;
    std::string muzzle_effect = "Sparks";
    std::string impact_effect = "Sparks";
    std::string fire_sound;
    std::string reload_sound;
    std::string impact_sound;
    std::string fire_montage;
    std::string reload_montage;
    float loudness = 1.5f;
};

struct ItemDef {
    std::string id; ///< the key it is stored and found under (case counts)
    std::string name;
    std::string description;
    std::string kind = "item"; ///< "item", "weapon", "ammo", "resource" or "consumable", lower case
    std::int32_t stack_size = 1; ///< at least 1
    std::int32_t rarity = 0; ///< 0..5 (`rarityName`)
    std::string icon;
    std::string mesh = "Cube"; ///< a model file or a built-in shape name
    glm::vec3 mesh_scale{0.3f};
    glm::vec3 color{0.8f}; ///< red, green, blue in 0..1
    TagList tags;
    float weight = 0.0f; ///< of one unit; 0 is weightless
    std::string use_effect; ///< effect id that using the item applies
    float use_magnitude = 1.0f; ///< level of that effect
    float use_seconds = 0.0f; ///< 0 applies it at once
    std::string socket;
    glm::vec3 hold_offset{0.0f};
    glm::vec3 hold_rotation{0.0f}; ///< degrees
    WeaponDef weapon; ///< meaningful for the kind "weapon"
};

/// Reads an item from a JSON value into `out` (reset first); false with the reason in `error` (when given) when
/// it is refused: "an item is a JSON object", the kind text, "\"weapon\" must be an object", "a consumable needs
/// a \"use_effect\"", or the JSON library's text for a value of the wrong type.
bool readItem(const nlohmann::json& source, ItemDef& out, std::string* error = nullptr);
/// The JSON object of an item.
nlohmann::json writeItem(const ItemDef& item);
/// "Common", "Uncommon", "Rare", "Epic", "Legendary", "Mythic"; the index is clamped to 0..5.
const char* rarityName(int index);
/// The rarity index of a rarity name (any case) or of the text's leading integer, clamped to 0..5.
int parseRarity(std::string_view text);
/// Fills an empty table with the fourteen built-in items.
void builtinItems(std::map<std::string, ItemDef>& table);
/// Stores a copy under its id, its name set to the id when empty; an item of the same id is replaced.
void addBuiltinItem(std::map<std::string, ItemDef>& table, const ItemDef& item);

} // namespace GameFramework
