// The friends panel at the right of the lobby and over the in-match menu:
// the hub connection, a friend request by name, party invitations, the
// party, and per friend the answers to a request, removal, a party
// invitation and the chat target. Every action is one request of the hub's
// online-services client; its answer arrives on a later frame through the
// callbacks below, which report through the notice and ask the hub for fresh
// lists. While the panel is open its rectangle masks the widgets beneath it,
// and its own widgets draw with the mask lifted.

#include "game/front/lobby/LobbyCommon.h"
#include "game/front/lobby/LobbyRules.h"

#include "game/hub/Hub.h"
#include "net/online/Client.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

using namespace lobby;

namespace {

const ui::Colour panelGreen{0.482f, 0.839f, 0.353f, 1};

} // namespace

int TavrokApp::friendRequestCount() const {
    if (!hub)
        return 0;
    const auto incoming = std::count_if(hub->friends.begin(), hub->friends.end(),
                                        [](const Friend& f) { return f.state == "incoming"; });
    return static_cast<int>(hub->partyInvites.size() + static_cast<std::size_t>(incoming));
}

void TavrokApp::hubRefresh() {
    if (hub)
        hub->refresh();
}

void TavrokApp::onFriendAnswer(const KelmorOnline::Result& result, const std::string& name, bool invite) {
    const FriendNotice shown = friendNotice(result.ok, result.error, result.message, name, invite);
    notify(shown.text, vec4Of(shown.ok ? ui::goodGreen : ui::badRed));
    hubRefresh();
}

