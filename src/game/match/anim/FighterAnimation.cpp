// The fighter animation: one finished pose per fighter and frame, handed to the body's animator.
//
// Clips are not played through the animator. Two clip mixers per fighter (whole body and upper body) take this
// frame's targets, move their weights toward them and sample the clips still carrying weight; the upper layer is
// laid over the base pose through the upper-body mask, rotations only. The walk, run, crouch-walk and swim cycles
// share one phase, so switching between them never restarts a step. Procedural poses follow in a fixed order
// (relaxed stance, crouch, slide, airborne arms, skydive, bank, the lower-body twist, the aim bend, then the close-up
// arm poses of near fighters: tool, weapon, finger curls, hands on the glider bar or zipline handle). The pose then
// goes to the animator, which plants the feet of near fighters on the ground last. Clip tables and skeleton maps
// are per-model caches of the poses library; the weapon rear lengths and the upper-layer node flags are kept here
// for the process. Main thread; the dedicated server never animates.

#include "game/match/Match.h"

#include "anim/Animator.h"
#include "game/poses/BodyPoses.h"
#include "game/poses/ClipMixer.h"
#include "game/poses/FighterClips.h"
#include "game/poses/Locomotion.h"
#include "game/poses/PoseRig.h"
#include "game/poses/ToolPoses.h"
#include "game/poses/WeaponPose.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tavrok {

namespace {

float poseApproach(float x, float target, float step) {
    if (std::fabs(target - x) <= step)
        return target;
    return target > x ? x + step : x - step;
}

float poseSmooth(float x, float target, float k) { return k < 1.0f ? x + (target - x) * k : target; }

float clipSeconds(const ModelAsset& model, int32_t clip) {
    return clip >= 0 && size_t(clip) < model.clips.size() ? model.clips[size_t(clip)].duration : 0.0f;
}

void addClipTarget(ClipMixer& mixer, int32_t clip, float weight) {
    if (clip >= 0)
        mixer.targets[clip] += weight;
}

/// Seconds of a weapon model behind its grip point, per model path (0.19 when the model does not load).
float weaponRearLength(const WeaponDef& weapon) {
    static std::unordered_map<std::string, float> cache;
    const auto found = cache.find(weapon.model);
    if (found != cache.end())
        return found->second;
    const std::shared_ptr<ModelAsset> model = Scene::loadModel(Scene::assetRoot() + "/" + weapon.model);
    const float rear = model != nullptr ? std::max(0.0f, weapon.gripOffset.x - model->boundsMin.x) : 0.19f;
    cache.emplace(weapon.model, rear);
    return rear;
}

bool isLockedClip(const std::vector<int32_t>& locked, int32_t clip) {
    return std::find(locked.begin(), locked.end(), clip) != locked.end();
}

/// Mixes the upper layer's rotations into the pose through the mask.
void layerUpperBody(const ModelAsset& model, const FighterClips& clips, const ClipMixer& mixer, float weight,
                    const Pose& upper, Pose& pose) {
    static std::vector<uint8_t> marks;
    marks.assign(model.nodes.size(), 0);
    for (const auto& [clip, w] : mixer.weights)
        if (w > 0.001f)
            model.markRotatedNodes(clip, marks);
    const size_t n = std::min({marks.size(), clips.upperBodyMask.size(), pose.rotations.size(), upper.rotations.size()});
    for (size_t i = 0; i < n; ++i) {
        const float w = clips.upperBodyMask[i] * weight;
        if (marks[i] == 0 || !(w > 0.0f))
            continue;
        pose.rotations[i] = quatNormalizeOr(quatSlerp(pose.rotations[i], upper.rotations[i], w));
    }
}

const WeaponDef* animatedWeapon(const Fighter& fighter, const Catalog* catalog) {
    if (catalog == nullptr || fighter.selectedSlot < 0 || fighter.selectedSlot >= 5)
        return nullptr;
    const ItemSlot& slot = fighter.slots[fighter.selectedSlot];
    return slot.kind == 1 ? catalog->findWeapon(slot.id) : nullptr;
}

/// This machine's fighter, or one within 45 m of the camera: close-up arm poses and foot placement.
bool isNearFighter(const Match& match, const Fighter& fighter) {
    return fighter.local != 0 ||
           (match.viewPointValid != 0 && glm::length(match.viewPoint - fighter.position) < 45.0f);
}

} // namespace

