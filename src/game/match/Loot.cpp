// Loot rolls: what lies on the floor and what chests throw out.
//
// A roll draws a rarity by the floor or chest weights, then (floor only) maybe a consumable, else a weapon from a
// pick list in which every catalogue weapon that drops at that rarity appears as many times as its weight. Every
// draw comes from the match's generator in the order written here.

#include "game/match/Match.h"

#include <algorithm>

namespace tavrok {

namespace {

constexpr float kFloorWeights[5] = {40.0f, 30.0f, 20.0f, 8.0f, 2.0f};
constexpr float kChestWeights[5] = {0.0f, 35.0f, 35.0f, 22.0f, 8.0f};

constexpr LootConsumable kFloorConsumables[7] = {{"bandages", 5},    {"bandages", 5},  {"medkit", 1},
                                                {"mini_shield", 2}, {"mini_shield", 2}, {"big_shield", 1},
                                                {"grenade", 3}};

int copiesOf(const std::string& weaponId)
{
    if (weaponId == "ar" || weaponId == "shotgun" || weaponId == "smg" || weaponId == "pistol")
        return 4;
    if (weaponId == "rocket" || weaponId == "launcher")
        return 1;
    return 2;
}

} // namespace

const LootConsumable kChestConsumables[7] = {{"bandages", 5}, {"mini_shield", 2}, {"mini_shield", 2},
                                             {"big_shield", 1}, {"medkit", 1},     {"grenade", 2},
                                             {"grenade", 2}};
const char* const kAmmoClasses[5] = {"light", "medium", "heavy", "shells", "rockets"};
const char* const kChestMaterials[4] = {"wood", "wood", "stone", "metal"};

ItemSlot Match::rollLoot(bool isChest)
{
    const float* weights = isChest ? kChestWeights : kFloorWeights;
    float r = (weights[0] + weights[1] + weights[2] + weights[3] + weights[4]) * random01(rng);
    int rarity = 0;
    for (int i = 0; i < 5; ++i) {
        if (weights[i] > r) {
            rarity = i;
            break;
        }
        r -= weights[i];
    }
    ItemSlot slot;
    if (!isChest && random01(rng) < 0.3f) {
        const LootConsumable& row = kFloorConsumables[drawIndex(rng, 7)];
        const ItemDef* item = catalog != nullptr ? catalog->findItem(row.id) : nullptr;
        slot.kind = 2;
        slot.id = row.id;
        slot.rarity = item != nullptr ? item->rarity : 0;
        slot.count = row.count;
        return slot;
    }
    if (catalog == nullptr)
        return slot;
    std::vector<const WeaponDef*> picks;
    for (const WeaponDef& weapon : catalog->weapons) {
        if (std::find(weapon.dropRarities.begin(), weapon.dropRarities.end(), rarity) == weapon.dropRarities.end())
            continue;
        picks.insert(picks.end(), static_cast<std::size_t>(copiesOf(weapon.id)), &weapon);
    }
    // No weapon of the rolled rarity: the roll yields nothing (no draw over an empty list).
    if (picks.empty())
        return slot;
    const WeaponDef& weapon = *picks[drawIndex(rng, static_cast<std::uint32_t>(picks.size()))];
    slot.kind = 1;
    slot.id = weapon.id;
    slot.rarity = rarity;
    slot.magazine = weapon.magazine[static_cast<std::size_t>(rarity)];
    return slot;
}

} // namespace tavrok
