#pragma once
/// The ground probe of foot IK: the one process-wide function that casts straight down into the physics world of
/// the level in play. The game world installs it when play begins and removes it when play stops; without one, foot
/// IK finds no ground. Main thread.

#include "anim/Animator.h"

namespace Anim {

/// Installs the probe; an empty function removes it.
void setGroundProbe(GroundProbe probe);
/// The installed probe (empty when none).
const GroundProbe& groundProbe();

} // namespace Anim
