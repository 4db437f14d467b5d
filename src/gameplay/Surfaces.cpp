// Physical surfaces.
//
// The first rule that applies names the surface: a physical material, a character (flesh), water, a landscape's
// strongest layer at the point, else keywords found anywhere in the text of the actor's meshes, materials and name
// ("street" holds "tree", so a street lamp is wood). The keyword table's order decides, not the position in the text:
// "wooden_car" is metal because "car" stands first.
//
// The landscape sample is found in floating point and clamped before it becomes an index, so a point or a size that
// is not a finite number reads an edge sample instead of converting a NaN to an integer; the weights' size is
// checked in 64 bits.

#include "gameplay/Surfaces.h"

#include "audio/engine/SoundLibrary.h"
#include "core/AsciiText.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/WaterComponents.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace Surfaces {

const std::array<const char*, 10>& surfaceNames() {
    static const std::array<const char*, 10> names = {"Concrete", "Grass", "Dirt",  "Sand",  "Snow",
                                                      "Wood",     "Metal", "Water", "Glass", "Flesh"};
    return names;
}

const std::vector<std::pair<const char*, const char*>>& keywordTable() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"metal", "Metal"},   {"steel", "Metal"},  {"iron", "Metal"},      {"rust", "Metal"},   {"car", "Metal"},
        {"pipe", "Metal"},    {"barrel", "Metal"}, {"container", "Metal"}, {"fence", "Metal"},  {"glass", "Glass"},
        {"window", "Glass"},  {"wood", "Wood"},    {"plank", "Wood"},      {"crate", "Wood"},   {"log", "Wood"},
        {"tree", "Wood"},     {"trunk", "Wood"},   {"bark", "Wood"},       {"birch", "Wood"},   {"pine", "Wood"},
        {"oak", "Wood"},      {"table", "Wood"},   {"door", "Wood"},       {"grass", "Grass"},  {"bush", "Grass"},
        {"leaf", "Grass"},    {"leaves", "Grass"}, {"dirt", "Dirt"},       {"mud", "Dirt"},     {"soil", "Dirt"},
        {"sand", "Sand"},     {"beach", "Sand"},   {"snow", "Snow"},       {"ice", "Snow"},     {"water", "Water"},
        {"flesh", "Flesh"},   {"body", "Flesh"},   {"stone", "Concrete"},  {"rock", "Concrete"},
        {"brick", "Concrete"}, {"concrete", "Concrete"}, {"asphalt", "Concrete"}, {"road", "Concrete"},
    };
    return table;
}

std::string keywordSurface(const std::string& text) {
    std::string lowered = text;
    for (char& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const auto& [keyword, surface] : keywordTable()) {
        if (lowered.find(keyword) != std::string::npos) {
            return surface;
        }
    }
    return {};
}

std::string canonicalSurface(const std::string& name) {
    if (name.empty()) {
        return "Concrete";
    }
    const std::string lowered = AsciiText::lowerCase(name);
    for (const char* surface : surfaceNames()) {
        if (AsciiText::lowerCase(surface) == lowered) {
            return surface;
        }
    }
    std::string found = keywordSurface(name);
    return found.empty() ? name : found;
}

