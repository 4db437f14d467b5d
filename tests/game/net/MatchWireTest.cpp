// Match events and snapshots between a server-role match and a client-role match (records built by hand, no
// island): the wire forms, every event type round trip, the client's refusals, and the snapshot's quantisation,
// staleness, frame limit and size.

#include "game/data/Catalog.h"
#include "game/match/Match.h"

#include "core/netcodec/NetCodec.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace tavrok;

struct Pair : ::testing::Test {
    Catalog catalog;
    Scene serverScene, clientScene;
    std::unique_ptr<Match> server, client;

    void SetUp() override {
        catalog.load("");
        server = std::make_unique<Match>(&serverScene, nullptr, &catalog);
        client = std::make_unique<Match>(&clientScene, nullptr, &catalog);
        server->setup.role = RoleServer;
        client->setup.role = RoleClient;
        setFighters(3);
        client->localIndex = 1;
    }
    void setFighters(int count) {
        server->fighters.assign(static_cast<std::size_t>(count), Fighter{});
        client->fighters.assign(static_cast<std::size_t>(count), Fighter{});
        for (int i = 0; i < count; ++i) {
            server->fighters[static_cast<std::size_t>(i)].id = i;
            client->fighters[static_cast<std::size_t>(i)].id = i;
            server->fighters[static_cast<std::size_t>(i)].name = "F" + std::to_string(i);
            client->fighters[static_cast<std::size_t>(i)].name = "F" + std::to_string(i);
        }
    }
    std::vector<std::uint8_t> snapshot(int receiver, std::uint32_t tick) {
        Net::Writer writer;
        server->encodeSnapshot(writer, receiver, tick);
        return writer.bytes;
    }
    void deliver() {
        for (const std::vector<std::uint8_t>& record : server->takeEvents())
            client->applyEvent(record.data(), record.size());
    }
};

TEST_F(Pair, EventRecordsHaveTheirWireForm) {
    server->pieces.resize(301);
    server->pieces[300].kind = 2;
    server->pieces[300].owner = -1;
    server->encodePiecePlaced(300);
    server->encodeFighterDamaged(1, -1, 10.0f, false, false, glm::vec3(0.0f));
    server->encodeElimination(2, -1, "x");
    const auto records = server->takeEvents();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0][0], 3);
    EXPECT_EQ(records[0][1], 0xAC); // index 300
    EXPECT_EQ(records[0][2], 0x02);
    EXPECT_EQ(records[0][3], 2);
    EXPECT_EQ(records[0].back(), 0x01); // owner -1
    EXPECT_EQ(records[1][0], 12);
    EXPECT_EQ(records[1][2], 0x01); // attacker -1
    EXPECT_EQ(records[2][2], 0x01); // killer -1
    EXPECT_TRUE(server->takeEvents().empty());
}

TEST_F(Pair, FloorItemsAppearChangeAndGoOnTheClient) {
    FloorItem item;
    item.kind = 1;
    item.itemId = catalog.weapons.at(2).id;
    item.rarity = 3;
    item.magazine = 5;
    item.count = 1;
    item.uid = 40;
    item.position = glm::vec3(1.0f, 2.0f, 3.0f);
    server->floorItems.push_back(item);
    FloorItem ammo;
    ammo.ammoClass = "heavy";
    ammo.ammoAmount = 6;
    ammo.uid = 41;
    server->floorItems.push_back(ammo);
    deliver();
    ASSERT_EQ(client->floorItems.size(), 2u);
    EXPECT_EQ(client->floorItems[0].uid, 40);
    EXPECT_EQ(client->floorItems[0].itemId, item.itemId);
    EXPECT_EQ(client->floorItems[0].rarity, 3);
    EXPECT_EQ(client->floorItems[1].ammoClass, "heavy");
    EXPECT_EQ(client->floorItems[1].ammoAmount, 6);

    server->floorItems[1].ammoAmount = 2; // announced again with its new amount
    server->floorItems[1].announced = false;
    server->floorItems[1].position = glm::vec3(50.0f);
    deliver();
    ASSERT_EQ(client->floorItems.size(), 2u);
    EXPECT_EQ(client->floorItems[1].ammoAmount, 2);
    EXPECT_NE(client->floorItems[1].position, glm::vec3(50.0f));

    server->removeFloorItem(0);
    deliver();
    ASSERT_EQ(client->floorItems.size(), 1u);
    EXPECT_EQ(client->floorItems[0].uid, 41);
}

