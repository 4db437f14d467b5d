// Local lights: gathering, fades, shadow slots and their uniforms.
//
// Every frame the point, spot and rect light components of the scene and the
// lights of fire-like particle systems become `Renderer::localLights`. The gather measures each light against the camera
// (distance, and whether its range sphere touches the view) and sorts them:
// lights in view first, then nearest first. Only the first sixteen are
// active, because the lit programs shade a fixed array of sixteen.
//
// A light that enters or leaves the active set fades over a third of a second
// instead of popping. The fades live in a map keyed by the light's key (kind
// and entity) and move by the frame time, at most 0.1 s a frame so that a
// hitch does not snap them. At most sixteen lights hold a fade: one entering
// the set waits until a leaving one has faded out. A restart (camera cut,
// targets remade, first frame) drops every fade and shows the active lights
// at full strength at once.
//
// Shadowed lights in view then take one of eight cube shadow slots, in list
// order. A light keeps the slot whose cached cube was drawn for the same
// position, range and culled faces, so a still light never redraws its static
// casters; a spot turned the other way needs other faces, and two lamps at
// one point need two cubes, so neither may reuse another's slot.
//
// `setLocalLightUniforms` packs the list into the six vec4 arrays of the
// local-light library and binds the shadow cubes, the light-profile atlas and
// the light functions.

#include "render/renderer/LocalLights.h"

#include "gpu/gl/Shader.h"
#include "render/lighting/LightProfiles.h"
#include "render/particles/Particles.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFadeSeconds = 0.33f;
constexpr float kMaxFadeStep = 0.1f; ///< seconds of frame time a fade may take in one frame
constexpr int kIesUnit = 22;

/// The rotation of a transform: Rz(roll) Ry(yaw) Rx(pitch), as the model matrix applies it.
glm::mat3 rotationOf(const TransformComponent& transform) {
    const glm::vec3 r = glm::radians(transform.rotation);
    glm::mat4 m = glm::rotate(glm::mat4(1.0f), r.z, glm::vec3(0.0f, 0.0f, 1.0f));
    m = glm::rotate(m, r.y, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, r.x, glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::mat3(m);
}

/// A light with a range that is not a positive finite number lights nothing and would divide by zero.
bool validRange(float range) {
    return range > 0.0f && std::isfinite(range);
}

float nonNegative(float value) {
    return value > 0.0f && std::isfinite(value) ? value : 0.0f;
}

/// False when a night-only light is dark; otherwise scales its colour by the level.
template <typename Component> bool applyNightOnly(const Component& component, float level, glm::vec3& color) {
    if (!component.nightOnly) {
        return true;
    }
    if (!(level >= 0.01f)) {
        return false;
    }
    color *= level;
    return true;
}

template <typename Component>
void fillCommon(LocalLight& light, const Component& component, LocalLightKind kind, uint32_t entity) {
    light.color = component.color * component.intensity;
    light.range = component.radius;
    light.castShadows = component.castShadows;
    light.iesProfile = static_cast<float>(LightProfiles::indexOf(component.iesProfile));
    light.key = LocalLights::keyOf(kind, entity);
    light.contactShadowLength = nonNegative(component.contactShadowLength);
    light.mobility = component.mobility;
    light.entity = entity;
}

float smoothFade(float f) {
    return (3.0f - 2.0f * f) * f * f;
}

} // namespace

// --- pure parts ------------------------------------------------------------------------------------------------

uint64_t LocalLights::keyOf(LocalLightKind kind, uint32_t entity) {
    return (static_cast<uint64_t>(kind) << kLocalLightKindShift) | (entity & kLocalLightEntityMask);
}

float LocalLights::nightLightsLevel(const Scene& scene, float nightFactor) {
    return scene.nightOverride >= 0.0f ? scene.nightOverride : nightFactor;
}

int LocalLights::shadowedLightCount(int shadowQuality) {
    if (shadowQuality <= 0) {
        return 0;
    }
    return shadowQuality == 1 ? 1 : (shadowQuality == 2 ? 2 : kLocalShadowSlots);
}

uint8_t LocalLights::culledFaces(const LocalLight& light) {
    return culledFaces(light.forward, !light.isSpot() && !light.isRect());
}

uint8_t LocalLights::culledFaces(const glm::vec3& forward, bool pointLight) {
    if (pointLight) {
        return 0;
    }
    uint8_t mask = 0;
    for (int face = 0; face < 6; ++face) {
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        if (sign * forward[face / 2] < -0.9f) {
            mask = static_cast<uint8_t>(mask | (1u << face));
        }
    }
    return mask;
}

