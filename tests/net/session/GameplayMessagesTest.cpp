// The gameplay message catalogue: every kind of both directions written and
// read back field for field, every cut of it refused, a few exact byte
// strings, the list limits and the float checks.

#include "net/session/GameplayMessages.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <tuple>

namespace {

using namespace GameNet;
using Bytes = std::vector<std::uint8_t>;

std::set<int> requestKinds, updateKinds;

template <class M> void checkRoundTrip(const M& message) {
    const Net::Writer w = writeGameplay(message);
    const std::string name = "kind " + std::to_string(int(M::kind));
    ASSERT_GE(w.bytes.size(), 2u) << name;
    EXPECT_EQ(w.bytes[0], 33) << name;
    EXPECT_EQ(w.bytes[1], std::uint8_t(M::kind)) << name;
    Net::Reader r(w.bytes.data() + 2, w.bytes.size() - 2);
    M back;
    EXPECT_TRUE(readGameplay(r, back)) << name;
    EXPECT_EQ(r.remaining(), 0u) << name;
    if constexpr (std::is_same_v<M, BodyReport>) {
        EXPECT_GT(std::fabs(glm::dot(back.rotation, message.rotation)), 0.9999f); // 32-bit rotations are near
        back.rotation = message.rotation;
    }
    EXPECT_TRUE(back == message) << name;
    for (std::size_t cut = 2; cut < w.bytes.size(); ++cut) {
        Net::Reader c(w.bytes.data() + 2, cut - 2);
        M partial;
        EXPECT_FALSE(readGameplay(c, partial)) << name << " cut at " << cut;
    }
    Net::Reader any(w.bytes.data() + 2, w.bytes.size() - 2);
    if constexpr (std::is_same_v<std::decay_t<decltype(M::kind)>, GameplayRequestKind>) {
        requestKinds.insert(int(M::kind));
        EXPECT_TRUE(readAnyRequest(std::uint8_t(M::kind), any)) << name;
    } else {
        updateKinds.insert(int(M::kind));
        EXPECT_TRUE(readAnyUpdate(std::uint8_t(M::kind), any)) << name;
    }
}

Bytes bytesOf(const Net::Writer& w) {
    return w.bytes;
}

} // namespace

TEST(GameplayMessages, EveryKindRoundTripsFieldForField) {
    const glm::vec3 a(1.5f, -2.0f, 3.25f), b(-0.5f, 8.0f, 0.125f);
    SpawnActorUpdate pickup;
    pickup.uid = 2000003;
    pickup.spawnKind = 1;
    pickup.item = "medkit";
    pickup.count = 2;
    pickup.ammo = -1;
    pickup.position = a;
    pickup.requireUse = 1;
    pickup.respawnSeconds = 30;
    SpawnActorUpdate piece;
    piece.uid = 2000004;
    piece.spawnKind = 2;
    piece.pieceType = "Wall";
    piece.material = 2;
    piece.cellX = -3;
    piece.cellY = 1;
    piece.cellZ = 70000;
    piece.direction = 3;
    piece.buildArea = 12;
    piece.position = a;
    piece.rotation = {0, 90, 0};
    piece.scale = {4, 4, 0.2f};
    piece.health = 150;
    piece.maxHealth = 200;
    piece.built = 0.5f;
    piece.editMask = 0x1FF;
    piece.team = 2;
    piece.grounded = 1;
    SpawnActorUpdate bot;
    bot.uid = 2000005;
    bot.spawnKind = 3;
    bot.name = "Bot 5";
    bot.position = b;
    bot.yaw = 270;
    bot.team = 1;
    bot.items = {{"rifle", 1}, {"ammo_light", 60}};
    AbilityStateUpdate abilities;
    abilities.actor = 1000001;
    abilities.acknowledgedKey = 65535;
    abilities.flags = 1;
    abilities.team = 3;
    abilities.attributes = {{"Health", 75.5f}, {"Shield", 0}};
    abilities.effects = {{"Burning", 9, 3, 2.5f, 1}, {"Regen", 300, 1, -1, 2}};
    abilities.effectTags = {"State.Burning"};
    abilities.grantedTags = {"Class.Scout", "Team.Red"};
    abilities.running = {{"Dash", 2}};
    abilities.cooldowns = {{"Dash", 3}};
    InventoryStateUpdate inventory;
    inventory.actor = 1000001;
    inventory.acknowledgedShot = 300;
    inventory.selected = 1;
    inventory.slots = {{"rifle", 1, 30}, {"", 0, -1}};
    inventory.pools = {{"ammo_light", 90}};
    inventory.reloading = 1;
    inventory.reloadLeft = 1.5f;
    inventory.useLeft = -1;
    ShotResult hit;
    hit.shotId = 77;
    hit.accepted = 1;
    hit.hits = 2;
    hit.damage = 48;
    hit.killed = 1;
    ShotResult refused;
    refused.shotId = 78;
    refused.reason = "rate";
    FireEffects hitscan{2000005, "pistol", a, b, 0, {}};
    FireEffects rocket{1000002, "launcher", a, b, 1, {0, 0, 40}};
    ZoneStateUpdate waiting{7, 2, 1, 28, 0, 0, 10, -10, 150, 100, 150, 0, 0};
    ZoneStateUpdate shrinking{7, 2, 2, 14, 0, 0, 10, -10, 150, 100, 0, 0, 0};

    const auto messages = std::make_tuple(
        ActivateAbilityRequest{513, 1000001, "Dash", 42, 1234}, CancelAbilityRequest{1000001, "Block"},
        ReleaseAbilityRequest{1000001, "Charge", 1.25f},
        ShotRequest{300, a, b, 1, 1234, 0xDEADBEEF, 2.5f}, ItemActionRequest{2, 3, 5}, InteractRequest{17},
        BuildRequest{"Ramp", 255, a, 90}, EditPieceRequest{2000004, 0x101}, SeatRequest{0, -1},
        LeaveCarrierRequest{}, BodyReport{2000009, a, glm::normalize(glm::quat(0.9f, 0.1f, -0.3f, 0.2f)), b},
        AbilityAnswer{513, 0, "cooldown"}, abilities, inventory, HeldItemUpdate{1000002, "rifle"},
        DamageNotice{1000002, 0, 25, "Bullet", 75, a, 3}, DeathNotice{1000002, 1000001, b},
        ReviveNotice{1000002}, hit, refused, hitscan, rocket, pickup, piece, bot, DestroyActorNotice{33},
        PickupStateUpdate{2000003, 1, 2}, LootOpenedUpdate{44, 1}, PieceStateUpdate{2000004, 150, 200, 0.5f, 3, 2},
        PieceDestroyedNotice{2000004}, waiting, shrinking, VehicleSeatsUpdate{55, {1000001, 0, 1000002}},
        CarrierRidersUpdate{56, {}}, BodyAuthorityUpdate{2000009, 3}, JointBrokenNotice{57},
        RequestRefused{"build", "too far"});
    std::apply([](const auto&... m) { (checkRoundTrip(m), ...); }, messages);
    EXPECT_EQ(requestKinds.size(), 11u);
    EXPECT_EQ(updateKinds.size(), 21u);
}

