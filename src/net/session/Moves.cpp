// Movement prediction and server move processing.
//
// The client steps its own pawn once per frame with a quantised input and
// keeps each step as a numbered move (the input and the state after it). Its
// moves messages repeat recent moves, so the server may receive a move twice
// or miss some: it plays each sequence once (`lastMove` only grows) and fills
// a gap of lost moves with the last input it saw, at most eight of them, so a
// short loss costs the pawn nothing and a long one is not replayed in a burst.
//
// Every move a server plays, gap moves included, is taken from the peer's
// move budget, which grows with real time (1.05 moves per 1/60 s by default)
// and is capped, so a client that sends moves faster than real time has the
// extra ones refused instead of running faster than everybody else.

#include "net/session/Session.h"

#include "core/netcodec/NetCodec.h"
#include "net/session/MovesMessage.h"
#include "gameplay/GameFramework.h"
#include "gameplay/GameWorld.h"
#include "physics/CharacterMovement.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <chrono>
#include <cmath>

namespace GameNet {

namespace {

constexpr float moveStep = 0.016666668f;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool predictMove(Driver& d, Physics& physics, CharacterComponent& character, TransformComponent& transform,
                 CharacterMovementComponent* movement, const CharacterMovement::MoveInput& given) {
    CharacterMovement::MoveInput input = given;
    CharacterMovement::quantizeInput(input);
    bool first = false;
    for (std::int32_t step = 0; step <= std::max(d.settings.extraPredictionSteps, 0); ++step) {
        const bool result = CharacterMovement::simulate(physics, character, transform.position, movement, input,
                                                        d.settings.predictionTimeScale * moveStep);
        if (step == 0) {
            first = result;
        }
        PredictedMove move;
        move.sequence = d.nextMoveSequence++;
        move.input = input;
        move.state = CharacterMovement::captureState(physics, character, movement);
        d.moveHistory.push_back(move);
        input.flags &= std::uint8_t(~1u);
    }
    while (d.moveHistory.size() > 300) {
        d.moveHistory.pop_front();
    }
    transform.position += d.correctionOffset;
    return first;
}

std::uint32_t lastMoveSequence(const Driver& d) {
    return d.nextMoveSequence == 0 ? 0 : d.nextMoveSequence - 1;
}

void resetPrediction(Driver& d) {
    d.moveHistory.clear();
    d.correcting = false;
    d.correctionOffset = glm::vec3(0.0f);
}

float correctionDistance(const Driver& d) {
    return glm::length(d.correctionOffset);
}

std::vector<std::uint8_t> writeMoves(const Driver& d, std::uint32_t ackedSnapshot, std::uint32_t clientTimeMs,
                                     std::size_t newMoves) {
    std::size_t count = std::max(newMoves, std::size_t(std::max(d.settings.minMovesPerMessage, 0)));
    count = std::min({count, std::size_t(48), d.moveHistory.size()});
    Net::Writer writer;
    writer.u8(2);
    writer.varint(ackedSnapshot);
    writer.u32(clientTimeMs);
    writer.u8(std::uint8_t(count));
    const std::size_t first = d.moveHistory.size() - count;
    writer.varint(count > 0 ? d.moveHistory[first].sequence : 0);
    for (std::size_t i = first; i < d.moveHistory.size(); ++i) {
        CharacterMovement::writeInput(writer, d.moveHistory[i].input);
    }
    return std::move(writer.bytes);
}

void playMove(Driver& d, Scene& scene, GameWorld& world, Peer& peer, const CharacterMovement::MoveInput& input) {
    if (peer.moveBudget < 1.0) {
        ++d.movesRefused;
        return;
    }
    peer.moveBudget -= 1.0;
    ++d.movesPlayed;
    peer.lastInput = input;
    peer.lastInput.flags &= std::uint8_t(~1u);
    if (!d.settings.serverMoves || !world.physics) {
        return;
    }
    const entt::entity pawn = scene.findByUid(peer.pawn);
    auto* character = pawn != entt::null ? scene.registry.try_get<CharacterComponent>(pawn) : nullptr;
    auto* transform = pawn != entt::null ? scene.registry.try_get<TransformComponent>(pawn) : nullptr;
    if (character == nullptr || transform == nullptr || character->ragdollId >= 0) {
        return;
    }
    if (character->view == CharacterComponent::ViewFirstPerson) {
        character->yaw = input.yaw;
    }
    if (world.runtime &&
        (world.runtime->vehicleOf(pawn) != entt::null || world.runtime->carrierOf(pawn) != entt::null)) {
        return;
    }
    CharacterMovement::simulate(*world.physics, *character, transform->position,
                                scene.registry.try_get<CharacterMovementComponent>(pawn), input, moveStep);
}

void readMoves(Driver& d, Scene& scene, GameWorld& world, Peer& peer, Net::Reader& reader) {
    MovesMessage message;
    readMovesMessage(reader, message);
    if (!message.headerRead) {
        return;
    }
    if (message.acknowledged == 0) {
        peer.ackedSnapshot = 0;
    } else if (message.acknowledged > peer.ackedSnapshot && message.acknowledged <= peer.lastSnapshotSent) {
        peer.ackedSnapshot = std::uint32_t(message.acknowledged);
    }
    peer.clientTime = message.clientTimeMs;
    peer.lastHeard = steadySeconds();
    for (std::size_t n = 0; n < message.inputs.size(); ++n) {
        const auto sequence = std::uint32_t(message.firstSequence + n);
        if (!peer.hasMove) {
            peer.hasMove = true;
            peer.lastMove = sequence - 1;
        }
        if (sequence <= peer.lastMove) {
            continue;
        }
        const std::uint32_t missing = sequence - peer.lastMove - 1;
        for (std::uint32_t gap = 0; gap < std::min<std::uint32_t>(missing, 8); ++gap) {
            const CharacterMovement::MoveInput held = peer.lastInput; // the one-shot press already cleared
            playMove(d, scene, world, peer, held);
        }
        playMove(d, scene, world, peer, message.inputs[n]);
        peer.lastMove = sequence;
        peer.lastMoveTime = d.time;
    }
}

std::uint32_t peerLastMove(const Driver& d, std::uint32_t peer) {
    const auto found = d.peerRecords.find(peer);
    return found != d.peerRecords.end() ? found->second.lastMove : 0;
}

} // namespace GameNet
