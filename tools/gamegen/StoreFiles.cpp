// The store catalogue ("Config/Store.json") and the pass file ("Config/KelmorPass.json") in the forms the game's
// readers take: the catalogue in its writer's own form (keys in ascending order, one tab per level, no final
// newline, optional item keys only when they differ from their defaults), the pass with its settings, rewards
// and K-Bucks packs.

#include "gamegen/Cosmetics.h"
#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace GameGen {

namespace {

using nlohmann::json;

std::string hexColour(const float rgb[3]) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", int(rgb[0] * 255.0f + 0.5f), int(rgb[1] * 255.0f + 0.5f),
                  int(rgb[2] * 255.0f + 0.5f));
    return text;
}

json itemData(const Cosmetic& item) {
    std::string type = item.type;
    json data = json::object();
    if (type == "pet") {
        data["model"] = item.extra;
        data["scale"] = 0.3;
    } else if (type == "emote") {
        data["anim"] = emoteClipOf(item);
        if (*item.music)
            data["music"] = item.music;
    } else if (type == "wrap" && *item.extra) {
        json colours = json::array();
        std::string list = item.extra;
        for (size_t at = 0; at < list.size();) {
            size_t comma = list.find(',', at);
            colours.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            at = comma == std::string::npos ? list.size() : comma + 1;
        }
        data["colors"] = colours;
        data["pattern"] = item.pattern;
    } else {
        data["color"] = hexColour(item.colour);
    }
    return data;
}

json storeCatalogue() {
    json items = json::array();
    for (const Cosmetic& item : cosmetics()) {
        json object = {{"id", item.id}, {"type", item.type}, {"name", item.name}, {"rarity", item.rarity}};
        if (*item.set)
            object["set"] = item.set;
        if (*item.desc)
            object["desc"] = item.desc;
        if (item.free)
            object["free"] = true;
        if (item.reward)
            object["reward"] = true;
        if (std::string(item.id) == "pick_royal")
            object["price"] = 400; // the pass test buys the pass and this together
        object["added"] = 20260101;
        json data = itemData(item);
        if (!data.empty())
            object["data"] = data;
        items.push_back(object);
    }
    json categories = json::array();
    const char* kinds[][2] = {{"skin", "OUTFITS"}, {"pickaxe", "PICKAXES"}, {"glider", "GLIDERS"},
                              {"emote", "EMOTES"}, {"wrap", "WRAPS"},       {"banner", "BANNERS"},
                              {"pet", "PETS"}};
    for (const auto& kind : kinds)
        categories.push_back({{"type", kind[0]}, {"title", kind[1]}});
    json prices = {
        {"skin", {800, 1200, 1500, 2000, 2000, 2500}}, {"pickaxe", {500, 800, 1200, 1500, 1500, 2000}},
        {"glider", {500, 800, 1200, 1500, 1500, 2000}}, {"emote", {200, 500, 800, 800, 800, 1000}},
        {"wrap", {300, 500, 500, 800, 800, 1000}},      {"banner", {100, 200, 300, 300, 500, 500}},
        {"pet", {500, 800, 1200, 1500, 2000, 2500}},
    };
    return {{"currency", "K-Bucks"},
            {"currencyShort", "K"},
            {"rarities", {"Common", "Uncommon", "Rare", "Epic", "Legendary", "Mythic"}},
            {"categories", categories},
            {"prices", prices},
            {"priceFactor", double(1.0f)},
            {"launch", 20260101},
            {"newDays", 21},
            {"featuredMax", 5},
            {"rotateAbove", 40},
            {"rotateShow", 24},
            {"bundleMinItems", 2},
            {"bundleDiscount", double(0.25f)},
            {"bundleStep", 50},
            {"items", items}};
}

json passFile() {
    json rewards = json::array();
    // A premium reward at level 1 (the store test claims it at once), then one reward every few levels.
    rewards.push_back({{"level", 1}, {"track", "premium"}, {"id", "hero_royal"}});
    rewards.push_back({{"level", 2}, {"track", "free"}, {"bucks", 100}});
    rewards.push_back({{"level", 5}, {"track", "premium"}, {"id", "emote_pass_salute"}});
    rewards.push_back({{"level", 10}, {"track", "free"}, {"id", "banner_crown"}});
    rewards.push_back({{"level", 15}, {"track", "premium"}, {"bucks", 300}});
    rewards.push_back({{"level", 20}, {"track", "premium"}, {"id", "glider_royal"}});
    rewards.push_back({{"level", 30}, {"track", "premium"}, {"id", "wrap_gold"}});
    rewards.push_back({{"level", 50}, {"track", "premium"}, {"id", "pet_dragon"}});
    rewards.push_back({{"level", 100}, {"track", "premium"}, {"bucks", 1000}});
    json packs = json::array();
    const std::pair<int, double> kPacks[] = {{1000, 7.99}, {2400, 17.99}, {5600, 39.99}, {13500, 89.99}};
    for (const auto& [bucks, eur] : kPacks)
        packs.push_back({{"bucks", bucks}, {"eur", eur}});
    return {{"name", "SEASON 1"}, {"levels", 100}, {"xpPerLevel", 1000}, {"price", 950},
            {"bundlePrice", 2800},  {"bundleLevels", 25}, {"rewards", rewards}, {"packs", packs}};
}

} // namespace

void writeStoreFiles(GameOutput& out) {
    out.writeBytes("Config/Store.json", storeCatalogue().dump(1, '\t', false, json::error_handler_t::replace));
    out.writeJson("Config/KelmorPass.json", passFile());
}

} // namespace GameGen
