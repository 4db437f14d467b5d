// The animator: clip playback, cross-fades and the locomotion blend.
//
// An Animator holds one local pose and the model-space matrices derived from
// it. Each frame exactly one driver sets the pose: the update (a clip, or the
// locomotion blend of idle, walk and run), or a pose handed in from outside.
// Any of those may run through a cross-fade: switching clips snapshots the
// current pose (corrections included) and the next frames blend from that
// snapshot into the new pose along a smoothstep of the elapsed time. After
// the pose is set the bone matrices are recomputed, so they always match
// `pose` between calls.
//
// Locomotion keeps walk and run on one shared normalised phase, so the two
// cycles stay in step whatever their lengths; footsteps fall at the phase
// wrap (left) and at its middle (right). The idle may alternate with a second
// idle clip while the actor stands still. Scratch poses live in the Animator
// and are reused frame to frame, so a steady update allocates nothing.

#include "anim/Animator.h"

#include "anim/PoseOps.h"

#include <algorithm>
#include <cmath>

// ---- Playback ----------------------------------------------------------------------------

namespace {

const AnimClip* clipAt(const ModelAsset* model, int32_t index) {
    if (!model || index < 0 || size_t(index) >= model->clips.size())
        return nullptr;
    return &model->clips[size_t(index)];
}

} // namespace

void bindAnimator(std::shared_ptr<Animator>& animator, const std::shared_ptr<ModelAsset>& model) {
    if (!animator || animator->model != model) {
        animator = std::make_shared<Animator>();
        animator->setModel(model);
    }
}

void showEditorClip(Animator& animator, const std::string& clipName) {
    const int32_t index = animator.model ? animator.model->findClip(clipName) : -1;
    if (index != animator.clip || animator.mode == Animator::Mode::Locomotion)
        animator.play(index, 0.2f, true, 1.0f);
}

void Animator::setModel(std::shared_ptr<ModelAsset> newModel) {
    model = std::move(newModel);
    if (model)
        pose = model->restPose();
    else
        pose = Pose();
    clip = -1;
    mode = Mode::Clip;
    fadeDuration = 0.0f;
    if (model)
        updateMatrices();
}

void Animator::beginCrossFade(float seconds) {
    if (seconds > 0.0f && !pose.translations.empty()) {
        previousPose = pose;
        fadeElapsed = 0.0f;
        fadeDuration = seconds;
    } else {
        fadeDuration = 0.0f;
    }
}

void Animator::crossFade(float seconds) {
    beginCrossFade(seconds);
}

void Animator::play(int clipIndex, float fade, bool loopClip, float playRate) {
    if (!model)
        return;
    if (mode == Mode::Clip && clip == clipIndex && loop == loopClip) {
        rate = playRate;
        return;
    }
    beginCrossFade(fade);
    mode = Mode::Clip;
    clip = clipIndex;
    time = 0.0f;
    loop = loopClip;
    rate = playRate;
}

void Animator::startLocomotion(float fade) {
    if (mode == Mode::Locomotion)
        return;
    beginCrossFade(fade);
    mode = Mode::Locomotion;
    clip = -1;
}

bool Animator::stepCrossFade(const Pose& next, float dt) {
    if (fadeDuration > 0.0f) {
        fadeElapsed += dt;
        float u = std::clamp(fadeElapsed / fadeDuration, 0.0f, 1.0f);
        float w = u * u * (3.0f - 2.0f * u);
        fadeWeight = w;
        previousPose.blend(next, w, pose);
        if (fadeElapsed >= fadeDuration)
            fadeDuration = 0.0f;
        return true;
    }
    fadeWeight = 1.0f;
    return false;
}

void Animator::update(float dt, float speed) {
    if (!model)
        return;
    // The new pose is built in a scratch of its own and swapped into place.
    Pose& next = clipPose_;
    if (mode == Mode::Locomotion) {
        blendLocomotion(dt, speed, next);
    } else {
        time += rate * dt;
        model->resetPose(next);
        if (clipAt(model.get(), clip))
            model->sampleClip(clip, time, next, loop);
    }
    if (!stepCrossFade(next, dt))
        std::swap(pose, next); // moved, not copied: the scratch keeps the old storage
    updateMatrices();
}

void Animator::setPose(const Pose& newPose) {
    if (!model)
        return;
    pose = newPose;
    updateMatrices();
}

void Animator::setPoseBlended(const Pose& newPose, float dt) {
    if (!model)
        return;
    if (fadeDuration > 0.0f && newPose.translations.size() == previousPose.translations.size()) {
        stepCrossFade(newPose, dt);
    } else {
        fadeWeight = 1.0f;
        pose = newPose;
    }
    updateMatrices();
}

bool Animator::isFinished() const {
    const AnimClip* c = clipAt(model.get(), clip);
    return mode == Mode::Clip && !loop && c && time >= c->duration;
}

std::string Animator::stateName() const {
    if (!model)
        return "None";
    if (mode == Mode::Locomotion)
        return "Locomotion";
    if (const AnimClip* c = clipAt(model.get(), clip))
        return c->name;
    return "Rest";
}

// ---- Locomotion --------------------------------------------------------------------------

