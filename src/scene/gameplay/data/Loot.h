#pragma once
/// Loot tables: what a chest, a loot spawner or a script gets when it asks for loot. A table makes a number of
/// rolls, each picking one entry by weight (or nothing) and a count within the entry's bounds. The JSON form of
/// loot files (".kloot") and script tables (`readLootTable`, `writeLootTable`), the built-in "Chest" and "Floor",
/// and the roll (`rollLoot`).
///
/// Tables are plain values; a roll changes nothing but the caller's random word, so the same word and table
/// always give the same stacks. Any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameFramework {

struct LootEntry {
    std::string item; ///< item id
    float weight = 1.0f; ///< relative chance; not negative
    std::int32_t min = 1; ///< smallest count; at least 1
    std::int32_t max = 1; ///< largest count; at least `min`
};

struct LootTable {
    std::string id; ///< the key it is stored and found under (case counts)
    std::int32_t rolls = 1; ///< rolls made when the caller gives no number; not negative
    bool unique = false; ///< an entry is picked at most once per roll call
    float nothing_weight = 0.0f; ///< weight of the empty outcome of each roll; not negative
    std::vector<LootEntry> entries;
};

/// One result of a roll call: an item id and its count (at least 1).
struct LootStack {
    std::string item;
    std::int32_t count = 0;

    bool operator==(const LootStack&) const = default;
};

/// The most rolls one call makes, whatever the table or the caller asks for.
constexpr std::int32_t kMaxLootRolls = 100000;

/// Reads a table from a JSON value into `out` (reset first); false with the reason in `error` (when given): "a
/// loot table is a JSON object", "a loot table needs \"entries\": a list of {item, weight, min, max}", "an entry
/// has no \"item\"", or the JSON library's text for a value of the wrong type.
bool readLootTable(const nlohmann::json& source, LootTable& out, std::string* error = nullptr);
/// The JSON object of a table.
nlohmann::json writeLootTable(const LootTable& table);
/// Rolls the table `rolls` times (0 or less: its own "rolls"; at most `kMaxLootRolls`), drawing from `state`,
/// which it advances. At most one stack per item id, in the order each was first picked.
std::vector<LootStack> rollLoot(const LootTable& table, std::uint32_t& state, std::int32_t rolls = 0);
/// The gameplay random generator: advances the word by xorshift (13, 17, 5) and gives its top 24 bits as a float
/// in [0, 1). A word of 0 stays 0.
float random01(std::uint32_t& state);
/// Fills an empty map with the built-in tables "Chest" and "Floor".
void builtinLootTables(std::map<std::string, LootTable>& table);

} // namespace GameFramework
