// The network form of movement: quantized input, byte layouts of input and
// snapshot, the stance byte, and messages that are short or not finite.

#include "core/netcodec/NetCodec.h"
#include "physics/CharacterMovement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CM = CharacterMovement;

TEST(MovementNet, InputIsQuantizedAlikeOnBothEnds) {
    CM::MoveInput input;
    input.moveX = 1.0f;
    input.moveZ = 1.0f;
    input.flags = 0xFF;
    input.yaw = -90.0f;
    CM::MoveInput local = input;
    CM::quantizeInput(local);
    EXPECT_EQ(local.moveX, 90.0f / 127.0f);
    EXPECT_EQ(local.moveZ, 90.0f / 127.0f);
    EXPECT_EQ(local.flags, 0x3F);
    EXPECT_NEAR(local.yaw, 270.0f, 0.006f);

    Net::Writer w;
    CM::writeInput(w, input);
    ASSERT_EQ(w.bytes.size(), 5u);
    EXPECT_EQ(w.bytes[0], 127); // the writer clamps each axis, it does not shorten the vector
    EXPECT_EQ(w.bytes[2], 0xFF);
    Net::Reader r(w.bytes);
    const CM::MoveInput remote = CM::readInput(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(remote.flags, 0x3F);
    EXPECT_NEAR(remote.yaw, 270.0f, 0.006f);

    // (yaw in, yaw after quantizing)
    const float yaws[][2] = {{360.0f, 0.0f}, {-90.0f, 270.0f}, {725.0f, 5.0f}, {-0.0f, 0.0f}};
    for (const auto& y : yaws) {
        CM::MoveInput q;
        q.yaw = y[0];
        CM::quantizeInput(q);
        EXPECT_NEAR(q.yaw, y[1], 0.006f) << y[0];
        CM::MoveInput twice = q;
        CM::quantizeInput(twice);
        EXPECT_EQ(twice.yaw, q.yaw) << "quantizing is stable";
    }
}

TEST(MovementNet, SnapshotBytes) {
    CM::Snapshot s;
    s.position = glm::vec3(1, 2, 3);
    s.velocity = glm::vec3(-1, 0.5f, 4);
    s.grounded = 1;
    s.prone = 1;
    s.launchTime = 0.4f;
    s.from = glm::vec3(7);
    // (mode, cooldown, cooldown byte, bytes in all)
    const struct {
        CM::Mode mode;
        float cooldown;
        std::uint8_t byte;
        std::size_t size;
    } cases[] = {{CM::Mode::Walking, 3.0f, 255, 27},  {CM::Mode::Falling, -0.1f, 0, 27},
                 {CM::Mode::Sliding, 0.604f, 60, 31}, {CM::Mode::Mantling, 0.0f, 0, 55},
                 {CM::Mode::Ladder, 2.55f, 255, 55},  {CM::Mode::Gliding, 0.01f, 1, 31}};
    for (const auto& k : cases) {
        s.mode = std::uint8_t(k.mode);
        s.modeTime = 0.25f;
        s.slideCooldownLeft = k.cooldown;
        Net::Writer w;
        CM::writeSnapshot(w, s);
        ASSERT_EQ(w.bytes.size(), k.size) << int(k.mode);
        EXPECT_EQ(w.bytes[24], 0x05); // grounded | prone << 2
        EXPECT_EQ(w.bytes[25], std::uint8_t(k.mode));
        EXPECT_EQ(w.bytes[std::uint8_t(k.mode) > 1 ? 30 : 26], k.byte) << int(k.mode);
        Net::Reader r(w.bytes);
        const CM::Snapshot back = CM::readSnapshot(r);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(back.position, s.position);
        EXPECT_EQ(back.velocity, s.velocity);
        EXPECT_EQ(back.launchTime, 0.0f);
        EXPECT_EQ(back.slideCooldownLeft, float(k.byte) / 100.0f);
        EXPECT_EQ(back.modeTime, std::uint8_t(k.mode) > 1 ? 0.25f : 0.0f);
        const bool ends = k.mode == CM::Mode::Mantling || k.mode == CM::Mode::Ladder;
        EXPECT_EQ(back.from, ends ? s.from : glm::vec3(0));
    }
}

TEST(MovementNet, BadSnapshotsAreFlagged) {
    CM::Snapshot s;
    s.mode = std::uint8_t(CM::Mode::Ladder);
    Net::Writer w;
    CM::writeSnapshot(w, s);
    for (std::size_t cut = 0; cut < w.bytes.size(); ++cut) {
        Net::Reader r(w.bytes.data(), cut);
        CM::readSnapshot(r);
        EXPECT_TRUE(r.error) << cut;
    }
    // A mode byte above 6 reads as gliding, with its mode time.
    Net::Writer high;
    for (int i = 0; i < 6; ++i) {
        high.f32(0.0f);
    }
    high.u8(0);
    high.u8(200);
    high.f32(0.5f);
    high.u8(0);
    Net::Reader r(high.bytes);
    const CM::Snapshot glide = CM::readSnapshot(r);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(glide.mode, std::uint8_t(CM::Mode::Gliding));
    EXPECT_EQ(glide.modeTime, 0.5f);
    // Numbers that are not finite never reach a character.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        for (int field = 0; field < 7; ++field) {
            CM::Snapshot t;
            t.mode = std::uint8_t(CM::Mode::Sliding);
            float* slots[7] = {&t.position.x, &t.position.z, &t.velocity.y, &t.modeTime,
                               &t.velocity.x, &t.position.y, &t.velocity.z};
            *slots[field] = bad;
            Net::Writer b;
            CM::writeSnapshot(b, t);
            Net::Reader rb(b.bytes);
            CM::readSnapshot(rb);
            EXPECT_TRUE(rb.error) << field;
        }
    }
}

TEST(MovementNet, StanceByteAndModeNames) {
    CharacterMovementComponent m;
    m.state.crouched = 1;
    m.state.mode = std::uint8_t(CM::Mode::Sliding);
    EXPECT_EQ(CM::packStance(&m), 0x14);
    EXPECT_EQ(CM::packStance(nullptr), 0);
    CharacterMovementComponent other;
    other.unpackStance(0x14);
    EXPECT_EQ(other.state.crouched, 1);
    EXPECT_EQ(other.state.mode, 2);
    other.unpackStance(std::uint8_t(7u << 3));
    EXPECT_EQ(other.state.mode, std::uint8_t(CM::Mode::Gliding));
    EXPECT_EQ(other.state.crouched, 0);
    EXPECT_STREQ(CM::modeName(5), "ladder");
    EXPECT_STREQ(CM::modeName(7), "walking");
    EXPECT_STREQ(CM::modeName(255), "walking");
}
