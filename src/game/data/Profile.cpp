// The profile file.
//
// Every key is written on every save and optional on reading. The reader takes the keys in a fixed order and
// stops at the first value it cannot convert; what it assigned before stays, and the loadout check runs in
// every case but a file that could not be opened. Numbers read into integers saturate (a fraction is cut
// toward zero, NaN gives 0), and "bucks" is read with 64 bits, as the wallet and the writer hold it. A profile
// read only in part would lose the rest of its file at the next save, so that save first keeps a copy of the
// file beside it.

#include "game/data/Profile.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "game/data/Settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace tavrok {

namespace {

using nlohmann::json;

/// The reading stops: a value that cannot be converted.
struct Unreadable {};

template <typename T> T integerOf(const json& value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer() && !value.is_number_unsigned())
        return T(std::clamp<int64_t>(value.get<int64_t>(), std::numeric_limits<T>::lowest(),
                                     std::numeric_limits<T>::max()));
    if (value.is_number())
        return Json::saturated<T>(value.get<double>());
    throw Unreadable{};
}

/// An integer key: its value when present, else `fallback`.
template <typename T> T integerKey(const json& object, const char* key, T fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : integerOf<T>(*found);
}

std::string textOf(const json& value) {
    if (!value.is_string())
        throw Unreadable{};
    return value.get<std::string>();
}

/// A text key: its value when present, else unchanged.
void readText(const json& object, const char* key, std::string& field) {
    const auto found = object.find(key);
    if (found != object.end())
        field = textOf(*found);
}

bool flagOf(const json& value) {
    if (!value.is_boolean())
        throw Unreadable{};
    return value.get<bool>();
}

/// The counters, in reading order, with their defaults when the key is missing.
struct Counter {
    const char* key;
    int Profile::*field;
    int fallback;
};
const Counter kCounters[] = {
    {"level", &Profile::level, 1},   {"xp", &Profile::xp, 0},         {"rp", &Profile::rp, 0},
    {"matches", &Profile::matches, 0}, {"wins", &Profile::wins, 0},   {"kills", &Profile::kills, 0},
    {"top10", &Profile::top10, 0},   {"lastDaily", &Profile::lastDaily, -1}, {"questDay", &Profile::questDay, -1},
};

void readEmotes(const json& document, Profile& profile) {
    const auto found = document.find("emotes");
    if (found == document.end() || found->is_null() || (found->is_object() && found->empty()))
        return;
    if (!found->is_array())
        throw Unreadable{};
    for (size_t i = 0; i < found->size() && i < size_t(kEmoteSlots); ++i)
        profile.emotes[i] = textOf((*found)[i]);
}

void readWallet(const json& document, Profile& profile) {
    const int64_t bucks = std::max<int64_t>(integerKey<int64_t>(document, "bucks", 0), 0);
    profile.wallet = Store::Wallet();
    profile.wallet.balance = bucks;
    const auto owned = document.find("owned");
    if (owned == document.end() || !owned->is_array())
        return;
    for (const json& id : *owned)
        if (id.is_string())
            profile.wallet.give(Store::catalogue(), id.get<std::string>());
}

void readPass(const json& document, Profile& profile) {
    const auto pass = document.find("pass");
    if (pass == document.end()) {
        profile.premium = false;
        profile.claimed.clear();
        return;
    }
    if (!pass->is_object())
        throw Unreadable{};
    const auto premium = pass->find("premium");
    profile.premium = premium != pass->end() && flagOf(*premium);
    profile.claimed.clear();
    const auto claimed = pass->find("claimed");
    if (claimed != pass->end() && claimed->is_array())
        for (const json& key : *claimed)
            if (key.is_string())
                profile.claimed.push_back(key.get<std::string>());
}

void readQuests(const json& document, Profile& profile) {
    profile.quests.clear();
    const auto quests = document.find("quests");
    if (quests == document.end() || quests->is_null())
        return;
    if (!quests->is_array())
        throw Unreadable{};
    for (const json& entry : *quests) {
        if (!entry.is_object())
            throw Unreadable{};
        Quest quest;
        readText(entry, "id", quest.id);
        readText(entry, "text", quest.text);
        quest.goal = integerKey(entry, "goal", 1);
        quest.xp = integerKey(entry, "xp", 0);
        quest.prog = integerKey(entry, "prog", 0);
        const auto done = entry.find("done");
        quest.done = done != entry.end() && flagOf(*done);
        profile.quests.push_back(std::move(quest));
    }
}