void Animator::blendLocomotion(float dt, float speed, Pose& out) {
    const ModelAsset& m = *model;
    const float w = walkSpeed > 0.1f ? walkSpeed : 0.1f;
    const float r = std::max(runSpeed, w + 0.1f);
    const AnimClip* walk = clipAt(&m, walkClip);
    const AnimClip* run = clipAt(&m, runClip);

    float idle = 1.0f;
    if (walk) {
        float ratio = speed / (0.55f * w);
        idle = ratio < 0.0f ? 1.0f : std::clamp(1.0f - ratio, 0.0f, 1.0f);
    }

    idleTime += dt;
    // The idle pose is only built when it shows: a full stride (idle weight
    // 0, no alternative idle fading) needs none of it.
    const bool idleShows = idle > 0.0f || !walk || clipAt(&m, idleAltClip);
    if (idleShows) {
        m.resetPose(idlePose);
        if (clipAt(&m, idleClip))
            m.sampleClip(idleClip, idleTime, idlePose, true);
    }

    if (clipAt(&m, idleAltClip)) {
        if (idle > 0.95f)
            idleAltCountdown -= dt;
        if (idleAltCountdown <= 0.0f) {
            if (idleAltTarget > 0.5f) {
                idleAltTarget = 0.0f;
                idleAltCountdown = 7.0f + std::fmod(3.7f * idleTime, 5.0f);
            } else {
                const AnimClip* alt = clipAt(&m, idleAltClip);
                idleAltTime = 0.0f;
                idleAltTarget = 1.0f;
                idleAltCountdown = (alt ? alt->duration : 0.0f) - 1.0f;
            }
        }
        if (idle < 0.5f)
            idleAltTarget = 0.0f;
        idleAltWeight += (idleAltTarget - idleAltWeight) * (1.0f - std::exp(-1.5f * dt));
        if (idleAltWeight > 0.001f) {
            idleAltTime += dt;
            m.resetPose(walkPose);
            if (clipAt(&m, idleAltClip))
                m.sampleClip(idleAltClip, idleAltTime, walkPose, true);
            idlePose.blend(walkPose, idleAltWeight, idlePose);
        }
    }

    if (!walk) {
        out = idlePose;
        idleWeight = 1.0f;
        runWeight = 0.0f;
        return;
    }

    const float span = r - w;
    float runW = 0.0f;
    if (run)
        runW = std::clamp((speed - w) / span, 0.0f, 1.0f);
    const float dWalk = walk->duration > 0.1f ? walk->duration : 0.1f;
    const float dRun = run ? (run->duration > 0.1f ? run->duration : 0.1f) : dWalk;
    const float cycle = run ? dWalk + (dRun - dWalk) * runW : dWalk;
    const float nominal = w + span * runW;
    rateScale = std::clamp(speed / nominal, 0.55f, 1.75f);

    const float oldPhase = phase;
    phase = std::fmod(phase + dt * rateScale / cycle, 1.0f);
    if (idle < 0.6f) {
        if (phase < oldPhase)
            footstep = 0;
        else if (oldPhase < 0.5f && phase >= 0.5f)
            footstep = 1;
        footstepStrength = (0.75f + 0.45f * runW) * (1.0f - idle);
    }

    m.resetPose(walkPose);
    m.sampleClip(walkClip, phase * dWalk, walkPose, true);
    if (run && runW > 0.001f) {
        m.resetPose(runPose);
        m.sampleClip(runClip, phase * dRun, runPose, true);
        walkPose.blend(runPose, runW, walkPose);
    }
    if (idle > 0.0f)
        walkPose.blend(idlePose, idle, out);
    else
        std::swap(out, walkPose); // weight 0: the walk pose as it is
    idleWeight = idle;
    runWeight = runW;
}

// ---- Matrices ------------------------------------------------------------------------------

void Animator::updateMatrices() {
    if (!model)
        return;
    // ModelAsset::globalMatrices, walked along a parents-first order cached
    // per model so that the frame allocates nothing.
    const ModelAsset& m = *model;
    if (orderModel_ != model.get() || orderNodes_ != m.nodes.size() || orderData_ != m.nodes.data()) {
        order_ = Anim::hierarchyOrder(m);
        orderModel_ = model.get();
        orderNodes_ = m.nodes.size();
        orderData_ = m.nodes.data();
    }
    boneMatrices.resize(m.nodes.size(), glm::mat4(0.0f));
    const size_t poseSize = std::min({pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    for (int32_t n : order_) {
        if (size_t(n) >= poseSize)
            continue;
        const glm::vec3& tr = pose.translations[size_t(n)];
        const glm::vec4& q = pose.rotations[size_t(n)];
        const glm::vec3& sc = pose.scales[size_t(n)];
        const float x = q.x, y = q.y, z = q.z, w = q.w;
        glm::mat4 local;
        local[0] = glm::vec4(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0) * sc.x;
        local[1] = glm::vec4(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0) * sc.y;
        local[2] = glm::vec4(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0) * sc.z;
        local[3] = glm::vec4(tr, 1.0f);
        const int32_t parent = m.nodes[size_t(n)].parent;
        boneMatrices[size_t(n)] = parent < 0 ? local : boneMatrices[size_t(parent)] * local;
    }
}
