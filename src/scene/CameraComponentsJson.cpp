// The entity-object form of cameras, cine cameras, sequences, sounds and audio volumes.
//
// Cameras, lenses and audio volumes are written whole; a sound leaves out what is at rest (no attenuation, no
// class, no occlusion, priority exactly 1). A sequence is written as its settings, its tracks and its cuts; the
// sequencer's hooks add and read its further sections in the same object. Key lists are lists of
// [time, x, y, z, interpolation], the time rounded to 1/10000 s in single precision. Reading keeps the order of
// tracks, keys and cuts as stored; key entries shorter than four values are skipped, and so are events and cuts
// shorter than two, so nothing is read past an entry's end.

#include "core/JsonNumbers.h"
#include "scene/AudioComponents.h"
#include "scene/CameraComponents.h"
#include "scene/ComponentFields.h"
#include "scene/GameComponentsJson.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

using ComponentFields::Field;
using ComponentFields::readFields;
using ComponentFields::writeFields;
using nlohmann::json;
using SceneJson::member;

namespace SceneComponentsJson {
namespace {

using Camera = CameraComponent;
constexpr Field<Camera> kCamera[] = {{"active", &Camera::active},
                                     {"priority", &Camera::priority},
                                     {"orthographic", &Camera::orthographic},
                                     {"fov", &Camera::fov},
                                     {"orthoSize", &Camera::orthoSize},
                                     {"near", &Camera::nearPlane},
                                     {"far", &Camera::farPlane},
                                     {"followPlayer", &Camera::followPlayer},
                                     {"pixelPerfect", &Camera::pixelPerfect},
                                     {"pixelsPerUnit", &Camera::pixelsPerUnit}};

using Cine = CineCameraComponent;
constexpr Field<Cine> kCineCamera[] = {{"focalLength", &Cine::focalLength},
                                       {"aperture", &Cine::aperture},
                                       {"focusDistance", &Cine::focusDistance},
                                       {"depthOfField", &Cine::depthOfField}};

constexpr Field<SequenceComponent> kSequence[] = {{"length", &SequenceComponent::length},
                                                  {"frameRate", &SequenceComponent::frameRate},
                                                  {"autoPlay", &SequenceComponent::autoPlay},
                                                  {"loop", &SequenceComponent::loop}};

using Audio = AudioComponent;

template <std::string Audio::*M> void writeUnlessEmpty(json& object, const char* key, const Audio& audio) {
    if (!(audio.*M).empty()) {
        object[key] = audio.*M;
    }
}

void writeOcclusion(json& object, const char* key, const Audio& audio) {
    if (audio.occlusion) {
        object[key] = true;
    }
}

void writePriority(json& object, const char* key, const Audio& audio) {
    if (audio.priority != 1.0f) {
        object[key] = double(audio.priority);
    }
}

constexpr Field<Audio> kAudio[] = {{"sound", &Audio::sound},
                                   {"volume", &Audio::volume},
                                   {"pitch", &Audio::pitch},
                                   {"loop", &Audio::loop},
                                   {"autoplay", &Audio::autoplay},
                                   {"spatial", &Audio::spatial},
                                   {"innerRadius", &Audio::innerRadius},
                                   {"falloffDistance", &Audio::falloffDistance},
                                   {"attenuation", &Audio::attenuation, nullptr, writeUnlessEmpty<&Audio::attenuation>},
                                   {"soundClass", &Audio::soundClass, nullptr, writeUnlessEmpty<&Audio::soundClass>},
                                   {"occlusion", &Audio::occlusion, nullptr, writeOcclusion},
                                   {"priority", &Audio::priority, nullptr, writePriority}};

using Volume = AudioVolumeComponent;

/// Only a list of exactly three; each entry that is a number replaces its coordinate, other entries (booleans
/// included) leave theirs.
void readVolumeSize(const json& object, const char* key, Volume& volume) {
    const json* value = member(object, key);
    if (!value || !value->is_array() || value->size() != 3) {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if ((*value)[i].is_number()) {
            volume.size[int(i)] = Json::floatOf((*value)[i]);
        }
    }
}

constexpr Field<Volume> kAudioVolume[] = {{"enabled", &Volume::enabled},
                                          {"shape", &Volume::shape},
                                          {"reverb", &Volume::reverb},
                                          {"wet", &Volume::wet},
                                          {"fadeTime", &Volume::fadeTime},
                                          {"priority", &Volume::priority},
                                          {"exteriorVolume", &Volume::exteriorVolume},
                                          {"exteriorLowPass", &Volume::exteriorLowPass},
                                          {"size", &Volume::size, readVolumeSize}};

// --- sequences ------------------------------------------------------------------------------------------------------

json keyList(const std::vector<Sequence::Key>& keys) {
    json list(json::value_t::array);
    list.get_ref<json::array_t&>().reserve(keys.size());
    for (const Sequence::Key& key : keys) {
        list.push_back(json::array({double(roundTo(key.time, 10000.0f)), double(key.value.x), double(key.value.y),
                                    double(key.value.z), std::int32_t(key.interpolation)}));
    }
    return list;
}

json trackJson(const Sequence::Track& track) {
    json o(json::value_t::object);
    o["actor"] = track.actor;
    const std::pair<const char*, const std::vector<Sequence::Key>*> lists[] = {{"location", &track.location},
                                                                               {"rotation", &track.rotation},
                                                                               {"scale", &track.scale},
                                                                               {"lens", &track.lens},
                                                                               {"light", &track.light}};
    for (const auto& [key, keys] : lists) {
        if (!keys->empty()) {
            o[key] = keyList(*keys);
        }
    }
    if (!track.events.empty()) {
        json& events = o["events"];
        for (const Sequence::EventKey& event : track.events) {
            events.push_back(json::array({double(event.time), event.name}));
        }
    }
    for (const Sequence::PropertyTrack& property : track.properties) {
        if (!property.keys.empty()) {
            o["properties"].push_back(json{{"path", property.path}, {"keys", keyList(property.keys)}});
        }
    }
    return o;
}

/// Whether an event or cut entry holds the two values it is read from. A value that is no list passes, so that
/// its first read raises the library's error for a numeric index.
bool holdsPair(const json& entry) {
    return !entry.is_array() || entry.size() >= 2;
}

Sequence::Track readTrack(const json& entry) {
    Sequence::Track track;
    if (!entry.is_object()) {
        SceneJson::throwNotObject(entry);
    }
    if (auto found = entry.find("actor"); found != entry.end()) {
        track.actor = SceneJson::toUint64(*found);
    }
    Scene::readFloats(entry, "location", track.location);
    Scene::readFloats(entry, "rotation", track.rotation);
    Scene::readFloats(entry, "scale", track.scale);
    Scene::readFloats(entry, "lens", track.lens);
    Scene::readFloats(entry, "light", track.light);
    if (const json* events = member(entry, "events")) {
        for (const json& event : *events) {
            if (holdsPair(event)) {
                track.events.push_back({Json::floatOf(event[0]), event[1].get<std::string>()});
            }
        }
    }
    const json* properties = member(entry, "properties");
    if (properties && properties->is_array()) {
        for (const json& property : *properties) {
            const json* path = member(property, "path");
            if (path && path->is_string()) {
                Sequence::PropertyTrack read{path->get<std::string>(), {}};
                Scene::readFloats(property, "keys", read.keys);
                track.properties.push_back(std::move(read));
            }
        }
    }
    return track;
}

void readSequence(const json& value, SequenceComponent& sequence) {
    readFields(value, sequence, kSequence);
    if (value.is_object()) {
        if (const json* tracks = member(value, "tracks")) {
            for (const json& entry : *tracks) {
                sequence.tracks.push_back(readTrack(entry));
            }
        }
        if (const json* cuts = member(value, "cuts")) {
            for (const json& cut : *cuts) {
                if (holdsPair(cut)) {
                    const float time = Json::floatOf(cut[0]);
                    sequence.cuts.push_back({time, SceneJson::toUint64(cut[1])});
                }
            }
        }
    }
    if (const auto& read = Scene::hooks().readSequenceJson) {
        read(sequence, value);
    }
}

} // namespace

void writeCamera(Scene& scene, entt::entity entity, json& object) {
    if (const Camera* camera = scene.registry.try_get<Camera>(entity)) {
        writeFields(*camera, kCamera, object["camera"]);
    }
}

void writeCineCameraSequence(Scene& scene, entt::entity entity, json& object) {
    if (const Cine* cine = scene.registry.try_get<Cine>(entity)) {
        writeFields(*cine, kCineCamera, object["cineCamera"]);
    }
    if (const SequenceComponent* sequence = scene.registry.try_get<SequenceComponent>(entity)) {
        json tracks(json::value_t::array);
        for (const Sequence::Track& track : sequence->tracks) {
            tracks.push_back(trackJson(track));
        }
        json cuts(json::value_t::array);
        for (const Sequence::Cut& cut : sequence->cuts) {
            cuts.push_back(json::array({double(cut.time), cut.camera}));
        }
        json& o = object["sequence"];
        writeFields(*sequence, kSequence, o);
        o["tracks"] = std::move(tracks);
        o["cuts"] = std::move(cuts);
        if (const auto& write = Scene::hooks().writeSequenceJson) {
            write(*sequence, o);
        }
    }
}

void writeAudio(Scene& scene, entt::entity entity, json& object) {
    if (const Audio* audio = scene.registry.try_get<Audio>(entity)) {
        writeFields(*audio, kAudio, object["audio"]);
    }
    if (const Volume* volume = scene.registry.try_get<Volume>(entity)) {
        writeFields(*volume, kAudioVolume, object["audioVolume"]);
    }
}

void readCamera(Scene& scene, entt::entity entity, const json& object) {
    if (const json* value = member(object, "camera")) {
        readFields(*value, scene.registry.emplace<Camera>(entity), kCamera);
    }
}

void readCineCameraSequence(Scene& scene, entt::entity entity, const json& object) {
    if (const json* value = member(object, "cineCamera")) {
        readFields(*value, scene.registry.emplace<Cine>(entity), kCineCamera);
    }
    if (const json* value = member(object, "sequence")) {
        readSequence(*value, scene.registry.emplace<SequenceComponent>(entity));
    }
}

void readAudio(Scene& scene, entt::entity entity, const json& object) {
    if (const json* value = member(object, "audio")) {
        readFields(*value, scene.registry.emplace<Audio>(entity), kAudio);
    }
    if (const json* value = member(object, "audioVolume")) {
        readFields(*value, scene.registry.emplace<Volume>(entity), kAudioVolume);
    }
}

} // namespace SceneComponentsJson

// --- key lists --------------------------------------------------------------------------------------------------
//
// The two edits of a track model that the scene's own demo level needs; the sequencer's editing builds on them.

namespace Sequencer {

Sequence::Track& trackFor(SequenceComponent& sequence, std::uint64_t uid) {
    for (Sequence::Track& track : sequence.tracks) {
        if (track.actor == uid) {
            return track;
        }
    }
    Sequence::Track& track = sequence.tracks.emplace_back();
    track.actor = uid;
    return track;
}

void setKey(std::vector<Sequence::Key>& keys, float time, const glm::vec3& value,
            Sequence::Interpolation interpolation) {
    for (Sequence::Key& key : keys) {
        if (std::fabs(key.time - time) < 0.001f) {
            key.value = value;
            key.interpolation = interpolation;
            return;
        }
    }
    keys.push_back({time, value, interpolation});
    // Times that are not numbers sort last, so the order stays a strict weak one.
    std::stable_sort(keys.begin(), keys.end(), [](const Sequence::Key& a, const Sequence::Key& b) {
        return a.time < b.time || (!std::isnan(a.time) && std::isnan(b.time));
    });
}

} // namespace Sequencer
