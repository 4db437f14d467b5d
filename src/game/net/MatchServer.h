#pragma once
/// `tavrok::MatchServer`: the game logic of the dedicated server. It keeps one record per connected peer, answers
/// the join handshake, takes the players' input and chat, runs the lobby with its countdown and a warm-up match,
/// starts real matches filled up with bots, runs the match at the fixed step with its events and snapshots,
/// announces the end and clears the match after a pause. One match runs at a time.
///
/// Owned by the dedicated server's run (`dedicatedServerMain`), which feeds it the transport's events and calls
/// `stepPhase` once per loop iteration. The scene, game world, catalogue and driver are the run's and outlive this
/// record. Single-threaded: the server's only thread. Times are seconds on the server's steady clock.

#include "game/net/DedicatedServer.h"

#include "net/NetDriver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

class Scene;
class GameWorld;

namespace tavrok {

class Catalog;
class Match;
struct FighterEntry;
struct MatchSetup;

class MatchServer {
public:
    enum class Phase : std::uint8_t { Lobby = 0, Running = 1, Over = 2 };

    /// One connected peer.
    struct ClientRecord {
        std::uint32_t peerId = 0;
        bool joined = false; ///< its Hello was accepted
        std::unique_ptr<FighterEntry> entry; ///< from Hello (never null once the record exists)
        int fighterIndex = -1; ///< its fighter in the current match, -1 when none
        std::uint8_t lastPressCounter = 0;
        bool hasPressCounter = false;
    };

    MatchServer(const ServerOptions& options, Scene* scene, GameWorld* world, Catalog* catalog, NetDriver* driver);
    ~MatchServer();
    MatchServer(const MatchServer&) = delete;
    MatchServer& operator=(const MatchServer&) = delete;

    /// Seeds the match generator (the run seeds it once from the system's random device).
    void seed(std::uint32_t value) { rng.seed(value); }

    /// One transport event at `now`: connects, disconnects and messages.
    void handleNetEvent(const NetDriver::Event& event, double now);
    /// The lobby, running and over logic, once per loop iteration after the events.
    void stepPhase(double now);
    /// Replaces the current match by a new warm-up (`warmupMatch`) or real match, started at `now`.
    void manageMatches(bool warmupMatch, double now);
    /// One server step of the running match, with its events and snapshots sent.
    void tick();
    /// A LobbyStatus to one peer, or to every peer for 0.
    void sendLobbyStatus(std::uint32_t peer, double now);
    /// Clears the match and returns to the lobby.
    void endMatch();
    /// Clears and frees the current match (the run's shutdown).
    void clearMatch();

    /// Joined clients.
    int people() const;

    ServerOptions options;
    std::map<std::uint32_t, ClientRecord> clients; ///< by peer id, ascending
    std::unique_ptr<Match> match; ///< the running match, null when none
    Phase phase = Phase::Lobby;
    double countdownEnd = -1.0; ///< when the real match starts; -1 when no countdown runs
    double lastJoin = 0.0; ///< the latest accepted Hello
    double lastStatus = 0.0; ///< the latest LobbyStatus broadcast
    bool warmup = false; ///< the current match is the warm-up
    double warmupStart = 0.0;
    double overUntil = 0.0; ///< when a finished match is cleared
    std::uint32_t tickCounter = 0; ///< steps of the current match
    int matchesStarted = 0; ///< real matches (warm-ups not counted)
    std::mt19937 rng;
    double step = 1.0 / 30.0; ///< the fixed server step, seconds

private:
    ClientRecord& recordFor(std::uint32_t peer);
    void readHello(ClientRecord& client, const NetDriver::Event& event, double now);
    void readInput(ClientRecord& client, const NetDriver::Event& event);
    void readChat(ClientRecord& client, const NetDriver::Event& event);
    void stepLobby(double now);
    void stepRunning(double now);
    void handToBotBrain(int fighterIndex);
    void announceMatchOver();
    void sendTo(std::uint32_t peer, const std::vector<std::uint8_t>& bytes, std::uint8_t channel);

    Scene* scene = nullptr;
    GameWorld* world = nullptr;
    Catalog* catalog = nullptr;
    NetDriver* driver = nullptr;
};

} // namespace tavrok
