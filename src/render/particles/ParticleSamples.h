#pragma once
/// Particle system content made without a file: the sample "Fountain"
/// emitter, and any built-in preset turned into an asset whose emitters
/// reproduce it with catalogue modules (a starting point for a ".kfx" file).
///
/// Each call returns fresh records and keeps nothing. Main thread (the preset
/// conversion runs the runtime's rebuild).

#include "assets/particles/ParticleSystemAsset.h"
#include "assets/particles/emitter/ParticleState.h"

#include <string>

namespace Particles {

/// The sample emitter: a cone of glowing blue particles thrown upwards that
/// fall back and fade (processor simulation, 2000 particles).
ParticleEmitter fountainEmitter();

/// The preset named `name` as an asset: one emitter per preset emitter, with
/// its rates, lifetimes, shape box, velocity, forces, bursts, cycles, size
/// and colour ramps and sprite settings. A name that is no preset gives the
/// fallback preset's one emitter under that name.
ParticleSystemAsset presetToAsset(const std::string& name);

/// One runtime emitter as catalogue modules, named `name`: what
/// `presetToAsset` makes of each preset emitter.
ParticleEmitter stateToEmitter(const ParticleState& state, const std::string& name);

} // namespace Particles
