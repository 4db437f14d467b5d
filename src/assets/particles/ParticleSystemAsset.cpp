// Particle system assets and their ".kfx" files.
//
// An asset is a tree of plain records: the system's settings, its user
// parameters and its emitters, each emitter an ordered list of modules whose
// property values stay JSON (the emitter build reads them through the module
// properties, so a file may carry members no catalogue row knows, and they
// survive a save). The reader follows one table per object: a missing key
// keeps the default, a key of the wrong form either falls back silently
// (names, types, "sim", "props", "params", "modules", parameter values) or
// fails the whole read (numbers and flags the system cannot do without), and
// a failed read leaves the asset exactly as it was: everything is read into a
// fresh asset that replaces this one only at the end.
//
// The writer produces the same tables back: the JSON library keeps object
// keys in byte order, floats are widened from 32 bits so that they read back
// exactly, and the text is indented with tabs and ends with one newline. A
// file that loads therefore saves to the same bytes every time after the
// first save. Numbers beyond the float range saturate at the largest float
// when read, so that what was read can always be written as a number again.
//
// A module's "props" are kept whole, but the JSON library copies and writes
// values recursively: props nested deeper than 64 levels fail the read
// rather than overflow the stack at the first copy.

#include "assets/particles/ParticleSystemAsset.h"

#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"
#include "files/pak/Pak.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

/// A number, or a boolean as 1 or 0; false for any other form.
bool readLooseNumber(const json& value, double& out) {
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    if (!value.is_number())
        return false;
    out = value.get<double>();
    return true;
}

/// An optional boolean: absent keeps `out`; present and not a boolean fails.
bool readFlag(const json& object, const char* key, bool& out) {
    const auto member = object.find(key);
    if (member == object.end())
        return true;
    if (!member->is_boolean())
        return false;
    out = member->get<bool>();
    return true;
}

/// An optional number or boolean: absent keeps `out`; another form fails.
bool readFloat(const json& object, const char* key, float& out) {
    const auto member = object.find(key);
    if (member == object.end())
        return true;
    double number = 0.0;
    if (!readLooseNumber(*member, number))
        return false;
    out = Json::toFloat(number);
    return true;
}

bool readMaxParticles(const json& object, std::int32_t& out) {
    const auto member = object.find("maxParticles");
    if (member == object.end())
        return true;
    double number = 0.0;
    if (member->is_boolean())
        number = 1.0; // either boolean counts as one particle
    else if (member->is_number())
        number = member->get<double>();
    else
        return false;
    out = Particles::clampToInt(number, 1, ParticleEmitter::kMaxParticlesLimit);
    return true;
}

bool readParam(const json& object, ParticleParam& param) {
    param.name = Particles::jsonString(object, "name", "");
    if (!readFlag(object, "vector", param.vector))
        return false;
    const auto value = object.find("value");
    if (value != object.end())
        param.value = Particles::jsonVec4(*value, glm::vec4(1.0f));
    return true;
}

bool readModule(const json& object, ParticleModule& module) {
    module.type = Particles::jsonString(object, "type", "");
    if (!readFlag(object, "enabled", module.enabled))
        return false;
    const auto props = object.find("props");
    if (props != object.end() && props->is_object()) {
        if (Particles::jsonDepth(*props) > Particles::kMaxPropsDepth)
            return false;
        module.props = *props;
    }
    return true;
}

bool readEmitter(const json& object, ParticleEmitter& emitter) {
    emitter.name = Particles::jsonString(object, "name", "Emitter");
    if (!readFlag(object, "enabled", emitter.enabled))
        return false;
    const auto sim = object.find("sim");
    emitter.gpu = sim != object.end() && sim->is_string() && sim->get_ref<const std::string&>() == "GPU";
    if (!readMaxParticles(object, emitter.maxParticles))
        return false;
    const auto modules = object.find("modules");
    if (modules == object.end() || !modules->is_array())
        return true;
    for (const json& entry : *modules) {
        if (!entry.is_object())
            continue;
        ParticleModule module;
        if (!readModule(entry, module))
            return false;
        emitter.modules.push_back(std::move(module));
    }
    return true;
}

