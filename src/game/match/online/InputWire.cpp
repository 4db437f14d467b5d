// The input record's wire form. The 22 one-byte flags of `FighterInput` travel as one 32-bit field in their
// declaration order (bits 0-13 the flags before `selectSlot`, 14 and 15 `horn` and `siren`, 16-21 the six after
// `buildPiece`); movement as a byte each, 100 for rest; the four numbers as zigzag varints; the look angles and
// the view ray as floats. A record with a non-finite angle or view component is refused whole: those values steer
// the server's fighter and its shots.

#include "game/match/Match.h"
#include "game/match/online/OnlineSupport.h"

#include "core/netcodec/NetCodec.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrok {

namespace {

/// The flags in wire order (bit n is entry n).
constexpr std::array<std::uint8_t FighterInput::*, 22> kInputWireFlags = {
    &FighterInput::jump,        &FighterInput::sprint,          &FighterInput::crouch,
    &FighterInput::crouchPressed, &FighterInput::crouchHeld,    &FighterInput::sprintPressed,
    &FighterInput::fire,        &FighterInput::firePressed,     &FighterInput::aim,
    &FighterInput::reload,      &FighterInput::interact,        &FighterInput::interactHeld,
    &FighterInput::pressFlag12, &FighterInput::deployGlider,    &FighterInput::horn,
    &FighterInput::siren,       &FighterInput::keyF5,           &FighterInput::buildRightClick,
    &FighterInput::buildKeyR,   &FighterInput::keyG,            &FighterInput::editRightClick,
    &FighterInput::keyH,
};

int readWireInt(Net::Reader& reader) {
    const std::int64_t value = reader.signedVarint();
    return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

void FighterInput::write(Net::Writer& writer, const FighterInput& input, const glm::vec3& viewPosition,
                         const glm::vec3& viewDirection) {
    std::uint32_t flags = 0;
    for (std::size_t bit = 0; bit < kInputWireFlags.size(); ++bit)
        if (input.*kInputWireFlags[bit])
            flags |= 1u << bit;
    writer.u32(flags);
    writer.u8(online::movementByte(input.moveX));
    writer.u8(online::movementByte(input.moveForward));
    writer.f32(input.yaw);
    writer.f32(input.pitch);
    writer.signedVarint(input.selectSlot);
    writer.signedVarint(input.slotScroll);
    writer.signedVarint(input.emoteChoice);
    writer.signedVarint(input.buildPiece);
    writer.vec3(viewPosition);
    writer.vec3(viewDirection);
}

bool FighterInput::read(Net::Reader& reader, FighterInput& input, glm::vec3& viewPosition, glm::vec3& viewDirection) {
    input = FighterInput{};
    const std::uint32_t flags = reader.u32();
    for (std::size_t bit = 0; bit < kInputWireFlags.size(); ++bit)
        input.*kInputWireFlags[bit] = (flags >> bit) & 1u;
    input.moveX = online::movementValue(reader.u8());
    input.moveForward = online::movementValue(reader.u8());
    input.yaw = reader.finiteF32();
    input.pitch = reader.finiteF32();
    input.selectSlot = readWireInt(reader);
    input.slotScroll = readWireInt(reader);
    input.emoteChoice = readWireInt(reader);
    input.buildPiece = readWireInt(reader);
    viewPosition = reader.finiteVec3();
    viewDirection = reader.finiteVec3();
    return !reader.error;
}

} // namespace tavrok
