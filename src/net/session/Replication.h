#pragma once
/// The gameplay replication record of a driver (`GameNet::ReplicationState`): counters, prediction and shot
/// bookkeeping of a client, peer records, spawns, the level baseline and body authority of a server. A process-wide
/// ordered map keyed by the driver's address owns one record per driver; `replicationState` makes it on first use
/// and `dropReplicationState` frees it with the driver. Also the statistics taken from it and the small operations
/// every gameplay message uses (uids on the wire, shared uids, counted sends). Main thread.

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "ecs/Entity.h"

class Scene;
class GameWorld;

namespace Net {
class Writer;
class Reader;
} // namespace Net

namespace GameNet {

struct Driver;

struct ReplicationSettings {
    float syncRate = 20.0f; ///< state syncs per second
    float rewindWindowMs = 300.0f; ///< longest rewind of shot validation
    float historySeconds = 1.0f; ///< body history the server holds
    float originSlack = 2.5f; ///< metres a shot's origin may lie beyond the shooter
    float fireRateTolerance = 0.75f;
    float reach = 4.5f; ///< metres of reach for interact, edit and seat requests
    float buildReach = 16.0f; ///< metres a build position may lie from the pawn
    std::int32_t replicateMovers = 1; ///< a flag
    float bodySlack = 4.0f; ///< metres a client-driven body may move beyond its speed allowance
    float bodySpeed = 80.0f; ///< metres per second
};

extern const ReplicationSettings defaultReplicationSettings;

/// Client: an ability activation predicted here, waiting for the server's answer.
struct PendingPrediction {
    std::uint16_t key = 0;
    std::uint64_t actor = 0;
    std::string ability;
    std::map<std::string, float> costs; ///< attribute name -> amount
    float cooldown = 0.0f; ///< seconds
    double time = 0.0; ///< session seconds
};

/// Server: an activation request waiting for the client's move.
struct QueuedActivation {
    std::uint16_t key = 0;
    std::uint64_t actor = 0;
    std::string ability;
    std::uint64_t target = 0;
    std::uint32_t moveSequence = 0;
    double arrival = 0.0; ///< session seconds
};

/// Client: a shot sent and not yet answered.
struct ShotRecord {
    std::uint32_t shotId = 0;
    std::uint64_t shooter = 0;
    std::int32_t slot = -1; ///< selected slot at fire time; -1 without an inventory
};

/// Server: the last accepted state of a client-driven body.
struct BodyCheck {
    glm::vec3 position{0.0f};
    double time = -1.0; ///< session seconds; -1 none yet
};

/// Server: one peer's gameplay bookkeeping.
struct PeerReplication {
    std::uint16_t lastActivationKey = 0; ///< compared with wrap-around
    std::int32_t lastShotId = 0; ///< compared with wrap-around
    double lastShotTime = -1.0;
    float shotBudget = 3.0f;
    std::deque<QueuedActivation> activations;
    std::array<std::unordered_map<std::uint64_t, std::uint64_t>, 9> sentStates; ///< per state list: uid -> hash sent
    std::uint32_t refusedBodyReports = 0;
};

struct ReplicationState {
    ReplicationSettings settings = defaultReplicationSettings;
    std::uint64_t messages_in = 0;
    std::uint64_t messages_out = 0;
    std::uint64_t bytes_in = 0;
    std::uint64_t bytes_out = 0;
    float in_kbps = 0.0f;
    float out_kbps = 0.0f;
    std::uint64_t shots_sent = 0;
    std::uint64_t shots_validated = 0;
    std::uint64_t shots_refused = 0;
    std::uint64_t shots_hit = 0;
    float rewind_ms = 0.0f;
    std::uint64_t predictions = 0;
    std::uint64_t predictions_confirmed = 0;
    std::uint64_t predictions_rejected = 0;
    std::uint64_t requests_refused = 0;
    std::string last_refusal;
    std::uint64_t firstRuntimeUid = 0; ///< uids below it came from the level file
    std::uint16_t predictionKey = 0; ///< in force while an activation runs; 0 none
    std::uint16_t nextPredictionKey = 1; ///< 1..65535
    std::vector<PendingPrediction> pendingPredictions;
    std::uint32_t nextShotId = 1;
    std::deque<ShotRecord> shotRecords; ///< at most 256, oldest first
    double reloadRequestTime = -1.0;
    std::set<std::uint64_t> simulatedHere;
    float bodyReportTimer = 0.0f;
    bool baselineTaken = false;
    std::map<std::uint32_t, PeerReplication> peerRecords;
    std::map<std::uint64_t, std::uint8_t> spawns; ///< uid -> SpawnKind
    std::set<std::uint64_t> levelBaseline;
    std::set<std::uint64_t> removedLevelActors;
    std::map<std::uint64_t, std::uint32_t> physicsOwners; ///< absent: the server
    std::map<std::uint64_t, BodyCheck> bodyChecks;
    float syncTimer = 0.0f;
    float statsTimer = 0.0f;
    std::uint64_t windowBytesIn = 0;
    std::uint64_t windowBytesOut = 0;
};

/// A copy of the counters for the script table and the overlay.
struct ReplicationStats {
    std::uint64_t messages_in = 0, messages_out = 0, bytes_in = 0, bytes_out = 0;
    float in_kbps = 0.0f, out_kbps = 0.0f;
    std::uint64_t shots_sent = 0, shots_validated = 0, shots_refused = 0, shots_hit = 0;
    float rewind_ms = 0.0f;
    std::uint64_t predictions = 0, predictions_confirmed = 0, predictions_rejected = 0, requests_refused = 0;
    std::uint32_t actors = 0;
    std::string last_refusal;
};

ReplicationState& replicationState(const Driver* driver);
void dropReplicationState(const Driver* driver);
/// Play begins: the per-play tables are emptied; `firstRuntimeUid` is the scene's next free uid.
void beginReplication(Driver& d, Scene& scene);
/// Play ends: the same emptying, `firstRuntimeUid` kept.
void endReplication(Driver& d);
/// Server: a departed peer's gameplay record goes.
void dropPeerReplication(Driver& d, std::uint32_t peer);

/// Level actors, pawn uids (1,000,000..1,999,999) and announced spawns; never 0.
bool isSharedUid(const ReplicationState& record, std::uint64_t uid);
/// The peer simulating the body of `uid`; 0 the server.
std::uint32_t physicsOwner(const Driver* driver, std::uint64_t uid);

/// Counted sends: reliable on channel 0 (or channel 1), a server's peer 0 counts once per player.
void sendGameplay(Driver& d, std::uint32_t peer, const Net::Writer& writer);
void sendGameplayOn(Driver& d, std::uint32_t peer, const Net::Writer& writer, bool reliable);

ReplicationStats replicationStats(const Driver* driver);
/// The overlay's gameplay lines; empty unless a server or a client.
std::vector<std::string> replicationStatsLines(const Driver& d);
/// The per-tick kilobit window: the rates are computed once at least a second has gathered.
void tickReplicationStats(Driver& d, float dt);

} // namespace GameNet
