#pragma once
/// The lobby's rules that need no drawing: what the match-over screen credits,
/// which emote slot a key press plays, what Escape closes, the play panel's
/// status line and the pass's page arithmetic. The screens (members of
/// `tavrok::TavrokApp`) call these; tests check them directly.
///
/// Pure functions; any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Store {
struct Catalogue;
} // namespace Store

namespace tavrok::lobby {

/// XP the match-over screen shows: 150 per elimination plus 1700 for a victory or 700 otherwise when the
/// placement is 10 or better (0, not placed, counts as better); 1300 and 300 for a placement above 10.
int matchOverXp(bool victory, int placement, int eliminations);

/// The emote slot search of the lobby's emote key and of the quick emote tap: from `start`, the first of the six
/// slots (wrapping) whose id is not empty and whose clip `clipOf` finds (0 or above). Sets `clip` to that clip and
/// `start` to the slot after it; with no such slot `clip` is -1 and `start` stays.
void nextEmote(const std::array<std::string, 6>& slots, const std::function<int(const std::string&)>& clipOf,
               int& start, int& clip);

/// What one Escape press in the lobby closes, in order of precedence.
enum class EscapeAction { CloseFriends, CloseStore, CloseChooser, BackToPlay, ToggleQuit };
EscapeAction escapeAction(bool friendsOpen, bool storeOpenOrPurchasePending, bool chooserOpen, bool onPlayScreen);

/// The server's start countdown made safe to round: a non-finite value reads as waiting (-1), others are clamped
/// to -1..86400 seconds.
float clampCountdown(float seconds);
/// The play panel's status line under PLAY (see the play screen), by the match client's state.
std::string playStatus(bool online, const std::string& mode, int clientState, int players, float startsIn,
                       const std::string& failure);

/// Pages of ten levels of a pass of `levels` levels, computed in 64 bits (at least 1).
std::int64_t passPages(std::int64_t levels);
/// Levels the level bundle gives at `level` of a pass of `levels`: min(bundleLevels, levels - level), 0 or more,
/// computed in 64 bits.
std::int64_t bundleLevelsOffered(std::int64_t level, std::int64_t bundleLevels, std::int64_t levels);

/// Columns of a shop grid `width` wide at a pitch of `pitch` (at least 1).
int shopColumns(float width, float pitch);
/// "NEW SHOP IN <h>H <m>M" for the seconds until the shop's reset.
std::string resetClockText(std::int64_t seconds);

/// The notice of a friend request's or party invitation's answer.
struct FriendNotice {
    bool ok = false;
    std::string text;
};
FriendNotice friendNotice(bool ok, const std::string& error, const std::string& message, const std::string& name,
                          bool invite);
/// Whether a list row of `height` at `y` lies wholly inside top..bottom (only such rows get buttons).
bool rowFullyInside(float y, float height, float top, float bottom);

/// What the item shop offers: every item that can be bought, the first five of them featured, and per category
/// of the catalogue (in its order) the items of its type that can be bought; categories without any are left out.
struct ShopDay {
    std::vector<std::string> featured;
    std::vector<std::pair<std::string, std::vector<std::string>>> categories; ///< title, item ids
};
ShopDay shopDayOf(const Store::Catalogue& shop);

} // namespace tavrok::lobby
