#pragma once
/// Physical surfaces: the surface an actor shows at a world point (one of ten surface names, or a material's own
/// name), and the footstep sound, impact sound and impact effect of a surface. The character animation asks it at
/// each footstep, the weapon hits at each impact; the names it makes are looked up in the sound library and among
/// the particle presets, and nothing here plays or spawns anything.
///
/// Pure functions of their arguments, the scene and the sound library; called by the thread that plays the world.

#include "ecs/Entity.h"
#include "ecs/Registry.h"

#include <glm/vec3.hpp>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Surfaces {

/// "Concrete", "Grass", "Dirt", "Sand", "Snow", "Wood", "Metal", "Water", "Glass", "Flesh".
const std::array<const char*, 10>& surfaceNames();
/// The 43 (keyword, surface) pairs, searched in order.
const std::vector<std::pair<const char*, const char*>>& keywordTable();

/// The surface of the actor at the point: its physical material, a character's flesh, water, the landscape layer
/// at the point, or the keywords of its meshes and name; "Concrete" when nothing says.
std::string surfaceAt(const entt::registry& registry, entt::entity actor, const glm::vec3& point);
/// The surface of the first keyword of the table found in the lowered text, or empty.
std::string keywordSurface(const std::string& text);
/// A surface name for a material name: a surface name in its own spelling, a keyword's surface, else the name.
std::string canonicalSurface(const std::string& name);
/// The particle preset to spawn at an impact on the surface, `fallback` when the surface has none of its own.
std::string impactEffectFor(const std::string& surface, const std::string& fallback);
/// "Footstep_<surface>" when the library has it, else the soft or hard fallback (never empty).
std::string footstepSound(const std::string& surface);
/// "Impact_<surface>" when the library has it, else empty.
std::string impactSound(const std::string& surface);
/// The sound library holds the name, or a variant of it ("<name>_" and at least one more byte).
bool hasSound(const std::string& name);
/// The same test against a given list of names.
bool hasSound(const std::string& name, const std::vector<std::string>& names);

} // namespace Surfaces
