#pragma once
/// Module properties as the emitter build reads them: the table of the
/// system's user parameters (with an actor's overrides) and the view through
/// which one module's properties are read, so that any number or vector
/// property bound by name to a user parameter ("bind" in the module's props)
/// takes the parameter's value instead of its literal one.
///
/// The view holds references only and lives while one module is read; pure
/// reads, any thread.

#include "assets/particles/ParticleSystemAsset.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>

/// User parameter name to four floats.
using ParticleParamTable = std::map<std::string, glm::vec4>;

struct ParticleModuleProps {
    const ParticleModule& module;
    const ParticleParamTable& table;

    /// The four floats of the parameter property `name` is bound to: only
    /// when props' "bind" is an object whose member `name` is a string naming
    /// an entry of the table.
    std::optional<glm::vec4> bound(const std::string& name) const;

    /// A bound parameter's first float, else the property when it is a number
    /// (not a boolean), else `fallback`.
    float number(const std::string& name, float fallback) const;

    /// A bound parameter's first three floats, else the property read as four
    /// floats over (fallback, 0), else `fallback`.
    glm::vec3 vec3(const std::string& name, const glm::vec3& fallback) const;
};

namespace Particles {

/// The asset's parameters (a scalar's value in all four floats; a repeated
/// name: the later one), then the overrides of names the asset declares.
ParticleParamTable makeParamTable(const ParticleSystemAsset& asset, const std::map<std::string, glm::vec4>& overrides);

/// [x, y, z], each the float widened to a double: how code writes a vector property.
nlohmann::json vec3ToJson(const glm::vec3& v);

} // namespace Particles