TEST_F(Pair, HitsAndEliminationsGiveTheClientsFeedback) {
    server->encodeFighterDamaged(0, 1, 23.5f, true, false, glm::vec3(0.0f, 1.0f, 0.0f));
    server->encodeFighterDamaged(1, 0, 10.2f, false, true, glm::vec3(0.0f));
    server->encodeElimination(2, 1, "F1 eliminated F2");
    server->encodeElimination(1, 0, "F0 eliminated F1");
    deliver();
    ASSERT_GE(client->damageTexts.size(), 2u);
    EXPECT_EQ(client->damageTexts[0].text, "24");
    EXPECT_EQ(client->damageTexts[0].colour, glm::vec4(1.0f, 0.85f, 0.2f, 1.0f));
    EXPECT_FLOAT_EQ(client->damageTexts[0].scale, 1.3f);
    EXPECT_EQ(client->damageTexts[1].text, "ELIMINATED F2");
    EXPECT_FLOAT_EQ(client->fighters[0].hurtTimer, 0.25f);
    EXPECT_FLOAT_EQ(client->hurtFlash, 0.5f); // the local fighter was hit
    ASSERT_EQ(client->feed.size(), 2u);
    EXPECT_EQ(client->feed[0].text, "F0 eliminated F1");
    EXPECT_EQ(client->feed[0].mine, 1);
}

TEST_F(Pair, BadRecordsAreDroppedWhole) {
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {0},
        {14, 1, 2},
        {12, 7, 1},                          // cut after the victim and attacker
        {12, 9, 1, 0, 0, 0x20, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // victim 9 of 3
        {13, 5, 1, 0},                       // victim out of range
        {7, 3},                              // chest 3 of none
    };
    for (const std::vector<std::uint8_t>& record : bad)
        client->applyEvent(record.data(), record.size());
    // A hit with a NaN amount is dropped whole: no hurt timer.
    Net::Writer writer;
    writer.u8(12);
    writer.varint(0);
    writer.signedVarint(2);
    writer.f32(std::numeric_limits<float>::quiet_NaN());
    writer.u8(0);
    writer.vec3(glm::vec3(0.0f));
    client->applyEvent(writer.bytes.data(), writer.bytes.size());
    EXPECT_FLOAT_EQ(client->fighters[0].hurtTimer, 0.0f);
    EXPECT_TRUE(client->feed.empty());
    EXPECT_TRUE(client->damageTexts.empty());
}

TEST_F(Pair, SnapshotsQuantiseAndApply) {
    Fighter& f = server->fighters[0];
    f.state = StateOnFoot;
    f.position = glm::vec3(10.0f, 2.0f, -7.5f);
    f.velocity = glm::vec3(250.0f, -0.03f, 1.0f);
    f.yaw = -90.0f;
    f.bodyYaw = 360.0f;
    f.pitch = -12.34f;
    f.health = 100.4f;
    f.shield = -3.0f;
    f.eliminations = 300;
    server->fighters[1].wood = 77;
    server->fighters[1].selectedSlot = 0;
    server->matchTime = 12.0f;
    server->stormRadius = 800.0f;
    const std::vector<std::uint8_t> bytes = snapshot(1, 5);
    ASSERT_TRUE(client->applySnapshot(bytes.data(), bytes.size()));
    ASSERT_EQ(client->snapshots.size(), 1u);
    const FighterSnap& snap = client->snapshots.back().fighters[0];
    EXPECT_FLOAT_EQ(snap.velocity.x, 200.0f); // 3200 sixteenths
    EXPECT_FLOAT_EQ(snap.velocity.y, 0.0f);
    EXPECT_NEAR(snap.yaw, 269.99f, 0.01f); // 49151 of 65535
    EXPECT_FLOAT_EQ(snap.bodyYaw, 0.0f);
    EXPECT_NEAR(snap.pitch, -12.3f, 1e-4f);
    EXPECT_EQ(snap.position, glm::vec3(10.0f, 2.0f, -7.5f));
    EXPECT_FLOAT_EQ(client->fighters[0].health, 100.0f);
    EXPECT_FLOAT_EQ(client->fighters[0].shield, 0.0f);
    EXPECT_EQ(client->fighters[0].eliminations, 255);
    EXPECT_EQ(client->fighters[0].state, StateOnFoot);
    EXPECT_EQ(client->fighters[1].wood, 77); // the receiver's own block
    EXPECT_FLOAT_EQ(client->stormRadius, 800.0f);
    EXPECT_FLOAT_EQ(client->snapshots.back().time, 12.0f);

    // A stale tick changes nothing and is not an error.
    server->stormRadius = 100.0f;
    const std::vector<std::uint8_t> stale = snapshot(1, 5);
    EXPECT_TRUE(client->applySnapshot(stale.data(), stale.size()));
    EXPECT_FLOAT_EQ(client->stormRadius, 800.0f);
    EXPECT_EQ(client->snapshots.size(), 1u);
}

