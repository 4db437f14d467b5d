// Module properties and their bindings to user parameters.
//
// Every read looks for a binding first: a property named in the module's
// "bind" object, with a string naming a parameter the table holds, takes the
// parameter's value whatever literal value props holds. Only without a usable
// binding does the read fall back to the literal value, and then to the
// caller's default. This is how a script's override of a user parameter
// reaches every property bound to it on the next build.

#include "assets/particles/ParticleModuleProps.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

/// props' member `name`, or null when props is no object or lacks it.
const json* literal(const ParticleModule& module, const std::string& name) {
    const json& props = *module.props;
    if (!props.is_object())
        return nullptr;
    const auto member = props.find(name);
    return member == props.end() ? nullptr : &*member;
}

} // namespace

std::optional<glm::vec4> ParticleModuleProps::bound(const std::string& name) const {
    const json* bind = literal(module, "bind");
    if (!bind || !bind->is_object())
        return std::nullopt;
    const auto member = bind->find(name);
    if (member == bind->end() || !member->is_string())
        return std::nullopt;
    const auto entry = table.find(member->get_ref<const std::string&>());
    if (entry == table.end())
        return std::nullopt;
    return entry->second;
}

float ParticleModuleProps::number(const std::string& name, float fallback) const {
    if (const std::optional<glm::vec4> parameter = bound(name))
        return parameter->x;
    const json* value = literal(module, name);
    if (value && value->is_number())
        return Json::toFloat(value->get<double>());
    return fallback;
}

glm::vec3 ParticleModuleProps::vec3(const std::string& name, const glm::vec3& fallback) const {
    if (const std::optional<glm::vec4> parameter = bound(name))
        return glm::vec3(*parameter);
    const json* value = literal(module, name);
    if (!value)
        return fallback;
    return glm::vec3(Particles::jsonVec4(*value, glm::vec4(fallback, 0.0f)));
}

namespace Particles {

ParticleParamTable makeParamTable(const ParticleSystemAsset& asset, const std::map<std::string, glm::vec4>& overrides) {
    ParticleParamTable table;
    for (const ParticleParam& param : asset.params)
        table[param.name] = param.vector ? param.value : glm::vec4(param.value.x);
    for (const auto& [name, value] : overrides) {
        const auto entry = table.find(name);
        if (entry != table.end())
            entry->second = value;
    }
    return table;
}

json vec3ToJson(const glm::vec3& v) {
    return json::array({static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
}

} // namespace Particles
