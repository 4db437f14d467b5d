#pragma once
/// A particle system asset: the settings of the system as a whole, the user
/// parameters actors and scripts may override by name, and the emitters, each
/// an ordered list of catalogue modules with JSON property values. Read from
/// and written to ".kfx" files (JSON, type "kelmorParticleSystem").
///
/// Plain values: an asset owns everything it holds, copies are deep. Reading,
/// writing, loading and saving run on the calling thread; an asset shared
/// between threads needs the caller's lock. Loaded assets are shared through
/// the particle system cache (ParticleCache.h), on the main thread.

#include "assets/particles/ParticleJson.h"

#include <glm/vec4.hpp>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

/// The emitter stage a module belongs to, in the order an emitter runs them.
enum class ParticleStage : std::uint8_t {
    EmitterSpawn = 0,
    EmitterUpdate = 1,
    ParticleSpawn = 2,
    ParticleUpdate = 3,
    SimulationStages = 4,
    Render = 5,
};

/// One module of an emitter: a catalogue type name and its property values.
struct ParticleModule {
    std::string type; ///< catalogue type name ("SpawnRate", ...); compared exactly
    bool enabled = true;
    ParticleJson props; ///< property values by name, and optionally "bind" (parameter bindings)
};

/// One emitter of an asset.
struct ParticleEmitter {
    static constexpr std::int32_t kMaxParticlesLimit = 262144; ///< 2^18

    std::string name = "Emitter"; ///< shown in build messages
    bool enabled = true;
    bool gpu = false; ///< asks for the graphics-card simulation (the file's "sim" "GPU")
    std::int32_t maxParticles = 2000; ///< 1 .. 262144 after reading
    std::vector<ParticleModule> modules; ///< in file order (stage order when added through the catalogue)

    /// The first module whose type is exactly `type`, or null.
    const ParticleModule* findModule(const std::string& type) const;
    ParticleModule* findModule(const std::string& type);

    /// Adds a module of a catalogue type with the catalogue's defaults after
    /// the last module of the same or an earlier stage; a renderer replaces
    /// the emitter's renderers. Null, and the emitter unchanged, for a type
    /// the catalogue lacks or a second module of a unique type. The result
    /// is valid until `modules` next changes. (ParticleModules.cpp)
    ParticleModule* addModule(const std::string& type);
};

/// A user parameter: one number (`value`[0]) or, for a vector, four.
struct ParticleParam {
    std::string name;
    bool vector = false;
    glm::vec4 value{1.0f};
};

struct ParticleSystemAsset {
    std::vector<ParticleEmitter> emitters; ///< in file order
    std::vector<ParticleParam> params; ///< in file order; a repeated name: the later one counts
    float duration = 5.0f; ///< seconds, at least 0.1 after reading
    bool looping = true;
    float warmup = 0.0f; ///< seconds

    /// Reads the file's object into a fresh asset and, on success, replaces
    /// this one with it. False, and this asset unchanged, when a required key
    /// is missing or a key has a form that fails the read.
    bool fromJson(const nlohmann::json& value);

    /// The file's object (keys sorted, floats widened from 32 bits).
    nlohmann::json toJson() const;

    /// Reads a strict JSON file (no comments, a leading UTF-8 byte-order mark
    /// skipped) and `fromJson`s it. False, this asset unchanged and nothing
    /// logged, when the file cannot be read or does not parse or read.
    bool load(const std::string& path);

    /// Writes the `toJson` text (tab-indented, a newline at the end) with
    /// Files::writeSafely. False when a text is not UTF-8 (nothing is
    /// written) or the safe writer fails (the old file stays).
    bool save(const std::string& path) const;

    /// The text `save` writes; false when a text is not UTF-8.
    bool toText(std::string& text) const;
};

namespace Particles {

/// Deepest nesting a module's "props" may have (the object itself is 1).
constexpr int kMaxPropsDepth = 64;

/// "Emitter Spawn", "Emitter Update", "Particle Spawn", "Particle Update",
/// "Simulation Stages", and "Render" for 5 and above; only the low 8 bits of
/// `stage` count.
const char* stageName(std::uint32_t stage);

} // namespace Particles
