#pragma once
// A small reader of motion-capture BVH files for the tests: the joints
// become model nodes (End Sites are dropped), the first frames become one
// clip with a rotation channel per joint and a translation channel for each
// joint with position channels. Offsets are scaled by `scale`.

#include "assets/model/Model.h"

#include <memory>
#include <string>

namespace AnimTest {

/// Null when the file cannot be read or parsed.
std::shared_ptr<ModelAsset> readBvh(const std::string& path, int maxFrames, float scale);

} // namespace AnimTest