TEST(GameplayMessages, GoldenBytes) {
    const struct {
        const char* what;
        Bytes bytes;
        Bytes expected;
    } cases[] = {
        {"leave the vehicle", bytesOf(writeGameplay(SeatRequest{0, -1})), {33, 9, 0, 1}},
        {"body authority", bytesOf(writeGameplay(BodyAuthorityUpdate{300, 3})), {33, 19, 0xAC, 0x02, 3, 0, 0, 0}},
        {"refused shot", bytesOf(writeGameplay(ShotResult{7, 0, "rate", 9, 9, 9})), {33, 8, 7, 0, 4, 'r', 'a', 't', 'e'}},
        {"activation key low byte first", bytesOf(writeGameplay(ActivateAbilityRequest{0x0201, 5, "A", 0, 3})),
         {33, 1, 0x01, 0x02, 5, 1, 'A', 0, 3}},
        {"revive", bytesOf(writeGameplay(ReviveNotice{1000000})), {33, 7, 0xC0, 0x84, 0x3D}},
        {"item drop", bytesOf(writeGameplay(ItemActionRequest{2, 1, -1})), {33, 5, 2, 2, 1}},
        {"leave carrier", bytesOf(writeGameplay(LeaveCarrierRequest{})), {33, 10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.bytes, c.expected) << c.what;
    }
}

TEST(GameplayMessages, ReadersCutListsAndRefuseBadFloats) {
    // A uid list of 70 keeps 64 and stops reading there.
    Net::Writer w;
    w.varint(55);
    w.varint(70);
    for (int i = 0; i < 70; ++i) {
        w.varint(std::uint64_t(i + 1));
    }
    Net::Reader r(w.bytes);
    VehicleSeatsUpdate seats;
    EXPECT_TRUE(readGameplay(r, seats));
    EXPECT_EQ(seats.uids.size(), 64u);
    EXPECT_EQ(r.remaining(), 6u);

    // A non-finite float marks the message as cut; a shot's floats travel raw.
    BuildRequest build{"Wall", 0, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0};
    const Net::Writer badBuild = writeGameplay(build);
    Net::Reader b(badBuild.bytes.data() + 2, badBuild.bytes.size() - 2);
    BuildRequest readBuild;
    EXPECT_FALSE(readGameplay(b, readBuild));
    ShotRequest shot;
    shot.spread = std::numeric_limits<float>::infinity();
    const Net::Writer rawShot = writeGameplay(shot);
    Net::Reader s(rawShot.bytes.data() + 2, rawShot.bytes.size() - 2);
    ShotRequest readShot;
    EXPECT_TRUE(readGameplay(s, readShot));
    EXPECT_TRUE(std::isinf(readShot.spread));

    // Kinds beyond the catalogue and unknown spawn kinds are refused.
    const Bytes empty = {0, 0, 0, 0};
    Net::Reader k1(empty), k2(empty), k3(empty);
    EXPECT_FALSE(readAnyRequest(12, k1));
    EXPECT_FALSE(readAnyUpdate(22, k2));
    EXPECT_FALSE(readAnyUpdate(0, k3));
    const Bytes badSpawn = {5, 4};
    Net::Reader sp(badSpawn);
    SpawnActorUpdate spawn;
    EXPECT_FALSE(readGameplay(sp, spawn));

    // A zone that is shrinking ends after the two radii.
    ZoneStateUpdate shrinking{7, 2, 2, 14, 0, 0, 10, -10, 150, 100, 1, 2, 3};
    const Net::Writer zone = writeGameplay(shrinking);
    EXPECT_EQ(zone.bytes.size(), 2u + 1 + 1 + 1 + 4 * 7);
}
