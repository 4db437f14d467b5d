// The sequencer's property table.
//
// A property track drives one component value through a path such as "Light.Color". Each path has a pair of plain
// functions, made once from a few templates whose arguments (the component, the member, the bounds) are fixed at
// compile time: a `scalar` accessor reads and writes one float member clamped to a range, a `vector3` accessor one
// vec3 member raised to a floor, a `light` accessor the same member of whichever of the point, spot and rect light
// the actor has first (in that order). The material paths and "Visible" are written out by hand, since they reach
// into the static mesh's material or span two components.
//
// Values always travel as three floats: a one-number property reads into x with y and z zeroed, and writes from x
// alone. The table is a map ordered by path bytes; a lookup is one exact, case-sensitive find (never a prefix)
// and one indirect call, and allocates nothing. Accessors never add or remove components, so applying a sequence
// to an actor that lacks the component simply does nothing.

#include "sequencer/SequenceTracks.h"

#include "scene/AudioComponents.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"

#include <algorithm>

namespace Sequencer {
namespace {

/// `set` order of a scalar: raise to the lower bound first, then lower to the upper one (a NaN gives the lower).
float clampScalar(float x, float lo, float hi) {
    return std::min(hi, std::max(lo, x));
}

glm::vec3 raiseTo(const glm::vec3& value, float lo) {
    return glm::vec3(std::max(lo, value.x), std::max(lo, value.y), std::max(lo, value.z));
}

template <typename C, float C::*Member, float Lo, float Hi> PropertyAccess scalar() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        const C* component = registry.try_get<C>(entity);
        if (!component) {
            return false;
        }
        out = glm::vec3(component->*Member, 0.0f, 0.0f);
        return true;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        C* component = registry.try_get<C>(entity);
        if (!component) {
            return false;
        }
        component->*Member = clampScalar(value.x, Lo, Hi);
        return true;
    };
    return access;
}

template <typename C, glm::vec3 C::*Member, float Lo> PropertyAccess vector3() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        const C* component = registry.try_get<C>(entity);
        if (!component) {
            return false;
        }
        out = component->*Member;
        return true;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        C* component = registry.try_get<C>(entity);
        if (!component) {
            return false;
        }
        component->*Member = raiseTo(value, Lo);
        return true;
    };
    return access;
}

/// The member of the first light the actor has (point, then spot, then rect), or nullptr.
template <typename T, T PointLightComponent::*P, T SpotLightComponent::*S, T RectLightComponent::*R>
T* lightMember(entt::registry& registry, entt::entity entity) {
    if (auto* point = registry.try_get<PointLightComponent>(entity)) {
        return &(point->*P);
    }
    if (auto* spot = registry.try_get<SpotLightComponent>(entity)) {
        return &(spot->*S);
    }
    if (auto* rect = registry.try_get<RectLightComponent>(entity)) {
        return &(rect->*R);
    }
    return nullptr;
}

glm::vec3 asVector(float value) {
    return glm::vec3(value, 0.0f, 0.0f);
}
glm::vec3 asVector(const glm::vec3& value) {
    return value;
}
void storeRaised(float& field, const glm::vec3& value) {
    field = std::max(0.0f, value.x);
}
void storeRaised(glm::vec3& field, const glm::vec3& value) {
    field = raiseTo(value, 0.0f);
}

template <typename T, T PointLightComponent::*P, T SpotLightComponent::*S, T RectLightComponent::*R>
PropertyAccess lightAccess() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        const T* member = lightMember<T, P, S, R>(registry, entity);
        if (!member) {
            return false;
        }
        out = asVector(*member);
        return true;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        T* member = lightMember<T, P, S, R>(registry, entity);
        if (!member) {
            return false;
        }
        storeRaised(*member, value);
        return true;
    };
    return access;
}

PropertyAccess materialEmissiveStrength() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        const auto* mesh = registry.try_get<StaticMeshComponent>(entity);
        if (!mesh) {
            return false;
        }
        out = asVector(mesh->material.emissiveStrength);
        return true;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        auto* mesh = registry.try_get<StaticMeshComponent>(entity);
        if (!mesh) {
            return false;
        }
        mesh->material.emissiveStrength = std::max(0.0f, value.x);
        return true;
    };
    return access;
}

