// The game catalogue.
//
// Weapons, items and ammunition are built in: the tables below are the game's balance, in catalogue order (the
// order is part of the network form: loot and slots name weapons by id, bots by kind). Outfits and emotes come
// from the item store's catalogue, and only those whose files exist (an item whose files are missing and that
// is not free is retired in the store catalogue, so the shop stops offering it). The pass settings come from
// the optional "Config/KelmorPass.json" beside the store catalogue.

#include "game/data/Catalog.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "game/data/GameAssets.h"
#include "store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace tavrok {

namespace {

using nlohmann::json;

/// One row of the weapon table; the identity columns come from the game folder's file table.
struct WeaponRow {
    const char* name;
    int kind;
    const char* ammo;
    std::array<float, kRarityCount> damage, reload, cap;
    std::array<int, kRarityCount> magazine;
    float headshot, fireRate, hipSpread, aimSpread, bloom, recoil, range, falloffStart, falloffEnd, falloffMin,
        structure, aimZoom;
    int pellets, burst;
    float blastRadius;
    bool automatic, scoped, projectile, arcing, oneHanded;
    std::vector<int> drops;
};

constexpr std::array<float, kRarityCount> kNoCap{};

const std::vector<WeaponRow>& weaponRows() {
    static const std::vector<WeaponRow> rows = {
        {"Assault Rifle", 0, "medium", {30, 31, 33, 35, 36, 42}, {2.7f, 2.6f, 2.5f, 2.4f, 2.2f, 2.2f}, kNoCap,
         {30, 30, 30, 30, 30, 30}, 1.5f, 5.5f, 2.6f, 0.7f, 0.45f, 0.9f, 280, 50, 95, 0.66f, 30, 1.35f, 1, 1, 0,
         true, false, false, false, false, {0, 1, 2, 3, 4}},
        {"Rapid SMG", 1, "light", {13, 14, 15, 16, 17, 20}, {1.65f, 1.58f, 1.5f, 1.42f, 1.32f, 1.275f}, kNoCap,
         {20, 20, 20, 26, 26, 26}, 1.75f, 15, 3.2f, 1.2f, 0.3f, 0.55f, 140, 20, 40, 0.45f, 13, 1.2f, 1, 1, 0,
         true, false, false, false, false, {0, 1, 2, 3, 4}},
        {"Pump Shotgun", 2, "shells", {8.4f, 9.2f, 10, 10.8f, 11.6f, 13.4f}, {5.22f, 4.86f, 4.5f, 4.14f, 3.78f, 3.78f},
         {165, 175, 185, 195, 205, 236}, {5, 5, 5, 5, 5, 5}, 2.0f, 0.7f, 4.2f, 3.4f, 0, 3.0f, 45, 6, 37.5f, 0.3f,
         4.5f, 1.15f, 10, 1, 0, false, false, false, false, false, {0, 1, 2, 3, 4}},
        {"Bolt Sniper", 3, "heavy", {95, 100, 105, 110, 116, 132}, {3.3f, 3.15f, 3.0f, 2.85f, 2.7f, 2.7f}, kNoCap,
         {1, 1, 1, 1, 1, 1}, 2.5f, 0.33f, 7.0f, 0, 0, 4.0f, 1200, 1000, 0, 0.55f, 50, 4.0f, 1, 1, 0, false, true,
         false, false, false, {2, 3, 4}},
        {"Pistol", 4, "light", {24, 25, 26, 28, 29, 33}, {1.54f, 1.47f, 1.4f, 1.33f, 1.26f, 1.26f}, kNoCap,
         {16, 16, 16, 16, 16, 16}, 2.0f, 6.75f, 2.2f, 0.6f, 0.35f, 0.6f, 160, 50, 0, 0.55f, 24, 1.2f, 1, 1, 0,
         false, false, false, false, true, {0, 1, 2, 3}},
        {"Rocket Launcher", 5, "rockets", {99, 105, 110, 116, 121, 139}, {3.3f, 3.1f, 2.9f, 2.7f, 2.5f, 2.5f}, kNoCap,
         {1, 1, 1, 1, 1, 1}, 1.0f, 0.75f, 0.4f, 0, 0, 3.5f, 600, 600, 0, 0.55f, 400, 1.3f, 1, 1, 4.0f, false,
         false, true, false, false, {3, 4}},
        {"Revolver", 4, "medium", {54, 57, 60, 63, 66, 76}, {2.2f, 2.1f, 2.0f, 1.9f, 1.8f, 1.8f}, kNoCap,
         {6, 6, 6, 6, 6, 6}, 2.0f, 0.9f, 2.4f, 0.5f, 0.9f, 2.4f, 220, 40, 90, 0.6f, 54, 1.3f, 1, 1, 0, false,
         false, false, false, true, {0, 1, 2, 3, 4}},
        {"DMR", 3, "medium", {38, 40, 42, 44, 46, 53}, {2.9f, 2.8f, 2.7f, 2.6f, 2.45f, 2.45f}, kNoCap,
         {10, 10, 10, 10, 10, 10}, 1.75f, 3.2f, 4.5f, 0.05f, 0.25f, 1.5f, 600, 220, 400, 0.75f, 38, 2.6f, 1, 1, 0,
         false, true, false, false, false, {1, 2, 3, 4}},
        {"Burst Assault Rifle", 0, "medium", {27, 29, 30, 32, 33, 38}, {2.9f, 2.7f, 2.6f, 2.5f, 2.3f, 2.3f}, kNoCap,
         {30, 30, 30, 30, 30, 30}, 1.5f, 1.75f, 2.4f, 0.6f, 0.3f, 0.7f, 280, 50, 95, 0.66f, 27, 1.35f, 1, 3, 0,
         true, false, false, false, false, {0, 1, 2, 3, 4}},
        {"Tactical Shotgun", 2, "shells", {7.2f, 7.6f, 8.0f, 8.4f, 8.8f, 10.2f}, {6.3f, 6.0f, 5.7f, 5.4f, 5.1f, 5.1f},
         {126, 133, 140, 147, 154, 178}, {8, 8, 8, 8, 8, 8}, 1.75f, 1.5f, 4.8f, 3.9f, 0, 2.0f, 45, 6, 37.5f, 0.3f,
         4.0f, 1.15f, 10, 1, 0, true, false, false, false, false, {0, 1, 2, 3, 4}},
        {"Drum SMG", 1, "medium", {21, 21, 22, 23, 24, 25}, {3.3f, 3.2f, 3.0f, 2.85f, 2.7f, 2.6f}, kNoCap,
         {40, 40, 40, 40, 40, 40}, 1.5f, 8.0f, 3.4f, 1.4f, 0.32f, 0.7f, 180, 28, 60, 0.5f, 21, 1.2f, 1, 1, 0, true,
         false, false, false, false, {1, 2, 3, 4}},
        {"Grenade Launcher", 5, "rockets", {100, 100, 100, 105, 110, 126}, {3.0f, 3.0f, 3.0f, 2.8f, 2.7f, 2.7f},
         kNoCap, {6, 6, 6, 6, 6, 6}, 1.0f, 1.0f, 0.6f, 0.2f, 0, 2.6f, 90, 90, 0, 0.55f, 375, 1.25f, 1, 1, 3.6f,
         false, false, true, true, false, {2, 3, 4}},
    };
    return rows;
}

/// The hold pose by model file name: supportReachFar, supportHeightFar, supportReachNear, supportHeightNear,
/// holdOffset. Checked one after another, so a later match would win.
struct HoldPose {
    const char* file;
    float values[5];
};
constexpr HoldPose kHoldPoses[] = {
    {"ar.glb", {0.31f, 0.1f, 0.22f, 0.02f, 0.13f}},        {"smg.glb", {0.22f, 0.02f, 0.16f, 0, 0.08f}},
    {"shotgun.glb", {0.34f, 0, 0.24f, -0.03f, 0.08f}},     {"sniper.glb", {0.26f, 0.06f, 0.2f, 0.04f, 0.12f}},
    {"dmr.glb", {0.26f, 0.06f, 0.2f, 0.04f, 0.12f}},       {"pistol.glb", {0.05f, 0, 0.05f, 0, 0}},
    {"revolver.glb", {0.05f, 0, 0.05f, 0, 0}},             {"rocket.glb", {0.24f, 0.08f, 0.14f, 0.06f, 0.1f}},
    {"launcher.glb", {0.24f, 0.08f, 0.14f, 0.06f, 0.1f}},
};

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct ItemRow {
    const char* name;
    const char* kind;
    float amount, cap, useTime;
    int maxStack, rarity;
};
constexpr ItemRow kItemRows[] = {
    {"Bandages", "health", 15, 75, 3.5f, 15, 0},       {"Med Kit", "health", 100, 100, 10, 3, 1},
    {"Mini Shield Elixir", "shield", 25, 50, 2, 6, 1}, {"Shield Elixir", "shield", 50, 100, 5, 3, 2},
    {"Grenade", "throw", 0, 0, 0, 6, 1},
};

const char* const kDefaultEmotes[] = {"emote_dance", "emote_wave",       "emote_victory",  "emote_clap",
                                      "emote_dab",   "emote_charleston", "emote_moonwalk", "emote_fistpump"};

/// Reads an integer key of a pass file object, saturating; a key of another type keeps the value.
template <typename T> void passInteger(const json& object, const char* key, T& field) {
    const auto found = object.find(key);
    if (found != object.end() && found->is_number())
        field = Json::saturated<T>(found->get<double>());
}

std::string passText(const json& object, const char* key, std::string fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

} // namespace

float falloffEndOf(const WeaponDef& weapon) {
    if (weapon.falloffEnd > 0.0f)
        return weapon.falloffEnd;
    return (1.0f - weapon.falloffMinimum) * weapon.range * 1.5f + weapon.falloffStart;
}

void Catalog::addWeapons() {
    weapons.clear();
    const auto& rows = weaponRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const WeaponRow& row = rows[i];
        const assets::WeaponFiles& files = assets::kWeapons[i];
        WeaponDef weapon;
        weapon.id = files.id;
        weapon.name = row.name;
        weapon.model = files.model;
        weapon.shotSound = files.shotSound;
        weapon.ammo = row.ammo;
        weapon.icon = files.icon;
        weapon.kind = row.kind;
        weapon.damage = row.damage;
        weapon.reloadTime = row.reload;
        weapon.damageCap = row.cap;
        weapon.magazine = row.magazine;
        weapon.headshotMultiplier = row.headshot;
        weapon.fireRate = row.fireRate;
        weapon.hipSpread = row.hipSpread;
        weapon.aimSpread = row.aimSpread;
        weapon.bloomPerShot = row.bloom;
        weapon.recoilPerShot = row.recoil;
        weapon.range = row.range;
        weapon.falloffStart = row.falloffStart;
        weapon.falloffEnd = row.falloffEnd;
        weapon.falloffMinimum = row.falloffMin;
        weapon.structureDamage = row.structure;
        weapon.aimZoom = row.aimZoom;
        weapon.blastRadius = row.blastRadius;
        weapon.pellets = row.pellets;
        weapon.burstCount = row.burst;
        weapon.automatic = row.automatic;
        weapon.scoped = row.scoped;
        weapon.projectile = row.projectile;
        weapon.arcing = row.arcing;
        weapon.oneHanded = row.oneHanded;
        weapon.dropRarities = row.drops;
        weapon.gripOffset = {files.grip[0], files.grip[1], files.grip[2]};
        weapons.push_back(std::move(weapon));
    }
    for (WeaponDef& weapon : weapons) {
        if (weapon.model.size() <= 5)
            continue;
        for (const HoldPose& pose : kHoldPoses) {
            if (!endsWith(weapon.model, pose.file))
                continue;
            weapon.supportReachFar = pose.values[0];
            weapon.supportHeightFar = pose.values[1];
            weapon.supportReachNear = pose.values[2];
            weapon.supportHeightNear = pose.values[3];
            weapon.holdOffset = pose.values[4];
        }
    }
}

