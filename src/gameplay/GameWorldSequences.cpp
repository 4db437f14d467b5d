// Level sequences in play.
//
// A sequence starts at time 0 (again from the beginning when it already plays): its earlier sounds stop, its tracks
// and visibility take their first state, what lies at time 0 fires, and a sequence with camera cuts takes the view,
// saving the level's depth-of-field settings once for the cine cameras it overrides them with. Every frame a playing
// sequence advances by the frame time: a looping one wraps (period at least 0.01 s) and fires what lies before and
// after the wrap in two pieces, one that reaches its end fires its last events and stops. Stopping hands back what
// the sequence hid or showed, stops its sounds, and when it drove the view puts the view behind the player again.
// A jump press skips the sequence that drives the view.
//
// The playback switches the level's data layers through a small host bound to this world and its streamer.

#include "gameplay/GameWorld.h"

#include "core/Log.h"
#include "scene/CameraComponents.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "sequencer/SequenceApply.h"
#include "sequencer/SequencePlayback.h"
#include "sequencer/SequenceTracks.h"
#include "sequencer/camera/CameraManager.h"
#include "world/DataLayers.h"

#include <cmath>

Sequencer::PlaybackHooks GameWorld::sequenceVisibilityHost(Scene& playScene) {
    Sequencer::PlaybackHooks hooks;
    hooks.isLayerOn = [this](const std::string& layer) { return World::dataLayerActive(streamer, layer); };
    hooks.setLayer = [this, &playScene](const std::string& layer, bool on) {
        World::setDataLayer(streamer, playScene, layer, on);
    };
    return hooks;
}

void GameWorld::playSequence(Scene& playScene, entt::entity actor) {
    entt::registry& registry = playScene.registry;
    auto* sequence = registry.valid(actor) ? registry.try_get<SequenceComponent>(actor) : nullptr;
    if (sequence == nullptr) {
        return;
    }
    Sequencer::Playback::stopSounds(*sequence);
    sequence->time = 0.0f;
    sequence->eventTime = -1.0f;
    sequence->playing = true;
    sequence->stopped = false;
    Sequencer::apply(playScene, *sequence, 0.0f);
    Sequencer::Playback::applyVisibility(playScene, *sequence, 0.0f, sequenceVisibilityHost(playScene));
    Sequencer::Playback::advance(playScene, *sequence, -1.0f, 0.0f, false);
    if (Sequencer::hasCameraCuts(playScene, *sequence)) {
        if (sequenceActor == entt::null) {
            savedPostProcess = playScene.postProcess();
        }
        if (sequence->blendIn > 0.0f && cameras) {
            cameras->blendNext(sequence->blendIn, CameraSystem::BlendCurve::EaseInOut);
        }
        sequenceActor = actor;
    }
    const auto* name = registry.try_get<NameComponent>(actor);
    Log::print(0, "LogGame", "Sequence %s plays (%.1f s)", name != nullptr ? name->name.c_str() : "",
               static_cast<double>(sequence->length));
}

void GameWorld::tickSequences(Scene& playScene, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    std::vector<entt::entity> playing;
    for (auto [entity, sequence] : registry.view<SequenceComponent>().each()) {
        if (sequence.playing) {
            playing.push_back(entity);
        }
    }
    for (const entt::entity actor : playing) {
        if (!registry.valid(actor) || !registry.all_of<SequenceComponent>(actor)) {
            continue; // an event of an earlier sequence removed it
        }
        auto* sequence = &registry.get<SequenceComponent>(actor);
        const float from = sequence->time;
        float to = from + dt;
        bool wrapped = false;
        if (to >= sequence->length) {
            if (sequence->loop) {
                to = std::fmod(to, std::max(sequence->length, 0.01f));
                wrapped = true;
            } else {
                to = sequence->length;
            }
        }
        sequence->time = to;
        Sequencer::apply(playScene, *sequence, to);
        Sequencer::Playback::applyVisibility(playScene, *sequence, to, sequenceVisibilityHost(playScene));
        if (wrapped) {
            Sequencer::Playback::advance(playScene, *sequence, from, sequence->length, false);
            Sequencer::Playback::advance(playScene, *sequence, -1.0f, to, false);
            onSequenceEvent(playScene, actor, sequence->eventTime, sequence->length);
            sequence = registry.valid(actor) ? registry.try_get<SequenceComponent>(actor) : nullptr;
            if (sequence == nullptr) {
                continue;
            }
            sequence->eventTime = -1.0f;
        } else {
            Sequencer::Playback::advance(playScene, *sequence, from, to, false);
        }
        onSequenceEvent(playScene, actor, sequence->eventTime, to);
        sequence = registry.valid(actor) ? registry.try_get<SequenceComponent>(actor) : nullptr;
        if (sequence == nullptr) {
            continue;
        }
        sequence->eventTime = to;
        if ((!sequence->loop && sequence->time >= sequence->length) || (actor == sequenceActor && input.jump)) {
            stopSequence(playScene, actor);
        }
    }
}

void GameWorld::onSequenceEvent(Scene& playScene, entt::entity actor, float from, float to) {
    auto* sequence = playScene.registry.valid(actor) ? playScene.registry.try_get<SequenceComponent>(actor) : nullptr;
    if (sequence == nullptr) {
        return;
    }
    for (const Sequencer::FiredEvent& event : Sequencer::events(playScene, *sequence, from, to)) {
        scripts.callInstance(event.entity, event.name);
    }
    for (const Sequencer::NamedEventHit& hit : Sequencer::namedEventsBetween(playScene, actor, from, to)) {
        ScriptSystem::EventValue name;
        name.kind = 2;
        name.text = hit.name;
        ScriptSystem::EventValue payload;
        payload.kind = 2;
        payload.text = hit.payload;
        scripts.dispatchEvent(hit.entity, "on_sequence_event", "sequence_event", {name, payload}, true);
    }
}

void GameWorld::stopSequence(Scene& playScene, entt::entity actor) {
    entt::registry& registry = playScene.registry;
    auto* sequence = registry.valid(actor) ? registry.try_get<SequenceComponent>(actor) : nullptr;
    if (sequence != nullptr) {
        sequence->playing = false;
        sequence->stopped = true;
        Sequencer::Playback::stopSounds(*sequence);
        Sequencer::Playback::restore(playScene, *sequence, sequenceVisibilityHost(playScene));
    }
    if (actor == sequenceActor) {
        if (sequence != nullptr && sequence->blendOut > 0.0f && cameras) {
            cameras->blendNext(sequence->blendOut, CameraSystem::BlendCurve::EaseInOut);
        }
        restoreGameplayCamera(playScene);
    }
}

void GameWorld::restoreGameplayCamera(Scene& playScene) {
    sequenceActor = entt::null;
    PostProcessComponent& post = playScene.postProcess();
    post.depthOfField = savedPostProcess.depthOfField;
    post.focalDistance = savedPostProcess.focalDistance;
    post.aperture = savedPostProcess.aperture;
    post.focalLength = savedPostProcess.focalLength;
    entt::registry& registry = playScene.registry;
    if (player != entt::null && registry.valid(player)) {
        if (const auto* character = registry.try_get<CharacterComponent>(player)) {
            viewYaw = wrap180(180.0f + character->yaw);
        }
    }
}