void Match::setEmoteClipNames(const std::vector<std::string>& names) {
    if (!Scene::hooks().releaseModelTables)
        Scene::hooks().releaseModelTables = clearFighterCaches;
    replaceEmoteClipNames(names);
}

void Match::animateFighter(Fighter& f, float dt) {
    if (scene == nullptr)
        return;
    const float waterLine = waterLevelAt(f.position.x, f.position.z);
    Physics* world = physics();

    // 1. Pet.
    if (!f.pet.empty()) {
        const PetLook look{f.pet, f.petScale, f.petFlies != 0};
        const float yaw = glm::radians(f.bodyYaw);
        const bool onFootDry = f.state == StateOnFoot && f.car < 0 && f.zipline < 0 && f.position.y > waterLine;
        animatePet(f.petState, *scene, look, f.position, {std::sin(yaw), 0.0f, std::cos(yaw)}, onFootDry, dt,
                   [world](float x, float z, float y) {
                       RayHit hit;
                       if (world != nullptr && world->rayCastLayers({x, y + 1.6f, z}, {0.0f, -1.0f, 0.0f}, 6.0f, hit, 1))
                           return hit.point.y;
                       return y;
                   });
    }

    // 2. Body transform.
    if (f.modelEntity == kNoEntity || !scene->registry.valid(f.modelEntity))
        return;
    TransformComponent& transform = scene->registry.get_or_emplace<TransformComponent>(f.modelEntity);
    transform.position = {f.position.x, f.position.y + f.meshOffsetY, f.position.z};
    transform.rotation = {0.0f, f.bodyYaw, 0.0f};

    // 3. Only a body with a model, shown or fallen.
    SkeletalMeshComponent* mesh = scene->registry.try_get<SkeletalMeshComponent>(f.modelEntity);
    if (mesh == nullptr || mesh->animator == nullptr || mesh->animator->model == nullptr ||
        !(mesh->visible || f.state == StateEliminated))
        return;
    Animator& animator = *mesh->animator;
    const std::shared_ptr<ModelAsset> modelRef = animator.model;
    const ModelAsset& model = *modelRef;

    // 4. Tables and the locked cycles.
    const FighterClips& clips = fighterClipsFor(model);
    const FighterSkeleton& skeleton = fighterSkeletonFor(model);
    const WeaponDef* weapon = f.state == StateOnFoot ? animatedWeapon(f, catalog) : nullptr;
    const float speed = glm::length(glm::vec2(f.velocity.x, f.velocity.z));
    const std::vector<int32_t> locked = {clips.jog, clips.sprint, clips.crouchWalk, clips.swim};
    const bool eliminated = f.state == StateEliminated;

    // 5. Base layer targets.
    ClipMixer& base = f.baseMixer;
    float rate = 0.0f, refDuration = 0.0f, legYaw = 0.0f, lean = 0.0f;
    if (eliminated) {
        if (f.deathClip < 0) {
            const int32_t pick = clips.death[((f.id % 3) + 3) % 3];
            f.deathClip = pick >= 0 ? pick : clips.death[0];
        }
        if (f.deathClip >= 0) {
            base.targets[f.deathClip] += 1.0f;
            base.times[f.deathClip] =
                f.deathClip == clips.death[0] ? f.eliminatedTime * 1.6f + 1.7f : f.eliminatedTime;
        }
    } else if (f.state == StateSkydive) {
        addClipTarget(base, clips.freefall, 1.0f);
    } else if (f.state == StateGlide) {
        addClipTarget(base, clips.glide, 1.0f);
    } else {
        if (f.position.y < waterLine - 0.1f && f.onGround == 0) {
            addClipTarget(base, speed > 0.5f ? clips.swim : clips.swimIdle, 1.0f);
            rate = speed / 4.2f;
        } else if (f.onGround == 0 && f.airTime > 0.15f) {
            addClipTarget(base, clips.jumpAir, 1.0f);
        } else if (f.emote >= 0 && weapon == nullptr && speed <= 0.35f && !clips.emoteClips.empty()) {
            addClipTarget(base, clips.emoteClips[size_t(f.emote) % clips.emoteClips.size()], 1.0f);
        } else {
            LocomotionSpeeds speeds;
            if (clips.sprint >= 0 && clips.jog >= 0)
                speeds.runScale = clipSeconds(model, clips.sprint) / std::max(0.05f, clipSeconds(model, clips.jog));
            const float yaw = glm::radians(f.bodyYaw);
            const glm::vec2 local(f.velocity.x * -std::cos(yaw) + f.velocity.z * std::sin(yaw),
                                  f.velocity.x * std::sin(yaw) + f.velocity.z * std::cos(yaw));
            const bool crouchMode = f.crouching != 0 || f.sliding != 0;
            const LocomotionBlend blend =
                computeLocomotionBlend(f.locomotion, speeds, local, f.sprinting != 0, crouchMode, dt);
            int32_t reference;
            if (crouchMode) {
                addClipTarget(base, clips.crouchWalk, blend.crouchWalk);
                addClipTarget(base, clips.crouchIdle, 1.0f - blend.crouchWalk);
                reference = clips.crouchWalk;
            } else {
                const int32_t idle = weapon != nullptr ? (weapon->oneHanded ? clips.idlePistol : clips.idleRifle)
                                                       : clips.idle;
                addClipTarget(base, idle, blend.idle);
                addClipTarget(base, clips.jog, blend.walk);
                addClipTarget(base, clips.sprint, blend.run);
                reference = clips.jog;
            }
            refDuration = reference >= 0 ? clipSeconds(model, reference) : 1.0f;
            rate = f.sliding != 0 ? 0.0f : blend.playRate;
            legYaw = blend.legYaw;
            lean = blend.lean;
        }
    }

    // 6-7. Weights and times.
    base.update(dt, eliminated ? 30.0f : 9.0f);
    for (const auto& [clip, w] : base.weights)
        if (!isLockedClip(locked, clip) && !(eliminated && clip == f.deathClip))
            base.times[clip] += dt;

    // 8. The shared cycle phase.
    const float r = std::clamp(rate, -3.8f, 3.8f);
    float step;
    if (refDuration <= 0.0f) {
        float sum = 0.0f, weighted = 0.0f;
        for (const auto& [clip, w] : base.weights)
            if (isLockedClip(locked, clip)) {
                sum += w;
                weighted += w * clipSeconds(model, clip);
            }
        if (sum > 0.01f)
            step = r * dt / std::max(weighted / sum, 0.2f);
        else if (base.weights.empty())
            step = r * dt / 1.0f;
        else
            step = r * dt;
    } else {
        step = r * dt / std::max(refDuration, 0.2f);
    }
    const float phase = f.cyclePhase + step;
    f.cyclePhase = phase - std::floor(phase);
    if (!(f.cyclePhase >= 0.0f && f.cyclePhase < 1.0f))
        f.cyclePhase = 0.0f;

    // 9. The base pose.
    static Pose pose, scratch, upper;
    sampleMixer(model, base, locked, f.cyclePhase, pose, scratch, !eliminated);

    // 10. The upper-body layer.
    ClipMixer& top = f.upperMixer;
    float upperTarget = 0.0f;
    if (f.state == StateOnFoot && weapon != nullptr) {
        addClipTarget(top, weapon->oneHanded ? clips.idlePistol : clips.idleRifle, 1.0f);
        if (f.reloadTime > 0.0f) {
            const int32_t reload = weapon->oneHanded ? clips.reloadPistol : clips.reloadRifle;
            if (reload >= 0) {
                top.targets[reload] += 3.0f;
                top.times[reload] =
                    (1.0f - f.reloadTime / std::max(0.1f, f.reloadDuration)) * clipSeconds(model, reload);
            }
        }
        if (f.muzzleFlash > 0.0f) {
            const int32_t fire = weapon->oneHanded ? clips.firePistol : clips.fireRifle;
            if (fire >= 0) {
                top.targets[fire] += 1.5f;
                top.times[fire] = (0.22f - f.muzzleFlash) * 1.5f;
            }
        }
        upperTarget = 1.0f;
    } else if (f.state == StateOnFoot && f.useTime > 0.0f) {
        if (clips.consume >= 0) {
            top.targets[clips.consume] += 1.0f;
            const float d = clipSeconds(model, clips.consume);
            top.times[clips.consume] = d > 0.0f ? std::fmod(f.useTime, d) : 0.0f;
        }
        upperTarget = 1.0f;
    }
    f.upperWeight = poseSmooth(f.upperWeight, upperTarget, 10.0f * dt);
    top.update(dt, 14.0f);
    if (f.upperWeight > 0.01f && !top.weights.empty()) {
        sampleMixer(model, top, {}, 0.0f, upper, scratch, false);
        layerUpperBody(model, clips, top, f.upperWeight, upper, pose);
    }

    // 11. Pose weights.
    const float fr = 60.0f * dt;
    const bool onFoot = f.state == StateOnFoot;
    const bool grounded = f.onGround != 0;
    f.slidePose = poseApproach(f.slidePose, f.sliding != 0 ? 1.0f : 0.0f, 0.2f * fr);
    const bool airborne = onFoot && !grounded && f.airTime > 0.15f && weapon == nullptr && f.useTime <= 0.0f;
    f.airPose = poseApproach(f.airPose, airborne ? 1.0f : 0.0f, 0.12f * fr);
    f.skydivePose = poseApproach(f.skydivePose, f.state == StateSkydive ? 1.0f : 0.0f, 0.07f * fr);
    float diveTarget = 0.0f;
    if (f.state == StateSkydive && f.moveInput.y > 0.2f)
        diveTarget = glm::radians(f.pitch) < -0.6f ? 1.0f : 0.22f;
    f.divePose = poseApproach(f.divePose, diveTarget, 0.05f * fr);
    const float bankTarget =
        f.state == StateGlide ? 0.42f * f.moveInput.x : f.state == StateSkydive ? 0.25f * f.moveInput.x : 0.0f;
    const float k = std::clamp(5.0f * dt, 0.0f, 1.0f);
    f.bank = f.bank * (1.0f - k) + bankTarget * k;
    float stillTarget = 0.0f;
    if (onFoot && f.car < 0)
        stillTarget = grounded ? 1.0f - std::clamp(speed / 1.2f, 0.0f, 1.0f) : 0.0f;
    f.stillPose = poseSmooth(f.stillPose, stillTarget, 0.2f * fr);
    const bool crouchHeld = onFoot && f.car < 0 && f.crouching != 0 && f.sliding == 0;
    f.crouchPose = poseApproach(f.crouchPose, crouchHeld ? 1.0f : 0.0f, 0.12f * fr);

    // 12. Procedural body poses.
    const bool near = isNearFighter(*this, f);
    if ((f.state == StateGlide || onFoot) && near)
        applyRelaxedStance(model, skeleton, pose, 1.0f, 1.0f - std::clamp(f.upperWeight, 0.0f, 1.0f), f.stillPose);
    applyCrouchPose(model, skeleton, pose, f.crouchPose);
    applySlidePose(model, skeleton, pose, f.slidePose);
    applyAirborneArms(model, skeleton, pose, f.airPose);
    applySkydivePose(model, skeleton, pose, f.skydivePose, f.divePose, float(f.id) * 0.37f + matchTime);
    applyBank(model, skeleton, pose, f.bank);
    const int spine[3] = {clips.spine[0], clips.spine[1], clips.spine[2]};
    twistLowerBody(model, pose, clips.pelvis, spine, legYaw, lean);

    // 13. Aim bend.
    const float bendTarget = onFoot ? (weapon != nullptr ? f.pitch : f.pitch * 0.5f) : 0.0f;
    f.aimBend = poseSmooth(f.aimBend, bendTarget, 18.0f * dt);
    if (std::fabs(f.aimBend) > 0.1f && spine[0] >= 0) {
        static std::vector<glm::mat4> globals;
        model.globalMatrices(pose, globals);
        const float h = glm::radians(f.aimBend / 3.0f) * 0.5f;
        for (int bone : spine)
            rotateNodeInModelSpace(model, pose, globals, bone, {-std::sin(h), 0.0f, 0.0f, std::cos(h)});
    }

    // 14. Hand and arm weights.
    f.handPosed = 0;
    const bool armed = weapon != nullptr;
    const bool item = f.selectedSlot >= 0 && f.selectedSlot < 5 && f.slots[f.selectedSlot].kind == 2;
    const bool ordinary = onFoot && f.car < 0 && f.zipline < 0 && f.emote < 0 && !f.traversal.active &&
                          f.position.y > waterLine && f.building == 0 && f.editing == 0;
    float toolTarget = 0.0f, toolStep = 0.2f * fr;
    const bool pickaxeOut = ordinary && !armed && !item && f.useTime <= 0.0f;
    if (pickaxeOut) {
        if (f.swingAge < 0.8f) {
            toolTarget = f.weaponPose < 0.05f ? 1.0f : 0.0f;
            toolStep = 0.34f * fr;
        } else if (grounded && speed < 0.6f) {
            toolTarget = f.weaponPose < 0.05f ? 1.0f : 0.0f;
            toolStep = 0.14f * fr;
        }
    }
    const bool weaponHold = ordinary && armed && f.useTime <= 0.0f && f.reloadTime <= 0.0f;
    f.toolPose = poseApproach(f.toolPose, toolTarget, toolStep);
    if (weaponHold)
        f.weaponPose = poseApproach(f.weaponPose, f.toolPose < 0.05f ? 1.0f : 0.0f, 0.14f * fr);
    else
        f.weaponPose = poseApproach(f.weaponPose, 0.0f, 0.2f * fr);
    f.hangPose = poseApproach(f.hangPose, f.state == StateGlide || f.zipline >= 0 ? 1.0f : 0.0f, 6.0f * dt);
    if (!pickaxeOut)
        f.swingAge = 99.0f;

    // 15. Close-up arm poses.
    const glm::mat4 worldMatrix = transform.matrix() * model.rootTransform;
    if (skeleton.valid && skeleton.handsValid && near) {
        f.handPosed = 1;
        const glm::mat4 toModel = glm::inverse(worldMatrix);
        if (f.toolPose > 0.001f) {
            if (f.swingAge < 0.8f)
                applyToolSwing(model, skeleton, pose, f.armState, f.swingAge, 0.5f, f.swingSide, f.swingCombo != 0,
                               f.toolPose);
            else
                applyToolCarry(model, skeleton, pose, f.toolPose);
        }
        if (f.weaponPose > 0.001f && armed) {
            const float yaw = glm::radians(f.yaw), pitch = glm::radians(f.pitch);
            const glm::vec3 look(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
            const glm::vec3 d = glm::normalize(glm::mat3(toModel) * look);
            WeaponAim aim;
            aim.aimYaw = std::atan2(d.x, d.z);
            aim.aimPitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
            aim.ads = f.aiming != 0 ? 1.0f : 0.0f;
            aim.recoil = std::clamp(f.muzzleFlash / 0.22f, 0.0f, 1.0f);
            aim.oneHanded = weapon->oneHanded;
            aim.holdRange = {weapon->supportReachFar, weapon->supportHeightFar, weapon->supportReachNear,
                             weapon->supportHeightNear};
            aim.gripDrop = weapon->holdOffset;
            aim.rearLength = weaponRearLength(*weapon);
            aim.supportWeight = 1.0f;
            applyWeaponHold(model, skeleton, pose, f.armState, aim, f.weaponPose);
        }
        if (onFoot) {
            if (f.weaponPose < 0.05f && f.toolPose < 0.05f && (item || f.building != 0 || f.editing != 0))
                curlFingers(model, skeleton, pose, 1, 0.6f);
            if (armed && f.weaponPose < 1.0f)
                curlFingers(model, skeleton, pose, 1, 1.0f);
        }
        if (f.hangPose > 0.001f) {
            const bool zip = f.zipline >= 0;
            const float h = zip ? 1.71f : f.gliderHeight, g = zip ? 0.34f : f.gliderGrip,
                        depth = zip ? 0.0f : f.gliderGripDepth;
            glm::mat4 frame = glm::translate(glm::mat4(1.0f), f.position + glm::vec3(0.0f, h, 0.0f));
            frame = frame * glm::mat4(quatToMat3(rotY(glm::radians(f.bodyYaw)))) * glm::mat4(quatToMat3(rotZ(f.bank)));
            // The model's left side is +x (it faces +z with y up), so the left hand takes the +x hold.
            const glm::vec3 left(toModel * frame * glm::vec4(g, 0.0f, depth, 1.0f));
            const glm::vec3 right(toModel * frame * glm::vec4(-g, 0.0f, depth, 1.0f));
            applyHangingArms(model, skeleton, pose, left, right, f.hangPose);
        }
    }

    // 16. The finished pose.
    animator.setPose(pose);

    // 17. Feet on the ground.
    if (near && onFoot && skeleton.valid) {
        if (animator.leftLeg.upper < 0 || animator.rightLeg.upper < 0) {
            animator.leftLeg = {skeleton.thigh[0], skeleton.calf[0], skeleton.foot[0]};
            animator.rightLeg = {skeleton.thigh[1], skeleton.calf[1], skeleton.foot[1]};
        }
        const bool planted = grounded && f.sliding == 0 && !f.traversal.active && f.position.y > waterLine;
        animator.applyFootIK(
            worldMatrix, transform.position,
            [world](const glm::vec3& origin, float length, glm::vec3& point, glm::vec3& normal) {
                RayHit hit;
                if (world == nullptr || !world->rayCast(origin, {0.0f, -1.0f, 0.0f}, length, hit))
                    return false;
                point = hit.point;
                normal = hit.normal;
                return true;
            },
            planted, dt);
    }
}

} // namespace tavrok
