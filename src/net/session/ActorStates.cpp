// Replicated actor states and snapshot sections.
//
// A state is all integers, so a snapshot section can send differences: each
// entry names an actor by uid, says in one byte which parts changed, and
// carries only those parts, position and velocity as signed varints of the
// difference from the baseline's state. An actor the baseline holds unchanged
// costs nothing. Characters send a 16-bit yaw; other actors the 32-bit
// smallest-three rotation. The flags of the new state decide the rotation's
// width, so a reader always knows it before reading the rotation.
//
// Quantising never feeds NaN into an integer conversion: a NaN position,
// velocity or yaw becomes 0 and an infinite one saturates at the clamp.

#include "net/session/ActorStates.h"

#include "core/netcodec/NetCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace GameNet {

namespace {

std::int32_t positionUnits(float metres) {
    if (std::isnan(metres)) {
        return 0;
    }
    if (metres < -1000000.0f) {
        return -128000000;
    }
    if (metres > 1000000.0f) {
        return 128000000;
    }
    return std::int32_t(std::round(metres * 128.0f));
}

std::int16_t velocityUnits(float metresPerSecond) {
    if (std::isnan(metresPerSecond)) {
        return 0;
    }
    const float units = std::round(metresPerSecond * 100.0f);
    return std::int16_t(std::clamp(units, -32000.0f, 32000.0f));
}

std::uint32_t yawUnits(float degrees) {
    if (!std::isfinite(degrees)) {
        return 0;
    }
    double wrapped = std::fmod(double(degrees), 360.0);
    if (wrapped < 0.0) {
        wrapped += 360.0;
    }
    return std::uint32_t(std::lround(wrapped / 360.0 * 65535.0)) & 0xFFFFu;
}

std::uint32_t rotationWord(const glm::quat& rotation) {
    Net::Writer writer;
    writer.rotation(rotation);
    Net::Reader reader(writer.bytes);
    return reader.u32();
}

} // namespace

float ActorState::yawDegrees() const {
    return float(rotation & 0xFFFFu) / 65535.0f * 360.0f;
}

glm::quat ActorState::orientation() const {
    if (flags & 2) {
        const float yaw = float(rotation & 0xFFFFu) / 65535.0f * 360.0f * 0.017453292f;
        return glm::quat(glm::vec3(0.0f, yaw, 0.0f));
    }
    Net::Writer writer;
    writer.u32(rotation);
    Net::Reader reader(writer.bytes);
    return reader.rotation();
}

ActorState makeCharacterState(const glm::vec3& position, const glm::vec3& velocity, float yawDegrees, bool grounded,
                              std::uint8_t movementFlags) {
    ActorState state;
    for (int i = 0; i < 3; ++i) {
        state.position[i] = positionUnits(position[i]);
        state.velocity[i] = velocityUnits(velocity[i]);
    }
    state.rotation = yawUnits(yawDegrees);
    state.flags = std::uint8_t((movementFlags & 0x7C) | 2 | (grounded ? 1 : 0));
    return state;
}

ActorState makeActorState(const glm::vec3& position, const glm::vec3& velocity, const glm::quat& rotation) {
    ActorState state;
    for (int i = 0; i < 3; ++i) {
        state.position[i] = positionUnits(position[i]);
        state.velocity[i] = velocityUnits(velocity[i]);
    }
    state.rotation = rotationWord(rotation);
    return state;
}

void writeActorDelta(Net::Writer& writer, std::uint64_t uid, const ActorState* base, const ActorState& state) {
    const ActorState zero;
    const ActorState& from = base != nullptr ? *base : zero;
    std::uint8_t bits = 0;
    bits |= state.position != from.position ? 1 : 0;
    bits |= state.rotation != from.rotation ? 2 : 0;
    bits |= state.velocity != from.velocity ? 4 : 0;
    bits |= state.flags != from.flags ? 8 : 0;
    writer.varint(uid);
    writer.u8(bits);
    if (bits & 8) {
        writer.u8(state.flags);
    }
    if (bits & 1) {
        for (int i = 0; i < 3; ++i) {
            writer.signedVarint(std::int64_t(state.position[i]) - std::int64_t(from.position[i]));
        }
    }
    if (bits & 2) {
        if (state.flags & 2) {
            writer.u16(std::uint16_t(state.rotation));
        } else {
            writer.u32(state.rotation);
        }
    }
    if (bits & 4) {
        for (int i = 0; i < 3; ++i) {
            writer.signedVarint(std::int64_t(state.velocity[i]) - std::int64_t(from.velocity[i]));
        }
    }
}

void writeSnapshotSection(Net::Writer& writer, const StateMap* baseline, const StateMap& current) {
    Net::Writer entries;
    std::uint64_t count = 0;
    for (const auto& [uid, state] : current) {
        const ActorState* base = nullptr;
        if (baseline != nullptr) {
            const auto found = baseline->find(uid);
            if (found != baseline->end()) {
                if (found->second == state) {
                    continue;
                }
                base = &found->second;
            }
        }
        writeActorDelta(entries, uid, base, state);
        ++count;
    }
    if (baseline != nullptr) {
        for (const auto& entry : *baseline) {
            if (current.count(entry.first) == 0) {
                entries.varint(entry.first);
                entries.u8(128);
                ++count;
            }
        }
    }
    writer.varint(count);
    writer.bytes.insert(writer.bytes.end(), entries.bytes.begin(), entries.bytes.end());
}

bool readSnapshotSection(Net::Reader& reader, const StateMap* baseline, StateMap& out,
                         std::vector<std::uint64_t>* changed) {
    out = baseline != nullptr ? *baseline : StateMap();
    const std::uint64_t count = reader.varint();
    for (std::uint64_t n = 0; n < count; ++n) {
        if (reader.error) {
            return false;
        }
        const std::uint64_t uid = reader.varint();
        const std::uint8_t bits = reader.u8();
        if (reader.error) {
            return false;
        }
        if (bits & 128) {
            out.erase(uid);
        } else {
            ActorState& state = out[uid];
            if (bits & 8) {
                state.flags = reader.u8();
            }
            if (bits & 1) {
                for (int i = 0; i < 3; ++i) {
                    state.position[i] = std::int32_t(std::uint32_t(state.position[i]) + std::uint32_t(reader.signedVarint()));
                }
            }
            if (bits & 2) {
                state.rotation = (state.flags & 2) ? std::uint32_t(reader.u16()) : reader.u32();
            }
            if (bits & 4) {
                for (int i = 0; i < 3; ++i) {
                    state.velocity[i] = std::int16_t(std::uint16_t(std::uint16_t(state.velocity[i]) + std::uint16_t(reader.signedVarint())));
                }
            }
        }
        if (changed != nullptr) {
            changed->push_back(uid);
        }
    }
    return !reader.error;
}

} // namespace GameNet