void TavrokApp::drawFriendsPanel(ImDrawList* dl) {
    if (!friendsOpen || !dl)
        return;
    ImFont* font = fontOf(*this);
    const float E = ui::refWidth - 500;
    const float H = ui::refHeight;
    ui::panelRect = {E, 84, 476, H - 108};
    ui::insidePanel = true;
    struct PanelScope {
        ~PanelScope() { ui::insidePanel = false; }
    } scope;

    ui::fillRect(dl, E, 84, 476, H - 108, {0.051f, 0.051f, 0.063f, 0.97f}, 16);
    ui::fillRect(dl, E, 84, 476, 4, panelGreen, 0);
    ui::textLeft(dl, font, "FRIENDS", 36, E + 24, 104, ui::white);
    if (ui::button(dl, font, "X", E + 400, 102, 56, 50, 30, ui::darkButton, ui::white)) {
        friendsOpen = false;
        return;
    }
    if (!hub || !hub->signedIn() || !hub->client) {
        const std::string status = hub && !hub->hubStatus.empty() ? hub->hubStatus : "Connecting to Kelmor Online...";
        ui::textLeft(dl, font, status, 19, E + 24, 164, ui::withAlpha(ui::white, 0.75f));
        ui::textLeft(dl, font, "Friends, parties and chat need the online servers.", 17, E + 24, 198,
                     ui::withAlpha(ui::white, 0.5f));
        return;
    }
    KelmorOnline::Client& client = *hub->client;
    const int online = static_cast<int>(std::count_if(hub->friends.begin(), hub->friends.end(), [](const Friend& f) {
        return f.state == "friend" && f.status != "offline";
    }));
    ui::textLeft(dl, font, client.displayName() + "   -   " + std::to_string(online) + " ONLINE", 18, E + 24, 148,
                 ui::withAlpha(ui::white, 0.6f));

    const bool entered = ui::textField(dl, font, "addfriend", addFriendName, sizeof addFriendName, "Player name",
                                       E + 24, 180, 298);
    const bool add = ui::enabledButton(dl, font, "ADD", E + 332, 180, 120, 52, 22, ui::gold, addFriendName[0] != 0,
                                       ui::darkText);
    if ((add || entered) && addFriendName[0] != 0) {
        const std::string name = addFriendName;
        addFriendName[0] = 0;
        client.requestFriendByName(name, [this, name](const KelmorOnline::Result& r) { onFriendAnswer(r, name, false); });
    }

    float y = 250;
    for (std::size_t i = 0; i < hub->partyInvites.size(); ++i, y += 116) {
        const PartyInvite invite = hub->partyInvites[i];
        ui::fillRect(dl, E + 16, y, 444, 104, {0.227f, 0.173f, 0.031f, 0.95f}, 12);
        ui::goldText(dl, font, invite.name + " invited you to their party", 19, E + 32, y + 12, ui::AlignLeft);
        const bool join = ui::button(dl, font, "JOIN", E + 32, y + 46, 180, 46, 21, panelGreen, ui::darkText);
        const bool decline = !join && ui::button(dl, font, "DECLINE", E + 226, y + 46, 180, 46, 21, ui::darkButton, ui::white);
        if (join || decline) {
            if (join)
                client.joinParty(invite.party, [this](const KelmorOnline::Result&) { hubRefresh(); });
            else
                client.declineParty(invite.party, nullptr);
            hub->partyInvites.erase(hub->partyInvites.begin() + static_cast<std::ptrdiff_t>(i));
            y += 116;
            break;
        }
    }
    ui::fillRect(dl, E + 16, y, 444, 2, ui::withAlpha(ui::white, 0.1f), 0);
    const bool inParty = hub->partyId != 0;
    ui::textLeft(dl, font, inParty ? "PARTY  " + std::to_string(hub->partyMembers.size()) + " / 4" : std::string("PARTY"),
                 22, E + 24, y + 12, ui::white);
    if (inParty) {
        if (ui::button(dl, font, "LEAVE", E + 342, y + 6, 110, 38, 18, {0.6f, 0.1f, 0.16f, 0.95f}, ui::white))
            client.leaveParty([this](const KelmorOnline::Result&) {
                if (hub) {
                    hub->partyId = 0;
                    hub->partyMembers.clear();
                }
                hubRefresh();
            });
    } else {
        ui::textLeft(dl, font, "Press + next to a friend to play together (Duos, Squads).", 16, E + 24, y + 48,
                     ui::withAlpha(ui::white, 0.55f));
    }
    float my = y + (inParty ? 48.0f : 78.0f);
    for (const PartyMember& member : hub->partyMembers) {
        ui::textLeft(dl, font, member.name, 20, E + 40, my, member.leader ? ui::gold : ui::white);
        if (member.leader)
            ui::textRight(dl, font, "LEADER", 15, E + 444, my + 4, ui::withAlpha(ui::gold, 0.8f));
        my += 30;
    }
    ui::fillRect(dl, E + 16, my + 8, 444, 2, ui::withAlpha(ui::white, 0.1f), 0);
    const float T = my + 8 + 12;
    const float B = H - 38;

    const float wheel = ImGui::GetIO().MouseWheel;
    if (ui::hovered(E, T, 476, B - T) && std::isfinite(wheel))
        ui::friendsScroll = std::max(0.0f, ui::friendsScroll - 50 * wheel);
    const float s = ui::scale;
    dl->PushClipRect(ImVec2(E * s, T * s), ImVec2((E + 476) * s, B * s), true);
    const std::vector<Friend> rows = hub->friends; // a callback may change the list while the rows act
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Friend& f = rows[i];
        const float ry = T - ui::friendsScroll + 74.0f * static_cast<float>(i);
        if (ry + 66 < T || ry > B)
            continue;
        const bool isOnline = f.status != "offline";
        ui::fillRect(dl, E + 16, ry, 444, 66, ui::withAlpha(ui::white, ui::hovered(E + 16, ry, 444, 66) ? 0.08f : 0.04f), 10);
        const ui::Colour dot = f.state != "friend" ? ui::gold : isOnline ? panelGreen : ui::Colour{0.45f, 0.45f, 0.45f, 1};
        disc(dl, E + 38, ry + 24, 6, dot, 12);
        ui::textLeft(dl, font, f.name, 21, E + 54, ry + 12, ui::white);
        std::string line = "Offline";
        if (f.state == "incoming")
            line = "Wants to be friends";
        else if (f.state == "outgoing")
            line = "Request sent";
        else if (isOnline)
            line = f.activity.empty() ? "Online" : f.activity;
        ui::textLeft(dl, font, line, 15, E + 54, ry + 40, ui::withAlpha(ui::white, 0.55f));
        if (!rowFullyInside(ry, 66, T, B))
            continue;
        const float by = ry + 14;
        const std::uint64_t user = f.user;
        if (f.state == "incoming") {
            if (ui::button(dl, font, "DECLINE", E + 348, by, 96, 38, 15, ui::darkButton, ui::white))
                client.rejectFriend(user, [this](const KelmorOnline::Result&) { hubRefresh(); });
            if (ui::button(dl, font, "ACCEPT", E + 252, by, 90, 38, 15, panelGreen, ui::darkText))
                client.acceptFriend(user, [this](const KelmorOnline::Result&) { hubRefresh(); });
        } else if (f.state == "friend") {
            if (ui::button(dl, font, "X", E + 400, by, 40, 38, 18, ui::darkButton, ui::white))
                client.removeFriend(user, [this](const KelmorOnline::Result&) { hubRefresh(); });
            const bool chatting = hub->chatTarget == user;
            if (ui::button(dl, font, chatting ? "CHATTING" : "CHAT", E + 318, by, 78, 38, 14,
                           chatting ? ui::Colour{0.2f, 0.4f, 0.8f, 0.95f} : ui::darkButton, ui::white)) {
                hub->chatTarget = chatting ? 0 : user;
                chatOpen = true;
                chatTyping = true;
            }
            if (isOnline && ui::button(dl, font, "+", E + 270, by, 44, 38, 26, ui::gold, ui::darkText)) {
                const std::string name = f.name;
                client.inviteToParty(user, [this, name](const KelmorOnline::Result& r) { onFriendAnswer(r, name, true); });
            }
        }
    }
    if (rows.empty())
        ui::textLeft(dl, font, "No friends yet: type a player's name above and press ADD.", 16, E + 24,
                     T - ui::friendsScroll + 6, ui::withAlpha(ui::white, 0.55f));
    dl->PopClipRect();
    ui::friendsScroll = std::min(ui::friendsScroll, std::max(0.0f, 74.0f * static_cast<float>(rows.size()) - (B - T)));
}

} // namespace tavrok
