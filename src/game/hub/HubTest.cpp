// The two-program hub test. Two copies of the game sign in to the same services; the asker befriends the
// answerer by name, invites it to a party and chats, the answerer accepts, joins and answers. Every step and every
// chat line seen goes to the log under "LogAutomation", which the harness reads; a refused request shows as a
// "FAILED" line and a missing "OK" line, and either copy gives up after 120 s.

#include "game/hub/Hub.h"

#include "core/Log.h"
#include "net/online/Client.h"

namespace tavrok {

namespace {

KelmorOnline::ResultCallback logged(const char* format) {
    return [format](const KelmorOnline::Result& result) {
        Log::print(0, "LogAutomation", format, result.ok ? "OK" : "FAILED", result.error.c_str());
    };
}

} // namespace

bool Hub::hubTest(float t) {
    const char* role = env("TAVROK_HUBTEST");
    if (!role || !signedIn())
        return t > 120.0f;
    HubTestState& test = hubTestState;
    if (t - test.refreshTime > 2.0f) {
        test.refreshTime = t;
        refresh();
    }
    while (chatLog.size() > test.linesLogged) {
        const std::size_t oldestUnlogged = chatLog.size() - 1 - test.linesLogged;
        Log::print(0, "LogAutomation", "hub test: line \"%s\"", chatLog[oldestUnlogged].text.c_str());
        ++test.linesLogged;
    }
    const Friend* f = nullptr;
    for (const Friend& entry : friends)
        if (entry.state == "friend" || entry.state == "incoming")
            f = &entry;
    const std::string text = role;
    if (text.size() > 3 && text.compare(0, 4, "ask:") == 0) {
        switch (test.step) {
        case 0:
            client->requestFriendByName(text.substr(4), logged("hub test: friend request %s %s"));
            test.step = 1;
            test.stepTime = t;
            break;
        case 1:
            if (f && f->state == "friend") {
                Log::print(0, "LogAutomation", "hub test: FRIENDS OK with %s (%s, %s)", f->name.c_str(),
                           f->status.c_str(), f->activity.c_str());
                client->inviteToParty(f->user, logged("hub test: party invite %s %s"));
                test.step = 2;
                test.stepTime = t;
            }
            break;
        case 2:
            if (partyMembers.size() >= 2) {
                Log::print(0, "LogAutomation", "hub test: PARTY OK (%zu members, leader %s)", partyMembers.size(),
                           partyLeader == client->userId() ? "me" : "them");
                client->sendPartyChat("hello party", logged("hub test: party chat %s %s"));
                if (f)
                    client->sendFriendChat(f->user, "hello friend", logged("hub test: friend chat %s %s"));
                test.step = 3;
                test.stepTime = t;
            }
            break;
        default:
            if (t - test.stepTime > 30.0f)
                return true;
            break;
        }
        return t > 120.0f;
    }
    if (f && f->state == "incoming" && test.step == 0) {
        client->acceptFriend(f->user, logged("hub test: accept %s %s"));
        test.step = 1;
    }
    if (!partyInvites.empty() && (test.step == 0 || test.step == 1)) {
        client->joinParty(partyInvites.front().party, [this](const KelmorOnline::Result& result) {
            Log::print(0, "LogAutomation", "hub test: join party %s %s", result.ok ? "OK" : "FAILED",
                       result.error.c_str());
            refresh();
        });
        partyInvites.clear();
        test.step = 2;
        test.stepTime = t;
    }
    if (test.step == 2 && t - test.stepTime > 3.0f) {
        client->sendPartyChat("hi back", {});
        test.step = 3;
        test.stepTime = t;
    }
    if (test.step == 3 && t - test.stepTime > 30.0f)
        return true;
    return t > 120.0f;
}

} // namespace tavrok
