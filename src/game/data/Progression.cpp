// Progression: XP and levels, the daily quests, pass rewards and ranked tiers.
//
// Levels take 1000 XP each, with no upper level. The three daily quests depend only on the UTC day: a standard
// MT19937 seeded from the day picks three of the ten templates without repeats by the unbiased
// multiply-and-reject rule, so every player gets the same three on the same day. Ranked tiers have a lowest
// point count and an entry cost taken from every match result; the lower five are cut in three divisions.

#include "game/data/Catalog.h"
#include "game/data/Profile.h"

#include <chrono>
#include <cstdio>
#include <random>

namespace tavrok {

namespace {

constexpr int kXpPerLevel = 1000;

struct QuestTemplate {
    const char* id;
    const char* format;
    int goal;
    int xp;
};
constexpr QuestTemplate kQuestTemplates[] = {
    {"play", "Play %d matches", 3, 1000},
    {"elim", "Eliminate %d opponents", 5, 1500},
    {"damage", "Deal %d damage to opponents", 1000, 1500},
    {"chest", "Search %d chests", 7, 1000},
    {"harvest", "Harvest %d materials", 300, 1000},
    {"top10", "Finish in the top 10 (%d times)", 2, 1500},
    {"heal", "Restore %d health or shields", 200, 1000},
    {"emote", "Dance %d times in a match", 3, 750},
    {"ammo", "Search %d ammo boxes", 4, 1000},
    {"glide", "Land at %d named locations", 2, 1000},
};

struct Tier {
    const char* name;
    int from;
    int cost;
    glm::vec4 colour;
};
const Tier kTiers[] = {
    {"BRONZE", 0, 0, {201 / 255.0f, 138 / 255.0f, 74 / 255.0f, 1.0f}},
    {"SILVER", 400, 10, {200 / 255.0f, 210 / 255.0f, 224 / 255.0f, 1.0f}},
    {"GOLD", 900, 20, {1.0f, 0.8f, 0.2f, 1.0f}},
    {"PLATINUM", 1500, 35, {111 / 255.0f, 224 / 255.0f, 224 / 255.0f, 1.0f}},
    {"DIAMOND", 2200, 50, {90 / 255.0f, 168 / 255.0f, 1.0f, 1.0f}},
    {"ELITE", 3000, 65, {176 / 255.0f, 124 / 255.0f, 1.0f, 1.0f}},
    {"CHAMPION", 4000, 80, {1.0f, 122 / 255.0f, 58 / 255.0f, 1.0f}},
    {"KELMOR", 5500, 100, {1.0f, 79 / 255.0f, 216 / 255.0f, 1.0f}},
};
constexpr int kTierCount = int(std::size(kTiers));

int tierOf(int rp) {
    int tier = 0;
    while (tier + 1 < kTierCount && rp >= kTiers[tier + 1].from)
        ++tier;
    return tier;
}

int placementPoints(int place) {
    if (place == 1)
        return 100;
    if (place <= 3)
        return 70;
    if (place <= 10)
        return 40;
    if (place <= 25)
        return 15;
    return 0;
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

int Profile::addXp(int amount) {
    xp = addSaturated(xp, amount);
    int levels = 0;
    while (xp >= kXpPerLevel) {
        xp -= kXpPerLevel;
        level = addSaturated(level, 1);
        ++levels;
    }
    return levels;
}

void Profile::refreshDailyQuests(int day) {
    if (questDay == day && quests.size() == 3)
        return;
    questDay = day;
    quests.clear();
    std::mt19937 generator(uint32_t(uint32_t(day) * 104729u + 52711u));
    std::vector<int> left;
    for (int i = 0; i < int(std::size(kQuestTemplates)); ++i)
        left.push_back(i);
    for (int pick = 0; pick < 3; ++pick) {
        const uint32_t n = uint32_t(left.size());
        const uint32_t threshold = uint32_t(0u - n) % n; // (2^32 - n) mod n
        uint64_t m = 0;
        do {
            m = uint64_t(uint32_t(generator())) * n;
        } while (uint32_t(m) < threshold);
        const size_t at = size_t(m >> 32);
        const QuestTemplate& row = kQuestTemplates[left[at]];
        left.erase(left.begin() + ptrdiff_t(at));
        char text[96];
        std::snprintf(text, sizeof text, row.format, row.goal);
        quests.push_back({row.id, text, row.goal, row.xp, 0, false});
    }
}

void Profile::refreshDailyQuests() {
    refreshDailyQuests(dayNumber());
}

std::vector<std::string> Profile::addQuestProgress(const std::string& id, int amount) {
    return addQuestProgress(id, amount, dayNumber());
}

std::vector<std::string> Profile::addQuestProgress(const std::string& id, int amount, int day) {
    refreshDailyQuests(day);
    std::vector<std::string> completed;
    for (Quest& quest : quests) {
        if (quest.id != id || quest.done)
            continue;
        quest.prog = addSaturated(quest.prog, amount);
        if (quest.prog >= quest.goal) {
            quest.prog = quest.goal;
            quest.done = true;
            addXp(quest.xp);
            completed.push_back(quest.text);
        }
    }
    return completed;
}

std::string passRewardKey(const PassReward& reward) {
    return std::to_string(reward.level) + (reward.premium ? "_premium" : "_free");
}

std::vector<PassReward> Profile::claimPassRewards(const std::vector<PassReward>& rewards) {
    std::vector<PassReward> now;
    for (const PassReward& reward : rewards) {
        if (reward.level > level || (reward.premium && !premium))
            continue;
        std::string key = passRewardKey(reward);
        if (std::find(claimed.begin(), claimed.end(), key) != claimed.end())
            continue;
        claimed.push_back(std::move(key));
        if (reward.bucks > 0)
            wallet.addBalance(reward.bucks);
        else
            wallet.give(Store::catalogue(), reward.id);
        now.push_back(reward);
    }
    return now;
}

std::string rankedTierNameOf(int rp) {
    const int tier = tierOf(rp);
    std::string name = kTiers[tier].name;
    if (tier <= 4) {
        const float span = float(kTiers[tier + 1].from - kTiers[tier].from);
        const int division = int(float(rp - kTiers[tier].from) / span * 3.0f);
        name += division <= 0 ? " I" : division == 1 ? " II" : " III";
    }
    return name;
}

std::string rankedTierName(const Profile& profile) {
    return rankedTierNameOf(profile.rp);
}

glm::vec4 rankColour(const Profile& profile) {
    const std::string name = rankedTierName(profile);
    for (int tier = 0; tier + 1 < kTierCount; ++tier)
        if (name.rfind(kTiers[tier].name, 0) == 0)
            return kTiers[tier].colour;
    return kTiers[kTierCount - 1].colour;
}

int rankedPointsDelta(int rp, int place, int eliminations) {
    const int64_t delta = int64_t(placementPoints(place)) + 10 * int64_t(eliminations) - kTiers[tierOf(rp)].cost;
    return int(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX));
}

int matchXp(bool won, int place, int eliminations) {
    const int64_t bonus = won ? 1700 : place <= 10 ? 700 : 300;
    return int(std::clamp<int64_t>(150 * int64_t(eliminations) + bonus, INT32_MIN, INT32_MAX));
}

int addSaturated(int a, int b) {
    return int(std::clamp<int64_t>(int64_t(a) + int64_t(b), INT32_MIN, INT32_MAX));
}

int dayNumberAt(int64_t seconds) {
    int64_t day = seconds / 86400;
    if (seconds % 86400 < 0)
        --day;
    return int(day);
}

int hoursToNextDayAt(int64_t seconds) {
    int64_t into = seconds % 86400;
    if (into < 0)
        into += 86400;
    return int((86400 - into + 3599) / 3600);
}

int dayNumber() {
    return dayNumberAt(nowSeconds());
}

int hoursToNextDay() {
    return hoursToNextDayAt(nowSeconds());
}

} // namespace tavrok
