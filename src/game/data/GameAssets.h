#pragma once
/// The files of the game folder that the game names in code: the weapon and item models with the weapons' grip
/// points, the held and worn cosmetics' folders, the bus, the lobby's pad ring, the build pieces and their maps,
/// the icons, the window icon and the combat bots' tree. The game folder's generator writes exactly these files,
/// and the game reads them by these names. Model paths are relative to the asset root (the folder "assets" of
/// the game folder) unless a comment says otherwise. Plain constants; any thread.

namespace tavrok::assets {

/// A weapon's model, shot sound, icon and grip: the grip point (metres, model space: barrel along +x, y up) is
/// where the hand holds the model; the game moves the model by minus this point when it puts it in the hand.
struct WeaponFiles {
    const char* id;
    const char* model;
    const char* shotSound; ///< the far sound is this name + "_far"
    const char* icon;
    float grip[3];
};

/// The twelve weapons, in catalogue order.
inline constexpr WeaponFiles kWeapons[] = {
    {"ar", "tavrok/weapons/ar.glb", "shot_ar", "w_ar", {0.0f, -0.06f, 0.0f}},
    {"smg", "tavrok/weapons/smg.glb", "shot_smg", "w_smg", {0.03f, -0.05f, 0.0f}},
    {"shotgun", "tavrok/weapons/shotgun.glb", "shot_shotgun", "w_shotgun", {0.0f, -0.045f, 0.0f}},
    {"sniper", "tavrok/weapons/sniper.glb", "shot_sniper", "w_sniper", {0.0f, -0.06f, 0.0f}},
    {"pistol", "tavrok/weapons/pistol.glb", "shot_pistol", "w_pistol", {0.0f, -0.03f, 0.0f}},
    {"rocket", "tavrok/weapons/rocket.glb", "shot_rocket", "w_rocket", {0.0f, -0.03f, 0.0f}},
    {"revolver", "tavrok/weapons/revolver.glb", "shot_pistol", "w_pistol", {0.0f, -0.03f, 0.0f}},
    {"dmr", "tavrok/weapons/dmr.glb", "shot_ar", "w_sniper", {0.0f, -0.06f, 0.0f}},
    {"burst_ar", "tavrok/weapons/ar.glb", "shot_ar", "w_ar", {0.0f, -0.06f, 0.0f}},
    {"tac_shotgun", "tavrok/weapons/shotgun.glb", "shot_shotgun", "w_shotgun", {0.0f, -0.045f, 0.0f}},
    {"drum_gun", "tavrok/weapons/smg.glb", "shot_smg", "w_smg", {0.03f, -0.05f, 0.0f}},
    {"launcher", "tavrok/weapons/launcher.glb", "shot_shotgun", "w_rocket", {0.0f, -0.03f, 0.0f}},
};

/// A consumable or throwable item's model and icon.
struct ItemFiles {
    const char* id;
    const char* model;
    const char* icon;
};

inline constexpr ItemFiles kItems[] = {
    {"bandages", "tavrok/props/bandage_roll.glb", "c_bandages"},
    {"medkit", "tavrok/props/medkit.glb", "c_medkit"},
    {"mini_shield", "tavrok/props/shield_potion_small.glb", "c_mini_shield"},
    {"big_shield", "tavrok/props/shield_potion_big.glb", "c_big_shield"},
    {"grenade", "tavrok/props/grenade.glb", "c_grenade"},
};

/// Folders of the worn and held cosmetics: outfit id + ".glb" under kCharacters, pickaxe id + ".glb" under
/// kWeaponFolder, glider id + ".glb" under kProps, "pet_" + the pet's model name + ".glb" under kPets.
inline constexpr char kCharacters[] = "tavrok/characters/";
inline constexpr char kWeaponFolder[] = "tavrok/weapons/";
inline constexpr char kProps[] = "tavrok/props/";
inline constexpr char kPets[] = "tavrok/pets/";
/// The fighters' animation library.
inline constexpr char kAnimationLibrary[] = "tavrok/characters/tavrok_anims.glb";

/// The battle bus and its balloon, file names under kProps.
inline constexpr char kBusFile[] = "battle_bus.glb";
inline constexpr char kBalloonFile[] = "bus_balloon.glb";
/// The lobby's glowing ring around a pad.
inline constexpr char kPadRing[] = "tavrok/lobby/pad_ring.glb";

/// Build pieces: kind name + ".glb" and the tiles under kBuildFolder; per material name, name + "_c.png" (colour)
/// and name + "_n.png" (normal map).
inline constexpr char kBuildFolder[] = "tavrok/build/";
inline constexpr const char* kBuildKinds[] = {"wall", "floor", "stairs", "roof"};
inline constexpr const char* kBuildTiles[] = {"walltile", "floortile"};
inline constexpr const char* kBuildMaterials[] = {"wood", "brick", "metal"};

/// Icons: name + ".png" under kIconFolder (every cosmetic id, the weapon and item icons and these pictures).
inline constexpr char kIconFolder[] = "tavrok/icons/";
inline constexpr const char* kUiPictures[] = {"bucks", "news_city", "news_shop", "mode_arena", "mode_bt_v3"};

/// Under the game folder (not the asset root): the window icon and the combat bots' behaviour tree.
inline constexpr char kWindowIcon[] = "assets/icons/kelmor_icon.png";
inline constexpr char kCombatBotTree[] = "assets/behaviors/CombatBot.kbt";

} // namespace tavrok::assets
