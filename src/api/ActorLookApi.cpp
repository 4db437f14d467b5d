// Actor methods of appearance, materials, lights, sound and particles.
//
// Most act only on components the actor already has and do nothing without them; `set_material`,
// `set_particle_system` and `set_particle_param` answer false (the first two with a message, logged as a warning)
// when what they were asked for cannot be found.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "assets/material/MaterialSystem.h"
#include "assets/material/Materials.h"
#include "assets/particles/ParticleCache.h"
#include "assets/particles/ParticleSystemAsset.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "files/pak/Pak.h"
#include "files/project/Projects.h"
#include "render/particles/Particles.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <array>
#include <filesystem>

namespace ScriptApi::look_methods {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;
using EngineLua::optText;

template <typename Component> Component* find(entt::entity actor) {
    return scene().registry.try_get<Component>(actor);
}

/// The material scripts change: the static mesh's, else the skeletal mesh's; null without a mesh.
Material* meshMaterial(entt::entity actor) {
    if (auto* mesh = find<StaticMeshComponent>(actor)) {
        return &mesh->material;
    }
    if (auto* mesh = find<SkeletalMeshComponent>(actor)) {
        return &mesh->material;
    }
    return nullptr;
}

glm::vec3 readColor(lua_State* L) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    ScriptSystem::readVec3Args(L, r, g, b);
    return {r, g, b};
}

/// An optional colour group starting at `first`: applied only when its first value is a number; the other two
/// default to 0.
void readColorGroup(lua_State* L, int first, glm::vec3& color) {
    if (lua_type(L, first) != LUA_TNUMBER) {
        return;
    }
    color = glm::vec3(toFloat(lua_tonumber(L, first)), toFloat(optNumber(L, first + 1, "set_pattern", 0.0)),
                      toFloat(optNumber(L, first + 2, "set_pattern", 0.0)));
}

int pushFailure(lua_State* L, const char* function, const std::string& message) {
    Log::print(1, "LogScript", "%s: %s", function, message.c_str());
    lua_pushboolean(L, 0);
    lua_pushlstring(L, message.data(), message.size());
    return 2;
}

// --- surface and material --------------------------------------------------------------------------------------

int setPattern(lua_State* L) {
    static constexpr std::array<const char*, 7> kKinds = {"none", "sheen", "stripes", "camo",
                                                          "galaxy", "lava", "neon"};
    const entt::entity actor = ScriptSystem::checkSelf(L);
    MeshPattern* pattern = nullptr;
    if (auto* mesh = find<SkeletalMeshComponent>(actor)) {
        pattern = &mesh->pattern;
    } else if (auto* mesh = find<StaticMeshComponent>(actor)) {
        pattern = &mesh->pattern;
    }
    if (pattern == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::string kind = optText(L, 2, "set_pattern", "none");
    const auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const char* name) { return kind == name; });
    pattern->kind = static_cast<MeshPattern::Kind>(found == kKinds.end() ? 0 : found - kKinds.begin());
    readColorGroup(L, 3, pattern->a);
    readColorGroup(L, 6, pattern->b);
    if (lua_type(L, 9) == LUA_TNUMBER) {
        pattern->scale = toFloat(lua_tonumber(L, 9));
    }
    readColorGroup(L, 10, pattern->c);
    lua_pushboolean(L, 1);
    return 1;
}

int setVisible(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const bool on = truth(L, 2);
    if (auto* mesh = find<StaticMeshComponent>(actor)) {
        mesh->visible = on;
    }
    if (auto* mesh = find<SkeletalMeshComponent>(actor)) {
        mesh->visible = on;
    }
    return 0;
}

int setColor(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 color = readColor(L);
    if (auto* mesh = find<StaticMeshComponent>(actor)) {
        mesh->material.baseColor = glm::vec4(color, mesh->material.baseColor.a);
    }
    return 0;
}

int setEmissive(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 color = readColor(L);
    const float strength = toFloat(optNumber(L, 5, "set_emissive", 1.0));
    if (auto* mesh = find<StaticMeshComponent>(actor)) {
        mesh->material.emissive = color;
        mesh->material.emissiveStrength = strength;
    }
    return 0;
}

/// Whether a material-graph file exists, looked up as a project path, then as a script path.
bool graphFileExists(const std::string& path) {
    std::string bytes;
    if (Pak::readFile(Projects::resolvePath(path), bytes)) {
        return true;
    }
    return Pak::readFile(ScriptSystem::resolvePath(path), bytes);
}

