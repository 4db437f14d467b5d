// The Store table of scripts over the item store's catalogue and the script's wallet (the local one: no server
// keeps wallets yet). Integers from script numbers saturate (NaN as 0) before they are used: rarity, price and
// date of an added item, and the amount of a grant.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "core/Log.h"
#include "script/EngineLua.h"
#include "script/LuaJson.h"
#include "store/Store.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

#include <algorithm>

namespace ScriptApi::store_table {

using EngineLua::checkText;

Store::Wallet& wallet() {
    return Store::walletFor(nullptr);
}

void setText(lua_State* L, const char* key, const std::string& value) {
    lua_pushlstring(L, value.data(), value.size());
    lua_setfield(L, -2, key);
}

void setInteger(lua_State* L, const char* key, std::int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    lua_setfield(L, -2, key);
}

void setBool(lua_State* L, const char* key, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    lua_setfield(L, -2, key);
}

int pushIds(lua_State* L, const std::vector<std::string>& ids) {
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(ids.size(), 1u << 20)), 0);
    lua_Integer index = 1;
    for (const std::string& id : ids) {
        lua_pushlstring(L, id.data(), id.size());
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

int item(lua_State* L) {
    const std::string id = checkText(L, 1, "item");
    const Store::Catalogue& shop = Store::catalogue();
    const Store::Item* found = shop.findItem(id);
    if (found == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 17);
    setText(L, "id", found->id);
    setText(L, "type", found->type);
    setText(L, "name", found->name);
    setText(L, "set", found->set);
    setText(L, "desc", found->desc);
    setInteger(L, "rarity", found->rarity);
    setInteger(L, "price", shop.priceOf(*found));
    setInteger(L, "added", found->added);
    const auto rarity = static_cast<std::size_t>(found->rarity);
    setText(L, "rarity_name", rarity < shop.rarityNames.size() ? shop.rarityNames[rarity] : std::string());
    setBool(L, "free", found->free);
    setBool(L, "reward", found->reward);
    setBool(L, "retired", found->retired);
    setBool(L, "for_sale", shop.canBuy(*found));
    setBool(L, "new", false); // the shop's days are not kept yet
    setBool(L, "owned", wallet().owns(shop, id));
    if (found->data.is_null()) {
        lua_newtable(L);
    } else {
        LuaJson::push(L, found->data);
    }
    lua_setfield(L, -2, "data");
    return 1;
}

/// An integer field of the item's JSON: saturated from a number, else the fallback.
std::int64_t integerField(const nlohmann::json& object, const char* key, std::int64_t fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? saturateInt64(found->get<double>()) : fallback;
}

std::string textField(const nlohmann::json& object, const char* key, const std::string& fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

bool trueField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

int add(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        throw EngineLua::typeError(L, 1, "table");
    }
    const nlohmann::json object = EngineLua::toJson(L, 1, 0);
    if (!object.is_object() || !object.contains("id") || !object["id"].is_string()) {
        throw EngineLua::ScriptError("Store.add: the item needs an id");
    }
    Store::Item entry;
    entry.id = object["id"].get<std::string>();
    entry.type = textField(object, "type", "");
    entry.set = textField(object, "set", "");
    entry.desc = textField(object, "desc", "");
    entry.name = textField(object, "name", entry.id);
    entry.rarity = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerField(object, "rarity", 0), 0, 5));
    entry.price = integerField(object, "price", -1);
    entry.added = saturateInt32(static_cast<double>(integerField(object, "added", 0)));
    entry.free = trueField(object, "free");
    entry.reward = trueField(object, "reward");
    entry.retired = trueField(object, "retired");
    if (const auto data = object.find("data"); data != object.end()) {
        entry.data = *data;
    }
    Store::catalogue().addItem(entry);
    return 0;
}

int all(lua_State* L) {
    return pushIds(L, Store::catalogue().itemsOfType(checkText(L, 1, "all")));
}

int emptyList(lua_State* L) {
    lua_newtable(L); // the shop's daily lists and bundles are not kept yet
    return 1;
}

int price(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(Store::catalogue().priceOfId(checkText(L, 1, "price"))));
    return 1;
}

int buy(lua_State* L) {
    const Store::Result result = Store::request(wallet(), 1, checkText(L, 1, "buy"), "");
    lua_pushboolean(L, result.ok ? 1 : 0);
    lua_pushlstring(L, result.answer.data(), result.answer.size());
    return 2;
}

int buyBundle(lua_State* L) {
    const Store::Result result = Store::request(wallet(), 2, checkText(L, 1, "buy_bundle"), "");
    lua_pushboolean(L, result.ok ? 1 : 0);
    lua_pushlstring(L, result.answer.data(), result.answer.size());
    return 2;
}

int equip(lua_State* L) {
    const std::string id = checkText(L, 1, "equip");
    const std::string slot = EngineLua::optText(L, 2, "equip", "");
    lua_pushboolean(L, Store::request(wallet(), 3, slot, id).ok ? 1 : 0);
    return 1;
}

int owns(lua_State* L) {
    lua_pushboolean(L, wallet().owns(Store::catalogue(), checkText(L, 1, "owns")) ? 1 : 0);
    return 1;
}

int owned(lua_State* L) {
    return pushIds(L, wallet().owned);
}

int balance(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(wallet().balance));
    return 1;
}

int grant(lua_State* L) {
    const std::int64_t amount = saturateInt64(EngineLua::checkNumber(L, 1, "grant"));
    Store::Wallet& local = Store::localWallet();
    local.addBalance(amount);
    lua_pushinteger(L, static_cast<lua_Integer>(local.balance));
    return 1;
}

int give(lua_State* L) {
    lua_pushboolean(L, Store::localWallet().give(Store::catalogue(), checkText(L, 1, "give")) ? 1 : 0);
    return 1;
}

int equipped(lua_State* L) {
    const std::string id = wallet().equippedFor(checkText(L, 1, "equipped"));
    if (id.empty()) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, id.data(), id.size());
    }
    return 1;
}

int secondsToReset(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(Store::secondsToReset()));
    return 1;
}

int money(lua_State* L) {
    const std::string text = Store::formatAmount(saturateInt64(EngineLua::checkNumber(L, 1, "money")));
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int currency(lua_State* L) {
    const Store::Catalogue& shop = Store::catalogue();
    lua_pushlstring(L, shop.currencyName.data(), shop.currencyName.size());
    lua_pushlstring(L, shop.currencyShort.data(), shop.currencyShort.size());
    return 2;
}

} // namespace ScriptApi::store_table

namespace ScriptApi {

void registerStore(lua_State* L) {
    using EngineLua::guarded;
    using namespace store_table;
    addFunctions(L, "Store",
                 {{"item", guarded<item>},
                  {"add", guarded<add>},
                  {"items", guarded<emptyList>},
                  {"all", guarded<all>},
                  {"featured", guarded<emptyList>},
                  {"categories", guarded<emptyList>},
                  {"bundles", guarded<emptyList>},
                  {"price", guarded<price>},
                  {"buy", guarded<buy>},
                  {"buy_bundle", guarded<buyBundle>},
                  {"equip", guarded<equip>},
                  {"owns", guarded<owns>},
                  {"owned", guarded<owned>},
                  {"balance", guarded<balance>},
                  {"grant", guarded<grant>},
                  {"give", guarded<give>},
                  {"equipped", guarded<equipped>},
                  {"seconds_to_reset", guarded<secondsToReset>},
                  {"money", guarded<money>},
                  {"currency", guarded<currency>}});
}

} // namespace ScriptApi