void LocalLights::applyFades(LocalLightState& state, std::vector<LocalLight>& gathered, float deltaSeconds,
                             bool restart, std::vector<LocalLight>& lights) {
    std::stable_sort(gathered.begin(), gathered.end(), [](const LocalLight& a, const LocalLight& b) {
        if (a.inView != b.inView) {
            return a.inView;
        }
        return a.distance < b.distance;
    });
    const size_t active = std::min(gathered.size(), static_cast<size_t>(kMaxLocalLights));
    const float dt = std::isfinite(deltaSeconds) ? std::clamp(deltaSeconds, 0.0f, kMaxFadeStep) : 0.0f;
    const float step = dt / kFadeSeconds;

    std::unordered_map<uint64_t, float> fades;
    if (restart || state.lightFades.empty()) {
        for (size_t i = 0; i < active; ++i) {
            fades[gathered[i].key] = 1.0f;
        }
    } else {
        for (size_t i = 0; i < gathered.size(); ++i) {
            const auto found = state.lightFades.find(gathered[i].key);
            if (found == state.lightFades.end()) {
                continue;
            }
            const float fade = found->second + (i < active ? step : -step);
            if (fade > 0.0f) {
                fades[gathered[i].key] = std::min(fade, 1.0f);
            }
        }
        for (size_t i = 0; i < active && fades.size() < static_cast<size_t>(kMaxLocalLights); ++i) {
            const uint64_t key = gathered[i].key;
            if (fades.count(key) != 0) {
                continue;
            }
            const bool seenBefore =
                std::find(state.lastLightKeys.begin(), state.lastLightKeys.end(), key) != state.lastLightKeys.end();
            fades[key] = seenBefore ? step : 1.0f;
        }
    }

    lights.clear();
    state.lastLightKeys.clear();
    for (const LocalLight& light : gathered) {
        state.lastLightKeys.push_back(light.key);
        const auto found = fades.find(light.key);
        if (found == fades.end() || lights.size() >= static_cast<size_t>(kMaxLocalLights)) {
            continue;
        }
        LocalLight& entry = lights.emplace_back(light);
        entry.color *= smoothFade(found->second);
    }
    state.lightFades = std::move(fades);
}

void LocalLights::assignShadowSlots(const LocalLightState& state, std::vector<LocalLight>& lights, int shadowQuality) {
    const int allowed = shadowedLightCount(shadowQuality);
    std::array<bool, kLocalShadowSlots> taken{};
    std::vector<size_t> wanting;
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i].shadowSlot = -1;
        if (lights[i].castShadows && lights[i].inView && static_cast<int>(wanting.size()) < allowed) {
            wanting.push_back(i);
        }
    }
    // First the lights whose cube is already in a slot, then the others in the lowest free slots.
    for (const size_t i : wanting) {
        LocalLight& light = lights[i];
        const glm::vec4 sphere(light.position, light.range);
        const uint8_t faces = culledFaces(light);
        for (int slot = 0; slot < kLocalShadowSlots; ++slot) {
            const LocalShadowSlot& stored = state.shadowSlots[static_cast<size_t>(slot)];
            if (!taken[static_cast<size_t>(slot)] && stored.sphere == sphere && stored.culledFaces == faces) {
                light.shadowSlot = slot;
                taken[static_cast<size_t>(slot)] = true;
                break;
            }
        }
    }
    for (const size_t i : wanting) {
        LocalLight& light = lights[i];
        for (int slot = 0; slot < kLocalShadowSlots && light.shadowSlot < 0; ++slot) {
            if (!taken[static_cast<size_t>(slot)]) {
                light.shadowSlot = slot;
                taken[static_cast<size_t>(slot)] = true;
            }
        }
    }
}

void LocalLights::recordShadowSlot(LocalLightState& state, int slot, const LocalLight& light) {
    if (slot < 0 || slot >= kLocalShadowSlots) {
        return;
    }
    LocalShadowSlot& stored = state.shadowSlots[static_cast<size_t>(slot)];
    stored.sphere = glm::vec4(light.position, light.range);
    stored.culledFaces = culledFaces(light);
}

// --- the gather ------------------------------------------------------------------------------------------------

