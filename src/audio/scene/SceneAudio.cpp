// An emitter is idle, playing (an entry in the playing map with its voice id)
// or waiting for its stopped voice to be removed. Each update walks the
// emitters: one whose settings (sound, attenuation, loop, spatial) are
// unchanged only sends a changed position, volume or pitch; one whose
// settings changed is restarted; one that was not seen this update (out of
// range, disabled, destroyed) is stopped with a 20 ms fade. Looping spatial
// emitters have no voice at all out of range; the start range is the
// attenuation's, the keep range 10 % plus 2 m more, so an emitter at the edge
// does not stop and start every frame.
//
// Zones: the smallest (or highest-priority) enabled audio volume around the
// listener chooses the reverb preset and wet, cross-faded by the render loop;
// positional voices outside that zone take its exterior volume and low-pass.
// Occlusion rays are cast at most every 0.1 s per voice, outside the mutex.

#include "audio/scene/SceneAudio.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"
#include "audio/engine/SoundLibrary.h"
#include "physics/Physics.h"
#include "scene/AudioComponents.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "files/project/Projects.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace Audio {

namespace {

struct Zone {
    int32_t entity = 0;
    AudioVolumeComponent volume;
    glm::vec3 centre{0.0f};
    glm::vec3 halfExtents{0.0f};
    glm::quat rotation{1, 0, 0, 0};
    float radius = 0;
    bool sphere = false;

