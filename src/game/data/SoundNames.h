#pragma once
/// Every sound the game plays by name, in one table: the fixed names, and the names built from catalogue ids
/// (a weapon's shot with its "_far" twin, "reload_" and "equip_w_" + the weapon id, "dm_" + an emote's music).
/// The game folder's generator writes one WAV per name ("assets/tavrok/sounds/" + name + ".wav"), so a name
/// the game plays and this table lacks is a missing sound. Loops are written to join without a click.
/// Plain data and pure functions; any thread.

#include "game/data/GameAssets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tavrok::sounds {

/// The game's sound folder under the game folder.
inline constexpr char kSoundFolder[] = "assets/tavrok/sounds/";

/// Sounds that the game starts as loops.
inline constexpr const char* kLoops[] = {"music_lobby", "music_bus", "bus_engine",  "storm_inside", "chest_hum",
                                         "skydive_loop", "engine_loop", "skid_loop"};

/// One-shot sounds with fixed names.
inline constexpr const char* kOneShots[] = {
    // interface
    "ui_click", "ui_hover", "ui_tab", "ui_toggle", "ui_play", "ui_edit", "ui_tick", "ui_error", "reward",
    "level_up", "emote", "equip",
    // match
    "match_start", "storm_warning", "storm_tick", "victory_sting", "defeat_sting", "hitmarker", "hitmarker_head",
    "hitmarker_shield", "hitmarker_kill", "elim", "knocked", "skydive_start", "glider_open", "land_soft",
    "land_hard", "step_sand_h", "step_sand_s", "step_grass_h", "step_grass_s", "swing", "dry_fire", "heal_done",
    "shield_done", "equip_pickaxe", "equip_item", "pickup", "pickup_ammo", "chest_open", "ammo_box_open",
    "door_open", "door_close", "door_bash", "throw", "grenade_pin", "grenade_bounce", "explosion",
    "explosion_far", "rocket_fly", "imp_wood", "imp_stone", "imp_metal", "imp_dirt", "pick_wood", "pick_stone",
    "pick_metal", "build_wood", "build_brick", "build_metal", "build_break_wood", "build_break_brick",
    "build_break_metal", "edit_confirm", "car_door", "car_horn", "car_crash", "nitro", "splash"};

/// The music of the store's dance emotes: each plays "dm_" + its name, as a loop.
inline constexpr const char* kEmoteMusic[] = {"anthem", "disco", "groove", "shuffle"};

/// The sound played when `weaponId` is reloaded / taken in hand.
inline std::string reloadSoundOf(const std::string& weaponId) { return "reload_" + weaponId; }
inline std::string equipSoundOf(const std::string& weaponId) { return "equip_w_" + weaponId; }
/// The sound a distant listener hears of `shotSound`.
inline std::string farSoundOf(const std::string& shotSound) { return shotSound + "_far"; }
/// The loop of an emote's music name.
inline std::string emoteMusicOf(const std::string& music) { return "dm_" + music; }

/// True for the names that are written and played as loops.
inline bool isLoop(const std::string& name) {
    for (const char* loop : kLoops)
        if (name == loop)
            return true;
    return name.rfind("dm_", 0) == 0;
}

/// Every sound name, sorted byte-wise, each once.
inline std::vector<std::string> allSoundNames() {
    std::vector<std::string> names(std::begin(kLoops), std::end(kLoops));
    names.insert(names.end(), std::begin(kOneShots), std::end(kOneShots));
    for (const auto& weapon : tavrok::assets::kWeapons) {
        names.push_back(weapon.shotSound);
        names.push_back(farSoundOf(weapon.shotSound));
        names.push_back(reloadSoundOf(weapon.id));
        names.push_back(equipSoundOf(weapon.id));
    }
    for (const char* music : kEmoteMusic)
        names.push_back(emoteMusicOf(music));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace tavrok::sounds