json vec4ToJson(const glm::vec4& v) {
    return json::array(
        {static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z), static_cast<double>(v.w)});
}

} // namespace

const ParticleModule* ParticleEmitter::findModule(const std::string& type) const {
    for (const ParticleModule& module : modules)
        if (module.type == type)
            return &module;
    return nullptr;
}

ParticleModule* ParticleEmitter::findModule(const std::string& type) {
    for (ParticleModule& module : modules)
        if (module.type == type)
            return &module;
    return nullptr;
}

bool ParticleSystemAsset::fromJson(const json& value) {
    if (!value.is_object())
        return false;
    const auto emitterList = value.find("emitters");
    if (emitterList == value.end() || !emitterList->is_array())
        return false;

    ParticleSystemAsset fresh;
    if (!readFloat(value, "duration", fresh.duration))
        return false;
    // Below 0.1, and NaN, become 0.1.
    fresh.duration = fresh.duration >= 0.1f ? fresh.duration : 0.1f;
    if (!readFlag(value, "looping", fresh.looping) || !readFloat(value, "warmup", fresh.warmup))
        return false;

    const auto params = value.find("params");
    if (params != value.end() && params->is_array()) {
        for (const json& entry : *params) {
            if (!entry.is_object())
                continue;
            ParticleParam param;
            if (!readParam(entry, param))
                return false;
            fresh.params.push_back(std::move(param));
        }
    }
    for (const json& entry : *emitterList) {
        if (!entry.is_object())
            continue;
        ParticleEmitter emitter;
        if (!readEmitter(entry, emitter))
            return false;
        fresh.emitters.push_back(std::move(emitter));
    }
    *this = std::move(fresh);
    return true;
}

json ParticleSystemAsset::toJson() const {
    json out = json::object();
    out["type"] = "kelmorParticleSystem";
    out["duration"] = static_cast<double>(duration);
    out["looping"] = looping;
    out["warmup"] = static_cast<double>(warmup);
    json& paramList = out["params"] = json::array();
    for (const ParticleParam& param : params)
        paramList.push_back({{"name", param.name}, {"vector", param.vector}, {"value", vec4ToJson(param.value)}});
    json& emitterList = out["emitters"] = json::array();
    for (const ParticleEmitter& emitter : emitters) {
        json entry = json::object();
        entry["name"] = emitter.name;
        entry["enabled"] = emitter.enabled;
        entry["sim"] = emitter.gpu ? "GPU" : "CPU";
        entry["maxParticles"] = emitter.maxParticles;
        json& moduleList = entry["modules"] = json::array();
        for (const ParticleModule& module : emitter.modules) {
            json written = json::object();
            written["type"] = module.type;
            written["props"] = *module.props;
            if (!module.enabled)
                written["enabled"] = false;
            moduleList.push_back(std::move(written));
        }
        emitterList.push_back(std::move(entry));
    }
    return out;
}

bool ParticleSystemAsset::load(const std::string& path) {
    std::string text;
    if (!Pak::readFile(path, text))
        return false;
    json document;
    std::string error;
    if (!Json::parse(text, document, error))
        return false;
    return fromJson(document);
}

bool ParticleSystemAsset::toText(std::string& text) const {
    try {
        json document = toJson();
        Json::storeFiniteNumbers(document);
        text = document.dump(1, '\t');
    } catch (const json::type_error&) {
        return false; // a text that is not UTF-8
    }
    text += '\n';
    return true;
}

bool ParticleSystemAsset::save(const std::string& path) const {
    std::string text;
    if (!toText(text))
        return false;
    return Files::writeSafely(path, text);
}

namespace Particles {

const char* stageName(std::uint32_t stage) {
    static constexpr const char* kNames[] = {"Emitter Spawn",   "Emitter Update",    "Particle Spawn",
                                             "Particle Update", "Simulation Stages", "Render"};
    const std::uint32_t index = stage & 0xffu;
    return index < 5 ? kNames[index] : kNames[5];
}

} // namespace Particles