void Catalog::addItems() {
    items.clear();
    for (size_t i = 0; i < std::size(kItemRows); ++i) {
        const ItemRow& row = kItemRows[i];
        ItemDef item;
        item.id = assets::kItems[i].id;
        item.name = row.name;
        item.kind = row.kind;
        item.icon = "c_" + item.id;
        item.model = assets::kItems[i].model;
        item.amount = row.amount;
        item.cap = row.cap;
        item.useTime = row.useTime;
        item.maxStack = row.maxStack;
        item.rarity = row.rarity;
        items.push_back(std::move(item));
    }
    for (ItemDef& item : items) {
        if (item.id == "grenade") {
            item.blastDamage = 100.0f;
            item.blastRadius = 4.5f;
            item.fuseTime = 1.8f;
        }
    }
}

void Catalog::readPassFile(const std::string& contentFolder) {
    std::string text;
    const std::string path = (std::filesystem::path(contentFolder) / "Config" / "KelmorPass.json").string();
    if (Files::readRegularFile(path, text, Json::kMaxFileBytes))
        readPassText(text);
}

void Catalog::readPassText(const std::string& text) {
    json document;
    std::string error;
    if (!Json::parse(text, document, error) || !document.is_object())
        return;
    passName = passText(document, "name", passName);
    passInteger(document, "levels", passLevels);
    passInteger(document, "xpPerLevel", passXpPerLevel);
    passInteger(document, "price", passPrice);
    passInteger(document, "bundlePrice", passBundlePrice);
    passInteger(document, "bundleLevels", passBundleLevels);
    // Elements that are not objects are skipped; keys of another type read as absent.
    if (const auto rewards = document.find("rewards"); rewards != document.end() && rewards->is_array()) {
        for (const json& entry : *rewards) {
            if (!entry.is_object())
                continue;
            PassReward reward;
            passInteger(entry, "level", reward.level);
            reward.premium = passText(entry, "track", "free") == "premium";
            reward.id = passText(entry, "id", "");
            passInteger(entry, "bucks", reward.bucks);
            passRewards.push_back(std::move(reward));
        }
    }
    if (const auto packs = document.find("packs"); packs != document.end() && packs->is_array()) {
        for (const json& entry : *packs) {
            if (!entry.is_object())
                continue;
            BucksPack pack;
            passInteger(entry, "bucks", pack.bucks);
            if (const auto eur = entry.find("eur"); eur != entry.end() && eur->is_number())
                pack.eur = Json::toFloat(eur->get<double>());
            bucksPacks.push_back(pack);
        }
    }
}

