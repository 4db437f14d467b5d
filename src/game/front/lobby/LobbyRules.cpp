#include "game/front/lobby/LobbyRules.h"

#include "store/Store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrok::lobby {

int matchOverXp(bool victory, int placement, int eliminations) {
    const bool topTen = placement <= 10;
    const int bonus = victory ? (topTen ? 1700 : 1300) : (topTen ? 700 : 300);
    const long long xp = static_cast<long long>(eliminations) * 150 + bonus;
    return static_cast<int>(std::clamp<long long>(xp, INT32_MIN, INT32_MAX));
}

void nextEmote(const std::array<std::string, 6>& slots, const std::function<int(const std::string&)>& clipOf,
               int& start, int& clip) {
    const int from = ((start % 6) + 6) % 6;
    for (int k = 0; k < 6; ++k) {
        const std::string& id = slots[static_cast<std::size_t>((from + k) % 6)];
        if (id.empty())
            continue;
        const int found = clipOf ? clipOf(id) : -1;
        if (found >= 0) {
            clip = found;
            start = (from + k + 1) % 6;
            return;
        }
    }
    clip = -1;
}

EscapeAction escapeAction(bool friendsOpen, bool storeOpenOrPurchasePending, bool chooserOpen, bool onPlayScreen) {
    if (friendsOpen)
        return EscapeAction::CloseFriends;
    if (storeOpenOrPurchasePending)
        return EscapeAction::CloseStore;
    if (chooserOpen)
        return EscapeAction::CloseChooser;
    return onPlayScreen ? EscapeAction::ToggleQuit : EscapeAction::BackToPlay;
}

float clampCountdown(float seconds) {
    if (!std::isfinite(seconds))
        return -1;
    return std::clamp(seconds, -1.0f, 86400.0f);
}

std::string playStatus(bool online, const std::string& mode, int clientState, int players, float startsIn,
                       const std::string& failure) {
    if (!online)
        return mode == "builder" ? "PRACTICE  -  JUST YOU" : "ONLINE";
    switch (clientState) {
    case 1:
        return "CONNECTING...";
    case 2:
    case 4: {
        char line[160];
        const float s = clampCountdown(startsIn);
        if (s >= 0)
            std::snprintf(line, sizeof line, "ONLINE  -  %d PLAYERS  -  STARTS IN %d  (CLICK TO LEAVE)", players,
                          static_cast<int>(std::ceil(s)));
        else
            std::snprintf(line, sizeof line, "ONLINE  -  %d PLAYERS  -  WAITING", players);
        return line;
    }
    case 5:
        return "THE SERVER CANNOT BE REACHED  -  " + failure;
    default:
        return "ONLINE";
    }
}

std::int64_t passPages(std::int64_t levels) { return levels > 10 ? (levels + 9) / 10 : 1; }

std::int64_t bundleLevelsOffered(std::int64_t level, std::int64_t bundleLevels, std::int64_t levels) {
    return std::max<std::int64_t>(0, std::min(bundleLevels, levels - level));
}

int shopColumns(float width, float pitch) {
    const float columns = std::floor(width / pitch);
    return columns >= 1 && columns < 1000 ? static_cast<int>(columns) : 1;
}

std::string resetClockText(std::int64_t seconds) {
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 - hours * 60;
    return "NEW SHOP IN " + std::to_string(hours) + "H " + std::to_string(minutes) + "M";
}

FriendNotice friendNotice(bool ok, const std::string& error, const std::string& message, const std::string& name,
                          bool invite) {
    if (ok)
        return {true, invite ? name + " was invited to your party" : "Friend request sent to " + name};
    const std::string& reason = message.empty() ? error : message;
    return {false, (invite ? "Could not invite " : "Could not add ") + name + ": " + reason};
}

bool rowFullyInside(float y, float height, float top, float bottom) { return y >= top && y + height <= bottom; }

ShopDay shopDayOf(const Store::Catalogue& shop) {
    constexpr std::size_t featuredMax = 5;
    ShopDay day;
    for (const Store::Item& item : shop.items)
        if (shop.canBuy(item) && day.featured.size() < featuredMax)
            day.featured.push_back(item.id);
    for (const Store::Category& category : shop.categories) {
        std::vector<std::string> ids;
        for (const std::string& id : shop.itemsOfType(category.type))
            if (const Store::Item* item = shop.findItem(id); item && shop.canBuy(*item))
                ids.push_back(id);
        if (!ids.empty())
            day.categories.emplace_back(category.title, std::move(ids));
    }
    return day;
}

} // namespace tavrok::lobby