    bool contains(const glm::vec3& point) const {
        if (sphere)
            return glm::length(point - centre) <= radius;
        const glm::vec3 local = glm::inverse(rotation) * (point - centre);
        return std::fabs(local.x) <= halfExtents.x && std::fabs(local.y) <= halfExtents.y &&
               std::fabs(local.z) <= halfExtents.z;
    }
    float sizeMeasure() const {
        return sphere ? radius * radius * radius : halfExtents.x * halfExtents.y * halfExtents.z;
    }
};

struct EmitterUpdate {
    int32_t voice = 0;
    glm::vec3 position{0.0f};
    float volume = 1;
    float pitch = 1;
};

struct OcclusionRequest {
    int32_t voice = 0;
    glm::vec3 position{0.0f};
};

int32_t entityKey(entt::entity entity) {
    return static_cast<int32_t>(entt::to_integral(entity));
}

glm::quat eulerDegrees(const glm::vec3& degrees) {
    const glm::vec3 r = degrees * (3.14159265358979f / 180.0f);
    const glm::quat qx(std::cos(r.x / 2), std::sin(r.x / 2), 0, 0);
    const glm::quat qy(std::cos(r.y / 2), 0, std::sin(r.y / 2), 0);
    const glm::quat qz(std::cos(r.z / 2), 0, 0, std::sin(r.z / 2));
    return qz * qy * qx;
}

void loadProjectSettings() {
    const std::string& project = Projects::projectDir();
    State& s = state();
    std::string applied;
    {
        std::lock_guard lock(s.mutex);
        if (project == s.mixer.projectDir)
            return;
        s.mixer.projectDir = project;
    }
    if (project.empty())
        return;
    loadMixSettings((std::filesystem::path(project) / "Config" / "AudioMix.json").string());
    setSettingsPath("");
    loadUserClassVolumes();
}

/// The range within which a looping spatial emitter has a voice.
float emitterRange(const AudioComponent& audio, const SoundAttenuation* attenuation) {
    if (attenuation)
        return attenuation->attenuate ? attenuation->innerRadius + attenuation->falloffDistance : 1e9f;
    return audio.innerRadius + audio.falloffDistance;
}

int32_t startEmitter(const AudioComponent& audio, const glm::vec3& position) {
    SoundAttenuation settings;
    settings.innerRadius = audio.innerRadius;
    settings.falloffDistance = std::max(audio.falloffDistance, 0.01f);
    settings.occlusion = audio.occlusion;
    PlayRequest request;
    request.volume = audio.volume;
    request.pitch = std::clamp(audio.pitch, 0.1f, 4.0f);
    request.positional = audio.spatial;
    request.position[0] = position.x;
    request.position[1] = position.y;
    request.position[2] = position.z;
    request.loop = audio.loop;
    request.randomStart = audio.loop;
    request.soundClass = audio.soundClass.empty() ? "Ambient" : audio.soundClass;
    request.attenuationAsset = audio.attenuation;
    request.priority = audio.priority;
    request.attenuationSettings = &settings;
    request.tag = "level";
    sanitizeRequest(request);
    ResolvedSound resolved;
    if (!resolve(audio.sound, request, resolved))
        return 0;
    State& s = state();
    std::lock_guard lock(s.mutex);
    const int id = addVoice(resolved, request, VoiceKind::AmbientSound);
    if (Voice* v = findVoice(s, id))
        v->paused = s.sceneSoundsPaused;
    return id;
}

void updateEmitters(Scene& scene, const glm::vec3& listener, std::unordered_map<int32_t, uint32_t>& seen,
                    std::vector<int32_t>& stops, std::vector<EmitterUpdate>& updates) {
    State& s = state();
    auto& registry = scene.registry;
    registry.storage<AudioComponent>();
    for (const auto [entity, transform, audio] : registry.view<TransformComponent, AudioComponent>().each()) {
        if (!audio.autoplay || audio.sound.empty())
            continue;
        const int32_t key = entityKey(entity);
        const glm::vec3 position = transform.position;
        auto playing = s.emitterVoices.find(key);
        const bool existing = playing != s.emitterVoices.end();
        const auto attenuation = audio.attenuation.empty() ? nullptr : loadAttenuation(audio.attenuation);
        if (audio.loop && audio.spatial) {
            const float range = emitterRange(audio, attenuation.get());
            const float limit = existing ? range * 1.1f + 2 : range;
            if (glm::length(position - listener) > limit)
                continue;
        }
        const float pitch = std::clamp(audio.pitch, 0.1f, 4.0f);
        if (existing) {
            const EmitterState& was = s.emitterStates[key];
            if (was.sound == audio.sound && was.attenuation == audio.attenuation && was.loop == audio.loop &&
                was.spatial == audio.spatial) {
                EmitterParams& sent = s.emitterParams[key];
                if (sent.position[0] != position.x || sent.position[1] != position.y ||
                    sent.position[2] != position.z || sent.volume != audio.volume || sent.pitch != pitch) {
                    updates.push_back({playing->second, position, audio.volume, pitch});
                    sent = EmitterParams{{position.x, position.y, position.z}, audio.volume, pitch};
                }
                seen[key] = s.sceneFrame;
                continue;
            }
            stops.push_back(playing->second);
            s.emitterVoices.erase(playing);
        }
        const int32_t id = startEmitter(audio, position);
        if (id == 0)
            continue;
        s.emitterVoices[key] = id;
        s.emitterStates[key] = EmitterState{audio.sound, audio.attenuation, audio.loop, audio.spatial};
        s.emitterParams[key] = EmitterParams{{position.x, position.y, position.z}, audio.volume, pitch};
        seen[key] = s.sceneFrame;
    }
}

std::vector<Zone> collectZones(Scene& scene) {
    std::vector<Zone> zones;
    auto& registry = scene.registry;
    registry.storage<AudioVolumeComponent>();
    for (const auto [entity, transform, volume] : registry.view<TransformComponent, AudioVolumeComponent>().each()) {
        if (!volume.enabled)
            continue;
        Zone zone;
        zone.entity = entityKey(entity);
        zone.volume = volume;
        zone.centre = transform.position;
        zone.halfExtents = volume.size * glm::abs(transform.scale);
        zone.rotation = eulerDegrees(transform.rotation);
        const glm::vec3 scale = glm::abs(transform.scale);
        zone.radius = volume.size.x * std::max({scale.x, scale.y, scale.z});
        zone.sphere = volume.shape == AudioVolumeComponent::ShapeSphere;
        zones.push_back(zone);
    }
    return zones;
}

const Zone* chooseZone(const std::vector<Zone>& zones, const glm::vec3& listener) {
    const Zone* chosen = nullptr;
    for (const Zone& zone : zones) {
        if (!zone.contains(listener))
            continue;
        if (!chosen || zone.volume.priority > chosen->volume.priority ||
            (zone.volume.priority == chosen->volume.priority && zone.sizeMeasure() < chosen->sizeMeasure()))
            chosen = &zone;
    }
    return chosen;
}

/// Sets the reverb zone's target from the chosen zone (or its absence). The caller holds the mutex.
void steerReverb(State& s, const Zone* zone, const std::string& zoneKey) {
    ReverbZone& r = s.reverb;
    std::string preset;
    float wet = 0;
    if (zone) {
        preset = zone->volume.reverb;
        wet = reverbPreset(preset).wet * std::clamp(zone->volume.wet, 0.0f, 1.0f);
        if (!std::isfinite(wet))
            wet = 0;
        if (zoneKey == r.zoneKey && preset == r.preset && std::fabs(wet - r.to.wet) <= 0.0001f)
            return;
    } else {
        if (r.zoneKey.empty())
            return;
        preset = r.preset;
    }
    if (!r.initialised) {
        r.current = reverbPreset(preset);
        r.current.wet = 0;
        r.initialised = true;
    }
    r.from = r.current;
    r.from.dry = 0;
    r.to = reverbPreset(preset);
    r.to.wet = wet;
    r.to.dry = 0;
    if (zone) {
        const float fade = std::isfinite(zone->volume.fadeTime) ? zone->volume.fadeTime : 0.0f;
        r.fadeSeconds = fade;
        r.progress = fade <= 0 ? 1.0f : 0.0f;
        if (r.progress >= 1)
            r.current = r.to;
    } else {
        r.progress = 0;
        if (!(r.fadeSeconds > 0))
            r.fadeSeconds = 0.5f;
    }
    r.preset = preset;
    r.zoneKey = zoneKey;
}

void castOcclusionRays(const Physics& physics, const glm::vec3& listener,
                       const std::vector<OcclusionRequest>& requests) {
    std::vector<std::pair<int32_t, float>> results;
    for (const OcclusionRequest& request : requests) {
        const glm::vec3 delta = request.position - listener;
        const float d = glm::length(delta);
        float result = 0;
        if (d > 0.5f) {
            RayHit hit;
            result = physics.rayCastLayers(listener, delta / d, d - 0.3f, hit, 1) ? 1.0f : 0.0f;
        }
        results.emplace_back(request.voice, result);
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const auto& [id, result] : results) {
        Voice* v = findVoice(s, id);
        if (!v)
            continue;
        v->occlusionTarget = result;
        if (!v->occlusionTested)
            v->occlusion = result;
        v->occlusionTested = true;
    }
}

} // namespace