void Catalog::takeStoreCosmetics() {
    outfits.clear();
    int waiting = 0;
    Store::Catalogue& store = Store::catalogue();
    for (Store::Item& item : store.items) {
        if (item.type == "emote") {
            const bool object = item.data.is_object();
            const std::string clip = object ? passText(item.data, "anim", item.id) : item.id;
            auto found = std::find(emotes.begin(), emotes.end(), clip);
            if (found == emotes.end()) {
                emotes.push_back(clip);
                found = emotes.end() - 1;
            }
            emoteMusic.resize(emotes.size());
            const std::string music = object ? passText(item.data, "music", "") : std::string();
            if (!music.empty())
                emoteMusic[size_t(found - emotes.begin())] = "dm_" + music;
        }
        if (resolveCosmetic(item.id)) {
            if (item.type == "skin")
                outfits.push_back({item.id, item.name, item.set, item.desc, item.rarity});
        } else if (!item.retired && !item.free) {
            ++waiting;
            item.retired = true;
        }
    }
    if (outfits.empty())
        outfits.push_back({"hero_vanguard", "Vanguard", "Kelmor Studio", "First in, last out.", 3});
    Log::print(0, "LogGame", "Item Shop: %zu items in the catalogue, %d of them wait for their models or clips",
               store.items.size(), waiting);
}

