// Pet companions: a small walking or flying model that follows its owner (fighters in a match, the hero in the
// lobby). Radians and m/s. The pet keeps a spot beside and a little behind its owner, walks to catch up when it
// falls more than 0.9 m behind and stops within 0.15 m, and jumps to the spot when it is more than 30 m away.

#include "game/match/Match.h"

#include "anim/Animator.h"
#include "assets/model/Model.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <initializer_list>

namespace tavrok {

namespace {

constexpr float kPi = 3.14159265f;

int firstClip(const ModelAsset& model, std::initializer_list<const char*> names)
{
    if (model.clips.empty())
        return -1;
    for (const char* name : names) {
        const int clip = model.findClip(name);
        if (clip >= 0)
            return clip;
    }
    return 0;
}

float wrapRadians(float d)
{
    while (d > kPi)
        d -= 2.0f * kPi;
    while (d < -kPi)
        d += 2.0f * kPi;
    return d;
}

} // namespace

void hidePet(PetState& state, Scene& scene)
{
    if (state.actor != kNoEntity && scene.registry.valid(state.actor))
        if (auto* mesh = scene.registry.try_get<SkeletalMeshComponent>(state.actor))
            mesh->visible = false;
    state.placed = 0;
}

void animatePet(PetState& state, Scene& scene, const PetLook& look, const glm::vec3& ownerPosition,
                const glm::vec3& ownerForward, bool show, float dt,
                const std::function<float(float, float, float)>& groundHeight)
{
    if (look.model.empty() || !show) {
        hidePet(state, scene);
        return;
    }
    if (state.actor == kNoEntity || !scene.registry.valid(state.actor)) {
        state.actor = scene.createEntity("Pet");
        SkeletalMeshComponent& fresh = scene.registry.emplace<SkeletalMeshComponent>(state.actor);
        fresh.externallyAnimated = true;
        fresh.useModelMatrix = true;
    }
    SkeletalMeshComponent& mesh = scene.registry.get_or_emplace<SkeletalMeshComponent>(state.actor);
    if (mesh.model != look.model) {
        mesh.model = look.model;
        mesh.animator.reset();
        Scene::ensureAnimator(mesh);
        state.clip = -1;
        state.placed = 0;
    }
    mesh.visible = true;
    const std::shared_ptr<ModelAsset> model = mesh.animator != nullptr ? Scene::loadModel(mesh.model) : nullptr;
    if (model == nullptr)
        return;

    state.bobTime += dt;
    glm::vec2 f{ownerForward.x, ownerForward.z};
    f = glm::length(f) > 1e-4f ? glm::normalize(f) : glm::vec2(0.0f, 1.0f);
    const glm::vec2 s{f.y, -f.x};
    const bool flies = look.flies;
    const glm::vec2 owner{ownerPosition.x, ownerPosition.z};
    const glm::vec2 target = flies ? owner + 1.25f * s - 0.2f * f : owner + 0.85f * s - 0.75f * f;
    glm::vec2 at{state.position.x, state.position.z};
    if (state.placed == 0 || glm::length(target - at) > 30.0f) {
        at = target;
        state.position = {target.x, ownerPosition.y, target.y};
        state.yaw = std::atan2(f.x, f.y);
        state.placed = 1;
        state.moving = 0;
    }
    const float d = glm::length(target - at);
    if (d > 0.9f)
        state.moving = 1;
    else if (d < 0.15f)
        state.moving = 0;
    float wantedYaw = std::atan2(f.x, f.y);
    state.speed = 0.0f;
    if (state.moving != 0 && dt > 0.0f && d > 0.0f) {
        const float step = std::min(std::clamp(3.0f * d, 1.4f, 9.5f) * dt, d);
        const glm::vec2 direction = (target - at) / d;
        at += direction * step;
        state.speed = step / dt;
        wantedYaw = std::atan2(direction.x, direction.y);
    }
    state.yaw += wrapRadians(wantedYaw - state.yaw) * std::clamp(9.0f * dt, 0.0f, 1.0f);
    const float ground = groundHeight ? groundHeight(at.x, at.y, ownerPosition.y) : ownerPosition.y;
    const float h = flies ? std::max(ownerPosition.y, ground) + 1.6f + 0.12f * std::sin(2.2f * state.bobTime) : ground;
    float y = state.position.y;
    if (std::fabs(h - y) >= 3.0f)
        y = h;
    else
        y += (h - y) * std::clamp(12.0f * dt, 0.0f, 1.0f);
    state.position = {at.x, y, at.y};

    int clip;
    float rate = 1.0f;
    if (!flies) {
        if (state.speed < 0.2f) {
            clip = firstClip(*model, {"idle", "sit"});
        } else if (state.speed < 2.2f) {
            clip = firstClip(*model, {"walk"});
            rate = std::clamp(state.speed / 1.3f, 0.6f, 1.8f);
        } else if (state.speed < 5.0f) {
            clip = firstClip(*model, {"trot", "run", "walk"});
            rate = std::clamp(state.speed / 3.2f, 0.7f, 1.6f);
        } else {
            clip = firstClip(*model, {"run", "trot", "walk"});
            rate = std::clamp(state.speed / 6.0f, 0.8f, 1.6f);
        }
    } else if (state.speed > 3.0f) {
        clip = firstClip(*model, {"glide", "fly_glide", "flap", "fly_flap"});
    } else {
        clip = firstClip(*model, {"flap", "fly_flap", "idle"});
    }
    if (clip != state.clip) {
        state.previousClipTime = state.clipTime;
        state.blend = 0.0f;
        state.previousClip = state.clip;
        state.clip = clip;
        state.clipTime = 0.0f;
    }
    state.clipTime += rate * dt;
    if (state.clip != -1) {
        Pose pose = model->restPose();
        model->sampleClip(state.clip, state.clipTime, pose, true);
        state.blend += dt / 0.2f;
        if (state.blend < 1.0f && state.previousClip >= 0) {
            Pose previous = model->restPose();
            model->sampleClip(state.previousClip, state.previousClipTime, previous, true);
            Pose mixed = pose;
            previous.blend(pose, state.blend, mixed);
            pose = mixed;
        } else if (state.blend >= 1.0f) {
            state.blend = 1.0f;
        }
        mesh.animator->setPose(pose);
    }
    glm::mat4 m = glm::translate(glm::mat4(1.0f), state.position);
    m = glm::rotate(m, state.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::scale(m, glm::vec3(look.scale));
    mesh.modelMatrix = m * glm::inverse(model->rootTransform);
}

} // namespace tavrok
