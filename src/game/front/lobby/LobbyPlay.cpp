// The play screen: the season header, the rotating news card, the level and
// XP, the ranked badge, the daily quests and bonus down the left edge; the
// mode card, the team pills and PLAY at the bottom right; the party's places
// beside the lobby character. PLAY starts a match on this machine (the app's
// frame takes state 4 from here) or joins the game server's queue.

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include "game/data/MatchResult.h"
#include "game/hub/Hub.h"
#include "game/net/MatchClient.h"
#include "net/online/Client.h"

#include <nlohmann/json.hpp>

#include <glm/glm.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrok {

using namespace lobby;

namespace {

const ui::Colour panelFill{0.03f, 0.03f, 0.035f, 0.78f};
const ui::Colour lightBlue{0.31f, 0.816f, 1.0f, 1.0f};
const ui::Colour nearBlack{0.06f, 0.06f, 0.06f, 1.0f};

struct NewsTile {
    const char* picture;
    const char* title;
};
const NewsTile newsTiles[3] = {{"news_city", "THE ISLAND: NEW SKY AND SEA"},
                               {"news_shop", "NEW: LUXURY + CYBER CLAN"},
                               {"mode_arena", "1V1 ARENA  -  PLAY A FRIEND"}};

std::string nextMode(const std::string& mode) {
    if (mode == "bt")
        return "nobuild";
    if (mode == "nobuild")
        return "arena";
    if (mode == "arena")
        return "builder";
    return "bt";
}

std::string modeTitle(const std::string& mode) {
    if (mode == "builder")
        return "BUILD PRACTICE";
    if (mode == "arena")
        return "1V1 ARENA";
    if (mode == "nobuild")
        return "NO BUILD";
    return "BATTLE TAVROK";
}

std::string modeSubtitle(const std::string& mode, int teamSize) {
    if (mode == "builder")
        return "THE 1V1 PLATFORM, ON YOUR OWN";
    if (mode == "arena")
        return "YOU AGAINST ONE  -  BUILD AND FIGHT";
    std::string text = teamSize == 1 ? "SOLO" : teamSize == 2 ? "DUOS" : "SQUADS";
    text += "  -  50 PLAYERS";
    if (teamSize > 1)
        text += "  (" + std::to_string((49 + teamSize) / teamSize) + " TEAMS)";
    return text;
}

} // namespace

