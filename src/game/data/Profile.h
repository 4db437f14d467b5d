#pragma once
/// The player profile: what the player earns and owns between runs (level and XP, ranked points, career counts,
/// the day's quests, the cosmetic loadout, the K-Bucks wallet with the owned items, the pass state) and its
/// file "KelmorTavrok_profile.json", with the progression rules that change it (XP and levels, daily quests,
/// pass rewards, ranked tiers).
///
/// The application holds one profile for its whole run, reads it once at start-up and writes it whole after
/// every change. The reader takes every key as optional and stops at the first value of a wrong type; a file
/// read only in part is copied aside ("<file>.bad") by the first save that would overwrite it. Main thread.

#include "store/Store.h"

#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrok {

struct PassReward;
struct Settings;

/// One of the day's quests.
struct Quest {
    std::string id; ///< the event the quest counts ("elim", "damage", ...)
    std::string text; ///< shown, with the goal filled in
    int goal = 1;
    int xp = 0; ///< given on completion
    int prog = 0; ///< 0..goal
    bool done = false;
};

inline constexpr int kEmoteSlots = 6;

struct Profile {
    int level = 1; ///< also the pass level
    int xp = 0; ///< toward the next level; below 1000 after every award
    int rp = 0; ///< ranked points, 0 or above
    int matches = 0;
    int wins = 0;
    int kills = 0;
    int top10 = 0;
    int lastDaily = -1; ///< UTC day of the last daily bonus; -1 never
    int questDay = -1; ///< UTC day the quests were rolled for; -1 never
    std::vector<Quest> quests;
    std::string pickaxe = "pick_vanguard";
    std::string glider = "glider_classic";
    std::array<std::string, kEmoteSlots> emotes{"emote_dance"}; ///< empty = no emote
    std::string banner = "banner_default";
    std::string wrap = "wrap_none";
    std::string pet; ///< empty = no pet
    Store::Wallet wallet; ///< K-Bucks balance and owned items (the equipped map is not stored)
    bool premium = false; ///< the premium track of the pass is bought
    std::vector<std::string> claimed; ///< keys of claimed pass rewards: level + "_free" / "_premium"

    /// The file text: every key, two blanks per level.
    std::string toText() const;
    /// Reads a file text over the profile (the load's rules, loadout check included); false when it could not
    /// be read whole.
    bool applyText(const std::string& text);
    /// Writes the whole profile through a safe whole-file write; silent on failure. When the last load read its
    /// file only in part, that file is first copied to its path + ".bad" (once, with a Warning).
    void save(const std::string& path);
    /// Reads the file; a missing or unreadable file changes nothing (and skips the loadout check).
    void load(const std::string& path);

    // --- progression -----------------------------------------------------------------------------------------

    /// Adds XP; every 1000 make a level. Returns the levels gained.
    int addXp(int amount);
    /// Rolls the quests of the UTC day `day` unless exactly three are held for it.
    void refreshDailyQuests(int day);
    /// refreshDailyQuests of today.
    void refreshDailyQuests();
    /// Refreshes, then adds `amount` to every open quest with the id; returns the texts of the quests this call
    /// completed, in quest order.
    std::vector<std::string> addQuestProgress(const std::string& id, int amount);
    /// The same for the quests of `day`.
    std::vector<std::string> addQuestProgress(const std::string& id, int amount, int day);
    /// Claims every reached, unclaimed reward; returns copies of those claimed now, in list order.
    std::vector<PassReward> claimPassRewards(const std::vector<PassReward>& rewards);

private:
    /// The file the last load read only in part, waiting to be copied aside by the next save.
    std::string partialFile_;
};

/// The string the locker's selection edits for a category: "skin" the settings' outfit; "wrap", "glider",
/// "banner", "pet" the profile's; "emote" the profile's emote slot `emoteSlot` clamped to 0..5; any other the
/// pickaxe.
std::string& lockerSlot(Settings& settings, Profile& profile, const std::string& category, int emoteSlot);

/// The key of a pass reward in the claimed list.
std::string passRewardKey(const PassReward& reward);

/// The ranked tier name of the profile's points ("BRONZE I", "GOLD II", "ELITE", ...) and its colour.
std::string rankedTierName(const Profile& profile);
glm::vec4 rankColour(const Profile& profile);
/// The tier name of a number of ranked points.
std::string rankedTierNameOf(int rp);
/// Placement points + 10 x eliminations - the entry cost of rp's tier.
int rankedPointsDelta(int rp, int place, int eliminations);
/// XP of a match: 150 per elimination plus 1700 for a win, 700 for another top-10 place, 300 otherwise.
int matchXp(bool won, int place, int eliminations);

/// a + b held within the int range (counters read from a file may hold any int).
int addSaturated(int a, int b);

/// Whole days since 1970-01-01 00:00 UTC, and the started hours left until the next UTC day (24 at midnight).
int dayNumber();
int hoursToNextDay();
/// The same for a given count of seconds since 1970 (negative counts round toward the earlier day).
int dayNumberAt(int64_t secondsSince1970);
int hoursToNextDayAt(int64_t secondsSince1970);

} // namespace tavrok