TEST_F(Pair, SnapshotRefusalsAndTheFrameLimit) {
    std::vector<std::uint8_t> bytes = snapshot(1, 1);
    bytes.resize(bytes.size() - 3);
    EXPECT_FALSE(client->applySnapshot(bytes.data(), bytes.size()));
    EXPECT_TRUE(client->snapshots.empty());
    bytes = snapshot(1, 2);
    bytes[0] = 12;
    EXPECT_FALSE(client->applySnapshot(bytes.data(), bytes.size()));
    client->fighters.pop_back(); // built from another start: another fighter count
    bytes = snapshot(1, 3);
    EXPECT_FALSE(client->applySnapshot(bytes.data(), bytes.size()));
    client->fighters.push_back(Fighter{});
    for (std::uint32_t tick = 10; tick < 41; ++tick) {
        server->matchTime = static_cast<float>(tick);
        bytes = snapshot(-1, tick);
        ASSERT_TRUE(client->applySnapshot(bytes.data(), bytes.size()));
    }
    ASSERT_EQ(client->snapshots.size(), 30u);
    EXPECT_FLOAT_EQ(client->snapshots.front().time, 11.0f); // the 31st dropped the oldest
}

TEST_F(Pair, AHundredFightersFitInFourKilobytes) {
    setFighters(100);
    for (Fighter& f : server->fighters) {
        f.state = StateGlide;
        f.position = glm::vec3(1234.5f, 300.25f, -987.75f);
        f.velocity = glm::vec3(-150.0f, -40.0f, 199.0f);
        f.health = 100.0f;
        f.shield = 100.0f;
        f.car = 12;
    }
    EXPECT_LT(snapshot(3, 100000).size(), 4096u);
}

TEST_F(Pair, TheClientFrameInterpolatesBehindTheNewestSnapshot) {
    server->matchTime = 10.0f;
    server->fighters[0].yaw = 350.0f;
    std::vector<std::uint8_t> bytes = snapshot(1, 1);
    ASSERT_TRUE(client->applySnapshot(bytes.data(), bytes.size()));
    client->clientTick(0.016f, FighterInput{});
    EXPECT_FLOAT_EQ(client->playbackTime, 9.9f);
    EXPECT_NEAR(client->fighters[0].yaw, 350.0f, 0.01f); // one frame: w = 1 on the newest

    server->matchTime = 10.1f;
    server->fighters[0].yaw = 10.0f;
    bytes = snapshot(1, 2);
    ASSERT_TRUE(client->applySnapshot(bytes.data(), bytes.size()));
    client->playbackTime = 10.05f; // halfway between the two frames, within the jump limit of the target 10.0
    client->clientTick(0.0f, FighterInput{});
    EXPECT_NEAR(std::fmod(client->fighters[0].yaw + 360.0f, 360.0f), 0.0f, 0.05f); // the short way round
}

} // namespace
