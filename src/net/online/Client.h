#pragma once
/// `KelmorOnline::Client`: the program's connection to the online services. One object holds the configuration,
/// the signed-in session, the pending requests, the event listeners and the NAT pairs, and owns one worker thread.
///
/// Threads. The game thread (the one that constructs the client) makes requests, signs in and out, adds listeners
/// and calls `tick` once per frame; none of these block on the network. The worker thread, started by the first
/// request, owns the TCP connection to the services and the NAT sockets: it connects, writes the frames the game
/// thread queued, reads and decodes frames, sends keep-alives and drives NAT traversal, and hands everything it
/// receives to the game thread through an inbox. Every request callback and every event listener runs on the game
/// thread inside `tick`, never inside the method that sent the request. Callbacks and listeners may send requests
/// and add or remove listeners; they must not throw (`tick` does not catch).
///
/// Results. Every operation queues one request and later hands one `Result` to its callback: the services' answer,
/// or ok false with "timeout", "disconnected" (the connection could not be made or was lost; the message says why),
/// "nat_timeout" or "too_large" (a body of 4 GiB or more, which the stream cannot carry).
///
/// Lifetime. Destroying the client stops and joins the worker; pending callbacks and listeners are destroyed
/// without being called.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "net/online/NatTraversal.h"
#include "net/online/Sockets.h"
#include "net/online/Stream.h"

namespace KelmorOnline {

/// What every request callback receives.
struct Result {
    bool ok = false;
    std::string error;   ///< a short code: the services' own, "timeout", "disconnected", "nat_timeout", "too_large"
    std::string message; ///< readable text
    nlohmann::json data = nlohmann::json::object(); ///< the answer without "rid" and "ok"
    std::string binary;  ///< the answer frame's tail
};

/// What every event listener receives: a notice of the services (named by its "ev") or one of the client's own
/// events ("disconnected", "reconnected", "logged_out", "nat.ready", "nat.path", "nat.closed", "auth.replaced").
struct Event {
    std::string name;
    nlohmann::json data; ///< the notice without "ev"
};

using ResultCallback = std::function<void(const Result&)>;
using EventListener = std::function<void(const Event&)>;

class Client {
public:
    struct Config {
        std::string host = "127.0.0.1"; ///< a host name or dotted IPv4 address
        std::uint16_t port = 7780;
        std::string game;               ///< game id sent with every sign-in
        double requestTimeout = 15;     ///< seconds before an unanswered request fails with "timeout"
        bool autoReconnect = true;      ///< resume a signed-in session after a lost connection
        bool forceRelay = false;        ///< NAT pairs always go through the relay
        double natPunchTimeout = 3;     ///< seconds of punching before the relay (kept within 0.2 to 30)
    };

    enum class State : std::int32_t { SignedOut = 0, SigningIn = 1, SignedIn = 2 };

    /// The description a hosting process announces with `createSession`.
    struct SessionInfo {
        std::string name;
        std::string mode;
        std::string map;
        std::string region;
        int maxPlayers = 0;
        int players = 0;
        bool isPublic = true;
        bool nat = false;      ///< joiners reach this host through NAT pairs
        std::uint16_t port = 0; ///< game port; 0 for none
        std::string address;   ///< sent only when not empty
        nlohmann::json attributes = nlohmann::json::object(); ///< only an object is sent
    };

    /// The description a dedicated server registers with `registerServer`.
    struct ServerInfo {
        std::string key; ///< the key that authorises the registration
        std::string name;
        std::string region;
        std::string version;
        std::string address; ///< sent only when not empty
        std::vector<std::string> modes;
        std::uint16_t port = 0;
        int maxPlayers = 0;
    };

    /// One item the worker hands to the game thread.
    struct Inbound {
        std::int32_t kind = 0; ///< 0 connected, 1 disconnected, 2 frame, 3 NAT event
        nlohmann::json json;   ///< kind 2: the frame's object; kind 3: the event object
        std::string binary;    ///< kind 2: the frame's tail
        std::string text;      ///< kind 1: the reason
    };

    Client();
    explicit Client(const Config& config);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /// Replaces the configuration; a new host or port drops a standing connection after the frames queued before.
    void configure(const Config& config);
    const Config& config() const { return config_; }

    /// Delivers answers, time-outs, losses and events, resumes a lost session and sends server heartbeats. Game
    /// thread, once per frame (more often is harmless).
    void tick();

