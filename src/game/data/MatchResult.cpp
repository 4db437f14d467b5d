// A match's result in the profile, and the pass reward banner.

#include "game/data/MatchResult.h"

#include "core/JsonNumbers.h"
#include "game/data/Catalog.h"
#include "game/data/GameServices.h"
#include "game/data/Profile.h"
#include "store/Store.h"

#include <algorithm>

namespace tavrok {

namespace {

const glm::vec4 kGold{1.0f, 0.847f, 0.29f, 1.0f};
const glm::vec4 kGreen{0.482f, 0.839f, 0.353f, 1.0f};
constexpr float kBannerSeconds = 2.6f;

} // namespace

std::string passRewardBanner(Profile& profile, const Catalog& catalog) {
    const std::vector<PassReward> claimed = profile.claimPassRewards(catalog.passRewards);
    if (claimed.empty())
        return {};
    std::string name;
    int64_t sum = 0;
    for (const PassReward& reward : claimed) {
        if (!reward.id.empty())
            name = displayNameOf(reward.id);
        sum += reward.bucks;
    }
    const int64_t count = int64_t(claimed.size());
    std::string text = "KELMOR PASS:";
    if (!name.empty()) {
        text += "  " + name;
        if (count - (sum > 0 ? 1 : 0) >= 2)
            text += " and more";
    }
    if (sum > 0)
        text += "  +" + Store::formatAmount(sum) + " K-Bucks";
    return text;
}

void recordMatchResult(const MatchResult& result, Profile& profile, const Catalog& catalog, GameServices& services,
                       int day) {
    const int place = result.won ? 1 : std::max(result.place, 1);
    const int eliminations = std::max(result.eliminations, 0);
    profile.matches = addSaturated(profile.matches, 1);
    profile.kills = addSaturated(profile.kills, eliminations);
    if (result.won)
        profile.wins = addSaturated(profile.wins, 1);
    if (result.won || place <= 10)
        profile.top10 = addSaturated(profile.top10, 1);
    const int levels = profile.addXp(matchXp(result.won, place, eliminations));
    const int64_t rp = int64_t(profile.rp) + rankedPointsDelta(profile.rp, place, eliminations);
    profile.rp = int(std::clamp<int64_t>(rp, 0, INT32_MAX));

    const std::pair<const char*, int> progress[] = {
        {"play", 1},
        {"elim", eliminations},
        {"damage", Json::saturated<int>(double(result.damageDealt))},
        {"chest", result.chests},
        {"ammo", result.ammoBoxes},
        {"harvest", result.materials},
        {"heal", result.healed},
        {"emote", result.emotes},
        {"top10", place <= 10 ? 1 : 0},
    };
    std::vector<std::string> completed;
    for (const auto& [id, amount] : progress) {
        if (amount <= 0)
            continue;
        for (std::string& text : profile.addQuestProgress(id, amount, day))
            completed.push_back(std::move(text));
    }

    const std::string banner = passRewardBanner(profile, catalog);
    services.saveProfile();
    if (!banner.empty())
        services.notify(banner, kGold, kBannerSeconds);
    else if (!completed.empty())
        services.notify("QUEST COMPLETE: " + completed.front(), kGreen, kBannerSeconds);
    else if (levels > 0)
        services.notify("LEVEL UP!  LEVEL " + std::to_string(profile.level), kGold, kBannerSeconds);
}

} // namespace tavrok