void readDocument(const json& document, Profile& profile) {
    if (!document.is_object())
        throw Unreadable{};
    for (const Counter& counter : kCounters)
        profile.*counter.field = integerKey(document, counter.key, counter.fallback);
    readText(document, "pickaxe", profile.pickaxe);
    readText(document, "glider", profile.glider);
    readEmotes(document, profile);
    readText(document, "banner", profile.banner);
    readText(document, "wrap", profile.wrap);
    readText(document, "pet", profile.pet);
    readWallet(document, profile);
    readPass(document, profile);
    readQuests(document, profile);
}

/// Resets the loadout ids the wallet does not own; only when the store catalogue has items.
void checkLoadout(Profile& profile) {
    const Store::Catalogue& store = Store::catalogue();
    if (store.items.empty())
        return;
    const auto keep = [&](std::string& id, const char* fallback) {
        if (!profile.wallet.owns(store, id))
            id = fallback;
    };
    keep(profile.pickaxe, "pick_default");
    keep(profile.glider, "glider_classic");
    keep(profile.banner, "banner_default");
    keep(profile.wrap, "wrap_none");
    if (!profile.pet.empty())
        keep(profile.pet, "");
    for (std::string& emote : profile.emotes)
        if (!emote.empty())
            keep(emote, "");
}

} // namespace

std::string& lockerSlot(Settings& settings, Profile& profile, const std::string& category, int emoteSlot) {
    if (category == "skin")
        return settings.skin;
    if (category == "wrap")
        return profile.wrap;
    if (category == "glider")
        return profile.glider;
    if (category == "banner")
        return profile.banner;
    if (category == "pet")
        return profile.pet;
    if (category == "emote")
        return profile.emotes[size_t(std::clamp(emoteSlot, 0, kEmoteSlots - 1))];
    return profile.pickaxe;
}

std::string Profile::toText() const {
    json quests = json::array();
    for (const Quest& quest : this->quests)
        quests.push_back({{"id", quest.id},
                          {"text", quest.text},
                          {"goal", quest.goal},
                          {"xp", quest.xp},
                          {"prog", quest.prog},
                          {"done", quest.done}});
    json document = {
        {"level", level},
        {"xp", xp},
        {"rp", rp},
        {"matches", matches},
        {"wins", wins},
        {"kills", kills},
        {"top10", top10},
        {"lastDaily", lastDaily},
        {"questDay", questDay},
        {"pickaxe", pickaxe},
        {"glider", glider},
        {"emotes", json(std::vector<std::string>(emotes.begin(), emotes.end()))},
        {"banner", banner},
        {"wrap", wrap},
        {"pet", pet},
        {"bucks", wallet.balance},
        {"owned", wallet.owned},
        {"pass", {{"premium", premium}, {"claimed", claimed}}},
        {"quests", quests},
    };
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

bool Profile::applyText(const std::string& text) {
    json document;
    std::string error;
    bool whole = Json::parse(text, document, error);
    if (whole) {
        try {
            readDocument(document, *this);
        } catch (const Unreadable&) {
            whole = false;
        }
    }
    checkLoadout(*this);
    return whole;
}

void Profile::save(const std::string& path) {
    if (!partialFile_.empty()) {
        const std::string copy = partialFile_ + ".bad";
        std::error_code error;
        if (Files::copyFile(partialFile_, copy, error))
            Log::print(1, "LogGame", "The profile %s could not be read whole: a copy is kept as %s",
                       partialFile_.c_str(), copy.c_str());
        partialFile_.clear();
    }
    Files::writeSafely(path, toText());
}

void Profile::load(const std::string& path) {
    std::string text;
    if (!Files::readRegularFile(path, text, Json::kMaxFileBytes))
        return;
    if (!applyText(text))
        partialFile_ = path;
}

} // namespace tavrok
