#pragma once
/// Recording a finished match into the profile: career counts, XP, ranked points, quest progress, pass rewards,
/// one save and one banner. The application gathers the local fighter's counters into a `MatchResult` when the
/// player leaves a match for the lobby (once per match, never in automated runs). Main thread.

#include <string>

namespace tavrok {

class Catalog;
class GameServices;
struct Profile;

/// The local fighter's part in a match.
struct MatchResult {
    bool won = false; ///< the match is over and the fighter was not eliminated
    int place = 1; ///< finishing place; 0 or below counts as 1
    int eliminations = 0;
    float damageDealt = 0.0f; ///< to opponents; the whole part counts
    int chests = 0; ///< chests searched
    int ammoBoxes = 0; ///< ammo boxes searched
    int materials = 0; ///< materials harvested
    int healed = 0; ///< health and shield restored
    int emotes = 0; ///< emotes danced
};

/// Claims the reached pass rewards and words the banner ("KELMOR PASS:  <name>  +300 K-Bucks"); empty when
/// nothing was claimed.
std::string passRewardBanner(Profile& profile, const Catalog& catalog);

/// Applies the result to the profile for the UTC day `day`, saves it and shows one banner: the pass text in
/// gold, else the first completed quest in green, else a level-up in gold.
void recordMatchResult(const MatchResult& result, Profile& profile, const Catalog& catalog, GameServices& services,
                       int day);

} // namespace tavrok