    // Requests (game thread). Every callback may be empty.

    /// Sends `op` with the payload's members (a payload that is no object is sent empty) and the binary tail.
    void request(const std::string& op, nlohmann::json payload, ResultCallback callback = {},
                 const std::string& binary = {});
    void listFriends(ResultCallback callback);
    void requestFriend(std::uint64_t user, ResultCallback callback);
    void requestFriendByName(const std::string& name, ResultCallback callback);
    void acceptFriend(std::uint64_t user, ResultCallback callback);
    void rejectFriend(std::uint64_t user, ResultCallback callback);
    void removeFriend(std::uint64_t user, ResultCallback callback);
    void sendFriendChat(std::uint64_t user, const std::string& text, ResultCallback callback);
    /// Keeps the answer's "name" (at most 64 bytes) as the display name when ok.
    void rename(const std::string& name, ResultCallback callback);
    void findUsers(const std::string& name, ResultCallback callback);
    void setPresence(const std::string& status, const std::string& activity, ResultCallback callback);
    void getPresence(const std::vector<std::uint64_t>& users, ResultCallback callback);
    void createParty(ResultCallback callback);
    void getParty(ResultCallback callback);
    void leaveParty(ResultCallback callback);
    void inviteToParty(std::uint64_t user, ResultCallback callback);
    void kickFromParty(std::uint64_t user, ResultCallback callback);
    void promoteInParty(std::uint64_t user, ResultCallback callback);
    void joinParty(std::uint64_t party, ResultCallback callback);
    void declineParty(std::uint64_t party, ResultCallback callback);
    void sendPartyChat(const std::string& text, ResultCallback callback);
    void setPartyAttributes(const nlohmann::json& attributes, ResultCallback callback);
    void findSessions(const nlohmann::json& filter, ResultCallback callback);
    void updateSession(const std::string& session, const nlohmann::json& changes, ResultCallback callback);
    void destroySession(const std::string& session, ResultCallback callback);
    void inviteToSession(std::uint64_t user, const std::string& session, ResultCallback callback);
    void createSession(const SessionInfo& info, ResultCallback callback);
    /// Direct: the answer with "via" "direct". Behind NAT: continues with `connectPair`, and the callback gets the
    /// pair's loopback tunnel as "address" and "port".
    void joinSession(const std::string& session, ResultCallback callback);
    /// Sends "nat.connect", retries "not_registered" and "host_not_registered" 0.5 s later while `attempt` is at
    /// most 7, then waits for the pair's tunnel (`natPunchTimeout` + 12 s).
    void connectPair(const std::string& session, const nlohmann::json& data, ResultCallback callback, int attempt);
    void startMatchmaking(const std::string& mode, const std::string& region, double skill, ResultCallback callback);
    void cancelMatchmaking(ResultCallback callback);
    void writeStats(const nlohmann::json& stats, ResultCallback callback);
    /// User 0 asks for the signed-in user's own.
    void getStats(std::uint64_t user, ResultCallback callback);
    void writeLeaderboard(const std::string& board, double score, ResultCallback callback);
    void readLeaderboard(const std::string& board, std::int32_t start, std::int32_t count, ResultCallback callback);
    void readLeaderboardAround(const std::string& board, std::int32_t count, ResultCallback callback);
    void readLeaderboardFriends(const std::string& board, ResultCallback callback);
    void getAchievementDefinitions(ResultCallback callback);
    void getAchievements(ResultCallback callback);
    void setAchievementProgress(const std::string& id, double progress, ResultCallback callback);
    void unlockAchievement(const std::string& id, ResultCallback callback);
    void listCloud(ResultCallback callback);
    /// The bytes travel as the frame's tail.
    void writeCloud(const std::string& name, const std::string& bytes, ResultCallback callback);
    /// The stored bytes arrive as the result's `binary`.
    void readCloud(const std::string& name, ResultCallback callback);
    void deleteCloud(const std::string& name, ResultCallback callback);
    void verifyTicket(const std::string& ticket, ResultCallback callback);
    void endMatch(const std::string& match, ResultCallback callback);
    /// Registers a dedicated server; an ok answer starts heartbeats every "heartbeat" seconds (1 to 600).
    void registerServer(const ServerInfo& info, ResultCallback callback);
    void monitorSnapshot(const std::string& key, ResultCallback callback);
    void adminShutdown(const std::string& key, ResultCallback callback);

