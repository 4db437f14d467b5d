#include "store/Store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

namespace {

using nlohmann::json;
constexpr std::int64_t kMaxBalance = std::numeric_limits<std::int64_t>::max();

TEST(StoreWallet, EmptyWalletWritesAllThreeKeys) {
    EXPECT_EQ(Store::Wallet().toJson().dump(), R"({"balance":0,"equipped":{},"owned":[]})");
}

TEST(StoreWallet, BalanceReadsAreCutAndSaturated) {
    const struct {
        const char* text;
        std::int64_t balance;
    } cases[] = {
        {R"({"balance": 12.9})", 12},
        {R"({"balance": -5})", 0},
        {R"({"balance": -0.5})", 0},
        {R"({"balance": "100"})", 0},
        {R"({"balance": 1e30})", kMaxBalance},
        {R"({"balance": -1e30})", 0},
        {R"({"balance": 18446744073709551615})", kMaxBalance},
        {R"({"balance": 9223372036854775807})", kMaxBalance},
        {R"({"balance": 1500})", 1500},
    };
    for (const auto& c : cases) {
        Store::Wallet wallet;
        wallet.fromJson(json::parse(c.text));
        EXPECT_EQ(wallet.balance, c.balance) << c.text;
    }
}

TEST(StoreWallet, ReadingSkipsWrongFormsAndReplacesEverything) {
    Store::Wallet wallet;
    wallet.balance = 99;
    wallet.owned = {"old"};
    wallet.equipped["hat"] = "old";
    wallet.fromJson(json::parse(R"({"owned": ["a", 3, "b", "a", null], "equipped": {"outfit": "a", "emote": 7}})"));
    EXPECT_EQ(wallet.balance, 0);
    EXPECT_EQ(wallet.owned, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(wallet.equipped, (std::map<std::string, std::string>{{"outfit", "a"}}));

    for (const char* text : {"[1, 2]", "null", R"("wallet")", R"({"owned": "a", "equipped": []})"}) {
        wallet.fromJson(json::parse(text));
        EXPECT_EQ(wallet.toJson(), Store::Wallet().toJson()) << text;
    }
}

TEST(StoreWallet, UnknownIdsSurviveAWriteAndRead) {
    Store::Wallet wallet;
    wallet.balance = 1250;
    wallet.owned = {"not_in_any_catalogue", "hero_red"};
    wallet.equipped = {{"z", "hero_red"}, {"a", "not_in_any_catalogue"}};
    Store::Wallet copy;
    copy.fromJson(json::parse(wallet.toJson().dump()));
    EXPECT_EQ(copy.toJson().dump(), wallet.toJson().dump());
    EXPECT_EQ(copy.owned, wallet.owned);
    EXPECT_EQ(wallet.toJson().dump(),
              R"({"balance":1250,"equipped":{"a":"not_in_any_catalogue","z":"hero_red"},)"
              R"("owned":["not_in_any_catalogue","hero_red"]})");
}

TEST(StoreWallet, AddBalanceSaturatesAtTheLargestValue) {
    Store::Wallet wallet;
    wallet.balance = kMaxBalance - 5;
    wallet.addBalance(10);
    EXPECT_EQ(wallet.balance, kMaxBalance);
    wallet.addBalance(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(wallet.balance, 0);
}

/// A save slot kept in memory in place of the save system.
struct MemorySlots {
    std::map<std::string, json> slots;
    bool writable = true;

    void install() {
        Store::slotHooks().write = [this](const std::string& slot, const json& value) {
            if (!writable)
                return false;
            slots[slot] = value;
            return true;
        };
        Store::slotHooks().read = [this](const std::string& slot, json& value) {
            const auto found = slots.find(slot);
            if (found == slots.end())
                return false;
            value = found->second;
            return true;
        };
    }
    ~MemorySlots() { Store::slotHooks() = {}; }
};

TEST(StoreLocalWallet, SavesAndLoadsThroughTheStoreSlot) {
    MemorySlots memory;
    EXPECT_FALSE(Store::saveLocalWallet()) << "no save system registered";
    memory.install();
    Store::localWallet() = Store::Wallet();
    Store::localWallet().addBalance(300);
    Store::localWallet().owned.push_back("hero_red");
    ASSERT_TRUE(Store::saveLocalWallet());
    EXPECT_EQ(memory.slots["store"]["balance"], 300);

    memory.writable = false;
    Store::localWallet().addBalance(1);
    EXPECT_FALSE(Store::saveLocalWallet());
    EXPECT_EQ(Store::localWallet().balance, 301) << "a failed save leaves the wallet in memory alone";

    Store::localWallet() = Store::Wallet();
    Store::loadLocalWallet();
    EXPECT_EQ(Store::localWallet().balance, 300);
    EXPECT_EQ(Store::localWallet().owned, (std::vector<std::string>{"hero_red"}));

    memory.slots.clear();
    Store::loadLocalWallet();
    EXPECT_EQ(Store::localWallet().toJson(), Store::Wallet().toJson()) << "no slot: an empty wallet";
}

TEST(StoreLocalWallet, LoadingTheCatalogueRestoresTheSavedWallet) {
    MemorySlots memory;
    memory.install();
    memory.slots["store"] = json::parse(R"({"balance": 700, "owned": ["hero_red"], "equipped": {}})");
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "kelmor_store_wallet_test";
    std::filesystem::create_directories(root / "Config");
    std::ofstream(root / "Config" / "Store.json") << R"({"items": [{"id": "hero_red", "type": "outfit"}]})";
    Store::localWallet().balance = 5;
    Store::loadCatalogue(root.string());
    std::filesystem::remove_all(root);
    EXPECT_EQ(Store::localWallet().balance, 700);
    EXPECT_EQ(Store::localWallet().owned, (std::vector<std::string>{"hero_red"}));
}

} // namespace

namespace {

TEST(StoreMoneyText, GroupsThousandsWithoutALocale) {
    const struct {
        std::int64_t amount;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {-2500, "-2,500"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Store::formatAmount(c.amount), c.text);
}

} // namespace
