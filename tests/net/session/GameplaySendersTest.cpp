// The gameplay senders over loopback: client requests as the server receives
// them, notices and their recipients, the reach check, a join's catch-up and
// physics authority.

#include "net/session/GameplayMessages.h"
#include "net/session/GameplaySenders.h"
#include "net/session/Play.h"
#include "net/session/Replication.h"

#include "../NetTestSupport.h"
#include "LogSupport.h"

#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/MeshComponents.h"
#include "scene/gameplay/MatchComponents.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using NetTest::Pumped;
using Kind = NetDriver::EventKind;
namespace Play = GameNet::Gameplay;

/// A world of its own with a scene, playing as a server with `count` joined plain clients, or as a client of a plain
/// server driver.
struct Table {
    Scene scene;
    GameWorld world;
    GameNet::Driver& d = *world.net;
    Pumped mine{world.net, {}};
    std::vector<std::unique_ptr<NetDriver>> others;
    std::vector<std::unique_ptr<Pumped>> pumps;

    Table() { world.scene = &scene; }

    std::vector<Pumped*> all() {
        std::vector<Pumped*> list = {&mine};
        for (auto& p : pumps) {
            list.push_back(p.get());
        }
        return list;
    }

    NetDriver& add() {
        others.push_back(std::make_unique<NetDriver>());
        pumps.push_back(std::make_unique<Pumped>(Pumped{others.back().get(), {}}));
        return *others.back();
    }

    bool serve(int count) {
        if (!GameNet::host(d, 0, 8, true)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            if (!add().connect("127.0.0.1", d.boundPort())) {
                return false;
            }
        }
        const bool ok = NetTest::pumpUntil(all(), [&] { return NetTest::countEvents(mine, Kind::Connect) == count; });
        for (std::uint32_t id = 1; id <= std::uint32_t(count); ++id) {
            d.peerRecords[id].id = id;
            d.peerRecords[id].joined = true;
        }
        return ok;
    }

    bool joinAsClient() {
        NetDriver& server = add();
        if (!server.listen(0, 4, true) || !GameNet::connect(d, "127.0.0.1", server.boundPort())) {
            return false;
        }
        const bool ok = NetTest::pumpUntil(all(), [&] { return NetTest::countEvents(mine, Kind::Connect) == 1; });
        d.connected = true;
        return ok;
    }

    /// The received gameplay messages of a pump, waiting for `count` of them.
    std::vector<std::vector<std::uint8_t>> received(Pumped& p, std::size_t count) {
        auto messages = [&] {
            std::vector<std::vector<std::uint8_t>> list;
            for (const NetDriver::Event& e : p.events) {
                if (e.kind == Kind::Receive) {
                    list.push_back(e.data);
                }
            }
            return list;
        };
        NetTest::pumpUntil(all(), [&] { return messages().size() >= count; });
        return messages();
    }
};

} // namespace

