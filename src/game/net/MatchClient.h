#pragma once
/// `tavrok::MatchClient`: the game client's side of the game protocol. It connects to a dedicated server, joins
/// with Hello, follows the server's lobby, hands each match start to the application, feeds the match events and
/// snapshots into the application's client match, sends the local fighter's input (each press in three
/// consecutive messages under one press counter, so that one lost packet loses no press) and chat.
///
/// Owned by the application; every call on the main thread. The match it feeds is the application's (`match` is
/// not owned) and is forgotten at each match start and disconnect.

#include "game/net/GameMessages.h"

#include "net/NetDriver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace tavrok {

class Match;
struct FighterEntry;
struct FighterInput;
struct MatchSetup;

class MatchClient {
public:
    enum class State : std::uint8_t { Idle = 0, Connecting = 1, Lobby = 2, InMatch = 3, MatchOver = 4, Failed = 5 };

    MatchClient();
    ~MatchClient();
    MatchClient(const MatchClient&) = delete;
    MatchClient& operator=(const MatchClient&) = delete;

    /// Starts connecting to `host`:`port` as `entry`; true when the transport began connecting.
    bool connect(const std::string& host, int port, const FighterEntry& entry);
    /// The per-frame step: time-out, transport events, messages. True when a MatchStart came in this call;
    /// `setup` then holds it (the last one when several came).
    bool update(MatchSetup& setup);
    /// Attaches the match the application built from the last start and applies the events that came before it.
    void applyStartEvents(Match* clientMatch);
    /// Sends one Input while in a match (presses repeated in three messages).
    void sendInput(const FighterInput& input, const glm::vec3& viewPosition, const glm::vec3& viewDirection);
    /// Sends one Chat line (cut to 160 bytes); an empty text sends nothing.
    void sendChat(const std::string& text);
    /// Leaves the server; `state` and `status` are the caller's to set.
    void disconnect();

    std::vector<std::string> chatLines; ///< every ChatLine text, in arrival order
    Match* match = nullptr; ///< the client's match (not owned)
    std::string winnerName;
    int placement = 0;
    int eliminations = 0;
    bool matchOverReceived = false;
    NetDriver driver;
    State state = State::Idle;
    std::string status; ///< the last connection text, shown by the front end
    double stateSince = 0.0; ///< seconds on the steady clock: the start of the current wait for an answer
    std::unique_ptr<FighterEntry> entry; ///< the local player
    std::uint32_t inputSequence = 0; ///< the number of the last Input sent
    float lobbyCountdown = -1.0f; ///< seconds until the match starts, -1 when no countdown runs
    int lobbyPeople = 0;
    std::vector<std::vector<std::uint8_t>> pendingEvents; ///< Events bodies that came while `match` was null
    std::unique_ptr<FighterInput> lastPress; ///< the last input that carried presses
    int pressRepeats = 0; ///< how many Input messages carried `lastPress`

    /// Seconds on the steady clock; tests put their own clock in.
    std::function<double()> clock;

    /// The process-wide press counter (one byte, wrapping).
    static std::uint8_t pressCounter;

private:
    double now() const;
    bool takeMatchStart(const NetDriver::Event& event, MatchSetup& setup);
    void handleMessage(const NetDriver::Event& event, MatchSetup& setup, bool& started);
};

/// True when the input carries presses: a press flag, a slot choice, a scroll step, an emote or a build piece.
bool carriesPresses(const FighterInput& input);
/// `current` with the presses (press flags and the four numbers) of `pressed`.
FighterInput withPressesOf(const FighterInput& current, const FighterInput& pressed);

} // namespace tavrok
