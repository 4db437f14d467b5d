#pragma once
/// Clip baking and key reduction: evaluating a pose at evenly spaced times
/// into a clip with one key per frame (channels only for nodes that leave
/// their rest transform), and thinning a clip's keys within tolerances.
///
/// Pure functions; the bake keeps every sampled pose until it is done, so
/// it refuses clips longer than `maxBakeFrames` frames. Any thread.

#include "anim/ClipFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class ModelAsset;
struct AnimClip;
struct Pose;

namespace Anim {

/// The most frames one bake holds in memory.
inline constexpr int64_t maxBakeFrames = 131072;

/// Frames a bake of `duration` seconds at `framesPerSecond` makes (at least
/// 2); more than maxBakeFrames (saturated) when too long, also for a
/// non-finite product.
int64_t bakeFrameCount(float duration, float framesPerSecond);

/// Samples `sampler` (time in seconds, pose reset to the rest pose) at every
/// frame from 0 to the duration and keys the nodes that move. Scale channels
/// only with `withScale`. An empty clip (name only) when the bake would need
/// more than maxBakeFrames frames.
AnimClip bakeClip(const ModelAsset& model, const std::string& name, float duration, float framesPerSecond,
                  const std::function<void(float, Pose&)>& sampler, bool withScale);

/// Thins the clip's channels in place; {keys before, keys after}.
std::pair<int64_t, int64_t> reduceKeys(AnimClip& clip, const ClipCompressionSettings& settings);
/// Sum of the key counts of all channels.
int64_t clipKeyCount(const AnimClip& clip);

} // namespace Anim