TEST(GameplaySenders, ClientRequestsAsTheServerGetsThem) {
    Table t;
    // Not connected yet: nothing is sent or counted.
    EXPECT_FALSE(Play::sendBuild(t.world, "Wall", 1, {}, 0));
    ASSERT_TRUE(t.joinAsClient());
    GameNet::ReplicationState& r = GameNet::replicationState(&t.d);

    const struct {
        int material;
        std::uint8_t sent;
    } materials[] = {{300, 255}, {-5, 0}, {2, 2}};
    for (const auto& m : materials) {
        ASSERT_TRUE(Play::sendBuild(t.world, "Wall", m.material, {1, 2, 3}, 90));
    }
    const auto builds = t.received(*t.pumps[0], 3);
    ASSERT_EQ(builds.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(builds[i][2 + 1 + 4], materials[i].sent) << materials[i].material;
        EXPECT_EQ(t.pumps[0]->events.back().channel, 0);
    }
    EXPECT_EQ(r.messages_out, 3u);
    EXPECT_EQ(r.shots_sent, 0u) << "only shots are counted as shots";

    // Interact only with shared actors.
    const entt::entity own = t.scene.createEntity("My pickup", 600);
    const entt::entity level = t.scene.createEntity("Level pickup", 12);
    r.firstRuntimeUid = 500;
    EXPECT_FALSE(Play::sendInteract(t.world, own));
    EXPECT_TRUE(Play::sendInteract(t.world, level));
    EXPECT_EQ(r.messages_out, 4u);

    // Reloads remember the server time.
    t.d.time = 12.5;
    ASSERT_TRUE(Play::sendItemRequest(t.world, 3, 1, -1));
    EXPECT_EQ(r.reloadRequestTime, -1.0);
    ASSERT_TRUE(Play::sendItemRequest(t.world, 4, 0, -1));
    EXPECT_EQ(r.reloadRequestTime, 12.5);

    // Shots: records keep the newest 256; view times in whole milliseconds.
    const entt::entity pawn = t.scene.createEntity("Pawn", 1000001);
    const struct {
        double time;
        std::uint32_t ms;
    } views[] = {{-0.1, 0}, {1.3345, 1234}};
    for (const auto& v : views) {
        t.d.time = v.time;
        t.d.clockOffset = 0;
        ASSERT_TRUE(Play::sendShot(t.world, pawn, {0, 1, 0}, {0, 0, 1}, false, 7, 1.0f));
    }
    const auto sent = t.received(*t.pumps[0], 8);
    ASSERT_EQ(sent.size(), 8u) << "3 builds, 1 interact, 2 item requests, 2 shots";
    for (std::size_t i = 0; i < 2; ++i) {
        Net::Reader reader(sent[6 + i].data() + 2, sent[6 + i].size() - 2);
        GameNet::ShotRequest shot;
        ASSERT_TRUE(GameNet::readGameplay(reader, shot));
        EXPECT_EQ(shot.viewTimeMs, views[i].ms);
        EXPECT_EQ(shot.shotId, i + 1);
    }
    for (int i = 0; i < 298; ++i) {
        Play::sendShot(t.world, pawn, {}, {0, 0, 1}, true, 0, 0);
    }
    EXPECT_EQ(r.shots_sent, 300u);
    ASSERT_EQ(r.shotRecords.size(), 256u);
    EXPECT_EQ(r.shotRecords.front().shotId, 45u);
    EXPECT_EQ(r.shotRecords.back().shotId, 300u);
    EXPECT_EQ(r.shotRecords.back().slot, -1);
    GameNet::disconnect(t.d);
    EXPECT_FALSE(Play::sendLeaveCarrier(t.world));
}

