// The gameplay replication record and its statistics.
//
// One record per driver lives in a process-wide map keyed by the driver's
// address, so two worlds of one process (an editor play and a server) keep
// apart and a destroyed driver's record goes with it. Begin and end of play
// empty the per-play tables and keep every counter and the peer records
// (their queues emptied).

#include "net/session/Replication.h"

#include "core/netcodec/NetCodec.h"
#include "net/session/Play.h"
#include "scene/Scene.h"

#include <cstdio>
#include <memory>

namespace GameNet {

const ReplicationSettings defaultReplicationSettings;

namespace {

std::map<const Driver*, std::unique_ptr<ReplicationState>>& records() {
    static std::map<const Driver*, std::unique_ptr<ReplicationState>> map;
    return map;
}

void clearPlayTables(ReplicationState& r) {
    r.baselineTaken = false;
    r.spawns.clear();
    r.levelBaseline.clear();
    r.removedLevelActors.clear();
    r.physicsOwners.clear();
    r.bodyChecks.clear();
    r.pendingPredictions.clear();
    r.shotRecords.clear();
    r.simulatedHere.clear();
    for (auto& entry : r.peerRecords) {
        entry.second.activations.clear();
        for (auto& table : entry.second.sentStates) {
            table.clear();
        }
    }
}

} // namespace

ReplicationState& replicationState(const Driver* driver) {
    std::unique_ptr<ReplicationState>& record = records()[driver];
    if (!record) {
        record = std::make_unique<ReplicationState>();
    }
    return *record;
}

void dropReplicationState(const Driver* driver) {
    records().erase(driver);
}

void beginReplication(Driver& d, Scene& scene) {
    ReplicationState& r = replicationState(&d);
    clearPlayTables(r);
    r.firstRuntimeUid = scene.nextUid;
}

void endReplication(Driver& d) {
    clearPlayTables(replicationState(&d));
}

void dropPeerReplication(Driver& d, std::uint32_t peer) {
    replicationState(&d).peerRecords.erase(peer);
}

bool isSharedUid(const ReplicationState& record, std::uint64_t uid) {
    if (uid == 0) {
        return false;
    }
    if (uid < record.firstRuntimeUid || (uid >= 1000000 && uid <= 1999999)) {
        return true;
    }
    return record.spawns.count(uid) != 0;
}

std::uint32_t physicsOwner(const Driver* driver, std::uint64_t uid) {
    const ReplicationState& r = replicationState(driver);
    const auto found = r.physicsOwners.find(uid);
    return found != r.physicsOwners.end() ? found->second : 0;
}

void sendGameplay(Driver& d, std::uint32_t peer, const Net::Writer& writer) {
    sendGameplayOn(d, peer, writer, true);
}

void sendGameplayOn(Driver& d, std::uint32_t peer, const Net::Writer& writer, bool reliable) {
    send(d, peer, writer.bytes, reliable);
    std::uint64_t n = 1;
    if (d.mode == Mode::Server && peer == 0) {
        n = std::max<std::uint64_t>(players(d).size(), 1);
    }
    ReplicationState& r = replicationState(&d);
    r.messages_out += n;
    r.bytes_out += n * writer.bytes.size();
}

ReplicationStats replicationStats(const Driver* driver) {
    const ReplicationState& r = replicationState(driver);
    ReplicationStats s;
    s.messages_in = r.messages_in;
    s.messages_out = r.messages_out;
    s.bytes_in = r.bytes_in;
    s.bytes_out = r.bytes_out;
    s.in_kbps = r.in_kbps;
    s.out_kbps = r.out_kbps;
    s.shots_sent = r.shots_sent;
    s.shots_validated = r.shots_validated;
    s.shots_refused = r.shots_refused;
    s.shots_hit = r.shots_hit;
    s.rewind_ms = r.rewind_ms;
    s.predictions = r.predictions;
    s.predictions_confirmed = r.predictions_confirmed;
    s.predictions_rejected = r.predictions_rejected;
    s.requests_refused = r.requests_refused;
    s.last_refusal = r.last_refusal;
    const std::uint64_t baseline = r.levelBaseline.size();
    s.actors = std::uint32_t(r.spawns.size() + baseline - std::min<std::uint64_t>(baseline, r.removedLevelActors.size()));
    return s;
}

std::vector<std::string> replicationStatsLines(const Driver& d) {
    std::vector<std::string> lines;
    if (d.mode != Mode::Server && d.mode != Mode::Client) {
        return lines;
    }
    const ReplicationStats s = replicationStats(&d);
    char line[220];
    std::snprintf(line, sizeof line, "Gameplay: in %.1f kbps  out %.1f kbps  (%llu / %llu messages)  actors %u",
                  double(s.in_kbps), double(s.out_kbps), static_cast<unsigned long long>(s.messages_in),
                  static_cast<unsigned long long>(s.messages_out), s.actors);
    lines.push_back(line);
    if (d.mode == Mode::Server) {
        std::snprintf(line, sizeof line,
                      "Shots checked %llu, hit %llu, refused %llu   rewound %.0f ms   requests refused %llu",
                      static_cast<unsigned long long>(s.shots_validated), static_cast<unsigned long long>(s.shots_hit),
                      static_cast<unsigned long long>(s.shots_refused), double(s.rewind_ms),
                      static_cast<unsigned long long>(s.requests_refused));
    } else {
        std::snprintf(line, sizeof line,
                      "Predicted abilities %llu (confirmed %llu, rolled back %llu)   shots %llu   refused %llu",
                      static_cast<unsigned long long>(s.predictions),
                      static_cast<unsigned long long>(s.predictions_confirmed),
                      static_cast<unsigned long long>(s.predictions_rejected),
                      static_cast<unsigned long long>(s.shots_sent), static_cast<unsigned long long>(s.requests_refused));
    }
    lines.push_back(line);
    if (!s.last_refusal.empty()) {
        lines.push_back("Last refused: " + s.last_refusal);
    }
    return lines;
}

void tickReplicationStats(Driver& d, float dt) {
    ReplicationState& r = replicationState(&d);
    r.statsTimer += dt;
    if (r.statsTimer < 1.0f) {
        return;
    }
    r.in_kbps = float(r.bytes_in - r.windowBytesIn) * 8.0f / 1000.0f / r.statsTimer;
    r.out_kbps = float(r.bytes_out - r.windowBytesOut) * 8.0f / 1000.0f / r.statsTimer;
    r.windowBytesIn = r.bytes_in;
    r.windowBytesOut = r.bytes_out;
    r.statsTimer = 0.0f;
}

} // namespace GameNet