void Catalog::load(const std::string& assetRoot) {
    root_ = assetRoot;
    addWeapons();
    addItems();
    ammoPerPickup = {{"light", 36}, {"medium", 30}, {"heavy", 6}, {"shells", 10}, {"rockets", 2}};
    const std::string content = std::filesystem::path(assetRoot).parent_path().string();
    if (!Store::loadCatalogue(content))
        Log::print(2, "LogGame", "The Item Shop's catalogue is missing: %s", Store::cataloguePath().c_str());
    emotes.assign(std::begin(kDefaultEmotes), std::end(kDefaultEmotes));
    readPassFile(content);
    takeStoreCosmetics();
}

const WeaponDef* Catalog::findWeapon(std::string_view id) const {
    for (const WeaponDef& weapon : weapons)
        if (weapon.id.size() == id.size() && weapon.id == id)
            return &weapon;
    return nullptr;
}

const ItemDef* Catalog::findItem(std::string_view id) const {
    for (const ItemDef& item : items)
        if (item.id.size() == id.size() && item.id == id)
            return &item;
    return nullptr;
}

const PassReward* Catalog::findPassReward(int level, bool premium) const {
    for (const PassReward& reward : passRewards)
        if (reward.level == level && reward.premium == premium)
            return &reward;
    return nullptr;
}

const char* rarityName(int rarity) {
    static const char* const kNames[kRarityCount] = {"COMMON", "UNCOMMON", "RARE", "EPIC", "LEGENDARY", "MYTHIC"};
    return kNames[std::clamp(rarity, 0, kRarityCount - 1)];
}

glm::vec4 rarityColor(int rarity) {
    static const glm::vec4 kColours[kRarityCount] = {
        {0.604f, 0.639f, 0.678f, 1.0f}, {0.384f, 0.769f, 0.227f, 1.0f}, {0.184f, 0.612f, 0.941f, 1.0f},
        {0.710f, 0.306f, 0.949f, 1.0f}, {0.961f, 0.651f, 0.137f, 1.0f}, {1.000f, 0.847f, 0.290f, 1.0f}};
    return kColours[std::clamp(rarity, 0, kRarityCount - 1)];
}

} // namespace tavrok