void TavrokApp::drawNews(float /*width*/, float /*height*/) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    ImFont* font = fontOf(*this);
    const float W = ui::refWidth;
    const float H = ui::refHeight;

    // Season header.
    ui::fillRect(dl, 28, 84, 380, 78, panelFill, 10);
    ui::textCentred(dl, font, "CHAPTER 1", 18, 218, 90, {0.55f, 0.8f, 1.0f, 1.0f});
    ui::textCentred(dl, font, "SEASON 1", 40, 218, 110, ui::white);

    // News card.
    const float frameTime = ImGui::GetIO().DeltaTime;
    newsTimer += std::isfinite(frameTime) ? frameTime : 0.0f;
    if (newsTimer > 7) {
        newsTimer = 0;
        newsIndex = (newsIndex + 1) % 3;
    }
    newsIndex = std::clamp(newsIndex, 0, 2);
    ui::fillRect(dl, 28, 172, 380, 190, panelFill, 10);
    drawIcon(*this, dl, newsTiles[newsIndex].picture, 32, 176, 404, 358, 0, 0.02f, 1, 0.98f, 8);
    verticalGradient(dl, 32, 262, 372, 96, {0, 0, 0, 0}, {0.02f, 0.02f, 0.02f, 0.9f});
    ui::fillRect(dl, 340, 182, 52, 20, ui::gold, 4);
    ui::textCentred(dl, font, "NEWS", 13, 366, 185, nearBlack);
    ui::textLeft(dl, font, newsTiles[newsIndex].title, 26, 42, 312, ui::white);
    for (int i = 0; i < 3; ++i)
        disc(dl, 354 + 17.0f * static_cast<float>(i), 340, 4.5f, i == newsIndex ? ui::gold : ui::withAlpha(ui::white, 0.35f),
             12);
    if (ui::clicked(28, 172, 380, 190)) {
        newsTimer = 0;
        newsIndex = (newsIndex + 1) % 3;
        playUi("ui_click", 0.6f);
    }

    // Level panel.
    const int xp = std::clamp(profile.xp, 0, 999);
    ui::fillRect(dl, 28, 372, 380, 82, panelFill, 10);
    const float s = ui::scale;
    disc(dl, 73, 413, 30, {0.02f, 0.02f, 0.02f, 0.9f}, 32);
    dl->AddCircle(ImVec2(73 * s, 413 * s), 26 * s, ui::rgba(1, 1, 1, 0.15f), 48, 5 * s);
    if (xp > 0) {
        const float start = -3.14159265f / 2;
        dl->PathArcTo(ImVec2(73 * s, 413 * s), 26 * s, start, start + 2 * 3.14159265f * static_cast<float>(xp) / 1000,
                      48);
        dl->PathStroke(ui::rgba(ui::gold), 0, 5 * s);
    }
    ui::textCentred(dl, font, "LVL", 12, 73, 390, ui::white);
    ui::textCentred(dl, font, std::to_string(profile.level), 24, 73, 402, ui::white);
    ui::textLeft(dl, font, "LEVEL " + std::to_string(profile.level), 22, 118, 384, ui::white);
    ui::fillRect(dl, 118, 414, 150, 8, ui::withAlpha(ui::white, 0.15f), 4);
    if (xp > 0)
        ui::fillRect(dl, 118, 414, 150.0f * static_cast<float>(xp) / 1000, 8, ui::gold, 4);
    ui::textLeft(dl, font, ui::thousands(1000 - xp) + " XP TO GO", 14, 118, 426, ui::withAlpha(ui::white, 0.8f));

    // Ranked badge.
    const bool badgeHovered = ui::hovered(270, 382, 128, 62);
    ui::fillRect(dl, 270, 382, 128, 62, badgeHovered ? ui::Colour{0.16f, 0.16f, 0.18f, 0.9f} : ui::Colour{0.08f, 0.08f, 0.09f, 0.85f},
                 8);
    const auto diamond = [&](float half, const ui::Colour& colour) {
        const ImVec2 points[4] = {ImVec2(293 * s, (413 - half) * s), ImVec2((293 + half) * s, 413 * s),
                                  ImVec2(293 * s, (413 + half) * s), ImVec2((293 - half) * s, 413 * s)};
        dl->AddConvexPolyFilled(points, 4, ui::rgba(colour));
    };
    diamond(13.95f, nearBlack);
    diamond(10.695f, uiColour(rankColour(profile)));
    ui::textLeft(dl, font, rankedTierName(profile), 15, 314, 394, ui::white);
    ui::textLeft(dl, font, std::to_string(profile.rp) + " RP", 15, 314, 414, ui::withAlpha(ui::white, 0.8f));
    if (ui::clicked(270, 382, 128, 62))
        lobbyTab = 4;

    // Daily quests.
    profile.refreshDailyQuests();
    ui::fillRect(dl, 28, 464, 380, 262, panelFill, 10);
    ui::fillRect(dl, 38, 472, 360, 32, ui::withAlpha(ui::white, 0.08f), 6);
    ui::textCentred(dl, font, "DAILY QUESTS", 24, 218, 475, ui::white);
    float y = 514;
    for (const Quest& quest : profile.quests) {
        ui::textLeft(dl, font, quest.text, 17, 40, y, quest.done ? ui::goodGreen : ui::white);
        ui::textRight(dl, font, "REWARD", 11, 396, y - 4, ui::withAlpha(ui::white, 0.6f));
        ui::text(dl, font, quest.done ? std::string("DONE") : ui::thousands(quest.xp) + " XP", 18, 396, y + 6, ui::gold,
                 ui::AlignRight);
        ui::fillRect(dl, 40, y + 30, 296, 8, ui::withAlpha(ui::white, 0.12f), 4);
        const float share = std::clamp(static_cast<float>(quest.prog) / static_cast<float>(std::max(quest.goal, 1)), 0.0f, 1.0f);
        if (share > 0)
            ui::fillRect(dl, 40, y + 30, 296 * share, 8, quest.done ? ui::goodGreen : lightBlue, 4);
        ui::textRight(dl, font, std::to_string(quest.prog) + "/" + std::to_string(quest.goal), 14, 396, y + 26,
                      ui::withAlpha(ui::white, 0.8f));
        y += 56;
    }
    ui::textLeft(dl, font, "NEW IN " + std::to_string(hoursToNextDay()) + "H", 14, 40, y + 12,
                 ui::withAlpha(ui::white, 0.6f));
    const int today = dayNumber();
    const bool bonusOpen = profile.lastDaily != today;
    if (ui::enabledButton(dl, font, bonusOpen ? "DAILY BONUS  +1,000 XP" : "DAILY BONUS CLAIMED", 160, y, 236, 40, 17,
                          {0.62f, 0.48f, 0.1f, 0.95f}, bonusOpen, ui::white)) {
        profile.lastDaily = today;
        const int levels = profile.addXp(1000);
        const std::string summary = passRewardBanner(profile, catalog);
        profile.save(profilePath);
        playUi(levels > 0 ? "level_up" : "reward", 0.8f);
        notify(!summary.empty() ? summary : std::string("+1,000 XP") + (levels > 0 ? "   LEVEL UP!" : ""),
               vec4Of(ui::gold));
    }

    // Mode card.
    const float x0 = W - 526;
    const bool cardHovered = ui::hovered(x0, H - 332, 486, 104);
    ui::fillRect(dl, x0, H - 332, 486, 104, cardHovered ? ui::Colour{0.1f, 0.1f, 0.11f, 0.9f} : panelFill, 10);
    drawIcon(*this, dl, settings.mode == "arena" ? "mode_arena" : "mode_bt_v3", x0 + 10, H - 316, x0 + 138, H - 244, 0,
             0.2f, 1, 0.8f, 4);
    ui::textLeft(dl, font, modeTitle(settings.mode), 32, x0 + 150, H - 314, ui::white);
    ui::goldText(dl, font, modeSubtitle(settings.mode, teamSize), 17, x0 + 150, H - 274, ui::AlignLeft);
    const float chipWidth = ui::textWidth(font, "CHANGE", 14) + 24;
    ui::fillRect(dl, x0 + 486 - 12 - chipWidth, H - 294, chipWidth, 30, ui::withAlpha(ui::white, 0.12f), 12);
    ui::textCentred(dl, font, "CHANGE", 14, x0 + 486 - 12 - chipWidth / 2, H - 286, ui::white);
    const int clientState = matchClient ? static_cast<int>(matchClient->state) : 0;
    if (ui::clicked(x0, H - 332, 486, 104)) {
        settings.mode = nextMode(settings.mode);
        settings.save(settingsPath);
        playUi("ui_toggle", 0.5f);
        if (matchClient && clientState != 0) {
            matchClient->disconnect();
            matchClient->state = MatchClient::State::Idle;
        }
    }

    // Team pills.
    static const char* const teamNames[3] = {"SOLO", "DUOS", "SQUADS"};
    static const int teamSizes[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        bool pillClicked = false;
        ui::pill(dl, font, teamNames[i], x0 + 164.667f * static_cast<float>(i), H - 218, 44, 19, teamSize == teamSizes[i],
                 pillClicked, 14, 156.667f);
        if (!pillClicked)
            continue;
        if (i == 0) {
            teamSize = 1;
            playUi("ui_toggle", 0.5f);
        } else {
            notify("Duos and Squads come with the teammates' bots in the next version", vec4Of(ui::white));
        }
    }

    // PLAY.
    const bool playHovered = ui::hovered(x0, H - 164, 486, 100);
    const bool playHeld = playHovered && ImGui::IsMouseDown(0);
    ui::hoverSound("PLAY", playHovered);
    ui::fillRect(dl, x0, H - 164, 486, 100, {0.78f, 0.6f, 0.08f, 1}, 8);
    const ui::Colour face = playHeld ? ui::Colour{0.92f, 0.78f, 0.2f, 1}
                                     : playHovered ? ui::Colour{1, 0.9f, 0.4f, 1} : ui::Colour{1, 0.86f, 0.3f, 1};
    ui::fillRect(dl, x0, H - 164 + (playHeld ? 3.0f : 0.0f), 486, playHeld ? 97 : 93, face, 8);
    ui::textCentred(dl, font, "PLAY", 56, x0 + 243, H - 146, nearBlack);

    const bool online = !settings.server.empty() && settings.mode != "builder";
    const std::string status =
        playStatus(online, settings.mode, clientState, matchClient ? matchClient->lobbyPeople : 0,
                   matchClient ? matchClient->lobbyCountdown : -1.0f, matchClient ? matchClient->status : "");
    if (online && clientState == 5)
        ui::goldText(dl, font, status, 18, x0 + 243, H - 60, ui::AlignCentre);
    else
        ui::textCentred(dl, font, status, 14, x0 + 243, H - 60, ui::withAlpha(ui::white, 0.7f));

    if (ui::clicked(x0, H - 164, 486, 100)) {
        playUi("ui_play", 0.8f);
        settings.save(settingsPath);
        const bool queued = clientState == 1 || clientState == 2 || clientState == 4;
        if (online && queued) {
            matchClient->disconnect();
            matchClient->state = MatchClient::State::Idle;
        } else if (online) {
            startOnline();
            if (hub && hub->signedIn() && hub->client && hub->partyId != 0 && hub->partyMembers.size() > 1 &&
                hub->partyLeader == hub->client->userId()) {
                partyPlayTime = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
                hub->client->setPartyAttributes({{"play", partyPlayTime}, {"mode", settings.mode}}, nullptr);
            }
        } else {
            state = 4;
            loadingTimer = 0.0f;
        }
    }

    // The party's places beside the lobby character: the other members' names, then invitations.
    std::vector<std::string> others;
    if (hub) {
        const std::uint64_t self = hub->client ? hub->client->userId() : 0;
        for (const PartyMember& member : hub->partyMembers)
            if (member.user != self)
                others.push_back(member.name);
    }
    static const glm::vec3 places[3] = {{1.15f, 1.05f, -1.0f}, {-1.15f, 1.05f, -1.0f}, {2.3f, 1.05f, -1.9f}};
    const float aspect = H > 0 ? W / H : 1.0f;
    const glm::mat4 viewProjection = camera.projection(aspect) * camera.view();
    std::size_t drawn = 0;
    for (const glm::vec3& place : places) {
        const glm::vec4 clip = viewProjection * glm::vec4(place, 1.0f);
        if (!(clip.w > 0))
            continue;
        const float px = (clip.x / clip.w * 0.5f + 0.5f) * W;
        const float py = (1 - (clip.y / clip.w * 0.5f + 0.5f)) * H;
        if (!std::isfinite(px) || !std::isfinite(py))
            continue;
        if (drawn < others.size()) {
            const std::string& name = others[drawn++];
            const float tagWidth = ui::textWidth(font, name, 20) + 28;
            ui::fillRect(dl, px - tagWidth / 2, py - 22, tagWidth, 40, {0.02f, 0.02f, 0.02f, 0.8f}, 8);
            ui::goldText(dl, font, name, 20, px, py - 12, ui::AlignCentre);
            continue;
        }
        ++drawn;
        const bool inviteHovered = ui::hovered(px - 27, py - 27, 54, 54);
        ui::fillRect(dl, px - 27, py - 27, 54, 54, inviteHovered ? grey(40, 0.9f) : grey(14, 0.8f), 6);
        ui::textCentred(dl, font, "+", 44, px, py - 26, ui::white);
        if (ui::clicked(px - 27, py - 27, 54, 54)) {
            friendsOpen = true;
            hubRefresh();
            playUi("ui_click", 0.6f);
        }
    }
}

} // namespace tavrok
