// Camera shakes at run time: starting, stopping and stepping the manager's playing shakes, and the shake sources
// that start with play.
//
// A shake plays from its start until its length has passed, or until the blend-out that follows a stop request has
// run. Its weight each frame is its scale times its envelope, times the distance falloff when it has a source
// (which follows its actor while that actor lives). Seeds come from the manager's own linear congruential
// generator, so the same calls give the same shakes in every run.

#include "sequencer/camera/CameraManager.h"

#include "render/renderer/Camera.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace CameraSystem {

std::int32_t CameraManager::playShake(const CameraShake& shake, float scale) {
    ShakeInstance instance;
    instance.id = nextShakeId++;
    shakeRandom = shakeRandom * 1664525u + 1013904223u;
    instance.seed = shakeRandom;
    instance.asset = shake;
    instance.scale = scale;
    shakes.push_back(std::move(instance));
    return shakes.back().id;
}

std::int32_t CameraManager::playShakeAt(const CameraShake& shake, const glm::vec3& position, float innerRadius,
                                        float outerRadius, float falloff, float scale, entt::entity source) {
    const std::int32_t id = playShake(shake, scale);
    ShakeInstance& instance = shakes.back();
    instance.hasSource = true;
    instance.sourcePosition = position;
    instance.innerRadius = innerRadius;
    instance.outerRadius = std::max(innerRadius, outerRadius);
    instance.falloff = falloff;
    instance.sourceEntity = source;
    return id;
}

std::int32_t CameraManager::playShakeByPath(const std::string& path, float scale) {
    const CameraShake* shake = findShakeAsset(path);
    return shake ? playShake(*shake, scale) : 0;
}

bool CameraManager::stopShake(std::int32_t id, bool immediate) {
    auto found = std::find_if(shakes.begin(), shakes.end(), [id](const ShakeInstance& s) { return s.id == id; });
    if (found == shakes.end()) {
        return false;
    }
    if (immediate || found->asset.blendOut <= 0.0001f) {
        shakes.erase(found);
    } else if (found->stopTime < 0.0f) {
        found->stopTime = found->elapsed;
    }
    return true;
}

void CameraManager::stopAllShakes(bool immediate) {
    if (immediate) {
        shakes.clear();
        return;
    }
    for (ShakeInstance& shake : shakes) {
        if (shake.stopTime < 0.0f) {
            shake.stopTime = shake.elapsed;
        }
    }
}

ViewOffset CameraManager::stepShakes(Scene& scene, const Camera& camera, float dt) {
    ViewOffset sum;
    for (ShakeInstance& shake : shakes) {
        shake.elapsed += dt;
        float w = shake.scale * shakeEnvelope(shake.asset, shake.elapsed, shake.stopTime);
        if (shake.hasSource) {
            if (shake.sourceEntity != entt::null && scene.registry.valid(shake.sourceEntity)) {
                if (const auto* transform = scene.registry.try_get<TransformComponent>(shake.sourceEntity)) {
                    shake.sourcePosition = transform->position;
                }
            }
            const float d = glm::distance(camera.position, shake.sourcePosition);
            if (d > shake.innerRadius) {
                if (shake.innerRadius < shake.outerRadius && d < shake.outerRadius) {
                    w *= distanceFalloff(d, shake.innerRadius, shake.outerRadius, shake.falloff);
                } else {
                    continue;
                }
            }
        }
        if (w > 0.0f) {
            sum += evaluateShake(shake.asset, shake.elapsed, shake.seed) * w;
        }
    }
    std::erase_if(shakes, [](const ShakeInstance& shake) { return shake.finished(); });
    return sum;
}

void CameraManager::startShakeSources(Scene& scene) {
    auto sources = scene.registry.view<CameraShakeSourceComponent, TransformComponent>();
    for (entt::entity entity : sources) {
        auto& source = sources.get<CameraShakeSourceComponent>(entity);
        source.shakeId = 0;
        if (!source.autoPlay) {
            continue;
        }
        if (const CameraShake* shake = findShakeAsset(source.shake)) {
            const glm::vec3 position = sources.get<TransformComponent>(entity).position;
            source.shakeId = playShakeAt(*shake, position, source.innerRadius, source.outerRadius, source.falloff,
                                         source.scale, entity);
        }
    }
}

} // namespace CameraSystem
