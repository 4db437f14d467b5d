#pragma once
/// Replicated actor states: `GameNet::ActorState` is the compact state of one actor in a snapshot (position in
/// 1/128 m, a yaw or a smallest-three rotation, velocity in cm/s, character flags); a snapshot section lists the
/// per-actor changes against a baseline. `GameNet::Sample` and `GameNet::RemoteActor` are the client's timed
/// interpolation buffer of one actor. Plain values; main thread.

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace Net {
class Writer;
class Reader;
} // namespace Net

namespace GameNet {

struct ActorState {
    std::array<std::int32_t, 3> position{}; ///< metres x 128
    std::uint32_t rotation = 0; ///< flags bit 1: the 16-bit yaw in the low half; else the smallest-three word
    std::array<std::int16_t, 3> velocity{}; ///< centimetres per second
    std::uint8_t flags = 0; ///< 0 grounded, 1 yaw only, 2 crouched, 3-5 mode, 6 prone

    float yawDegrees() const;
    glm::quat orientation() const;
    bool operator==(const ActorState&) const = default;
};

using StateMap = std::map<std::uint64_t, ActorState>;

/// A character's state: the 16-bit yaw, flags = (movement flags AND 0x7C) OR 2 OR grounded.
ActorState makeCharacterState(const glm::vec3& position, const glm::vec3& velocity, float yawDegrees, bool grounded,
                              std::uint8_t movementFlags);
/// Any other actor's state: the full rotation, flags 0.
ActorState makeActorState(const glm::vec3& position, const glm::vec3& velocity, const glm::quat& rotation);

/// One entry against `base` (null: the zero state).
void writeActorDelta(Net::Writer& writer, std::uint64_t uid, const ActorState* base, const ActorState& state);
/// The count, the changed or new actors in uid order, then removals of baseline actors that `current` lacks.
void writeSnapshotSection(Net::Writer& writer, const StateMap* baseline, const StateMap& current);
/// Applies a section to a copy of `baseline`; false on a cut or malformed section (`out` holds what was applied).
bool readSnapshotSection(Net::Reader& reader, const StateMap* baseline, StateMap& out,
                         std::vector<std::uint64_t>* changed);

/// One timed state of a remote actor.
struct Sample {
    double time = 0.0; ///< server seconds
    glm::vec3 position{0.0f}; ///< metres
    float yaw = 0.0f; ///< degrees
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f}; ///< metres per second
    std::uint8_t flags = 0;
};

/// The interpolation buffer of one remote actor.
struct RemoteActor {
    std::deque<Sample> samples; ///< oldest first, at most 32
    bool kinematicSet = false; ///< this program made the actor's body kinematic
    std::uint32_t received = 0; ///< states pushed since the buffer was made
};

/// The sample a state gives at a server time.
Sample sampleOf(const ActorState& state, double time);
/// The state shown at render time `t` (see Interpolation.cpp); `extrapolate` carries the newest sample forward for at
/// most `maxExtrapolation` seconds. The buffer holds at least one sample.
Sample sampleAt(const std::deque<Sample>& samples, double t, bool extrapolate, float maxExtrapolation);

} // namespace GameNet
