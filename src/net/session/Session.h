#pragma once
/// The play session of a game world: `GameNet::Driver` is the world's `NetDriver` together with its session state
/// (mode, status, tuning, clocks, client peer records, replicated actors, prediction, statistics, replay and travel
/// state), and the small session operations that other code and the script API call on it. Every operation takes
/// the world's driver first. The world owns its driver for its whole life (made and destroyed through the
/// `GameNet` hook table, `installHooks`). Main thread.

#include "gameplay/GameNet.h"
#include "net/NetDriver.h"
#include "net/session/ActorStates.h"
#include "net/session/Remote.h"

#include "core/netcodec/NetValue.h"
#include "scene/gameplay/MovementComponents.h"

#include <deque>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

class Physics;
struct CharacterComponent;
struct TransformComponent;
struct CharacterMovementComponent;

namespace Net {
class Reader;
} // namespace Net

namespace GameNet {

enum class Mode : std::int32_t { Standalone = 0, Server = 1, Client = 2, Replay = 3 };

/// Tuning of replication and prediction.
struct Settings {
    float snapshotRate = 20.0f; ///< snapshots per second
    bool deltaSnapshots = true; ///< write a client's snapshot against the one it acknowledged
    std::int32_t bandwidthLimit = 0; ///< bytes per second per client for snapshots; 0 no limit
    bool serverMoves = true; ///< the server simulates its clients' moves
    float interpolationDelay = 0.1f; ///< seconds behind server time that clients show other actors
    float maxExtrapolation = 0.15f; ///< seconds a client may carry an actor past its last sample
    float correctionTolerance = 0.03f; ///< metres of prediction error left uncorrected
    float correctionTime = 0.12f; ///< seconds: time constant of the correction fade
    float snapDistance = 3.0f; ///< metres: a longer remaining correction is dropped at once
    float moveRate = 30.0f; ///< moves messages per second
    std::int32_t minMovesPerMessage = 8;
    float budgetFactor = 1.05f; ///< moves per 1/60 s of real time added to each peer's budget
    float budgetSlack = 0.5f; ///< seconds: the budget never exceeds this many seconds of moves
    NetEmulation emulation; ///< as last set through the session
    bool emulationOn = false;
    float predictionTimeScale = 1.0f; ///< scales the step of predicted moves
    std::int32_t extraPredictionSteps = 0; ///< further predicted steps per frame
};

/// One client on a server.
struct Peer {
    std::uint32_t id = 0;
    std::string name;
    std::uint64_t pawn = 0; ///< uid; 0 while it has none
    bool joined = false; ///< only joined peers receive broadcasts
    std::uint32_t lastMove = 0;
    bool hasMove = false;
    double moveBudget = 0.0; ///< moves the client may still have simulated
    CharacterMovement::MoveInput lastInput; ///< fills gaps of lost moves
    double lastMoveTime = 0.0; ///< session seconds
    std::uint32_t clientTime = 0; ///< milliseconds, as stamped on its last moves message
    double lastHeard = 0.0; ///< steady-clock seconds
    float roundTripMs = 0.0f;
    std::uint32_t lastSnapshotSent = 0;
    std::uint32_t ackedSnapshot = 0; ///< 0: it needs a full snapshot
    std::map<std::uint32_t, StateMap> sentSnapshots; ///< baselines, at most the 64 newest
    std::uint32_t snapshotBytesLastSecond = 0;
};

/// A named data message received and not yet taken.
struct DataMessage {
    std::string channel;
    std::string payload;
    std::uint32_t from = 0; ///< the sender's peer id (1, the server, on a client)
};

/// One predicted move of the client's pawn.
struct PredictedMove {
    std::uint32_t sequence = 0;
    CharacterMovement::MoveInput input; ///< quantised
    CharacterMovement::Snapshot state; ///< after the step
};

/// The statistics record.
struct Stats {
    std::uint32_t peers = 0;
    std::uint32_t pawns = 0;
    std::uint32_t snapshotsPerSecond = 0;
    std::uint64_t bytesIn = 0, bytesOut = 0;
    std::uint32_t worstPeerRoundTrip = 0;
    float ping = 0.0f; ///< milliseconds
    float kbpsIn = 0.0f, kbpsOut = 0.0f;
    float lossIn = 0.0f, lossOut = 0.0f;
    float correctionsPerSecond = 0.0f;
    std::uint64_t corrections = 0;
    std::uint64_t movesSent = 0, movesPlayed = 0, movesRefused = 0;
    std::uint32_t unansweredMoves = 0;
    float predictionError = 0.0f, worstPredictionError = 0.0f;
    std::uint64_t rpcSent = 0, rpcReceived = 0, rpcRefused = 0;
    std::uint32_t actors = 0;
};

/// The session state of a world's driver.
struct SessionState {
    Mode mode = Mode::Standalone;
    std::string status = "Standalone";
    std::string playerName = "Player";
    Settings settings;
    bool connected = false;
    std::uint32_t localPeer = 0;
    std::uint64_t localPawn = 0;
    double time = 0.0; ///< session clock, seconds
    double clockOffset = 0.0; ///< client: server time minus `time`
    std::uint32_t snapshotsPerSecond = 0;
    std::uint64_t nextPawnUid = 1000000;
    std::uint64_t nextSpawnUid = 2000000;
    std::vector<DataMessage> dataMessages;
    Scene* scene = nullptr;
    Driver** owner = nullptr; ///< the world's member that owns this driver
    GameWorld* world = nullptr;
    std::map<std::uint32_t, Peer> peerRecords;
    std::uint64_t snapshotBytes = 0;
    std::map<std::uint64_t, ActorReplication> variables;
    std::map<std::uint64_t, std::uint32_t> owners;
    std::vector<Handler> handlers;
    std::uint32_t nextHandlerId = 1;
    std::uint32_t rpcSender = 0;
    std::map<std::uint64_t, RemoteActor> remoteActors;
    std::set<std::uint64_t> removedActors;
    std::set<std::uint64_t> locallySimulated;
    std::map<std::uint32_t, StateMap> baselines;
    std::uint32_t lastSnapshot = 0;
    bool needFullSnapshot = false;
    float lossIn = 0.0f, lossOut = 0.0f;
    float roundTripMs = 0.0f;
    std::deque<PredictedMove> moveHistory;
    std::uint32_t nextMoveSequence = 1;
    std::uint32_t lastSentMove = 0;
    glm::vec3 correctionOffset{0.0f}; ///< metres
    std::uint64_t corrections = 0;
    float correctionsPerSecond = 0.0f;
    float predictionError = 0.0f;
    float worstPredictionError = 0.0f;
    std::uint64_t movesSent = 0;
    std::uint64_t movesPlayed = 0, movesRefused = 0;
    std::uint64_t rpcSent = 0, rpcReceived = 0, rpcRefused = 0;
    float kbpsIn = 0.0f, kbpsOut = 0.0f;
    bool travelling = false;
    std::ofstream replayFile;
    std::int32_t replaySnapshots = 0;
    double replayTime = 0.0;
    double replayLength = 0.0;
    float replaySpeed = 1.0f;
    bool replayPaused = false;
    bool correcting = false; ///< a correction of the pawn is being faded
    double lastReceiveTick = 0.0; ///< steady-clock seconds of the last receive tick; 0 before the first
    std::string serverHost; ///< client: the address connected to
    std::uint16_t serverPort = 0;
    bool transportConnected = false; ///< client: the transport reached the server
    bool rejected = false; ///< client: the server refused the hello; no further attempts
    std::uint64_t templatePawn = 0; ///< the pawn every player pawn is copied from; 0 unknown
    bool serverDedicated = false; ///< client: from the welcome
    glm::vec3 spawnPoint{0.0f}; ///< client: metres, from the welcome
    bool dataQueueWarned = false; ///< the full custom-message queue has been reported
};

/// The world's transport with its session.
struct Driver : NetDriver, SessionState {};

// ---- queries ----------------------------------------------------------------------------------------------------

Mode mode(const Driver& d);
bool connected(const Driver& d); ///< a server, or a client whose welcome arrived
bool isConnectedClient(const Driver& d);
bool hasAuthority(const Driver& d); ///< standalone or server
double serverTime(const Driver& d);
double interpolationTime(const Driver& d);
float ping(const Driver& d, std::uint32_t peer); ///< seconds
std::uint64_t allocateUid(Driver& d); ///< the next uid for actors spawned on the server
Stats stats(const Driver& d);
bool isDedicated();
void setDedicated(bool dedicated);
bool& showStatsFlag();
NetEmulation& defaultEmulationRef();

// ---- sending ----------------------------------------------------------------------------------------------------

/// A client to the server whatever the peer; a server to one peer, or with peer 0 to every joined peer.
void send(Driver& d, std::uint32_t peer, const std::vector<std::uint8_t>& message, bool reliable);
/// Reliable; a client to the server, a server only to a given non-zero peer.
void sendRaw(Driver& d, std::uint32_t peer, const std::vector<std::uint8_t>& message);
/// A named data message (kind 6 from a server, 3 from a client).
void sendData(Driver& d, const std::string& channel, const std::string& payload, std::uint32_t peer);
std::vector<DataMessage> takeDataMessages(Driver& d);

// ---- replay, travel, emulation ----------------------------------------------------------------------------------

void setReplaySpeed(Driver& d, float speed); ///< clamped to 0..16
bool isRecording(const Driver& d);
void stopRecording(Driver& d);
/// A server tells its clients and opens the level; standalone only opens it; clients and replays refuse.
bool travel(Driver& d, GameWorld& world, const std::string& level);
void setEmulation(Driver& d, const NetEmulation& settings);

// ---- remote calls, variables, ownership (Remote.cpp) -------------------------------------------------------------

std::uint32_t addRpcHandler(Driver& d, Handler::RpcCall call); ///< the new handler's id (from 1, never reused)
std::uint32_t addVariableHandler(Driver& d, Handler::VariableCall call);
void removeHandler(Driver& d, std::uint32_t id);
/// Runs the handlers, then the function of that name that the actor's script class defines itself (in the playing
/// world's scripts), with `rpcSender` set to `sender`; the previous sender.
std::uint32_t dispatchRpc(Driver& d, Scene& scene, entt::entity entity, const std::string& name,
                          const std::vector<Net::Value>& args, std::uint32_t sender);
std::uint32_t rpcSender(const Driver& d);
/// The actor's `IdComponent` uid; 0 for an invalid entity or one without an id.
std::uint64_t uidOf(Scene& scene, entt::entity entity);
Net::Value variable(const Driver& d, Scene& scene, entt::entity entity, const std::string& name);
void flushDormancy(Driver& d, Scene& scene, entt::entity entity);
std::uint32_t ownerOf(const Driver& d, Scene& scene, entt::entity entity);
bool isLocallyControlled(const Driver& d, const GameWorld& world, entt::entity entity);
bool isLocallySimulated(const Driver& d, std::uint64_t uid);
void setLocallySimulated(Driver& d, std::uint64_t uid, bool on);
/// The actor's physics body, -1 when none.
std::int32_t bodyOf(const Driver& d, const GameWorld& world, Scene& scene, entt::entity entity);

// ---- interpolation (Interpolation.cpp) ----------------------------------------------------------------------------

/// Adds a received state at a server time; older or repeated states only count.
void pushSample(Driver& d, std::uint64_t uid, const ActorState& state, double time);
/// The frame's step: every buffered actor placed at the render time.
void interpolate(Driver& d, Scene& scene, GameWorld& world);
bool isRelevant(const Driver& d, std::uint64_t uid);
std::uint32_t sampleCount(const Driver& d, std::uint64_t uid);

// ---- prediction and moves (Moves.cpp) -----------------------------------------------------------------------------

/// The client's predicted step of its pawn (plus `extraPredictionSteps`); the first step's result.
bool predictMove(Driver& d, Physics& physics, CharacterComponent& character, TransformComponent& transform,
                 CharacterMovementComponent* movement, const CharacterMovement::MoveInput& input);
std::uint32_t lastMoveSequence(const Driver& d);
void resetPrediction(Driver& d);
float correctionDistance(const Driver& d);
/// A moves message of the newest moves of the history (at least `minMovesPerMessage`, at most 48).
std::vector<std::uint8_t> writeMoves(const Driver& d, std::uint32_t ackedSnapshot, std::uint32_t clientTimeMs,
                                     std::size_t newMoves);
/// The server's handling of one moves message of a peer (after its kind byte).
void readMoves(Driver& d, Scene& scene, GameWorld& world, Peer& peer, Net::Reader& reader);
/// Plays one move of a peer from its budget.
void playMove(Driver& d, Scene& scene, GameWorld& world, Peer& peer, const CharacterMovement::MoveInput& input);
std::uint32_t peerLastMove(const Driver& d, std::uint32_t peer);

/// Fills the game world's `GameNet` hook table with this session. Once, at start-up.
void installHooks();

} // namespace GameNet