PropertyAccess materialEmissive() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        const auto* mesh = registry.try_get<StaticMeshComponent>(entity);
        if (!mesh) {
            return false;
        }
        out = mesh->material.emissive;
        return true;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        auto* mesh = registry.try_get<StaticMeshComponent>(entity);
        if (!mesh) {
            return false;
        }
        mesh->material.emissive = raiseTo(value, 0.0f);
        return true;
    };
    return access;
}

/// Red, green and blue of the base colour; alpha is neither read nor written.
PropertyAccess materialBaseColor() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        const auto* mesh = registry.try_get<StaticMeshComponent>(entity);
        if (!mesh) {
            return false;
        }
        out = glm::vec3(mesh->material.baseColor);
        return true;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        auto* mesh = registry.try_get<StaticMeshComponent>(entity);
        if (!mesh) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            mesh->material.baseColor[i] = clampScalar(value[i], 0.0f, 1.0f);
        }
        return true;
    };
    return access;
}

/// Reads the static mesh's flag when there is one, else the skeletal mesh's; writes both.
PropertyAccess visibleFlags() {
    PropertyAccess access;
    access.get = [](entt::registry& registry, entt::entity entity, glm::vec3& out) {
        if (const auto* mesh = registry.try_get<StaticMeshComponent>(entity)) {
            out = asVector(mesh->visible ? 1.0f : 0.0f);
            return true;
        }
        if (const auto* mesh = registry.try_get<SkeletalMeshComponent>(entity)) {
            out = asVector(mesh->visible ? 1.0f : 0.0f);
            return true;
        }
        return false;
    };
    access.set = [](entt::registry& registry, entt::entity entity, const glm::vec3& value) {
        const bool shown = value.x >= 0.5f;
        bool wrote = false;
        if (auto* mesh = registry.try_get<StaticMeshComponent>(entity)) {
            mesh->visible = shown;
            wrote = true;
        }
        if (auto* mesh = registry.try_get<SkeletalMeshComponent>(entity)) {
            mesh->visible = shown;
            wrote = true;
        }
        return wrote;
    };
    return access;
}

constexpr float kBig = 1e9f;

using PropertyTable = std::map<std::string, PropertyAccess, std::less<>>;

PropertyTable buildTable() {
    using Sun = DirectionalLightComponent;
    using Crane = CameraRigCraneComponent;
    return PropertyTable{
        {"Material.EmissiveStrength", materialEmissiveStrength()},
        {"Material.Emissive", materialEmissive()},
        {"Material.BaseColor", materialBaseColor()},
        {"Visible", visibleFlags()},
        {"Light.Color",
         lightAccess<glm::vec3, &PointLightComponent::color, &SpotLightComponent::color, &RectLightComponent::color>()},
        {"Light.Radius",
         lightAccess<float, &PointLightComponent::radius, &SpotLightComponent::radius, &RectLightComponent::radius>()},
        {"Sound.Volume", scalar<AudioComponent, &AudioComponent::volume, 0.0f, 4.0f>()},
        {"Sound.Pitch", scalar<AudioComponent, &AudioComponent::pitch, 0.05f, 4.0f>()},
        {"Particles.Rate", scalar<ParticleSystemComponent, &ParticleSystemComponent::rateScale, 0.0f, kBig>()},
        {"Particles.Tint", vector3<ParticleSystemComponent, &ParticleSystemComponent::tint, 0.0f>()},
        {"Sun.Intensity", scalar<Sun, &Sun::intensity, 0.0f, kBig>()},
        {"Sun.Elevation", scalar<Sun, &Sun::elevation, -90.0f, 90.0f>()},
        {"Sun.TimeOfDay", scalar<Sun, &Sun::timeOfDay, 0.0f, 24.0f>()},
        {"Sky.SkyLight", scalar<SkyAtmosphereComponent, &SkyAtmosphereComponent::skyLight, 0.0f, kBig>()},
        {"Fog.Density", scalar<HeightFogComponent, &HeightFogComponent::density, 0.0f, kBig>()},
        {"PostProcess.Exposure", scalar<PostProcessComponent, &PostProcessComponent::exposure, 0.0f, kBig>()},
        {"Rail.Position", scalar<CameraRigRailComponent, &CameraRigRailComponent::position, 0.0f, 1.0f>()},
        {"Crane.Pitch", scalar<Crane, &Crane::pitch, -90.0f, 90.0f>()},
        {"Crane.Yaw", scalar<Crane, &Crane::yaw, -kBig, kBig>()},
        {"Crane.ArmLength", scalar<Crane, &Crane::armLength, 0.0f, kBig>()},
    };
}

