#pragma once
/// The twelve built-in particle presets: their names and the emitters each one
/// is made of, written straight into `ParticleState` records. The name list is
/// built once on first use and lives for the rest of the run; main thread.

#include "assets/particles/emitter/ParticleState.h"

#include <string>
#include <vector>

namespace Particles {

/// "Campfire", "Fire", "Explosion", "Smoke", "Sparks", "Fountain", "Snow",
/// "Rain", "Magic", "Sparks Shower", "Snowstorm", "Fireflies", in this order.
const std::vector<std::string>& presetNames();

/// The emitters of the preset named exactly `name` (case and spaces count);
/// any other text, "Magic" included, gives the one fallback emitter.
std::vector<ParticleState> presetEmitters(const std::string& name);

} // namespace Particles
