#pragma once
/// The game's fixed vocabulary: the twelve weapons with every number the match needs to fire them, the five
/// consumable and throwable items, ammunition per pickup, the outfits and emotes taken from the item store's
/// catalogue (only those whose files exist), and the season pass settings of "Config/KelmorPass.json".
///
/// The application and the dedicated server each fill one catalogue once at start-up (`load`); afterwards it is
/// read-only, so pointers to its weapons and items stay valid for its whole life. The cosmetics queries below
/// read the process-wide store catalogue, the file system and the environment at the moment of the call.
/// Main thread (or the dedicated server's thread).

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavrok {

/// Rarity indices: 0 COMMON .. 5 MYTHIC.
inline constexpr int kRarityCount = 6;

struct WeaponDef {
    std::string id; ///< key used everywhere (slots, loot, network events)
    std::string name; ///< display name, also the kill feed's weapon text
    std::string model; ///< glTF model under the asset root
    std::string shotSound; ///< per shot; distant listeners hear shotSound + "_far"
    std::string ammo; ///< "light", "medium", "heavy", "shells" or "rockets"
    std::string icon;
    int kind = 0; ///< 0 rifle, 1 SMG, 2 shotgun, 3 sniper, 4 pistol, 5 launcher
    std::array<float, kRarityCount> damage{}; ///< per pellet (projectiles: the explosion)
    std::array<float, kRarityCount> reloadTime{}; ///< seconds
    std::array<float, kRarityCount> damageCap{}; ///< cap of one shot's summed pellets; 0 = none
    std::array<int, kRarityCount> magazine{};
    float headshotMultiplier = 1.5f;
    float fireRate = 5.0f; ///< shots (bursts) per second
    float hipSpread = 2.5f; ///< degrees, half-angle
    float aimSpread = 0.7f; ///< degrees, half-angle
    float bloomPerShot = 0.4f; ///< degrees
    float recoilPerShot = 1.0f;
    float range = 200.0f; ///< metres
    float falloffStart = 50.0f; ///< metres
    float falloffEnd = 0.0f; ///< metres; 0 or less: derived (falloffEndOf)
    float falloffMinimum = 0.55f;
    float structureDamage = 30.0f;
    float aimZoom = 1.3f;
    float blastRadius = 0.0f; ///< metres
    int pellets = 1;
    int burstCount = 1;
    bool automatic = false;
    bool scoped = false;
    bool projectile = false;
    bool arcing = false;
    bool oneHanded = false;
    std::vector<int> dropRarities;
    glm::vec3 gripOffset{0.0f, -0.05f, 0.0f}; ///< metres, model space
    float supportReachFar = 0.25f;
    float supportHeightFar = 0.03f;
    float supportReachNear = 0.18f;
    float supportHeightNear = 0.0f;
    float holdOffset = 0.08f;
};

/// The distance at which a weapon's damage reaches falloffMinimum, metres: falloffEnd when above 0, else
/// (1 - falloffMinimum) * range * 1.5 + falloffStart.
float falloffEndOf(const WeaponDef& weapon);

struct ItemDef {
    std::string id;
    std::string name;
    std::string kind; ///< "health", "shield" or "throw"
    std::string icon; ///< "c_" + id
    std::string model;
    float amount = 0.0f; ///< health or shield added
    float cap = 0.0f; ///< the stat is raised at most to this
    float useTime = 1.0f; ///< seconds
    float blastDamage = 0.0f;
    float blastRadius = 0.0f; ///< metres
    float fuseTime = 0.0f; ///< seconds
    int maxStack = 1;
    int rarity = 0;
};

struct OutfitDef {
    std::string id, name, set, desc;
    int rarity = 0;
};

struct PassReward {
    int level = 1;
    bool premium = false; ///< belongs to the premium track
    std::string id; ///< the item granted; may be empty
    int bucks = 0; ///< K-Bucks granted
};

struct BucksPack {
    int bucks = 0;
    float eur = 0.0f;
};

/// What a pet looks like in the lobby and the match.
struct PetLook {
    std::string model; ///< model file path; empty when the pet cannot be shown
    float scale = 0.3f;
    bool flies = false; ///< flying clips instead of walking ones
};

/// A weapon wrap's look: pattern 0 is none, 1..6 the store's pattern 0..5 plus one; colours in linear RGB.
struct WrapLook {
    int pattern = 0;
    glm::vec3 colourA{1.0f, 0.81f, 0.25f};
    glm::vec3 colourB{1.0f, 0.95f, 0.69f};
    glm::vec3 colourC{0.25f, 0.66f, 1.0f};
};

class Catalog {
public:
    std::vector<WeaponDef> weapons;
    std::vector<ItemDef> items;
    std::vector<OutfitDef> outfits; ///< never empty after load
    std::map<std::string, int> ammoPerPickup;
    std::string passName = "SEASON 1";
    int passLevels = 100;
    int passXpPerLevel = 1000;
    int passPrice = 400;
    int passBundlePrice = 1300;
    int passBundleLevels = 25;
    std::vector<PassReward> passRewards;
    std::vector<BucksPack> bucksPacks;
    std::vector<std::string> emotes; ///< clip names; index = emote number
    std::vector<std::string> emoteMusic; ///< parallel to emotes, may be shorter; empty = no music

    /// Fills the catalogue from the built-in tables, the store catalogue of the content folder (the asset
    /// root's parent) and its pass file. Failures are logged and leave defaults.
    void load(const std::string& assetRoot);

    /// The first weapon / item with exactly this id, or null. Allocation-free.
    const WeaponDef* findWeapon(std::string_view id) const;
    const ItemDef* findItem(std::string_view id) const;
    /// The first pass reward with this level and track, or null.
    const PassReward* findPassReward(int level, bool premium) const;

    /// True when the store item exists and its files are present (see the type rules in Cosmetics.cpp).
    bool resolveCosmetic(const std::string& id) const;
    PetLook petOf(const std::string& id) const;
    WrapLook wrapOf(const std::string& id) const;
    /// The index of the emote's clip in `emotes`, or -1.
    int cosmeticAnim(const std::string& id) const;

    /// Applies a pass file's text over the pass settings (what load does with "Config/KelmorPass.json"); text
    /// that is not a JSON object changes nothing.
    void readPassText(const std::string& text);

    /// The asset root the last load used (cosmetic file tests are made against it).
    const std::string& assetRoot() const { return root_; }
    void setAssetRoot(const std::string& root) { root_ = root; }

private:
    void addWeapons();
    void addItems();
    void readPassFile(const std::string& contentFolder);
    void takeStoreCosmetics();

    std::string root_;
};

/// The upper-case name / RGBA colour of a rarity, clamped to 0..5 first.
const char* rarityName(int rarity);
glm::vec4 rarityColor(int rarity);

/// The fighters' animation library: assetRoot + "/tavrok/characters/tavrok_anims.glb", or the file that
/// TAVROK_ANIMS names in that folder.
std::string loadAnimations(const std::string& assetRoot);
/// The clip names of the animation library, filled once on the first emote test.
std::vector<std::string>& emoteClipNames();
/// The store item's name, or the id itself.
std::string displayNameOf(const std::string& id);
/// The store item's rarity, or 0.
int storeItemRarity(const std::string& id);
/// The singular title of the item's category (one trailing "S" dropped), or empty.
std::string storeItemName(const std::string& id);
/// True when base + relative names an existing file of any type.
bool fileExistsUnder(const std::string& base, const std::string& relative);
/// Linear RGB of a hexadecimal colour text ("ff8000", "0xff8000"); not hexadecimal gives black.
glm::vec3 linearColourOf(const std::string& hex);

} // namespace tavrok