void Renderer::gatherLocalLights(Scene& scene, const Camera& camera, float deltaSeconds) {
    if (!localLightState) {
        localLightState = std::make_shared<LocalLightState>();
    }
    LocalLightState& state = *localLightState;
    std::vector<LocalLight>& gathered = state.gathered;
    gathered.clear();
    const float aspect = outputHeight > 0 ? static_cast<float>(outputWidth) / static_cast<float>(outputHeight) : 1.0f;
    const std::array<glm::vec4, 6> planes = frustumPlanes(camera.projection(aspect) * camera.view());
    const float level = LocalLights::nightLightsLevel(scene, nightFactor);
    const auto finish = [&](LocalLight& light) {
        light.distance = glm::length(light.position - camera.position);
        light.inView = sphereInFrustum(planes, light.position, light.range);
    };

    for (auto [entity, transform, point] : scene.registry.view<TransformComponent, PointLightComponent>().each()) {
        const uint32_t id = entt::to_integral(entity);
        LocalLight light;
        fillCommon(light, point, LocalLightPoint, id);
        if (isHidden(id) || !validRange(light.range) || !applyNightOnly(point, level, light.color)) {
            continue;
        }
        light.position = transform.position;
        light.sourceRadius = nonNegative(point.sourceRadius);
        light.axisX = rotationOf(transform) * glm::vec3(0.0f, -1.0f, 0.0f);
        light.forward = glm::vec3(0.0f, -1.0f, 0.0f);
        light.cone = kPointConeValue;
        finish(gathered.emplace_back(light));
    }
    for (auto [entity, transform, rect] : scene.registry.view<TransformComponent, RectLightComponent>().each()) {
        const uint32_t id = entt::to_integral(entity);
        LocalLight light;
        fillCommon(light, rect, LocalLightRect, id);
        if (isHidden(id) || !validRange(light.range) || !applyNightOnly(rect, level, light.color)) {
            continue;
        }
        const glm::mat3 rotation = rotationOf(transform);
        const float halfWidth = std::max(0.01f, std::abs(transform.scale.x) * rect.width) * 0.5f;
        const float halfHeight = std::max(0.01f, std::abs(transform.scale.y) * rect.height) * 0.5f;
        light.position = transform.position;
        light.forward = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
        light.axisX = rotation * glm::vec3(1.0f, 0.0f, 0.0f) * halfWidth;
        light.axisY = rotation * glm::vec3(0.0f, 1.0f, 0.0f) * halfHeight;
        light.sourceRadius = std::max(halfWidth, halfHeight);
        light.cone = kRectConeValue;
        finish(gathered.emplace_back(light));
    }
    for (auto [entity, transform, spot] : scene.registry.view<TransformComponent, SpotLightComponent>().each()) {
        const uint32_t id = entt::to_integral(entity);
        LocalLight light;
        fillCommon(light, spot, LocalLightSpot, id);
        if (isHidden(id) || !validRange(light.range) || !applyNightOnly(spot, level, light.color)) {
            continue;
        }
        const float cosOuter = std::cos(glm::radians(spot.outerAngle));
        const float cosInner = std::cos(glm::radians(std::min(spot.outerAngle - 0.1f, spot.innerAngle)));
        light.position = transform.position;
        light.forward = rotationOf(transform) * glm::vec3(0.0f, 0.0f, 1.0f);
        light.sourceRadius = nonNegative(spot.sourceRadius);
        light.cone = cosOuter;
        const float width = cosInner - cosOuter;
        light.inverseConeWidth = 1.0f / (width >= 0.001f ? width : 0.001f);
        finish(gathered.emplace_back(light));
    }

    for (auto [entity, transform, system] :
         scene.registry.view<TransformComponent, ParticleSystemComponent>().each()) {
        const uint32_t id = entt::to_integral(entity);
        LocalLight light;
        if (isHidden(id) || !Particles::presetLight(system, light.color, light.range) || !validRange(light.range)) {
            continue;
        }
        light.key = LocalLights::keyOf(LocalLightParticles, id);
        light.entity = id;
        light.castShadows = true;
        light.position = transform.position + glm::vec3(0.0f, 0.5f * system.scale, 0.0f);
        light.sourceRadius = 0.25f * system.scale;
        light.cone = kPointConeValue;
        finish(gathered.emplace_back(light));
    }

    const bool restart = resetTemporalHistories;
    LocalLights::applyFades(state, gathered, deltaSeconds, restart, localLights);
    LocalLights::assignShadowSlots(state, localLights, settings.shadowQuality);
}

// --- uniforms --------------------------------------------------------------------------------------------------

void Renderer::setLocalLightUniforms(Shader& program, int shadowUnit) {
    const size_t count = std::min(localLights.size(), static_cast<size_t>(kMaxLocalLights));
    std::vector<glm::vec4> pos(count), color(count), spot(count), params(count), axisX(count), axisY(count);
    for (size_t i = 0; i < count; ++i) {
        const LocalLight& light = localLights[i];
        pos[i] = glm::vec4(light.position, light.range);
        color[i] = glm::vec4(light.color, static_cast<float>(light.shadowSlot));
        spot[i] = glm::vec4(light.forward, light.cone);
        params[i] = glm::vec4(light.inverseConeWidth, light.sourceRadius, light.iesProfile, 0.0f);
        axisX[i] = glm::vec4(light.axisX, 0.0f);
        axisY[i] = glm::vec4(light.axisY, 0.0f);
    }
    glUniform1i(program.uniform("uLocalCount"), static_cast<int>(count));
    RendererLighting::fillLocalLightExtras(*this, params, axisX, axisY);
    RendererLighting::bindLightFunctions(*this, program);
    if (count > 0) {
        const auto upload = [&](const char* name, const std::vector<glm::vec4>& values) {
            glUniform4fv(program.uniform(name), static_cast<GLsizei>(count), &values[0].x);
        };
        upload("uLocalPos", pos);
        upload("uLocalColor", color);
        upload("uLocalSpot", spot);
        upload("uLocalParams", params);
        upload("uLocalAxisX", axisX);
        upload("uLocalAxisY", axisY);
    }
    glUniform1i(program.uniform("uLocalShadow"), shadowUnit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(shadowUnit));
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, localShadowArray);
    glBindSampler(static_cast<GLuint>(shadowUnit), shadowCompareSampler);
    glUniform1i(program.uniform("uIES"), kIesUnit);
    glActiveTexture(GL_TEXTURE0 + kIesUnit);
    glBindTexture(GL_TEXTURE_2D, LightProfiles::texture());
    glBindSampler(kIesUnit, 0);
    glActiveTexture(GL_TEXTURE0);
}