/// The accessor of a path for a live entity, or nullptr.
const PropertyAccess* accessorFor(Scene& scene, entt::entity entity, std::string_view path) {
    if (!scene.registry.valid(entity)) {
        return nullptr;
    }
    const PropertyTable& table = access();
    const auto found = table.find(path);
    return found == table.end() ? nullptr : &found->second;
}

template <typename Sequence, typename Track> Track* firstTrack(Sequence& sequence, std::uint64_t uid) {
    for (Track& track : sequence.tracks) {
        if (track.actor == uid) {
            return &track;
        }
    }
    return nullptr;
}

} // namespace

const std::map<std::string, PropertyAccess, std::less<>>& access() {
    static const PropertyTable table = buildTable();
    return table;
}

const std::vector<PropertyInfo>& properties() {
    static const std::vector<PropertyInfo> list{
        {"Material.EmissiveStrength", "Material: Emissive Strength", 1},
        {"Material.Emissive", "Material: Emissive Color", 3},
        {"Material.BaseColor", "Material: Base Color", 3},
        {"Visible", "Visible", 1},
        {"Light.Color", "Light: Color", 3},
        {"Light.Radius", "Light: Attenuation Radius", 1},
        {"Sound.Volume", "Sound: Volume", 1},
        {"Sound.Pitch", "Sound: Pitch", 1},
        {"Particles.Rate", "Particles: Spawn Rate", 1},
        {"Particles.Tint", "Particles: Tint", 3},
        {"Sun.Intensity", "Sun: Intensity", 1},
        {"Sun.Elevation", "Sun: Elevation", 1},
        {"Sun.TimeOfDay", "Sun: Time of Day", 1},
        {"Sky.SkyLight", "Sky Light: Intensity", 1},
        {"Fog.Density", "Fog: Density", 1},
        {"PostProcess.Exposure", "Post Process: Exposure", 1},
        {"Rail.Position", "Camera Rig Rail: Position", 1},
        {"Crane.Pitch", "Camera Crane: Pitch", 1},
        {"Crane.Yaw", "Camera Crane: Yaw", 1},
        {"Crane.ArmLength", "Camera Crane: Arm Length", 1},
    };
    return list;
}

bool getProperty(Scene& scene, entt::entity entity, std::string_view path, glm::vec3& out) {
    const PropertyAccess* accessor = accessorFor(scene, entity, path);
    return accessor && accessor->get(scene.registry, entity, out);
}

bool hasProperty(Scene& scene, entt::entity entity, std::string_view path) {
    glm::vec3 scratch(0.0f);
    return getProperty(scene, entity, path, scratch);
}

bool setProperty(Scene& scene, entt::entity entity, std::string_view path, const glm::vec3& value) {
    const PropertyAccess* accessor = accessorFor(scene, entity, path);
    return accessor && accessor->set(scene.registry, entity, value);
}

const Sequence::Track* findTrack(const SequenceComponent& sequence, std::uint64_t uid) {
    return firstTrack<const SequenceComponent, const Sequence::Track>(sequence, uid);
}

Sequence::Track* findTrack(SequenceComponent& sequence, std::uint64_t uid) {
    return firstTrack<SequenceComponent, Sequence::Track>(sequence, uid);
}

} // namespace Sequencer
