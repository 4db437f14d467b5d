// Shots, fades and camera cuts of sequences in play.
//
// A shot plays another sequence actor inside this one: from `start` (included) to `end` (excluded) on the parent's
// time line, at local time (t - start) x timeScale + offset. Every question that looks through shots (the fade here,
// the visibility, events and audio of the playback, the pose of `apply`) follows the same rules: a shot whose uid
// resolves to nothing, or to the asking sequence itself, is passed over; the walk goes at most `nestingLimit` levels
// below the sequence asked; and it enters at most `shotVisitLimit` nested sequences in all, so ten shots each way
// between two sequences cost a few thousand visits instead of ten to the eighth.
//
// Intervals run from the earlier time excluded to the later one included. An interval mapped into a shot keeps that
// rule with two margins: one that starts before the shot includes the shot's first local moment (the local start is
// the shot's offset less 0.0001 s), and one that reaches the shot's end stops 0.00001 s short of it, so a shot that
// begins exactly where another ends takes that moment over.
//
// The fade of a sequence is the x of its fade curve, clamped to 0..1, in its fade colour; an active shot whose
// sequence fades strictly more replaces both. The screen fade takes the strongest over the scene's playing sequences,
// and over those that stopped at their end while still faded, so a sequence that ends on black keeps the screen
// covered until it plays again or the game world begins.

#include "sequencer/SequencePlayback.h"
#include "sequencer/SequenceTracks.h"
#include "sequencer/ShotWalk.h"

#include "scene/Scene.h"

#include <cmath>
#include <unordered_set>

namespace Sequencer {

SequenceComponent* shotSequence(Scene& scene, std::uint64_t uid, const SequenceComponent& asking) {
    if (uid == 0) {
        return nullptr;
    }
    const entt::entity entity = scene.findByUid(uid);
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return nullptr;
    }
    SequenceComponent* sequence = scene.registry.try_get<SequenceComponent>(entity);
    return sequence == &asking ? nullptr : sequence;
}

bool shotCovers(const Shot& shot, float t) {
    return shot.start <= t && t < shot.end;
}

float shotLocalTime(const Shot& shot, float t) {
    return (t - shot.start) * shot.timeScale + shot.offset;
}

float guardedTimeScale(const Shot& shot) {
    return shot.timeScale > smallestTimeScale ? shot.timeScale : 1.0f;
}

bool Shot::mapInterval(float from, float to, float& localFrom, float& localTo) const {
    if (start > to || from >= end) {
        return false;
    }
    const float first = from < start ? offset - earlyStartMargin : shotLocalTime(*this, from);
    const float last = shotLocalTime(*this, std::fmin(end - shotEndMargin, to));
    if (!(last > first)) {
        return false;
    }
    localFrom = first;
    localTo = last;
    return true;
}

const Shot* activeShot(const SequenceComponent& sequence, float t, bool cameraOnly) {
    const Shot* found = nullptr;
    for (const Shot& shot : sequence.shots) {
        if (!shotCovers(shot, t) || (cameraOnly && !shot.shot)) {
            continue;
        }
        if (found == nullptr || shot.start >= found->start) {
            found = &shot;
        }
    }
    return found;
}

namespace {

float fadeAmountOf(const SequenceComponent& sequence, float t) {
    if (sequence.fade.empty()) {
        return 0.0f;
    }
    const float x = evaluate(sequence.fade, t).x;
    return x > 0.0f ? std::fmin(x, 1.0f) : 0.0f; // not a number reads as clear
}

float walkFade(Scene& scene, const SequenceComponent& sequence, float t, int level, glm::vec3& color, ShotWalk& walk) {
    float amount = fadeAmountOf(sequence, t);
    color = sequence.fadeColor;
    if (level >= nestingLimit) {
        return amount;
    }
    for (const Shot& shot : sequence.shots) {
        if (!shotCovers(shot, t)) {
            continue;
        }
        const SequenceComponent* child = shotSequence(scene, shot.sequence, sequence);
        if (child == nullptr || !walk.enter()) {
            continue;
        }
        glm::vec3 childColor{0.0f};
        const float childAmount = walkFade(scene, *child, shotLocalTime(shot, t), level + 1, childColor, walk);
        if (childAmount > amount) {
            amount = childAmount;
            color = childColor;
        }
    }
    return amount;
}

bool walkCameraCuts(Scene& scene, const SequenceComponent& sequence, int level, ShotWalk& walk) {
    if (!sequence.cuts.empty()) {
        return true;
    }
    if (level >= nestingLimit) {
        return false;
    }
    for (const Shot& shot : sequence.shots) {
        if (!shot.shot) {
            continue;
        }
        const SequenceComponent* child = shotSequence(scene, shot.sequence, sequence);
        if (child != nullptr && walk.enter() && walkCameraCuts(scene, *child, level + 1, walk)) {
            return true;
        }
    }
    return false;
}

} // namespace

float fadeAt(Scene& scene, const SequenceComponent& sequence, float t, glm::vec3* color) {
    ShotWalk walk;
    glm::vec3 found{0.0f};
    const float amount = walkFade(scene, sequence, t, 0, found, walk);
    if (color != nullptr) {
        *color = found;
    }
    return amount;
}

FadeValue screenFade(Scene& scene) {
    FadeValue result;
    auto sequences = scene.registry.view<SequenceComponent>();
    for (const entt::entity entity : sequences) {
        const SequenceComponent& sequence = sequences.get<SequenceComponent>(entity);
        const bool heldCovered =
            !sequence.playing && sequence.stopped && sequence.fadeAmount > 0.0f && sequence.time >= sequence.length;
        if (!sequence.playing && !heldCovered) {
            continue;
        }
        glm::vec3 color{0.0f};
        const float amount = fadeAt(scene, sequence, sequence.time, &color);
        if (amount > result.amount) {
            result.amount = amount;
            result.color = color;
        }
    }
    return result;
}

bool hasCameraCuts(Scene& scene, const SequenceComponent& sequence) {
    ShotWalk walk;
    return walkCameraCuts(scene, sequence, 0, walk);
}

bool reachesSequence(Scene& scene, std::uint64_t target, std::uint64_t source) {
    if (target == source) {
        return true;
    }
    std::vector<std::uint64_t> stack{source};
    std::unordered_set<std::uint64_t> visited;
    while (!stack.empty()) {
        const std::uint64_t uid = stack.back();
        stack.pop_back();
        if (!visited.insert(uid).second) {
            continue;
        }
        const entt::entity entity = scene.findByUid(uid);
        if (entity == entt::null || !scene.registry.valid(entity)) {
            continue;
        }
        const SequenceComponent* sequence = scene.registry.try_get<SequenceComponent>(entity);
        if (sequence == nullptr) {
            continue;
        }
        for (const Shot& shot : sequence->shots) {
            if (shot.sequence == target) {
                return true;
            }
            stack.push_back(shot.sequence);
        }
    }
    return false;
}

} // namespace Sequencer