void updateScene(Scene& scene, bool playing, const Physics* physics) {
    if (!isActive())
        return;
    loadProjectSettings();
    State& s = state();
    ++s.sceneFrame;
    glm::vec3 listener;
    {
        std::lock_guard lock(s.mutex);
        listener = glm::vec3(s.listenerPosition[0], s.listenerPosition[1], s.listenerPosition[2]);
    }

    std::unordered_map<int32_t, uint32_t> seen;
    std::vector<int32_t> stops;
    std::vector<EmitterUpdate> updates;
    if (playing)
        updateEmitters(scene, listener, seen, stops, updates);
    if (playing != s.scenePlaying) {
        std::lock_guard lock(s.mutex);
        for (const auto& v : s.voices)
            if (v->kind == VoiceKind::AmbientSound)
                v->paused = !playing || s.sceneSoundsPaused;
        s.scenePlaying = playing;
    }
    if (playing) {
        for (auto it = s.emitterVoices.begin(); it != s.emitterVoices.end();) {
            if (seen.count(it->first)) {
                ++it;
                continue;
            }
            stops.push_back(it->second);
            s.emitterStates.erase(it->first);
            s.emitterParams.erase(it->first);
            it = s.emitterVoices.erase(it);
        }
    }

    const std::vector<Zone> zones = collectZones(scene);
    const Zone* zone = chooseZone(zones, listener);
    std::string zoneKey;
    if (zone) {
        const auto* name = scene.registry.try_get<NameComponent>(static_cast<entt::entity>(zone->entity));
        zoneKey = name ? name->name : "Audio Volume";
    }

    std::vector<OcclusionRequest> occlusion;
    std::vector<std::unique_ptr<Voice>> removed;
    {
        std::lock_guard lock(s.mutex);
        for (int32_t id : stops)
            if (Voice* v = findVoice(s, id); v && !v->finished && !v->stopping) {
                v->stopping = true;
                v->stopWhenFaded = true;
                v->fadeStep = -1.0f / 960.0f;
            }
        for (const EmitterUpdate& update : updates)
            if (Voice* v = findVoice(s, update.voice)) {
                v->position[0] = update.position.x;
                v->position[1] = update.position.y;
                v->position[2] = update.position.z;
                v->volume = update.volume;
                v->pitch = update.pitch;
            }
        s.stats.emitterUpdates = static_cast<int32_t>(updates.size());
        steerReverb(s, zone, zoneKey);
        const float dt = static_cast<float>(std::max<int64_t>(0, s.framesRendered - s.sceneClock)) / sampleRate;
        s.sceneClock = s.framesRendered;
        for (const auto& voice : s.voices) {
            Voice& v = *voice;
            if (v.finished)
                continue;
            if (v.followEntity != -1) {
                const auto entity = static_cast<entt::entity>(static_cast<uint32_t>(v.followEntity));
                const auto* transform =
                    scene.registry.valid(entity) ? scene.registry.try_get<TransformComponent>(entity) : nullptr;
                if (transform) {
                    v.position[0] = transform->position.x;
                    v.position[1] = transform->position.y;
                    v.position[2] = transform->position.z;
                } else if (!v.stopping) {
                    v.stopping = true;
                    v.stopWhenFaded = true;
                    v.fadeStep = -1.0f / 2400.0f;
                }
            }
            if (!v.positional)
                continue;
            const glm::vec3 position(v.position[0], v.position[1], v.position[2]);
            if (!zone || zone->contains(position)) {
                v.zoneVolume = 1;
                v.zoneLowPass = 20000;
            } else {
                v.zoneVolume = std::clamp(zone->volume.exteriorVolume, 0.0f, 1.0f);
                v.zoneLowPass = zone->volume.exteriorLowPass;
            }
            if (v.attenuation.occlusion && physics) {
                v.occlusionTimer -= dt;
                if (!v.occlusionTested || v.occlusionTimer <= 0) {
                    v.occlusionTimer = 0.1f;
                    occlusion.push_back({v.id, position});
                }
            } else {
                v.occlusionTarget = 0;
            }
        }
        removeFinishedVoices(s, removed);
    }
    removed.clear();
    if (physics && !occlusion.empty())
        castOcclusionRays(*physics, listener, occlusion);
}

void resetSceneSounds() {
    State& s = state();
    std::vector<std::unique_ptr<Voice>> removed;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& v : s.voices)
            if (v->kind == VoiceKind::AmbientSound)
                v->finished = true;
        s.emitterVoices.clear();
        s.emitterStates.clear();
        s.emitterParams.clear();
        removeFinishedVoices(s, removed);
    }
}

} // namespace Audio
