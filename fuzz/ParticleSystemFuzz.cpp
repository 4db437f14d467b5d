// Fuzzes particle system files (".kfx"): the input is the whole text of a
// file. What reads must build into runtime emitters that step without fault,
// and must write back to a text that reads again and writes the same bytes.

#include "core/JsonParse.h"
#include "assets/particles/ParticleSystemAsset.h"
#include "assets/particles/emitter/ParticleBuild.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// A few processor steps of every built emitter, with a small budget so that
/// hostile rates stay cheap.
void stepEmitters(ParticleBuild& build) {
    std::uint32_t rng = 1;
    float time = 0.0f;
    for (int step = 0; step < 3; ++step) {
        time += 0.05f;
        for (ParticleState& e : build.emitters) {
            e.maxParticles = std::min(e.maxParticles, 256);
            const std::int32_t due = e.spawnCount(0.05f, 1.0f);
            e.simulate(glm::vec3(0.0f), 1.0f, 0.05f, time, due, rng, true);
            if (e.particles.size() > 256)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error))
        return 0;
    ParticleSystemAsset asset;
    if (!asset.fromJson(document))
        return 0;
    for (const ParticleEmitter& e : asset.emitters)
        if (e.maxParticles < 1 || e.maxParticles > ParticleEmitter::kMaxParticlesLimit)
            std::abort();

    ParticleBuild build = Particles::buildEmitters(asset, {{"Rate", glm::vec4(3.0f)}});
    if (build.sourceIndex.size() != build.emitters.size())
        std::abort();
    for (const ParticleState& e : build.emitters) {
        const glm::vec3 reach = Particles::emitterReach(e);
        if (e.curveKey == 0 || reach.x < 0.0f || reach.y < 0.0f || reach.z < 0.0f)
            std::abort();
    }
    stepEmitters(build);

    // What loads round-trips: written, read again and written, the bytes agree.
    std::string first;
    if (!asset.toText(first))
        return 0; // a text that is not UTF-8 is not written
    nlohmann::json again;
    ParticleSystemAsset reread;
    if (!Json::parse(first, again, error) || !reread.fromJson(again))
        std::abort();
    std::string second;
    if (!reread.toText(second) || second != first)
        std::abort();
    return 0;
}
