#pragma once
/// The emitter build: turns a particle system asset and an actor's parameter
/// overrides into one flat `ParticleState` per enabled emitter, with a
/// validation message for everything the runtime cannot honour (unknown
/// modules, modules the graphics-card simulation lacks, no renderer). Also
/// the reach estimate of a runtime emitter.
///
/// Pure functions: nothing is kept between calls, the asset and the cache
/// are not touched. Main thread (the runtime's rebuild) or any thread that
/// owns its asset.

#include "assets/particles/ParticleSystemAsset.h"
#include "assets/particles/emitter/ParticleState.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ParticleBuild {
    std::vector<ParticleState> emitters; ///< one per enabled asset emitter, in asset order
    std::vector<std::int32_t> sourceIndex; ///< the asset emitter each built one came from
    std::vector<std::string> messages; ///< "<emitter name>: <message>", in the order found

    /// Appends e's name, ": " and `message`.
    void addMessage(const ParticleEmitter& e, const std::string& message);
};

namespace Particles {

/// Builds the enabled emitters of `asset` with the user parameters overridden
/// by `overrides` (names the asset does not declare are ignored). Never
/// fails: a missing or mistyped property takes its default.
ParticleBuild buildEmitters(const ParticleSystemAsset& asset, const std::map<std::string, glm::vec4>& overrides);

/// Half-size per axis of a box centred on the emitter's origin that holds
/// the particles it makes, from its settings alone (offset, shape, motion
/// over the longest lifetime, size), before the actor's scale.
glm::vec3 emitterReach(const ParticleState& e);

} // namespace Particles
