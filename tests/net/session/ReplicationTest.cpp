// The gameplay replication record: per-driver records, shared uids, counted
// sends and the statistics.

#include "net/session/Play.h"
#include "net/session/Replication.h"

#include "core/netcodec/NetCodec.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

TEST(Replication, RecordsPerDriverAndSharedUids) {
    auto a = std::make_unique<GameNet::Driver>();
    GameNet::Driver b;
    GameNet::replicationState(a.get()).messages_in = 5;
    GameNet::replicationState(&b).messages_in = 7;
    GameNet::dropReplicationState(a.get());
    EXPECT_EQ(GameNet::replicationState(&b).messages_in, 7u);
    EXPECT_EQ(GameNet::replicationState(a.get()).messages_in, 0u) << "made anew";
    GameNet::dropReplicationState(a.get());

    GameNet::ReplicationState r;
    r.firstRuntimeUid = 500;
    r.spawns[2000001] = 1;
    r.spawns[600] = 2;
    const struct {
        std::uint64_t uid;
        bool shared;
    } cases[] = {{0, false},       {499, true},      {500, false},     {600, true},     {1000000, true},
                 {1999999, true}, {2000000, false}, {2000001, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(GameNet::isSharedUid(r, c.uid), c.shared) << c.uid;
    }

    // Begin and end of play keep counters and peer records, with their queues emptied.
    Scene scene;
    scene.nextUid = 321;
    GameNet::ReplicationState& rb = GameNet::replicationState(&b);
    rb.peerRecords[3].activations.push_back({});
    rb.peerRecords[3].sentStates[2][7] = 1;
    rb.spawns[9] = 1;
    GameNet::beginReplication(b, scene);
    EXPECT_EQ(rb.firstRuntimeUid, 321u);
    EXPECT_TRUE(rb.spawns.empty());
    ASSERT_EQ(rb.peerRecords.count(3), 1u);
    EXPECT_TRUE(rb.peerRecords[3].activations.empty());
    EXPECT_TRUE(rb.peerRecords[3].sentStates[2].empty());
    EXPECT_EQ(rb.messages_in, 7u);
    GameNet::dropReplicationState(&b);
}

TEST(Replication, SendsCountOncePerPlayer) {
    GameNet::Driver d;
    d.mode = GameNet::Mode::Server;
    Net::Writer w;
    w.bytes = {33, 7, 1};
    GameNet::sendGameplay(d, 0, w);
    GameNet::ReplicationState& r = GameNet::replicationState(&d);
    EXPECT_EQ(r.messages_out, 1u) << "no players: counted once";
    for (std::uint32_t id = 1; id <= 3; ++id) {
        d.peerRecords[id].joined = true;
    }
    GameNet::sendGameplayOn(d, 0, w, false);
    EXPECT_EQ(r.messages_out, 4u);
    EXPECT_EQ(r.bytes_out, 12u);
    GameNet::sendGameplay(d, 2, w);
    EXPECT_EQ(r.messages_out, 5u);
    GameNet::dropReplicationState(&d);
}

TEST(Replication, StatisticsAndLines) {
    GameNet::Driver d;
    GameNet::ReplicationState& r = GameNet::replicationState(&d);
    for (std::uint64_t i = 0; i < 12; ++i) {
        r.spawns[2000000 + i] = 1;
    }
    for (std::uint64_t i = 0; i < 40; ++i) {
        r.levelBaseline.insert(i + 1);
    }
    r.removedLevelActors = {1, 2, 3};
    EXPECT_EQ(GameNet::replicationStats(&d).actors, 49u);
    r.levelBaseline.clear();
    r.removedLevelActors = {1, 2, 3, 4, 5};
    EXPECT_EQ(GameNet::replicationStats(&d).actors, 12u);

    r.bytes_in = 12500;
    GameNet::tickReplicationStats(d, 0.5f);
    EXPECT_EQ(r.in_kbps, 0.0f);
    GameNet::tickReplicationStats(d, 0.75f);
    EXPECT_FLOAT_EQ(r.in_kbps, 80.0f);
    EXPECT_EQ(r.statsTimer, 0.0f);

    EXPECT_TRUE(GameNet::replicationStatsLines(d).empty()) << "standalone";
    d.mode = GameNet::Mode::Client;
    std::vector<std::string> lines = GameNet::replicationStatsLines(d);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Gameplay: in 80.0 kbps  out 0.0 kbps  (0 / 0 messages)  actors 12");
    EXPECT_EQ(lines[1], "Predicted abilities 0 (confirmed 0, rolled back 0)   shots 0   refused 0");
    r.requests_refused = 1;
    r.last_refusal = "build: too far";
    d.mode = GameNet::Mode::Server;
    lines = GameNet::replicationStatsLines(d);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Shots checked 0, hit 0, refused 0   rewound 0 ms   requests refused 1");
    EXPECT_EQ(lines[2], "Last refused: build: too far");
    GameNet::dropReplicationState(&d);
}