int setMaterial(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string path = optText(L, 2, "set_material", "");
    const std::string extension = std::filesystem::path(path).extension().string();
    const bool graph = extension == ".kmat" || extension == ".kmatinst";
    Material* material = meshMaterial(actor);
    if (!graph && !path.empty()) {
        if (material == nullptr) {
            return pushFailure(L, "set_material", "the actor has no mesh to put a material on");
        }
        std::string error;
        if (!Materials::loadAsset(*material, path, &error, nullptr)) {
            return pushFailure(L, "set_material", error);
        }
        lua_pushboolean(L, 1);
        return 1;
    }
    if (graph && !graphFileExists(path)) {
        return pushFailure(L, "set_material", "there is no material " + path);
    }
    if (material == nullptr) {
        return pushFailure(L, "set_material", "the actor has no mesh to put a material on");
    }
    if (material->graph != path) {
        material->graph = path;
        material->runtime.reset();
    }
    lua_pushboolean(L, 1);
    return 1;
}

int setMaterialScalar(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "set_material_scalar");
    const float value = toFloat(checkNumber(L, 3, "set_material_scalar"));
    Material* material = meshMaterial(actor);
    lua_pushboolean(L, material != nullptr && MaterialSystem::setScalarParameter(*material, name, value) ? 1 : 0);
    return 1;
}

int setMaterialVector(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "set_material_vector");
    const glm::vec4 value(toFloat(optNumber(L, 3, "set_material_vector", 0.0)),
                          toFloat(optNumber(L, 4, "set_material_vector", 0.0)),
                          toFloat(optNumber(L, 5, "set_material_vector", 0.0)),
                          toFloat(optNumber(L, 6, "set_material_vector", 1.0)));
    Material* material = meshMaterial(actor);
    lua_pushboolean(L, material != nullptr && MaterialSystem::setVectorParameter(*material, name, value) ? 1 : 0);
    return 1;
}

int setMaterialTexture(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "set_material_texture");
    const std::string path = checkText(L, 3, "set_material_texture");
    Material* material = meshMaterial(actor);
    lua_pushboolean(L, material != nullptr && MaterialSystem::setTextureParameter(*material, name, path) ? 1 : 0);
    return 1;
}

int materialParameter(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "material_parameter");
    Material* material = meshMaterial(actor);
    if (material == nullptr) {
        return 0;
    }
    MaterialSystem::resolve(*material);
    const std::optional<glm::vec4> value = MaterialSystem::parameterValue(*material, name);
    if (!value) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, (*value)[i]);
    }
    return 4;
}

// --- lights, mist walls, captures ------------------------------------------------------------------------------

int lightIntensity(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    float intensity = 0.0f;
    if (auto* light = find<PointLightComponent>(actor)) {
        intensity = light->intensity;
    } else if (auto* spot = find<SpotLightComponent>(actor)) {
        intensity = spot->intensity;
    } else if (auto* rect = find<RectLightComponent>(actor)) {
        intensity = rect->intensity;
    }
    lua_pushnumber(L, intensity);
    return 1;
}

/// Applies `change` to every light component of the actor.
template <typename Change> void eachLight(entt::entity actor, const Change& change) {
    if (auto* light = find<PointLightComponent>(actor)) {
        change(light->color, light->intensity);
    }
    if (auto* light = find<SpotLightComponent>(actor)) {
        change(light->color, light->intensity);
    }
    if (auto* light = find<RectLightComponent>(actor)) {
        change(light->color, light->intensity);
    }
}

int setLight(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const float value = toFloat(checkNumber(L, 2, "set_light"));
    eachLight(actor, [&](glm::vec3&, float& intensity) { intensity = value; });
    return 0;
}

int setLightColor(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 value = readColor(L);
    eachLight(actor, [&](glm::vec3& color, float&) { color = value; });
    return 0;
}

int setMistWall(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const float radius = toFloat(checkNumber(L, 2, "set_mist_wall"));
    if (auto* mist = find<MistWallComponent>(actor)) {
        mist->radius = radius;
        if (lua_type(L, 3) == LUA_TNUMBER) {
            mist->opacity = toFloat(checkNumber(L, 3, "set_mist_wall"));
        }
    }
    return 0;
}

int mistWallFlash(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const float level = toFloat(checkNumber(L, 2, "mist_wall_flash"));
    if (auto* mist = find<MistWallComponent>(actor)) {
        mist->flash = level;
    }
    return 0;
}

int setCapture(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    if (auto* capture = find<SceneCaptureComponent>(actor)) {
        capture->enabled = truth(L, 2);
        if (lua_type(L, 3) == LUA_TNUMBER) {
            capture->rate = std::max(toFloat(checkNumber(L, 3, "set_capture")), 0.0f);
        }
    }
    return 0;
}

int captureNow(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    if (auto* capture = find<SceneCaptureComponent>(actor)) {
        capture->captureRequested = true;
    }
    return 0;
}

// --- sound ---------------------------------------------------------------------------------------------------------

