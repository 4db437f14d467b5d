// The store catalogue file, "Config/Store.json": one JSON object read all or nothing into a fresh catalogue.
//
// Scalar keys are strict (a string key takes only a string, a number key a number or a truth value, a boolean
// key only a boolean); a wrong form fails the whole read and leaves the catalogue as it was. Containers are
// lenient: a container of the wrong form is passed over, and elements of the wrong form inside one are skipped.

#include "store/Store.h"

#include "core/JsonFile.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Store {

namespace {

using nlohmann::json;

/// The reading failed; the text names the key and the form found.
struct FormError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const char* key, const json& value, const char* wanted) {
    throw FormError(std::string("\"") + key + "\" must be " + wanted + ", not " + value.type_name());
}

void readText(const json& object, const char* key, std::string& field) {
    const auto found = object.find(key);
    if (found == object.end())
        return;
    if (!found->is_string())
        refuse(key, *found, "a string");
    field = found->get<std::string>();
}

double numberOf(const char* key, const json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (!value.is_number())
        refuse(key, value, "a number");
    return value.get<double>();
}

template <typename T> void readInteger(const json& object, const char* key, T& field) {
    const auto found = object.find(key);
    if (found != object.end())
        field = Json::saturated<T>(numberOf(key, *found));
}

void readFlag(const json& object, const char* key, bool& field) {
    const auto found = object.find(key);
    if (found == object.end())
        return;
    if (!found->is_boolean())
        refuse(key, *found, "true or false");
    field = found->get<bool>();
}

Item readItem(const json& object) {
    Item item;
    item.id = object.at("id").get<std::string>();
    item.name = item.id;
    readText(object, "type", item.type);
    readText(object, "name", item.name);
    readText(object, "set", item.set);
    readText(object, "desc", item.desc);
    readInteger(object, "rarity", item.rarity);
    item.rarity = std::clamp(item.rarity, 0, 5);
    readInteger(object, "price", item.price);
    readFlag(object, "free", item.free);
    readFlag(object, "reward", item.reward);
    readFlag(object, "retired", item.retired);
    readInteger(object, "added", item.added);
    if (const auto data = object.find("data"); data != object.end())
        item.data = *data;
    return item;
}

void readDocument(const json& document, Catalogue& fresh) {
    if (!document.is_object())
        return;
    readText(document, "currency", fresh.currencyName);
    readText(document, "currencyShort", fresh.currencyShort);
    if (const auto rarities = document.find("rarities"); rarities != document.end() && rarities->is_array()) {
        fresh.rarityNames.clear();
        for (const json& name : *rarities)
            if (name.is_string())
                fresh.rarityNames.push_back(name.get<std::string>());
    }
    if (const auto list = document.find("categories"); list != document.end() && list->is_array()) {
        for (const json& entry : *list) {
            if (!entry.is_object())
                continue;
            Category category;
            readText(entry, "type", category.type);
            category.title = category.type;
            readText(entry, "title", category.title);
            fresh.categories.push_back(std::move(category));
        }
    }
    if (const auto items = document.find("items"); items != document.end() && items->is_array()) {
        for (const json& entry : *items) {
            const auto id = entry.is_object() ? entry.find("id") : entry.end();
            if (!entry.is_object() || id == entry.end() || !id->is_string())
                continue;
            fresh.addItem(readItem(entry));
        }
    }
}

std::string& pathSlot() {
    static std::string path;
    return path;
}

} // namespace

Item* Catalogue::findItem(const std::string& id) {
    return const_cast<Item*>(static_cast<const Catalogue*>(this)->findItem(id));
}

std::string Catalogue::titleOf(const std::string& type) const {
    for (const Category& category : categories)
        if (category.type == type)
            return category.title;
    return type;
}

bool Catalogue::fromJson(const nlohmann::json& document, std::string* error) {
    Catalogue fresh;
    try {
        readDocument(document, fresh);
    } catch (const std::exception& failure) {
        if (error != nullptr)
            *error = failure.what();
        Log::print(2, "LogGame", "Store catalogue: %s (the catalogue stays as it was)", failure.what());
        return false;
    }
    *this = std::move(fresh);
    return true;
}

bool Catalogue::readJson(const std::string& path) {
    json document;
    std::string error;
    if (!Json::readFile(path, document, error) || !document.is_object())
        return false;
    return fromJson(document);
}

bool loadCatalogue(const std::string& root) {
    // A path join: an empty root names the working folder's "Config", never the file system's root.
    pathSlot() = (std::filesystem::path(root) / "Config" / "Store.json").string();
    catalogue() = Catalogue();
    localWallet() = Wallet();
    const bool read = catalogue().readJson(pathSlot());
    loadLocalWallet();
    return read;
}

std::string cataloguePath() {
    return pathSlot();
}

} // namespace Store