    // Sign-in and the session (game thread).

    /// The common sign-in sender: stamps "proto" 1 and the configured game, moves the state to signing in (unless
    /// signed in) and keeps the session an ok answer returns.
    void login(const std::string& op, nlohmann::json payload, ResultCallback callback);
    void loginDevice(const std::string& device, const std::string& name, ResultCallback callback);
    void loginEmail(const std::string& email, const std::string& password, ResultCallback callback);
    void registerAccount(const std::string& email, const std::string& password, const std::string& name,
                         ResultCallback callback);
    void resume(const std::string& token, ResultCallback callback);
    /// Stores the user id, display name and token of an ok sign-in answer and signs the client in.
    void applySignIn(const Result& result);
    /// Ends the session; while connected, sends "auth.logout" and closes the connection (no "disconnected").
    void logout();

    /// Ids count from 1 and are never reused.
    int addEventListener(EventListener listener);
    void removeEventListener(int id);
    /// Calls every listener (a copy of the map, in id order).
    void emit(const Event& event);

    // Readers of the session (game thread).

    State state() const { return state_; }
    std::uint64_t userId() const { return userId_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& token() const { return token_; }
    bool resumable() const { return resumable_; }
    /// Steady seconds of the next "auth.resume"; 0 when none is planned.
    double reconnectTime() const { return reconnectTime_; }
    double backoff() const { return backoff_; }
    std::uint64_t serverId() const { return serverId_; }
    double heartbeatInterval() const { return heartbeatInterval_; }
    std::size_t pendingRequests() const { return pending_.size(); }
    /// True while the TCP connection stands (any thread).
    bool connected() const { return connected_.load(); }
    /// The player count sent with each heartbeat (any thread).
    void setServerPlayers(int players) { serverPlayers_.store(players); }
    NatTraversal& nat() { return nat_; }

private:
    struct PendingRequest {
        ResultCallback callback;
        double deadline = 0; ///< steady seconds
        std::string op;
    };
    struct PairWaiter {
        ResultCallback callback;
        double deadline = 0;
        nlohmann::json data;
    };
    struct TimedCall {
        double due = 0;
        std::function<void()> call;
    };
    struct Worker;

    // Worker thread.
    void ensureThread();
    void workerLoop();
    bool connectPass(Worker& worker, const std::string& host, std::uint16_t port, double now);
    bool readPass(Worker& worker);
    void handleFrame(Worker& worker, Frame& frame);
    void sendPass(Worker& worker, double now);
    void failConnection(Worker& worker, const std::string& reason);
    void postInbound(Inbound item);

    // Game thread.
    void queueFrame(std::string frame, bool dropAfter);
    static void fail(const ResultCallback& callback, const std::string& error, const std::string& message);
    void failLocally(std::int64_t rid, const std::string& error, const std::string& message);
    void signInAnswer(const Result& result);
    void resumeAnswer(const Result& result);
    void registrationAnswer(const Result& result);
    void onConnectionLost(const std::string& reason, double now);
    void onFrame(Inbound& item);
    void onNatEvent(Inbound& item);
    void expireRequests(double now);
    void expirePairs(double now);
    void runTimedCalls(double now);
    static nlohmann::json tunnelData(const nlohmann::json& saved, std::uint16_t port, bool direct,
                                     std::uint32_t pair);

    // Game thread only.
    Config config_;
    State state_ = State::SignedOut;
    std::uint64_t userId_ = 0;
    std::string displayName_;
    std::string token_;
    bool resumable_ = false;
    double reconnectTime_ = 0;
    double backoff_ = 1;
    std::int64_t lastRid_ = 0;
    std::map<std::int64_t, PendingRequest> pending_;
    std::map<int, EventListener> listeners_;
    int nextListener_ = 1;
    std::map<std::uint32_t, PairWaiter> pairWaiters_;
    std::vector<TimedCall> timedCalls_;
    std::uint64_t serverId_ = 0;
    double heartbeatInterval_ = 10;
    double lastHeartbeat_ = 0;
    std::atomic<int> serverPlayers_{0};

    // Shared under the client mutex.
    std::mutex mutex_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::deque<std::string> outbound_; ///< whole encoded frames; an empty one drops the connection
    std::deque<Inbound> inbox_;
    bool wantConnection_ = false;

    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    Waker waker_;
    NatTraversal nat_;
    std::thread thread_;
};

} // namespace KelmorOnline