namespace {

/// The sample index along one axis: clamped in floating point (NaN to 0) before it becomes an integer.
std::int64_t sampleIndex(float offset, float cell, std::int32_t resolution) {
    float at = offset / cell + 0.5f;
    if (!(at >= 0.0f)) {
        at = 0.0f;
    }
    const auto last = static_cast<float>(resolution - 1);
    if (at > last) {
        at = last;
    }
    return static_cast<std::int64_t>(at);
}

std::string landscapeSurface(const entt::registry& registry, entt::entity actor, const LandscapeComponent& land,
                             const glm::vec3& point) {
    const auto* transform = registry.try_get<TransformComponent>(actor);
    const std::int64_t resolution = land.resolution;
    if (transform == nullptr || resolution < 1 ||
        static_cast<std::uint64_t>(land.weights.size()) < static_cast<std::uint64_t>(resolution * resolution * 4)) {
        return "Grass";
    }
    std::int64_t sample = 0;
    if (resolution > 1) {
        const float cell = land.size / static_cast<float>(resolution - 1);
        const float half = land.size * 0.5f;
        const std::int64_t ix = sampleIndex(point.x - transform->position.x + half, cell, land.resolution);
        const std::int64_t iz = sampleIndex(point.z - transform->position.z + half, cell, land.resolution);
        sample = iz * resolution + ix;
    }
    const auto base = static_cast<std::size_t>(sample * 4);
    std::size_t chosen = 0;
    std::uint8_t strongest = land.weights[base];
    for (std::size_t layer = 1; layer < 4; ++layer) {
        if (land.weights[base + layer] > strongest) {
            strongest = land.weights[base + layer];
            chosen = layer;
        }
    }
    if (land.weights2.size() == land.weights.size()) {
        for (std::size_t layer = 0; layer < 4; ++layer) {
            if (land.weights2[base + layer] > strongest) {
                strongest = land.weights2[base + layer];
                chosen = 4 + layer;
            }
        }
    }
    const std::string named = chosen < land.layerNames.size() ? keywordSurface(land.layerNames[chosen]) : "";
    if (!named.empty()) {
        return named;
    }
    return chosen == 1 ? "Concrete" : "Grass";
}

std::string meshText(const entt::registry& registry, entt::entity actor) {
    std::string text;
    if (const auto* mesh = registry.try_get<StaticMeshComponent>(actor)) {
        text += mesh->mesh + " " + mesh->material.surface + " " + mesh->material.graph + " ";
    }
    if (const auto* mesh = registry.try_get<InstancedMeshComponent>(actor)) {
        text += mesh->model + " " + mesh->material + " " + mesh->albedoTexture + " ";
    }
    if (const auto* mesh = registry.try_get<SkeletalMeshComponent>(actor)) {
        text += mesh->model + " ";
    }
    if (const auto* name = registry.try_get<NameComponent>(actor)) {
        text += name->name;
    }
    return text;
}

} // namespace

std::string surfaceAt(const entt::registry& registry, entt::entity actor, const glm::vec3& point) {
    if (actor == entt::null || !registry.valid(actor)) {
        return "Concrete";
    }
    if (const auto* material = registry.try_get<PhysicalMaterialComponent>(actor); material && !material->name.empty()) {
        return canonicalSurface(material->name);
    }
    if (registry.all_of<CharacterComponent>(actor)) {
        return "Flesh";
    }
    if (registry.all_of<WaterComponent>(actor)) {
        return "Water";
    }
    if (const auto* land = registry.try_get<LandscapeComponent>(actor)) {
        return landscapeSurface(registry, actor, *land, point);
    }
    const std::string found = keywordSurface(meshText(registry, actor));
    return found.empty() ? "Concrete" : found;
}

std::string impactEffectFor(const std::string& surface, const std::string& fallback) {
    if (surface == "Metal") {
        return "Sparks";
    }
    if (surface == "Water" || surface == "Snow") {
        return "Snow";
    }
    if (AsciiText::isOneOf(surface, {"Grass", "Dirt", "Sand", "Wood", "Concrete"})) {
        return fallback == "Sparks" ? "Smoke" : fallback;
    }
    return fallback;
}

bool hasSound(const std::string& name, const std::vector<std::string>& names) {
    for (const std::string& known : names) {
        if (known == name ||
            (known.size() >= name.size() + 2 && known.compare(0, name.size(), name) == 0 && known[name.size()] == '_')) {
            return true;
        }
    }
    return false;
}

bool hasSound(const std::string& name) {
    return hasSound(name, Audio::soundNames());
}

std::string footstepSound(const std::string& surface) {
    const std::string own = "Footstep_" + surface;
    if (hasSound(own)) {
        return own;
    }
    return AsciiText::isOneOf(surface, {"Grass", "Water", "Flesh", "Dirt", "Sand", "Snow"}) ? "Footstep_Grass"
                                                                                          : "Footstep_Concrete";
}

std::string impactSound(const std::string& surface) {
    const std::string own = "Impact_" + surface;
    return hasSound(own) ? own : std::string();
}

} // namespace Surfaces
