// The least item store: one catalogue and the local wallet, purchases applied at once.

#include "store/Store.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace Store {

const Item* Catalogue::findItem(const std::string& id) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == id; });
    return found != items.end() ? &*found : nullptr;
}

std::int64_t Catalogue::priceOf(const Item& item) const {
    if (item.price >= 0) {
        return item.price;
    }
    const auto rarity = static_cast<std::size_t>(std::clamp(item.rarity, 0, 5));
    return rarity < rarityPrices.size() ? rarityPrices[rarity] : 0;
}

std::int64_t Catalogue::priceOfId(const std::string& id) const {
    const Item* item = findItem(id);
    return item != nullptr ? priceOf(*item) : 0;
}

bool Catalogue::canBuy(const Item& item) const {
    return !item.free && !item.reward && !item.retired && priceOf(item) > 0;
}

void Catalogue::addItem(const Item& item) {
    for (Item& existing : items) {
        if (existing.id == item.id) {
            existing = item;
            return;
        }
    }
    items.push_back(item);
}

std::vector<std::string> Catalogue::itemsOfType(const std::string& type) const {
    std::vector<std::string> ids;
    for (const Item& item : items) {
        if (item.type == type) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

bool Wallet::owns(const Catalogue& catalogue, const std::string& id) const {
    if (std::find(owned.begin(), owned.end(), id) != owned.end()) {
        return true;
    }
    const Item* item = catalogue.findItem(id);
    return item != nullptr && item->free;
}

bool Wallet::give(const Catalogue& catalogue, const std::string& id) {
    if (catalogue.findItem(id) == nullptr || std::find(owned.begin(), owned.end(), id) != owned.end()) {
        return false;
    }
    owned.push_back(id);
    return true;
}

void Wallet::addBalance(std::int64_t amount) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (amount > 0 && balance > kMax - amount) {
        balance = kMax;
    } else {
        balance = std::max<std::int64_t>(balance + amount, 0); // balance >= 0, so no underflow for any amount
    }
}

std::string Wallet::equippedFor(const std::string& slot) const {
    const auto found = equipped.find(slot);
    return found != equipped.end() ? found->second : std::string();
}

nlohmann::json Wallet::toJson() const {
    nlohmann::json value = nlohmann::json::object();
    value["balance"] = balance;
    value["owned"] = nlohmann::json::array();
    for (const std::string& id : owned)
        value["owned"].push_back(id);
    value["equipped"] = nlohmann::json::object();
    for (const auto& [slot, id] : equipped)
        value["equipped"][slot] = id;
    return value;
}

std::int64_t nonNegativeAmount(const nlohmann::json& number) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (!number.is_number())
        return 0;
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(value);
    }
    if (number.is_number_integer())
        return std::max<std::int64_t>(number.get<std::int64_t>(), 0);
    const double value = number.get<double>();
    if (!(value > 0.0))
        return 0;
    if (value >= 9223372036854775808.0) // 2^63, the first double past the largest balance
        return kMax;
    return static_cast<std::int64_t>(value);
}

void Wallet::fromJson(const nlohmann::json& value) {
    *this = Wallet();
    if (!value.is_object())
        return;
    if (const auto found = value.find("balance"); found != value.end() && found->is_number())
        balance = nonNegativeAmount(*found);
    if (const auto found = value.find("owned"); found != value.end() && found->is_array()) {
        for (const nlohmann::json& id : *found) {
            if (id.is_string() && std::find(owned.begin(), owned.end(), id.get_ref<const std::string&>()) == owned.end())
                owned.push_back(id.get<std::string>());
        }
    }
    if (const auto found = value.find("equipped"); found != value.end() && found->is_object()) {
        for (const auto& [slot, id] : found->items()) {
            if (id.is_string())
                equipped[slot] = id.get<std::string>();
        }
    }
}

SlotHooks& slotHooks() {
    static SlotHooks hooks;
    return hooks;
}

bool saveLocalWallet() {
    const SlotHooks& hooks = slotHooks();
    return hooks.write && hooks.write("store", localWallet().toJson());
}

void loadLocalWallet() {
    localWallet() = Wallet();
    const SlotHooks& hooks = slotHooks();
    nlohmann::json value;
    if (hooks.read && hooks.read("store", value))
        localWallet().fromJson(value);
}

Catalogue& catalogue() {
    static Catalogue instance;
    return instance;
}

Wallet& localWallet() {
    static Wallet instance;
    return instance;
}

Wallet& walletFor(const void*) {
    return localWallet();
}

Result request(Wallet& wallet, int kind, const std::string& first, const std::string& second) {
    const Catalogue& shop = catalogue();
    if (kind == 3) {
        if (!wallet.owns(shop, second)) {
            return {false, "unknown"};
        }
        wallet.equipped[first] = second;
        return {true, "ok"};
    }
    const Item* item = kind == 1 ? shop.findItem(first) : nullptr;
    if (item == nullptr) {
        return {false, "unknown"};
    }
    if (wallet.owns(shop, first)) {
        return {false, "owned"};
    }
    if (!shop.canBuy(*item)) {
        return {false, "not_for_sale"};
    }
    const std::int64_t price = shop.priceOf(*item);
    if (wallet.balance < price) {
        return {false, "too_expensive"};
    }
    wallet.balance -= price;
    wallet.owned.push_back(first);
    return {true, "ok"};
}

std::int64_t secondsToReset() {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return 86400 - now % 86400;
}

std::string formatAmount(std::int64_t amount) {
    // The magnitude as unsigned: the most negative amount has no positive counterpart.
    std::uint64_t magnitude = amount < 0 ? 0 - static_cast<std::uint64_t>(amount) : static_cast<std::uint64_t>(amount);
    std::string digits = std::to_string(magnitude);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return amount < 0 ? "-" + text : text;
}

} // namespace Store
