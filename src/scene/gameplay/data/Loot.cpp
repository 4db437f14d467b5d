// Loot tables: the reader, the writer, the built-in tables and the roll.
//
// A roll draws from the caller's word only: one draw picks an outcome among the entries not yet taken and the
// empty outcome ("nothing_weight"), a second draw picks the count of a picked entry. The number of rolls is
// bounded (`kMaxLootRolls`) because it comes from files and scripts; counts add up saturating.

#include "scene/gameplay/data/Loot.h"

#include "scene/gameplay/data/DefinitionJson.h"
#include "scene/gameplay/data/Fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using nlohmann::json;

namespace GameFramework {
namespace {

using Fields::Field;
using Fields::When;

constexpr Field<LootTable> kTableFields[] = {
    {"id", &LootTable::id},
    {"rolls", &LootTable::rolls, When::Always, 0.0},
    {"unique", &LootTable::unique, When::NotDefault},
    {"nothing_weight", &LootTable::nothing_weight, When::AboveZero, 0.0},
};

bool readEntryItem(const json& object, const char* key, LootEntry& entry, std::string* error) {
    entry.item = JsonRead::valueText(object, key, "");
    return !entry.item.empty() || JsonRead::refuse(error, "an entry has no \"item\"");
}

bool readEntryMax(const json& object, const char* key, LootEntry& entry, std::string*) {
    entry.max = std::max(entry.min, JsonRead::valueInt(object, key, entry.min));
    return true;
}

constexpr Field<LootEntry> kEntryFields[] = {
    {"item", &LootEntry::item, When::Always, Fields::kNoFloor, readEntryItem},
    {"weight", &LootEntry::weight, When::Always, 0.0},
    {"min", &LootEntry::min, When::Always, 1.0},
    {"max", &LootEntry::max, When::Always, Fields::kNoFloor, readEntryMax},
};

bool readTableFields(const json& source, LootTable& out, std::string* error) {
    Fields::readFields<LootTable>(source, out, kTableFields, error);
    const json* entries = JsonRead::find(source, "entries");
    if (!entries || !entries->is_array()) {
        return JsonRead::refuse(error, "a loot table needs \"entries\": a list of {item, weight, min, max}");
    }
    for (const json& element : *entries) {
        LootEntry entry;
        if (!Fields::readFields<LootEntry>(element, entry, kEntryFields, error)) {
            return false;
        }
        out.entries.push_back(std::move(entry));
    }
    return true;
}

/// The count of a picked entry: min plus the integer part of (max - min + 1) x draw, within [min, max].
std::int32_t countOf(const LootEntry& entry, float draw) {
    const std::int64_t low = entry.min;
    const std::int64_t high = std::max<std::int64_t>(entry.min, entry.max);
    const auto spread = static_cast<std::int64_t>(double(high - low + 1) * double(draw));
    return static_cast<std::int32_t>(std::clamp(low + spread, low, high));
}

void addStack(std::vector<LootStack>& stacks, const std::string& item, std::int32_t count) {
    for (LootStack& stack : stacks) {
        if (stack.item == item) {
            stack.count = static_cast<std::int32_t>(
                std::min<std::int64_t>(std::int64_t(stack.count) + count, std::numeric_limits<std::int32_t>::max()));
            return;
        }
    }
    stacks.push_back(LootStack{item, count});
}

LootTable builtinTable(const char* id, std::int32_t rolls, bool unique, float nothingWeight,
                       std::initializer_list<LootEntry> entries) {
    LootTable table;
    table.id = id;
    table.rolls = rolls;
    table.unique = unique;
    table.nothing_weight = nothingWeight;
    table.entries.assign(entries.begin(), entries.end());
    return table;
}

} // namespace

float random01(std::uint32_t& state) {
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
}

bool readLootTable(const json& source, LootTable& out, std::string* error) {
    if (!source.is_object()) {
        return JsonRead::refuse(error, "a loot table is a JSON object");
    }
    out = LootTable{};
    return JsonRead::readGuarded(error, [&] { return readTableFields(source, out, error); });
}

json writeLootTable(const LootTable& table) {
    json object(json::value_t::object);
    Fields::writeFields<LootTable>(table, kTableFields, object);
    json entries(json::value_t::array);
    for (const LootEntry& entry : table.entries) {
        json element(json::value_t::object);
        Fields::writeFields<LootEntry>(entry, kEntryFields, element);
        entries.push_back(std::move(element));
    }
    object["entries"] = std::move(entries);
    return object;
}

std::vector<LootStack> rollLoot(const LootTable& table, std::uint32_t& state, std::int32_t rolls) {
    std::vector<LootStack> stacks;
    const std::int32_t count = std::min(rolls > 0 ? rolls : table.rolls, kMaxLootRolls);
    if (count <= 0) {
        return stacks;
    }
    std::vector<char> taken(table.entries.size(), 0);
    const std::size_t last = table.entries.empty() ? 0 : table.entries.size() - 1;
    for (std::int32_t roll = 0; roll < count; ++roll) {
        float total = table.nothing_weight;
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
            if (!taken[i]) {
                total += table.entries[i].weight;
            }
        }
        if (!(total > 0.0f)) {
            break;
        }
        float r = random01(state) * total;
        if (r < table.nothing_weight) {
            continue;
        }
        r -= table.nothing_weight;
        std::size_t picked = table.entries.size();
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
            if (taken[i]) {
                continue;
            }
            if (table.entries[i].weight > r || i == last) {
                picked = i;
                break;
            }
            r -= table.entries[i].weight;
        }
        if (picked == table.entries.size()) {
            continue;
        }
        const LootEntry& entry = table.entries[picked];
        addStack(stacks, entry.item, countOf(entry, random01(state)));
        if (table.unique) {
            taken[picked] = 1;
        }
    }
    return stacks;
}

void builtinLootTables(std::map<std::string, LootTable>& table) {
    table["Chest"] = builtinTable("Chest", 3, true, 0.0f,
                                  {{"Pistol", 3.0f, 1, 1},
                                   {"Rifle", 3.0f, 1, 1},
                                   {"Shotgun", 2.0f, 1, 1},
                                   {"Launcher", 0.5f, 1, 1},
                                   {"LightAmmo", 4.0f, 12, 24},
                                   {"HeavyAmmo", 4.0f, 10, 30},
                                   {"Shells", 3.0f, 4, 8},
                                   {"Bandage", 3.0f, 2, 5},
                                   {"Medkit", 1.0f, 1, 1},
                                   {"ShieldPotion", 1.5f, 1, 2},
                                   {"Wood", 2.0f, 20, 40}});
    table["Floor"] = builtinTable("Floor", 1, false, 2.0f,
                                  {{"Pistol", 3.0f, 1, 1},
                                   {"Rifle", 2.0f, 1, 1},
                                   {"Shotgun", 1.5f, 1, 1},
                                   {"LightAmmo", 4.0f, 10, 20},
                                   {"HeavyAmmo", 3.0f, 10, 20},
                                   {"Shells", 2.0f, 4, 6},
                                   {"Bandage", 3.0f, 1, 3},
                                   {"Wood", 2.0f, 10, 30},
                                   {"Stone", 1.5f, 10, 30},
                                   {"Metal", 1.0f, 10, 20}});
}

} // namespace GameFramework
