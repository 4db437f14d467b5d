#pragma once
/// The standard humanoid locomotion graph built in code: an idle-walk-run
/// blend space on "speed" while grounded, an air clip while not, a two-state
/// machine switching on "grounded", and a montage slot on top. Any thread.

#include "anim/AnimGraphRecords.h"

#include <string>

namespace Anim {

/// Walk speed below 0.1 is taken as 0.1; the speed axis ends at the run
/// speed, or 0.1 past the walk speed when the run speed is not beyond it
/// (metres a second). Never fails.
Graph makeLocomotionGraph(const std::string& idleClip, const std::string& walkClip, const std::string& runClip,
                          const std::string& airClip, float walkSpeed, float runSpeed);

} // namespace Anim
