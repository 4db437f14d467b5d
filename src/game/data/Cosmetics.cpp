// Cosmetics: whether a store item's files exist, and how pets, wraps and emotes look.
//
// A cosmetic is an item of the process-wide store catalogue; its type names its kind and fixes where its files
// lie under the asset root's "tavrok" folder. Nothing here is cached except the clip names of the animation
// library, read once on the first emote test (even when the library cannot be loaded).

#include "game/data/Catalog.h"

#include "assets/model/Model.h"
#include "game/data/GameAssets.h"
#include "scene/Scene.h"
#include "store/Store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavrok {

namespace {

std::string dataText(const Store::Item& item, const char* key, const std::string& fallback) {
    if (!item.data.is_object())
        return fallback;
    const auto found = item.data.find(key);
    return found != item.data.end() && found->is_string() ? found->get<std::string>() : fallback;
}

/// The clip an emote item plays: its data's "anim" (default the id), or the id when the data is no object.
std::string emoteClipOf(const Store::Item* item, const std::string& id) {
    return item != nullptr ? dataText(*item, "anim", id) : id;
}

float linearChannel(unsigned byte) {
    const float v = float(byte) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::string tavrokFolder(const std::string& root) {
    return root + "/tavrok/";
}

bool emoteClipExists(const std::string& root, const std::string& clip) {
    static bool filled = false;
    if (!filled) {
        filled = true;
        if (const auto library = Scene::loadModel(loadAnimations(root)))
            for (const AnimClip& each : library->clips)
                emoteClipNames().push_back(each.name);
    }
    const auto& names = emoteClipNames();
    return std::find(names.begin(), names.end(), clip) != names.end();
}

} // namespace

bool fileExistsUnder(const std::string& base, const std::string& relative) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(base + relative), error) && !error;
}

glm::vec3 linearColourOf(const std::string& hex) {
    // Hexadecimal digits after an optional "0x"; reading stops at the first other character.
    size_t at = hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X') ? 2 : 0;
    uint32_t value = 0;
    for (; at < hex.size(); ++at) {
        const char c = hex[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = (value << 4) | uint32_t(digit); // longer texts keep their last eight digits
    }
    return {linearChannel((value >> 16) & 0xFF), linearChannel((value >> 8) & 0xFF), linearChannel(value & 0xFF)};
}

std::string loadAnimations(const std::string& assetRoot) {
    const char* chosen = std::getenv("TAVROK_ANIMS");
    if (chosen != nullptr)
        return assetRoot + "/" + assets::kCharacters + chosen;
    return assetRoot + "/" + assets::kAnimationLibrary;
}

std::vector<std::string>& emoteClipNames() {
    static std::vector<std::string> names;
    return names;
}

bool Catalog::resolveCosmetic(const std::string& id) const {
    const Store::Item* item = Store::catalogue().find(id);
    if (item == nullptr)
        return false;
    const std::string root = tavrokFolder(root_);
    const std::string& type = item->type;
    if (type == "skin")
        return fileExistsUnder(root, "characters/" + id + ".glb");
    if (type == "pickaxe")
        return id == "pick_default" || fileExistsUnder(root, "weapons/" + id + ".glb");
    if (type == "glider")
        return fileExistsUnder(root, "props/" + id + ".glb");
    if (type == "banner")
        return fileExistsUnder(root, "icons/" + id + ".png");
    if (type == "wrap")
        return id == "wrap_none" || wrapOf(id).pattern != 0;
    if (type == "pet")
        return !petOf(id).model.empty();
    if (type == "emote")
        return emoteClipExists(root_, emoteClipOf(item, id));
    return false;
}

PetLook Catalog::petOf(const std::string& id) const {
    PetLook look;
    const Store::Item* item = Store::catalogue().find(id);
    if (item == nullptr || item->type != "pet" || !item->data.is_object())
        return look;
    const std::string name = std::filesystem::path(dataText(*item, "model", "")).stem().string();
    const std::string relative = "pets/pet_" + name + ".glb";
    if (name.empty() || !fileExistsUnder(tavrokFolder(root_), relative))
        return look;
    look.model = tavrokFolder(root_) + relative;
    const auto scale = item->data.find("scale");
    if (scale != item->data.end() && scale->is_number())
        look.scale = float(scale->get<double>());
    look.flies = name == "eagle" || name == "dragon";
    return look;
}

WrapLook Catalog::wrapOf(const std::string& id) const {
    WrapLook look;
    const Store::Item* item = Store::catalogue().find(id);
    if (item == nullptr || item->type != "wrap" || !item->data.is_object())
        return look;
    const auto colours = item->data.find("colors");
    if (colours == item->data.end() || !colours->is_array() || colours->size() < 2)
        return look;
    const auto colourAt = [&](size_t index, glm::vec3 fallback) {
        const auto& entry = (*colours)[index];
        return entry.is_string() ? linearColourOf(entry.get<std::string>()) : fallback;
    };
    look.colourA = colourAt(0, look.colourA);
    look.colourB = colourAt(1, look.colourB);
    look.colourC = colours->size() >= 3 ? colourAt(2, look.colourC) : look.colourB;
    int pattern = 0;
    const auto given = item->data.find("pattern");
    if (given != item->data.end() && given->is_number())
        pattern = given->is_number_integer() ? int(std::clamp<int64_t>(given->get<int64_t>(), 0, 5))
                                             : int(std::clamp(given->get<double>(), 0.0, 5.0));
    look.pattern = std::clamp(pattern, 0, 5) + 1;
    return look;
}

int Catalog::cosmeticAnim(const std::string& id) const {
    const std::string clip = emoteClipOf(Store::catalogue().find(id), id);
    const auto found = std::find(emotes.begin(), emotes.end(), clip);
    return found == emotes.end() ? -1 : int(found - emotes.begin());
}

std::string displayNameOf(const std::string& id) {
    const Store::Item* item = Store::catalogue().find(id);
    return item != nullptr ? item->name : id;
}

int storeItemRarity(const std::string& id) {
    const Store::Item* item = Store::catalogue().find(id);
    return item != nullptr ? item->rarity : 0;
}

std::string storeItemName(const std::string& id) {
    const Store::Item* item = Store::catalogue().find(id);
    if (item == nullptr)
        return {};
    std::string title = Store::catalogue().titleOf(item->type);
    if (!title.empty() && title.back() == 'S')
        title.pop_back();
    return title;
}

} // namespace tavrok
