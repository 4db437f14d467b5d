// Audio sections of sequences in play.
//
// The host (the game world) drives a playing sequence in a fixed order: it moves the clock, poses the scene with
// `apply`, makes visibility follow, starts the audio due in the frame's interval and delivers the events. This file
// holds the audio part of that step.
//
// An audio section is due in an interval (from, to] when its start lies in it. A frame that enters a shot, or a jump
// of the play head (`seek`), asks instead for the sections that sound at `to`, so a sound that should already be
// playing starts part-way through. Sections inside shots are found by the same walk as the other shot queries: the
// interval is mapped into each shot's local time and the walk goes on in the shot's sequence. On the way down it
// carries how long the enclosing shots still run, in real seconds (`budget`), and how many real seconds one local
// second lasts (`factor`), so that no sound outlives the shot that started it. Time scales of 1e-6 or less count as 1
// for these durations.
//
// Every sound the playback starts carries the owner tag "sequencer", a play length and a start position inside the
// sound; its voice id is kept in the sequence's `sounds` until it ends by itself or the playback fades it out over
// 0.02 s. Voices that ended are forgotten at the next advance.

#include "sequencer/SequencePlayback.h"
#include "sequencer/ShotWalk.h"

#include "audio/engine/AudioVoices.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace Sequencer {

namespace {

struct AudioStartWalk {
    Scene& scene;
    std::vector<AudioStart>& starts;
    ShotWalk budget;
};

void walkAudio(AudioStartWalk& walk, const SequenceComponent& sequence, float from, float to, bool seek, int level,
               float budget, float factor) {
    for (const AudioSection& section : sequence.audio) {
        const bool due = seek ? section.start <= to && to < section.start + section.length
                              : from < section.start && section.start <= to;
        if (due) {
            walk.starts.push_back({&section, to - section.start, budget});
        }
    }
    if (level >= nestingLimit) {
        return;
    }
    for (const Shot& shot : sequence.shots) {
        const SequenceComponent* child = shotSequence(walk.scene, shot.sequence, sequence);
        if (child == nullptr) {
            continue;
        }
        const float childBudget = std::fmin(std::fmax(0.0f, (shot.end - to) * factor), budget);
        const float childFactor = factor / guardedTimeScale(shot);
        if (!seek) {
            float localFrom = 0.0f;
            float localTo = 0.0f;
            if (shot.mapInterval(from, to, localFrom, localTo) && walk.budget.enter()) {
                walkAudio(walk, *child, localFrom, localTo, shot.start > from, level + 1, childBudget, childFactor);
            }
        } else if (shotCovers(shot, to) && walk.budget.enter()) {
            walkAudio(walk, *child, 0.0f, shotLocalTime(shot, to), true, level + 1, childBudget, childFactor);
        }
    }
}

void forgetEndedSounds(SequenceComponent& sequence) {
    sequence.sounds.erase(std::remove_if(sequence.sounds.begin(), sequence.sounds.end(),
                                         [](std::int32_t id) { return !Audio::isPlaying(id); }),
                          sequence.sounds.end());
}

} // namespace

void collectAudioStarts(Scene& scene, const SequenceComponent& sequence, float from, float to, bool seek,
                        std::vector<AudioStart>& starts) {
    AudioStartWalk walk{scene, starts, {}};
    walkAudio(walk, sequence, from, to, seek, 0, noDurationLimit, 1.0f);
}

void Playback::advance(Scene& scene, SequenceComponent& sequence, float from, float to, bool seek) {
    std::vector<AudioStart> starts;
    collectAudioStarts(scene, sequence, from, to, seek, starts);
    forgetEndedSounds(sequence);
    for (const AudioStart& start : starts) {
        const AudioSection& section = *start.section;
        if (!(start.sectionTime < section.length)) {
            continue;
        }
        const float duration = std::fmin(start.maxDuration, section.length - start.sectionTime);
        const std::int32_t id = startAudioSection(scene, section, start.sectionTime, duration);
        if (id != 0) {
            sequence.sounds.push_back(id);
        }
    }
}

std::int32_t Playback::startAudioSection(Scene& scene, const AudioSection& section, float sectionTime, float duration) {
    if (section.sound.empty() || !(duration > 0.0f)) {
        return 0;
    }
    Audio::PlayRequest request;
    request.volume = section.volume;
    request.pitch = section.pitch;
    request.startTime = std::fmax(0.0f, section.offset + sectionTime);
    request.maxSeconds = duration;
    request.tag = "sequencer";
    if (section.attach != 0) {
        const entt::entity entity = scene.findByUid(section.attach);
        const TransformComponent* transform = entity != entt::null && scene.registry.valid(entity)
                                                  ? scene.registry.try_get<TransformComponent>(entity)
                                                  : nullptr;
        if (transform != nullptr) {
            request.positional = true;
            request.position[0] = transform->position.x;
            request.position[1] = transform->position.y;
            request.position[2] = transform->position.z;
            request.followEntity = static_cast<std::int32_t>(entt::to_integral(entity));
        }
    }
    return Audio::play(section.sound, request);
}

void Playback::stopSounds(SequenceComponent& sequence) {
    for (const std::int32_t id : sequence.sounds) {
        Audio::fadeOut(id, soundStopFade);
    }
    sequence.sounds.clear();
}

void Playback::scrubAudio(Scene& scene, SequenceComponent& sequence, float t, float limit) {
    stopSounds(sequence);
    std::vector<AudioStart> starts;
    collectAudioStarts(scene, sequence, 0.0f, t, true, starts);
    for (const AudioStart& start : starts) {
        const AudioSection& section = *start.section;
        const float duration = std::fmin(start.maxDuration, std::fmin(section.length - start.sectionTime, limit));
        const std::int32_t id = startAudioSection(scene, section, start.sectionTime, duration);
        if (id != 0) {
            sequence.sounds.push_back(id);
        }
    }
}

} // namespace Sequencer
