#pragma once
/// The item store as far as the game's scripts and the game's catalogue reach it today: the process-wide
/// catalogue of items (currency, rarity names, categories, items in catalogue order) read from a game's
/// "Config/Store.json", and the local player's wallet (balance, owned items, equipped slots), with purchases and
/// equipping applied to that wallet at once. The daily rotation, bundles, per-type price rows, server-kept
/// wallets and saving the wallet join with the store's own subsystem.
///
/// Process-wide records of the main thread, without a lock.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Store {

/// One item of the catalogue.
struct Item {
    std::string id, type, name, set, desc;
    std::int32_t rarity = 0; ///< 0 to 5
    std::int64_t price = -1; ///< -1: from the catalogue's price table
    std::int32_t added = 0; ///< date YYYYMMDD
    bool free = false;
    bool reward = false;
    bool retired = false;
    nlohmann::json data;
};

/// A category of the shop: the item type it holds and its title.
struct Category {
    std::string type;
    std::string title;
};

struct Catalogue {
    std::string currencyName = "Coins";
    std::string currencyShort = "Coins";
    std::vector<std::string> rarityNames = {"Common", "Uncommon", "Rare", "Epic", "Legendary", "Mythic"};
    std::vector<std::int64_t> rarityPrices = {200, 500, 800, 1200, 1500, 2000}; ///< the price table by rarity
    std::vector<Category> categories; ///< in display order
    std::vector<Item> items;

    const Item* findItem(const std::string& id) const;
    Item* findItem(const std::string& id);
    /// The same as findItem.
    const Item* find(const std::string& id) const { return findItem(id); }
    Item* find(const std::string& id) { return findItem(id); }
    /// The title of the category of the type, or the type itself when no category holds it.
    std::string titleOf(const std::string& type) const;
    /// Replaces the catalogue by the document's contents, all or nothing: a key of the wrong form fails the
    /// read (Error "Store catalogue: %s (the catalogue stays as it was)", `error` set when given) and leaves
    /// the catalogue untouched. A document that is not an object reads as the default catalogue.
    bool fromJson(const nlohmann::json& document, std::string* error = nullptr);
    /// Reads the file and hands an object document to fromJson; false without a message when the file cannot
    /// be read or is not a JSON object.
    bool readJson(const std::string& path);
    /// The item's price: its own, or the price table's for its rarity.
    std::int64_t priceOf(const Item& item) const;
    /// 0 for an id not in the catalogue.
    std::int64_t priceOfId(const std::string& id) const;
    /// Neither free, reward nor retired, and priced above 0.
    bool canBuy(const Item& item) const;
    /// Replaces the fields of the item with the same id (keeping its place), or appends the item.
    void addItem(const Item& item);
    /// The ids of every item of the type, in catalogue order.
    std::vector<std::string> itemsOfType(const std::string& type) const;
};

struct Wallet {
    std::int64_t balance = 0; ///< never below 0
    std::vector<std::string> owned;
    std::map<std::string, std::string> equipped; ///< slot -> item id

    /// Owned, or free in the catalogue.
    bool owns(const Catalogue& catalogue, const std::string& id) const;
    /// Adds the id when the catalogue has the item and the wallet lacks it; true when added.
    bool give(const Catalogue& catalogue, const std::string& id);
    /// Adds the amount (saturating) and keeps the balance at 0 or above.
    void addBalance(std::int64_t amount);
    /// The id in the slot, or empty.
    std::string equippedFor(const std::string& slot) const;
    /// {"balance": integer, "equipped": {slot: id}, "owned": [ids]}, all three keys always present.
    nlohmann::json toJson() const;
    /// Replaces the contents with what the value holds; never fails: wrong forms are passed over, so a damaged
    /// file yields its well-formed parts. A balance is cut toward zero and kept in 0..the largest 64-bit value.
    void fromJson(const nlohmann::json& value);
};

/// The save-slot functions the local wallet is stored through (slot "store"). The save system sits above the
/// store, so its owner fills these at start-up; unset, saving fails and loading finds nothing.
struct SlotHooks {
    std::function<bool(const std::string& slot, const nlohmann::json& value)> write;
    std::function<bool(const std::string& slot, nlohmann::json& value)> read;
};
SlotHooks& slotHooks();

/// What a purchase or an equip came to: "ok", "unknown", "owned", "not_for_sale" or "too_expensive".
struct Result {
    bool ok = false;
    std::string answer;
};

Catalogue& catalogue();
/// Loads root + "/Config/Store.json" into the process-wide catalogue: remembers the path (cataloguePath),
/// resets the catalogue to its defaults and empties the local wallet, then reads the file, and last restores
/// the local wallet from its save slot (loadLocalWallet), so that a run's first change does not overwrite the
/// saved wallet with an empty one. False when the file is missing or invalid (the catalogue keeps its defaults).
bool loadCatalogue(const std::string& root);
/// The path of the file the last loadCatalogue tried; empty before the first.
std::string cataloguePath();
Wallet& localWallet();
/// Writes the local wallet to the save slot "store"; true when the slot was written.
bool saveLocalWallet();
/// Empties the local wallet, then fills it from the save slot "store" when that slot can be read.
void loadLocalWallet();
/// The wallet of a network session (none yet keeps wallets on a server): the local wallet.
Wallet& walletFor(const void* session);
/// Buys an item for the wallet (kind 1), or equips an owned item in a slot (kind 3; `first` the slot, `second` the
/// id). Kind 2 (bundles) answers "unknown" until bundles exist.
Result request(Wallet& wallet, int kind, const std::string& first, const std::string& second);
/// Seconds until the next daily rotation at 00:00 UTC.
std::int64_t secondsToReset();
/// A JSON number as an amount of currency: the fraction cut toward zero, kept in 0..the largest 64-bit value
/// (saturating at both ends); 0 for a value that is not a number.
std::int64_t nonNegativeAmount(const nlohmann::json& number);
/// Decimal text with "," between groups of three digits and a leading "-" when negative; no locale.
std::string formatAmount(std::int64_t amount);

} // namespace Store
