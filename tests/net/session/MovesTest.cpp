// Moves: quantised inputs, the server's reading of moves messages with gaps
// and repeats, and the move budget.

#include "net/session/Play.h"

#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "physics/CharacterMovement.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

namespace {

CharacterMovement::MoveInput input(float x, float z, std::uint8_t flags, float yaw) {
    CharacterMovement::MoveInput in;
    in.moveX = x;
    in.moveZ = z;
    in.flags = flags;
    in.yaw = yaw;
    return in;
}

/// A moves message of `count` moves from `first`; move i has moveX = i / 127.
std::vector<std::uint8_t> moves(std::uint32_t acked, std::uint32_t first, int count) {
    Net::Writer w;
    w.varint(acked);
    w.u32(1234);
    w.u8(std::uint8_t(count));
    w.varint(first);
    for (int i = 0; i < count; ++i) {
        CharacterMovement::writeInput(w, input(float(first + i - 90) / 127.0f, 0, 1, 0));
    }
    return w.bytes;
}

} // namespace

TEST(Moves, InputsAreQuantisedToTheWire) {
    const struct {
        float x, z, yaw;
        float qx, qz, qyaw;
    } cases[] = {{1, 1, 0, 90 / 127.0f, 90 / 127.0f, 0},
                 {0, 0, 360, 0, 0, 0},
                 {0, 0, 359.999f, 0, 0, 360},
                 {0, 0, -90, 0, 0, 49151 / 65535.0f * 360.0f}};
    for (const auto& c : cases) {
        CharacterMovement::MoveInput in = input(c.x, c.z, 0xFF, c.yaw);
        CharacterMovement::quantizeInput(in);
        EXPECT_FLOAT_EQ(in.moveX, c.qx);
        EXPECT_FLOAT_EQ(in.moveZ, c.qz);
        EXPECT_NEAR(in.yaw, c.qyaw, 1e-3f) << c.yaw;
        EXPECT_EQ(in.flags, 0x3F);
    }
    EXPECT_NEAR(90 / 127.0f, 0.70866f, 1e-5f);
}

TEST(Moves, GapsAreFilledOnceWithTheLastInput) {
    GameNet::Driver d;
    Scene scene;
    GameWorld world;
    GameNet::Peer peer;
    peer.hasMove = true;
    peer.lastMove = 90;
    peer.lastSnapshotSent = 20;
    peer.ackedSnapshot = 10;
    peer.moveBudget = 30;
    peer.lastInput = input(0.5f, 0, 0, 0);
    const std::vector<std::uint8_t> message = moves(15, 100, 3);

    Net::Reader r(message);
    GameNet::readMoves(d, scene, world, peer, r);
    EXPECT_EQ(d.movesPlayed, 11u) << "8 gap moves (91..98, not 99), then 100..102";
    EXPECT_EQ(peer.lastMove, 102u);
    EXPECT_EQ(peer.ackedSnapshot, 15u);
    EXPECT_EQ(peer.clientTime, 1234u);
    EXPECT_DOUBLE_EQ(peer.moveBudget, 19.0);
    EXPECT_FLOAT_EQ(peer.lastInput.moveX, 12 / 127.0f);
    EXPECT_EQ(peer.lastInput.flags, 0) << "the one-shot press is not repeated";

    Net::Reader again(message);
    GameNet::readMoves(d, scene, world, peer, again);
    EXPECT_EQ(d.movesPlayed, 11u) << "played already";

    // Acknowledgements: beyond the last snapshot sent is ignored; 0 asks for a full snapshot.
    const std::vector<std::uint8_t> tooNew = moves(25, 103, 0);
    Net::Reader t(tooNew);
    GameNet::readMoves(d, scene, world, peer, t);
    EXPECT_EQ(peer.ackedSnapshot, 15u);
    const std::vector<std::uint8_t> reset = moves(0, 103, 0);
    Net::Reader z(reset);
    GameNet::readMoves(d, scene, world, peer, z);
    EXPECT_EQ(peer.ackedSnapshot, 0u);

    // A first message decides where counting begins.
    GameNet::Peer fresh;
    fresh.moveBudget = 30;
    Net::Reader f(message);
    GameNet::readMoves(d, scene, world, fresh, f);
    EXPECT_EQ(d.movesPlayed, 14u);

    // A cut message plays the moves read before the cut.
    GameNet::Peer cut;
    cut.moveBudget = 30;
    std::vector<std::uint8_t> shortMessage = moves(0, 1, 3);
    shortMessage.resize(shortMessage.size() - 3);
    Net::Reader c(shortMessage);
    GameNet::readMoves(d, scene, world, cut, c);
    EXPECT_EQ(cut.lastMove, 2u);
}

