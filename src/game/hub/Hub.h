#pragma once
/// `tavrok::Hub`: the game's link to the online services for friends, parties, chat and presence. It owns one
/// `KelmorOnline::Client`, made on the first frame the settings allow it, signs in with this installation's
/// device id, keeps the friends list, the party and the chat log as the services report them, sends chat along
/// the right road (match, friend or party) and follows the party leader into a match.
///
/// The application owns one hub and forwards its hub functions to it (`updatePresence` once per frame); the hub
/// reaches the application only through `HubHost`. Main thread only: the client's answers and events arrive
/// inside `updatePresence` (the client's `tick`). Getters of answer and event data never throw: a key of the
/// wrong JSON kind reads as its default.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KelmorOnline {
class Client;
struct Event;
struct Result;
} // namespace KelmorOnline

struct ImDrawList;

namespace tavrok {

struct Settings;
class MatchClient;

/// One friends-list entry.
struct Friend {
    std::uint64_t user = 0;
    std::string name;
    std::string state = "friend"; ///< "incoming", "outgoing" or "friend"
    std::string status = "offline";
    std::string activity;
};

struct PartyMember {
    std::uint64_t user = 0;
    std::string name;
    bool leader = false;
};

struct PartyInvite {
    std::uint64_t party = 0;
    std::string name; ///< who invited
};

/// One chat log line.
struct ChatEntry {
    std::string text;
    float age = 0.0f; ///< seconds since the line entered the log
};

/// What the hub needs of the application. Every member may be empty; the hub then assumes the lobby, no match
/// client and no automated run.
struct HubHost {
    Settings* settings = nullptr; ///< the app's settings (read, and the device id written)
    std::string settingsPath; ///< where `Settings::save` writes
    bool automatedRun = false; ///< started with an autotest folder: no hub unless TAVROK_HUB is set
    std::function<bool()> inMatch; ///< the app is in a match (its state 5)
    std::function<bool()> inLobby; ///< the app is in the lobby (its state 0)
    std::function<MatchClient*()> matchClient; ///< the app's match client, or null
    std::function<void()> startOnline; ///< connects to the game server for a match of the settings' mode
    /// Reads an environment variable (null when unset); the process environment when empty.
    std::function<const char*(const char*)> environment;
};

/// The host and port of TAVROK_HUB: split at the last colon, the port a decimal number (0 when none) truncated
/// to 16 bits. False (nothing changed) for a text without a colon.
bool splitHubAddress(const std::string& text, std::string& host, std::uint16_t& port);
/// A settings port for the hub: clamped to 1..65535.
std::uint16_t clampHubPort(int port);
/// Stable sort of the friends list: incoming requests, online friends, offline friends, then the rest.
void sortFriends(std::vector<Friend>& friends);

class Hub {
public:
    static constexpr std::size_t kChatLines = 40;

    explicit Hub(HubHost host);
    ~Hub();
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    /// Creates the client and starts the sign-in when the settings allow it.
    void start();
    /// A new device id: "kt-" and 32 lower-case hexadecimal digits.
    static std::string makeDeviceId();
    /// The per-frame step: start, the client's tick, match chat into the log, ageing and trimming, presence.
    void updatePresence(float dt);
    /// Asks for the friends list and the party when signed in.
    void refresh();
    /// The client's event listener.
    void onEvent(const KelmorOnline::Event& event);
    /// Sends one chat text along the road that fits (match, friend, party), or says there is none.
    void sendChat(const std::string& text);
    /// Adds a line at the newest end of the chat log.
    void addLine(const std::string& text);
    /// True when the client exists and is signed in.
    bool signedIn() const;

    /// One call of the two-program hub test (TAVROK_HUBTEST "ask:<name>" for the asker, anything else for the
    /// answerer); `t` seconds since the test began. True when the test is over.
    bool hubTest(float t);
    /// Draws the chat lines on `drawList` and, while the chat is open, its input window; screen size in pixels.
    void drawChatWindow(ImDrawList* drawList, float width, float height, bool inMatch);
    /// The chat input's label: "To " and the friend's name, "MATCH", "PARTY" or "NOBODY", and ":".
    std::string chatLabel(bool inMatch) const;

    /// Answer handlers (public for the tests' stand-in answers).
    void onLogin(const KelmorOnline::Result& result);
    void onFriends(const KelmorOnline::Result& result);
    void onParty(const KelmorOnline::Result& result);

    HubHost host;
    std::unique_ptr<KelmorOnline::Client> client; ///< null until `start` creates it
    std::string hubStatus; ///< the friends panel's status text
    int presenceSent = -1; ///< the in-match flag last sent; -1 nothing yet
    std::vector<Friend> friends;
    std::vector<PartyMember> partyMembers;
    std::vector<PartyInvite> partyInvites;
    std::uint64_t partyId = 0;
    std::uint64_t partyLeader = 0;
    std::int64_t lastPartyPlay = 0;
    std::deque<ChatEntry> chatLog; ///< newest line at the front
    std::uint64_t chatTarget = 0; ///< the friend chatted with; 0 = party or match chat
    bool chatOpen = false; ///< the chat's input line is shown
    bool chatFocus = false; ///< the input line takes the keyboard focus at its next draw
    char chatInput[160] = {}; ///< the text being typed

    /// The hub test's progress (one run per program).
    struct HubTestState {
        int step = 0;
        float stepTime = 0.0f;
        float refreshTime = 0.0f;
        std::size_t linesLogged = 0;
    } hubTestState;

private:
    const char* env(const char* name) const;
    void trimChat();
};

} // namespace tavrok
