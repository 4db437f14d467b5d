#pragma once
/// The emitter module catalogue: the 23 module types an emitter may hold,
/// each with its display name, stage, help text, default properties, whether
/// it runs in the graphics-card simulation and whether an emitter may hold
/// it more than once.
///
/// Built once, on first use, under the guarded initialisation of a
/// function-local static; read-only afterwards and readable from any thread
/// until the process ends.

#include "assets/particles/ParticleJson.h"
#include "assets/particles/ParticleSystemAsset.h"

#include <string>
#include <vector>

/// One row of the catalogue.
struct ParticleModuleInfo {
    const char* type = ""; ///< the type name a module stores; unique, compared exactly
    const char* displayName = ""; ///< shown to users and in build messages
    ParticleStage stage = ParticleStage::EmitterSpawn;
    const char* help = ""; ///< one or two sentences for users
    ParticleJson defaults; ///< every property with its default; its keys are the property set
    bool gpu = false; ///< runs in the graphics-card simulation
    bool unique = false; ///< an emitter holds at most one
};

namespace Particles {

/// The catalogue in its fixed order (EmitterState first, MeshRenderer last).
const std::vector<ParticleModuleInfo>& moduleCatalogue();

/// The row whose type is exactly `type`, or null.
const ParticleModuleInfo* findModuleInfo(const std::string& type);

} // namespace Particles