TEST(Moves, TheBudgetRefusesMovesFasterThanRealTime) {
    GameNet::Driver d;
    Scene scene;
    GameWorld world;
    GameNet::Peer peer;
    peer.moveBudget = 0.4;
    GameNet::playMove(d, scene, world, peer, input(1, 0, 0, 0));
    EXPECT_EQ(d.movesRefused, 1u);
    EXPECT_EQ(d.movesPlayed, 0u);
    EXPECT_DOUBLE_EQ(peer.moveBudget, 0.4);

    d.mode = GameNet::Mode::Server;
    d.peerRecords[1].moveBudget = 0.0;
    GameNet::advance(d, 1.0f / 60.0f);
    EXPECT_NEAR(d.peerRecords[1].moveBudget, 1.05, 1e-6);
    GameNet::advance(d, 10.0f);
    EXPECT_DOUBLE_EQ(d.peerRecords[1].moveBudget, 30.0);
}

TEST(Moves, TheClientsMovesMessage) {
    GameNet::Driver d;
    EXPECT_EQ(GameNet::lastMoveSequence(d), 0u);
    for (std::uint32_t i = 0; i < 12; ++i) {
        GameNet::PredictedMove move;
        move.sequence = d.nextMoveSequence++;
        move.input = input(float(i) / 127.0f, 0, 0, 90);
        d.moveHistory.push_back(move);
    }
    EXPECT_EQ(GameNet::lastMoveSequence(d), 12u);
    const std::vector<std::uint8_t> bytes = GameNet::writeMoves(d, 7, 500, 2);
    Net::Reader r(bytes.data() + 1, bytes.size() - 1);
    EXPECT_EQ(r.varint(), 7u);
    EXPECT_EQ(r.u32(), 500u);
    EXPECT_EQ(r.u8(), 8) << "at least minMovesPerMessage";
    EXPECT_EQ(r.varint(), 5u);
    EXPECT_EQ(r.remaining(), 8u * 5u);
    GameNet::resetPrediction(d);
    EXPECT_TRUE(d.moveHistory.empty());
    EXPECT_EQ(GameNet::correctionDistance(d), 0.0f);
}

TEST(Moves, APredictedFrameAddsOneMovePerStep) {
    Physics physics;
    physics.addBox(glm::vec3(20, 1, 20), glm::vec3(0, -1, 0), glm::quat(1, 0, 0, 0), BodyDesc{});
    CharacterComponent character;
    character.controllerId = physics.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, 0.3f, 1, 0xFF);
    TransformComponent transform;
    GameNet::Driver d;
    d.settings.extraPredictionSteps = 2;
    d.correctionOffset = {0, 0, 0.5f};
    GameNet::predictMove(d, physics, character, transform, nullptr, input(1, 1, 1, 0));
    ASSERT_EQ(d.moveHistory.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.moveHistory[i].sequence, i + 1);
        EXPECT_EQ(d.moveHistory[i].input.flags & 1, i == 0 ? 1 : 0) << "only the first step sees the press";
        EXPECT_FLOAT_EQ(d.moveHistory[i].input.moveX, 90 / 127.0f);
    }
    EXPECT_EQ(GameNet::lastMoveSequence(d), 3u);
    EXPECT_GT(d.moveHistory[2].state.position.x, d.moveHistory[0].state.position.x) << "the steps moved the pawn";
    EXPECT_NEAR(transform.position.z - d.moveHistory[2].state.position.z, 0.5f, 1e-4f) << "drawn at the offset";
    for (int i = 0; i < 120; ++i) {
        GameNet::predictMove(d, physics, character, transform, nullptr, input(0, 0, 0, 0));
    }
    EXPECT_EQ(d.moveHistory.size(), 300u);
    EXPECT_EQ(d.moveHistory.back().sequence, 363u);
}