int playSound(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string sound = checkText(L, 2, "play_sound");
    const float volume = toFloat(optNumber(L, 3, "play_sound", 1.0));
    const float pitch = toFloat(optNumber(L, 4, "play_sound", 1.0));
    const glm::vec3 at = scene().registry.get<TransformComponent>(actor).position;
    const float position[3] = {at.x, at.y, at.z};
    Audio::playSoundAtRange(sound, position, volume, pitch, 2.0f, 30.0f);
    return 0;
}

int playSoundAttached(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string sound = checkText(L, 2, "play_sound_attached");
    Audio::PlayRequest request;
    request.volume = toFloat(optNumber(L, 3, "play_sound_attached", 1.0));
    request.pitch = toFloat(optNumber(L, 4, "play_sound_attached", 1.0));
    const glm::vec3 at = scene().registry.get<TransformComponent>(actor).position;
    request.positional = true;
    request.position[0] = at.x;
    request.position[1] = at.y;
    request.position[2] = at.z;
    request.followEntity = static_cast<std::int32_t>(entt::to_integral(actor));
    request.tag = "script";
    lua_pushinteger(L, Audio::play(sound, request));
    return 1;
}

// --- particles -----------------------------------------------------------------------------------------------------

int setParticles(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    if (auto* particles = find<ParticleSystemComponent>(actor)) {
        particles->playing = truth(L, 2);
    }
    return 0;
}

int particlesOnGpu(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    if (auto* particles = find<ParticleSystemComponent>(actor)) {
        particles->gpu = lua_type(L, 2) == LUA_TNONE ? true : truth(L, 2);
        particles->collide = truth(L, 3);
    }
    return 0;
}

int setParticleParam(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "set_particle_param");
    const float first = toFloat(checkNumber(L, 3, "set_particle_param"));
    glm::vec4 value(first);
    if (lua_gettop(L) > 3) {
        value = glm::vec4(first, toFloat(optNumber(L, 4, "set_particle_param", 0.0)),
                          toFloat(optNumber(L, 5, "set_particle_param", 0.0)),
                          toFloat(optNumber(L, 6, "set_particle_param", 1.0)));
    }
    auto* particles = find<ParticleSystemComponent>(actor);
    const ParticleSystemAsset* asset =
        particles != nullptr && !particles->asset.empty() ? Particles::findSystem(particles->asset) : nullptr;
    const bool declared = asset != nullptr && std::any_of(asset->params.begin(), asset->params.end(),
                                                          [&](const ParticleParam& p) { return p.name == name; });
    if (!declared) {
        lua_pushboolean(L, 0);
        return 1;
    }
    particles->params[name] = value;
    particles->rebuild = true;
    lua_pushboolean(L, 1);
    return 1;
}

int setParticleSystem(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string path = checkText(L, 2, "set_particle_system");
    if (!path.empty() && Particles::findSystem(path) == nullptr) {
        return pushFailure(L, "set_particle_system", "there is no particle system " + path);
    }
    entt::registry& registry = scene().registry;
    auto* particles = registry.try_get<ParticleSystemComponent>(actor);
    if (particles == nullptr) {
        particles = &registry.emplace<ParticleSystemComponent>(actor);
    }
    particles->asset = path;
    lua_pushboolean(L, 1);
    return 1;
}

int restartParticles(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    if (auto* particles = find<ParticleSystemComponent>(actor)) {
        Particles::restart(*particles);
        particles->playing = true;
    }
    return 0;
}

} // namespace ScriptApi::look_methods

namespace ScriptApi {

void registerActorLook(lua_State* L) {
    using EngineLua::guarded;
    using namespace look_methods;
    addFunctions(L, "Actor",
                 {{"set_pattern", guarded<setPattern>},
                  {"set_visible", guarded<setVisible>},
                  {"set_color", guarded<setColor>},
                  {"set_emissive", guarded<setEmissive>},
                  {"set_material", guarded<setMaterial>},
                  {"set_material_scalar", guarded<setMaterialScalar>},
                  {"set_material_vector", guarded<setMaterialVector>},
                  {"set_material_texture", guarded<setMaterialTexture>},
                  {"material_parameter", guarded<materialParameter>},
                  {"light_intensity", guarded<lightIntensity>},
                  {"set_light", guarded<setLight>},
                  {"set_light_color", guarded<setLightColor>},
                  {"set_mist_wall", guarded<setMistWall>},
                  {"mist_wall_flash", guarded<mistWallFlash>},
                  {"set_capture", guarded<setCapture>},
                  {"capture_now", guarded<captureNow>},
                  {"play_sound", guarded<playSound>},
                  {"play_sound_attached", guarded<playSoundAttached>},
                  {"set_particles", guarded<setParticles>},
                  {"particles_on_gpu", guarded<particlesOnGpu>},
                  {"set_particle_param", guarded<setParticleParam>},
                  {"set_particle_system", guarded<setParticleSystem>},
                  {"restart_particles", guarded<restartParticles>}});
}

} // namespace ScriptApi
