// The level-sequence sections in a sequence's "sequence" object.
//
// The scene writes and reads a sequence's settings, tracks and cuts itself and then hands the same object to these
// two functions. Writing leaves out what is empty (and blend times of 0 or less), so a sequence without sections
// is written exactly as the scene alone would write it; every record is written whole, defaults included. Floats
// are written widened from their 32-bit values, so they read back exactly; fade key times are rounded to 1/10000 s
// in single precision, as the scene rounds its key lists.
//
// Reading replaces the four section lists (emptied when their key is missing) and keeps the fade and its colour
// when their keys are missing. Each record starts from its defaults and takes the keys present; spans are made at
// least 0.01 s long. Floats and lanes accept numbers and booleans, uids numbers only (a fraction is cut, a number
// out of range saturates), flags booleans, texts strings; anything else raises the JSON library's type error,
// which fails the actor. Elements that are not records (or, in a fade, not lists of four or more) are skipped.

#include "sequencer/SequenceJson.h"

#include "scene/CameraComponents.h"
#include "scene/JsonValues.h"
#include "scene/SceneHooks.h"
#include "sequencer/CameraRigs.h"

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;
using SceneJson::member;

namespace Sequencer {
namespace {

constexpr float kShortestSection = 0.01f;

float fadeTimeWritten(float time) {
    return std::round(time * 10000.0f) / 10000.0f;
}

/// `end` raised to `start` + 0.01 unless it is already at least that.
void keepSpan(float start, float& end) {
    if (!(end >= start + kShortestSection)) {
        end = start + kShortestSection;
    }
}

void readSectionUid(const json& object, const char* key, std::uint64_t& field) {
    const json* value = member(object, key);
    if (value && !value->is_null()) {
        field = SceneJson::toUint64(*value);
    }
}

template <typename Record> using Reader = Record (*)(const json&);

/// The records of every object element of the key's array, in order; other elements are skipped.
template <typename Record>
void readRecords(const json& object, const char* key, std::vector<Record>& records, Reader<Record> read) {
    records.clear();
    const json* list = member(object, key);
    if (!list || !list->is_array()) {
        return;
    }
    for (const json& element : *list) {
        if (element.is_object()) {
            records.push_back(read(element));
        }
    }
}

Shot readShot(const json& o) {
    Shot shot;
    Scene::readFloat(o, "start", shot.start);
    Scene::readFloat(o, "end", shot.end);
    readSectionUid(o, "sequence", shot.sequence);
    Scene::readFloat(o, "offset", shot.offset);
    Scene::readFloat(o, "timeScale", shot.timeScale);
    Scene::readBool(o, "shot", shot.shot);
    Scene::readString(o, "label", shot.label);
    Scene::readInt(o, "row", shot.row);
    keepSpan(shot.start, shot.end);
    return shot;
}

AudioSection readAudio(const json& o) {
    AudioSection audio;
    Scene::readFloat(o, "start", audio.start);
    Scene::readString(o, "sound", audio.sound);
    Scene::readFloat(o, "volume", audio.volume);
    Scene::readFloat(o, "pitch", audio.pitch);
    Scene::readFloat(o, "offset", audio.offset);
    Scene::readFloat(o, "length", audio.length);
    readSectionUid(o, "attach", audio.attach);
    Scene::readInt(o, "row", audio.row);
    return audio;
}

VisibilitySection readVisibility(const json& o) {
    VisibilitySection section;
    Scene::readFloat(o, "start", section.start);
    Scene::readFloat(o, "end", section.end);
    Scene::readBool(o, "visible", section.visible);
    keepSpan(section.start, section.end);
    if (const json* layers = member(o, "layers"); layers && layers->is_array()) {
        for (const json& layer : *layers) {
            if (layer.is_string()) {
                section.layers.push_back(layer.get<std::string>());
            }
        }
    }
    if (const json* actors = member(o, "actors"); actors && actors->is_array()) {
        for (const json& actor : *actors) {
            if (actor.is_number_unsigned()) {
                section.actors.push_back(actor.get<std::uint64_t>());
            } else if (actor.is_number_integer()) {
                section.actors.push_back(std::uint64_t(actor.get<std::int64_t>()));
            }
        }
    }
    return section;
}

NamedEvent readNamedEvent(const json& o) {
    NamedEvent event;
    Scene::readFloat(o, "time", event.time);
    Scene::readString(o, "name", event.name);
    Scene::readString(o, "payload", event.payload);
    return event;
}

void readFade(const json& object, std::vector<Sequence::Key>& fade) {
    const json* list = member(object, "fade");
    if (!list) {
        return;
    }
    fade.clear();
    if (!list->is_array()) {
        return;
    }
    for (const json& element : *list) {
        if (!element.is_array() || element.size() < 4) {
            continue;
        }
        Sequence::Key key;
        key.time = element[0].get<float>();
        key.value = glm::vec3(element[1].get<float>(), element[2].get<float>(), element[3].get<float>());
        if (element.size() > 4) {
            key.interpolation =
                Sequence::Interpolation(std::uint8_t(std::uint32_t(SceneJson::toInt32(element[4])) & 0xffu));
        }
        fade.push_back(key);
    }
}

json shotJson(const Shot& shot) {
    return json{{"start", double(shot.start)},
                {"end", double(shot.end)},
                {"sequence", shot.sequence},
                {"offset", double(shot.offset)},
                {"timeScale", double(shot.timeScale)},
                {"shot", shot.shot},
                {"label", shot.label},
                {"row", shot.row}};
}

json audioJson(const AudioSection& audio) {
    return json{{"start", double(audio.start)},   {"sound", audio.sound},
                {"volume", double(audio.volume)}, {"pitch", double(audio.pitch)},
                {"offset", double(audio.offset)}, {"length", double(audio.length)},
                {"attach", audio.attach},         {"row", audio.row}};
}

json visibilityJson(const VisibilitySection& section) {
    return json{{"start", double(section.start)},
                {"end", double(section.end)},
                {"visible", section.visible},
                {"layers", section.layers},
                {"actors", section.actors}};
}

json namedEventJson(const NamedEvent& event) {
    return json{{"time", double(event.time)}, {"name", event.name}, {"payload", event.payload}};
}

template <typename Record>
void writeRecords(json& object, const char* key, const std::vector<Record>& records, json (*write)(const Record&)) {
    if (records.empty()) {
        return;
    }
    json list(json::value_t::array);
    for (const Record& record : records) {
        list.push_back(write(record));
    }
    object[key] = std::move(list);
}

} // namespace

void writeSequenceJson(const SequenceComponent& sequence, json& object) {
    writeRecords(object, "shots", sequence.shots, shotJson);
    if (!sequence.fade.empty()) {
        json fade(json::value_t::array);
        for (const Sequence::Key& key : sequence.fade) {
            fade.push_back(json::array({double(fadeTimeWritten(key.time)), double(key.value.x), double(key.value.y),
                                        double(key.value.z), std::int32_t(key.interpolation)}));
        }
        object["fade"] = std::move(fade);
        object["fadeColor"] =
            json::array({double(sequence.fadeColor.x), double(sequence.fadeColor.y), double(sequence.fadeColor.z)});
    }
    writeRecords(object, "audio", sequence.audio, audioJson);
    writeRecords(object, "visibility", sequence.visibility, visibilityJson);
    writeRecords(object, "namedEvents", sequence.namedEvents, namedEventJson);
    if (sequence.blendIn > 0.0f) {
        object["blendIn"] = double(sequence.blendIn);
    }
    if (sequence.blendOut > 0.0f) {
        object["blendOut"] = double(sequence.blendOut);
    }
}

void readSequenceJson(SequenceComponent& sequence, const json& object) {
    if (!object.is_object()) {
        return;
    }
    sequence.shots.clear();
    sequence.audio.clear();
    sequence.visibility.clear();
    sequence.namedEvents.clear();
    readRecords<Shot>(object, "shots", sequence.shots, readShot);
    readFade(object, sequence.fade);
    Scene::readTriple(object, "fadeColor", sequence.fadeColor);
    readRecords<AudioSection>(object, "audio", sequence.audio, readAudio);
    readRecords<VisibilitySection>(object, "visibility", sequence.visibility, readVisibility);
    readRecords<NamedEvent>(object, "namedEvents", sequence.namedEvents, readNamedEvent);
    sequence.blendIn = 0.0f;
    sequence.blendOut = 0.0f;
    Scene::readFloat(object, "blendIn", sequence.blendIn);
    Scene::readFloat(object, "blendOut", sequence.blendOut);
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.writeSequenceJson = writeSequenceJson;
    hooks.readSequenceJson = readSequenceJson;
    hooks.cameraRigs.write = writeRigJson;
    hooks.cameraRigs.read = readRigJson;
    hooks.cameraRigs.copy = copyRigs;
}

} // namespace Sequencer