TEST(GameplaySenders, NoticesReachTheRightPeers) {
    Table t;
    ASSERT_TRUE(t.serve(4));
    GameNet::ReplicationState& r = GameNet::replicationState(&t.d);
    r.firstRuntimeUid = 500;
    const entt::entity player = t.scene.createEntity("Player 2", 1000002);
    const entt::entity bot = t.scene.createEntity("Bot", 600);
    r.spawns[600] = 3;
    const entt::entity secret = t.scene.createEntity("Server only", 700);
    t.d.owners[1000002] = 2;

    ASSERT_TRUE(Play::sendFireEffects(t.world, player, "rifle", {}, {0, 0, 10}, false, {}));
    EXPECT_EQ(r.messages_out, 3u) << "the three other players";
    for (std::size_t i : {0u, 2u, 3u}) {
        const auto got = t.received(*t.pumps[i], 1);
        ASSERT_EQ(got.size(), 1u) << i;
        EXPECT_EQ(got[0][1], std::uint8_t(GameNet::GameplayUpdateKind::FireEffects));
        EXPECT_EQ(t.pumps[i]->events.back().channel, 1) << "unreliable";
    }
    EXPECT_EQ(NetTest::countEvents(*t.pumps[1], Kind::Receive), 0) << "the owner showed its shot itself";
    ASSERT_TRUE(Play::sendFireEffects(t.world, bot, "pistol", {}, {}, true, {0, 0, 30}));
    EXPECT_EQ(r.messages_out, 7u) << "a bot's shot goes to every player";

    // An unshared instigator is written as 0; an unshared victim is not told at all.
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(t.received(*t.pumps[i], i == 1 ? 1 : 2).size(), i == 1 ? 1u : 2u) << i;
        t.pumps[i]->events.clear();
    }
    ASSERT_TRUE(Play::sendDamage(t.world, player, secret, 25, "Bullet", 75, {}, true, false));
    EXPECT_FALSE(Play::sendDamage(t.world, secret, player, 25, "Bullet", 75, {}, false, false));
    const auto damage = t.received(*t.pumps[1], 1);
    ASSERT_EQ(damage.size(), 1u);
    Net::Reader reader(damage[0].data() + 2, damage[0].size() - 2);
    GameNet::DamageNotice notice;
    ASSERT_TRUE(GameNet::readGameplay(reader, notice));
    EXPECT_EQ(notice.victim, 1000002u);
    EXPECT_EQ(notice.instigator, 0u);
    EXPECT_EQ(notice.flags, 1);

    // Refusals count and remember the latest reason.
    GameNet::Gameplay::refuseShot(r, 9, t.d, 3, "rate");
    EXPECT_EQ(r.last_refusal, "shot: rate");
    GameNet::Gameplay::refuseRequest(t.d, 3, "build", "too far");
    EXPECT_EQ(r.last_refusal, "build: too far");
    EXPECT_EQ(r.shots_refused, 1u);
    EXPECT_EQ(r.requests_refused, 1u);
    const auto answers = t.received(*t.pumps[2], 3);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[1], (std::vector<std::uint8_t>{33, 8, 9, 0, 4, 'r', 'a', 't', 'e'}));

    // A client or a standalone world sends no notices.
    GameWorld alone;
    Scene scene;
    alone.scene = &scene;
    EXPECT_FALSE(Play::sendRevive(alone, scene.createEntity("A", 3)));
}

TEST(GameplaySenders, ReachCountsTheTargetsSize) {
    Scene scene;
    const entt::entity pawn = scene.createEntity("Pawn");
    const entt::entity car = scene.createEntity("Car");
    scene.registry.emplace<VehicleComponent>(car);
    const entt::entity door = scene.createEntity("Door");
    scene.registry.emplace<InteractableComponent>(door).reach = -1.0f;
    const struct {
        entt::entity target;
        float distance;
        bool reached;
    } cases[] = {{car, 6.8f, true}, {car, 6.86f, false}, {door, 4.5f, true}, {door, 4.51f, false}};
    for (const auto& c : cases) {
        scene.registry.get<TransformComponent>(c.target).position = {c.distance, 0, 0};
        EXPECT_EQ(Play::withinReach(scene, pawn, c.target, 4.5f), c.reached) << c.distance;
    }
    EXPECT_FALSE(Play::withinReach(scene, pawn, entt::null, 100.0f));
}

