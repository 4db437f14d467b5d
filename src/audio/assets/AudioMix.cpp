// The mix file lists classes and submixes by name; references between them
// (a parent, a class's submix, a ducker's keys) are names too and are only
// checked by `validate`, never while reading: a configuration with problems
// is still applied, and the mixer treats a missing name as none.

#include "audio/assets/AudioMix.h"

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/AudioJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::json;

float AudioMixEffect::param(const std::string& name) const {
    const Audio::EffectDesc* desc = Audio::findEffectDesc(type);
    const Audio::ParamDesc* param = desc ? Audio::findParam(desc->params, name) : nullptr;
    auto stored = params.find(name);
    if (stored != params.end()) {
        float value = stored->second;
        if (param && (param->kind == Audio::Float || param->kind == Audio::Int) && param->maxValue > param->minValue) {
            value = std::clamp(value, param->minValue, param->maxValue);
        }
        return value;
    }
    return param ? param->defaultValue : 0.0f;
}

AudioMix AudioMix::defaults() {
    AudioMix mix;
    auto addClass = [&mix](const char* name, const char* parent, const char* submix) {
        AudioMixClass entry;
        entry.name = name;
        entry.parent = parent;
        entry.submix = submix;
        mix.classes.push_back(entry);
    };
    addClass("Master", "", "Master");
    addClass("Music", "Master", "Music");
    addClass("SFX", "Master", "SFX");
    addClass("Ambient", "SFX", "SFX");
    addClass("Voice", "Master", "Voice");
    addClass("UI", "Master", "UI");

    auto addSubmix = [&mix](const char* name, const char* parent) -> AudioMixSubmix& {
        AudioMixSubmix entry;
        entry.name = name;
        entry.parent = parent;
        mix.submixes.push_back(entry);
        return mix.submixes.back();
    };
    addSubmix("Master", "").effects.push_back(AudioMixEffect{.type = "Limiter"});
    addSubmix("Music", "Master").effects.push_back(AudioMixEffect{.type = "Ducker", .keys = {"Voice"}});
    addSubmix("SFX", "Master");
    addSubmix("Voice", "Master");
    addSubmix("UI", "Master");
    addSubmix("Reverb", "Master")
        .effects.push_back(
            AudioMixEffect{.type = "Reverb", .params = {{"Dry", 0.0f}}, .preset = "Room", .followVolumes = true});
    return mix;
}

namespace {

AudioMixClass readClass(const json& object) {
    AudioMixClass entry;
    Audio::readString(object, "name", entry.name);
    Audio::readString(object, "parent", entry.parent);
    Audio::readFloat(object, "volume", entry.volume);
    Audio::readFloat(object, "pitch", entry.pitch);
    Audio::readString(object, "submix", entry.submix);
    Audio::readInt(object, "maxVoices", entry.maxVoices);
    Audio::readString(object, "rule", entry.rule);
    Audio::readBool(object, "userSetting", entry.userSetting);
    return entry;
}

AudioMixEffect readEffect(const json& object) {
    AudioMixEffect effect;
    Audio::readString(object, "type", effect.type);
    Audio::readBool(object, "bypass", effect.bypass);
    Audio::readParams(object, "params", effect.params);
    Audio::readString(object, "preset", effect.preset);
    Audio::readBool(object, "followVolumes", effect.followVolumes);
    if (object.is_object()) {
        auto keys = object.find("keys");
        if (keys != object.end() && keys->is_array() &&
            std::all_of(keys->begin(), keys->end(), [](const json& key) { return key.is_string(); })) {
            for (const json& key : *keys) {
                effect.keys.push_back(key.get<std::string>());
            }
        }
    }
    return effect;
}

AudioMixSubmix readSubmix(const json& object) {
    AudioMixSubmix submix;
    Audio::readString(object, "name", submix.name);
    Audio::readString(object, "parent", submix.parent);
    Audio::readFloat(object, "volume", submix.volume);
    if (object.is_object()) {
        auto effects = object.find("effects");
        if (effects != object.end() && effects->is_array()) {
            for (const json& element : *effects) {
                AudioMixEffect effect = readEffect(element);
                if (!effect.type.empty()) {
                    submix.effects.push_back(std::move(effect));
                }
            }
        }
    }
    return submix;
}

} // namespace

AudioMix AudioMix::fromJson(const json& document) {
    AudioMix mix;
    Audio::readInt(document, "maxChannels", mix.maxChannels);
    mix.maxChannels = std::clamp(mix.maxChannels, 1, 512);
    if (document.is_object()) {
        auto classes = document.find("classes");
        if (classes != document.end() && classes->is_array()) {
            for (const json& element : *classes) {
                AudioMixClass entry = readClass(element);
                if (!entry.name.empty()) {
                    mix.classes.push_back(std::move(entry));
                }
            }
        }
        auto submixes = document.find("submixes");
        if (submixes != document.end() && submixes->is_array()) {
            for (const json& element : *submixes) {
                AudioMixSubmix submix = readSubmix(element);
                if (!submix.name.empty()) {
                    mix.submixes.push_back(std::move(submix));
                }
            }
        }
    }
    if (mix.classes.empty() && mix.submixes.empty()) {
        return defaults();
    }
    return mix;
}

json AudioMix::toJson(const AudioMix& mix) {
    json classes = json::array();
    for (const auto& entry : mix.classes) {
        classes.push_back(json{{"name", entry.name},
                               {"parent", entry.parent},
                               {"volume", double(entry.volume)},
                               {"pitch", double(entry.pitch)},
                               {"submix", entry.submix},
                               {"maxVoices", entry.maxVoices},
                               {"rule", entry.rule},
                               {"userSetting", entry.userSetting}});
    }
    json submixes = json::array();
    for (const auto& submix : mix.submixes) {
        json effects = json::array();
        for (const auto& effect : submix.effects) {
            json params = json::object();
            for (const auto& [name, value] : effect.params) {
                params[name] = double(value);
            }
            json object = {{"type", effect.type}, {"bypass", effect.bypass}, {"params", std::move(params)}};
            if (!effect.preset.empty()) {
                object["preset"] = effect.preset;
            }
            if (effect.followVolumes) {
                object["followVolumes"] = true;
            }
            if (!effect.keys.empty()) {
                object["keys"] = effect.keys;
            }
            effects.push_back(std::move(object));
        }
        submixes.push_back(json{{"name", submix.name},
                                {"parent", submix.parent},
                                {"volume", double(submix.volume)},
                                {"effects", std::move(effects)}});
    }
    return json{{"type", "AudioMix"},
                {"version", 1},
                {"maxChannels", mix.maxChannels},
                {"classes", std::move(classes)},
                {"submixes", std::move(submixes)}};
}

AudioMixClass* AudioMix::findClass(const std::string& name) {
    for (auto& entry : classes) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

const AudioMixClass* AudioMix::findClass(const std::string& name) const {
    return const_cast<AudioMix*>(this)->findClass(name);
}

AudioMixSubmix* AudioMix::findSubmix(const std::string& name) {
    for (auto& entry : submixes) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

const AudioMixSubmix* AudioMix::findSubmix(const std::string& name) const {
    return const_cast<AudioMix*>(this)->findSubmix(name);
}
