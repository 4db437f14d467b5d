// Montages on a graph instance: playing, stopping, querying and layering them over the graph's pose.
//
// Each playing montage is a `MontagePlayback` in the instance's list, oldest first. A new montage on a slot fades
// out every unfinished one of that slot over its own blend-in. The update advances every player before the graph
// runs and drops the finished ones; slot nodes layer the players of their slot over their input, and the update
// layers every player no slot node took over the final pose. Queries answer for the newest matching player.
//
// Layering samples the montage's timeline over a copy of the pose (its root locked unless the root-motion mode is
// "none"), hands on the motion of the stretches it played through in this update (modes "montages" and
// "everything", montages without a bone mask only), and blends the copy in by the player's weight, through the
// bone mask when it has one.

#include "anim/AnimInstance.h"

#include "anim/Composite.h"
#include "anim/PoseOps.h"

#include <memory>

namespace Anim {

namespace {

Composite timelineOf(const Montage& montage) {
    Composite c;
    c.name = montage.name;
    c.segments = montage.segments;
    c.notifies = montage.notifies;
    c.curves = montage.curves;
    return c;
}

bool named(const MontagePlayback& player, const std::string& name) {
    return player.montage && (name.empty() || player.montage->name == name);
}

} // namespace

void Instance::playMontage(std::shared_ptr<const Montage> montage, float rate, const std::string& startSection) {
    if (!montage)
        return;
    for (MontagePlayback& player : montages) {
        if (player.montage && !player.finished && player.montage->slot == montage->slot)
            player.blendOut(montage->blendIn);
    }
    MontagePlayback player;
    player.start(std::move(montage), rate, startSection);
    montages.push_back(std::move(player));
}

void Instance::playAnimation(const std::string& clip, float blendIn, float blendOut, float rate, bool loop,
                             const std::string& slot) {
    auto montage = std::make_shared<Montage>();
    montage->name = clip;
    montage->slot = slot;
    Segment segment;
    segment.clip = clip;
    montage->segments.push_back(segment);
    montage->sections.push_back(Section{"Default", 0.0f, loop ? "Default" : ""});
    montage->blendIn = blendIn;
    montage->blendOut = blendOut;
    playMontage(std::move(montage), rate, "");
}

void Instance::stopMontages(const std::string& name, float blendOut) {
    for (MontagePlayback& player : montages) {
        if (!player.finished && named(player, name))
            player.blendOut(blendOut);
    }
}

const MontagePlayback* Instance::findMontage(const std::string& name) const {
    for (auto it = montages.rbegin(); it != montages.rend(); ++it) {
        if (!it->finished && named(*it, name))
            return &*it;
    }
    return nullptr;
}

bool Instance::isMontagePlaying(const std::string& name) const {
    const MontagePlayback* player = findMontage(name);
    return player && !player->blendingOut;
}

bool Instance::jumpToSection(const std::string& section, const std::string& name) {
    for (auto it = montages.rbegin(); it != montages.rend(); ++it) {
        if (!it->finished && !it->blendingOut && named(*it, name))
            return it->jumpToSection(section);
    }
    return false;
}

void Instance::setNextSection(const std::string& section, const std::string& next, const std::string& name) {
    for (auto it = montages.rbegin(); it != montages.rend(); ++it) {
        if (!it->finished && named(*it, name)) {
            it->setNextSection(section, next);
            return;
        }
    }
}

void Instance::applySlotMontages(const std::string& slot, bool allRemaining, EvaluatedPose& target) {
    const int32_t mode = effectiveRootMotionMode();
    for (size_t i = 0; i < montages.size(); ++i) {
        const MontagePlayback& player = montages[i];
        if (!player.montage || !(player.weight > 0.0f))
            continue;
        if (allRemaining ? (i < montageApplied.size() && montageApplied[i]) : player.montage->slot != slot)
            continue;
        if (i < montageApplied.size())
            montageApplied[i] = 1;
        const Montage& montage = *player.montage;
        const Composite timeline = timelineOf(montage);
        Pose sampled = target.pose;
        if (clipSettings && mode != RootMotionNone)
            compositeRemoveRootMotion(timeline, *model, *clipSettings, player.position, sampled);
        else
            timeline.sample(*model, player.position, sampled);
        const bool masked = !montage.mask.bone.empty();
        if (clipSettings && !masked && (mode == RootMotionMontages || mode == RootMotionEverything)) {
            RootMotionDelta joined;
            for (const auto& [from, to] : player.playedRanges)
                joined.addIfValid(compositeRootMotion(timeline, *model, *clipSettings, from, to));
            if (joined.valid)
                target.rootMotion.blend(joined, player.weight);
        }
        if (masked) {
            const std::vector<float> weights =
                boneMaskWeights(*model, model->findNode(montage.mask.bone), montage.mask.depth);
            blendPerBone(target.pose, sampled, weights, player.weight, target.pose);
        } else if (sampled.translations.size() >= target.pose.translations.size()) {
            target.pose.blend(sampled, player.weight, target.pose);
        }
        for (const Curve& curve : montage.curves) {
            float& value = target.curves[curve.name];
            value += (evaluateCurve(curve, player.position) - value) * player.weight;
        }
    }
}

} // namespace Anim
