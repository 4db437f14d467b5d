#pragma once
/// One layer of a fighter's clip mixing. Each frame the caller adds targets per clip (several contributions to
/// one clip add up) and sets or advances clip times; `update` moves every clip's weight toward its target at a
/// rate per second, forgets clips that faded out and clears the targets; `sampleMixer` samples every clip still
/// carrying weight into one pose, each by its share of the running weight sum. Maps are walked in ascending clip
/// index, which fixes the blend order. Owned by the fighter record (base and upper-body layers). Main thread.

#include <cstdint>
#include <map>
#include <vector>

class ModelAsset;
struct Pose;

namespace tavrok {

struct ClipMixer {
    std::map<int32_t, float> weights; ///< current weight of every clip taking part
    std::map<int32_t, float> targets; ///< this frame's wanted weights; emptied by update
    std::map<int32_t, float> times; ///< seconds, for clips that are not phase-locked

    /// Moves the weights toward the targets by the factor min(dt × rate, 1) and empties the targets; a clip
    /// without a positive target is removed (with its time) once its weight falls below 0.01.
    void update(float dt, float rate);
};

/// Writes the mixed pose into `out` (`scratch` is a work pose of the caller). Clips listed in `lockedClips`
/// play at phase × their duration instead of their time; `loop` wraps times (else the ends are held). No clip
/// above 0.001 gives the rest pose.
void sampleMixer(const ModelAsset& model, ClipMixer& mixer, const std::vector<int32_t>& lockedClips, float phase,
                 Pose& out, Pose& scratch, bool loop);

} // namespace tavrok