TEST(GameplaySenders, AJoinCatchesUpInOrderAndBodiesChangeHands) {
    Table t;
    ASSERT_TRUE(t.serve(1));
    t.d.peerRecords.clear(); // nobody has joined: announcements reach nobody yet
    GameNet::beginReplication(t.d, t.scene);
    std::vector<entt::entity> pickups;
    for (int i = 0; i < 10; ++i) {
        const entt::entity pickup = t.scene.createEntity("Pickup");
        t.scene.registry.emplace<PickupComponent>(pickup).item = "ammo";
        ASSERT_TRUE(Play::replicateSpawn(t.world, pickup));
        pickups.push_back(pickup);
    }
    EXPECT_EQ(GameNet::uidOf(t.scene, pickups[0]), 2000000u);
    t.scene.destroyEntity(pickups[3]);
    t.scene.destroyEntity(pickups[7]);
    const entt::entity plain = t.scene.createEntity("Projectile");
    const std::uint64_t plainUid = GameNet::uidOf(t.scene, plain);
    EXPECT_FALSE(Play::replicateSpawn(t.world, plain));
    EXPECT_EQ(GameNet::uidOf(t.scene, plain), plainUid);

    GameNet::ReplicationState& r = GameNet::replicationState(&t.d);
    r.removedLevelActors = {4};
    const entt::entity car = t.scene.createEntity("Car", 9);
    Log::clear();
    ASSERT_TRUE(Play::setPhysicsOwner(t.d, t.scene, car, 12));
    ASSERT_TRUE(Play::setPhysicsOwner(t.d, t.scene, car, 12));
    EXPECT_EQ(TestSupport::countLogged("Physics: Car is simulated by client 12"), 1);
    EXPECT_TRUE(t.scene.registry.all_of<ReplicatedComponent>(car));

    t.d.peerRecords[1].joined = true;
    Play::peerJoined(t.d, t.scene, 1);
    const auto got = t.received(*t.pumps[0], 10);
    ASSERT_EQ(got.size(), 10u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i][1], std::uint8_t(GameNet::GameplayUpdateKind::SpawnActor)) << i;
    }
    EXPECT_EQ(got[8], (std::vector<std::uint8_t>{33, 11, 4}));
    EXPECT_EQ(got[9], (std::vector<std::uint8_t>{33, 19, 9, 12, 0, 0, 0}));

    // Giving the body back: one message, the server's line, refusal runs cleared.
    r.peerRecords[1].refusedBodyReports = 2;
    ASSERT_TRUE(Play::setPhysicsOwner(t.d, t.scene, car, 0));
    EXPECT_EQ(TestSupport::countLogged("Physics: Car is simulated by the server"), 1);
    EXPECT_EQ(r.peerRecords[1].refusedBodyReports, 0u);
    EXPECT_TRUE(Play::setPhysicsOwner(t.d, t.scene, car, 0)) << "no entry: nothing to do";
    EXPECT_EQ(TestSupport::countLogged("Physics:"), 2);
    const auto after = t.received(*t.pumps[0], 11);
    EXPECT_EQ(after.size(), 11u);
    t.d.mode = GameNet::Mode::Client;
    EXPECT_FALSE(Play::setPhysicsOwner(t.d, t.scene, car, 3));
}

TEST(GameplaySenders, AJoiningClientDropsWhatItMadeItself) {
    Table t;
    GameNet::ReplicationState& r = GameNet::replicationState(&t.d);
    r.firstRuntimeUid = 100;
    r.spawns[2000001] = 1;
    const entt::entity levelPickup = t.scene.createEntity("Level pickup", 5);
    t.scene.registry.emplace<PickupComponent>(levelPickup).taken = true;
    t.scene.registry.emplace<StaticMeshComponent>(levelPickup).visible = false;
    for (int i = 0; i < 3; ++i) {
        t.scene.registry.emplace<BuildPieceComponent>(t.scene.createEntity("Wall", std::uint64_t(100 + i)));
    }
    t.scene.registry.emplace<PickupComponent>(t.scene.createEntity("Dropped", 103));
    t.scene.registry.emplace<PickupComponent>(t.scene.createEntity("Announced", 2000001));
    Log::clear();
    EXPECT_EQ(Play::clientJoined(t.d, t.scene, t.world), 4u);
    EXPECT_EQ(TestSupport::countLogged(
                  "Joined: 4 actor(s) this game had made by itself are gone (the server's come instead)"),
              1);
    EXPECT_EQ(t.scene.findByUid(100), entt::entity{entt::null});
    EXPECT_NE(t.scene.findByUid(2000001), entt::entity{entt::null});
    EXPECT_FALSE(t.scene.registry.get<PickupComponent>(levelPickup).taken);
    EXPECT_TRUE(t.scene.registry.get<StaticMeshComponent>(levelPickup).visible);
    EXPECT_TRUE(r.spawns.empty());
    Log::clear();
    EXPECT_EQ(Play::clientJoined(t.d, t.scene, t.world), 0u);
    EXPECT_EQ(TestSupport::countLogged("Joined:"), 0);
}
