// The camera manager: view targets, view blends, and the order of one frame's camera work.
//
// Every frame the game world places the renderer's `Camera` afresh for the entity whose view it shows and hands
// it to `update`. The manager first notices a change of that entity: with a blend armed (by `setViewTarget` or
// `blendNext`, more than 0.1 ms long) it starts blending from the pose it left the previous frame, else it cuts.
// A running blend mixes that start pose into the freshly placed camera along its curve and clears the game
// world's cut flag. The pose at that point is remembered as `lastView`, so later blends start from the steady
// view; the weighted offsets of the modifiers and the shakes come on top, and never enter `lastView`.
//
// A play runs from `begin` to `reset`. `reset` hands every post-process value the modifiers drove back to the
// scene exactly as it was, drops shakes and modifiers at once and clears the view and gameplay-camera state; the
// shake ids and the seed generator go on from play to play, so ids are never reused within a manager's life.
//
// Main thread only. The manager owns its lists and the saved settings; it refers to the scene by pointer (only
// between `begin` and `reset`) and to entities by id.

#include "sequencer/camera/CameraManager.h"

#include "render/renderer/Camera.h"
#include "scene/Scene.h"

#include <algorithm>

namespace CameraSystem {

void CameraManager::setViewTarget(entt::entity entity, float blendTime, BlendCurve curve) {
    if (entity == targetEntity) {
        return;
    }
    targetEntity = entity;
    pendingBlendTime = std::max(0.0f, blendTime);
    pendingBlendCurve = curve;
}

entt::entity CameraManager::viewTarget() const {
    if (scene && targetEntity != entt::null && scene->registry.valid(targetEntity)) {
        return targetEntity;
    }
    return entt::null;
}

void CameraManager::blendNext(float blendTime, BlendCurve curve) {
    pendingBlendTime = std::max(0.0f, blendTime);
    pendingBlendCurve = curve;
}

void CameraManager::update(Scene& scene, Camera& camera, entt::entity viewEntity, bool& cut, float dt) {
    // 1. A change of the view entity blends when a blend is armed, else cuts.
    if (!hasLastView) {
        pendingBlendTime = 0.0f;
        lastViewEntity = viewEntity;
        hasLastView = true;
    } else if (viewEntity != lastViewEntity) {
        if (hasLastViewPose && pendingBlendTime > 0.0001f) {
            blending = true;
            blendElapsed = 0.0f;
            blendFrom = lastView;
            blendCurve = pendingBlendCurve;
            blendDuration = pendingBlendTime;
        } else {
            blending = false;
        }
        pendingBlendTime = 0.0f;
        lastViewEntity = viewEntity;
    }

    // 2. The running blend.
    if (blending) {
        blendElapsed += dt;
        const float a = evaluateBlendCurve(blendCurve, blendElapsed / std::max(0.0001f, blendDuration));
        blendViews(blendFrom, ViewPose::of(camera), a).writeTo(camera);
        cut = false;
        if (blendElapsed >= blendDuration) {
            blending = false;
        }
    }

    // 3. The steady view, before offsets.
    lastView = ViewPose::of(camera);
    hasLastViewPose = true;

    // 4-6. Modifiers, then shakes (evaluated at the steady view), then their sum.
    const ViewOffset modifierOffset = stepModifiers(scene, dt);
    const ViewOffset shakeOffset = stepShakes(scene, camera, dt);
    (modifierOffset + shakeOffset).applyTo(camera);
}

void CameraManager::begin(Scene& scene) {
    reset();
    this->scene = &scene;
    startShakeSources(scene);
}

void CameraManager::reset() {
    if (scene && !savedSettings.empty()) {
        PostProcessComponent& settings = scene->postProcess();
        for (const auto& [name, value] : savedSettings) {
            setPostProcessSetting(settings, name, value);
        }
    }
    savedSettings.clear();
    hasLastView = false;
    blending = false;
    hasLastViewPose = false;
    lastViewEntity = entt::null;
    targetEntity = entt::null;
    pendingBlendTime = 0.0f;
    blendElapsed = 0.0f;
    blendDuration = 0.0f;
    blendFrom = ViewPose();
    blendCurve = BlendCurve::EaseInOut;
    scene = nullptr;
    shakes.clear();
    modifiers.clear();
    gameplay.actor = entt::null;
    gameplay.hasMode = false;
    gameplay.hasPose = false;
    gameplay.activeIndex = -1;
    gameplay.activeName.clear();
}

} // namespace CameraSystem
