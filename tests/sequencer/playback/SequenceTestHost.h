#pragma once
/// Test helper: the game world's side of sequence playback, calling the playback operations in the game world's
/// order (begin, play start, the per-frame step, the script's time change, stop, end of play), with the level's
/// data layers as a map and the delivered events as a list of names.

#include "sequencer/SequenceApply.h"
#include "sequencer/SequencePlayback.h"
#include "sequencer/SequenceTracks.h"

#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace PlaybackTesting {

struct SequenceHost {
    Scene& scene;
    std::map<std::string, bool> layers; ///< the level's data layers and their on-states
    std::vector<std::string> delivered; ///< track event names, then named event names, as delivered
    entt::entity viewHolder = entt::null; ///< the sequence that holds the view
    float viewBlend = 0.0f; ///< seconds of the last view hand-over

    Sequencer::PlaybackHooks hooks() {
        Sequencer::PlaybackHooks result;
        result.isLayerOn = [this](const std::string& name) {
            const auto found = layers.find(name);
            return found != layers.end() && found->second;
        };
        result.setLayer = [this](const std::string& name, bool on) {
            if (layers.count(name) != 0) {
                layers[name] = on;
            }
        };
        return result;
    }

    SequenceComponent& sequence(entt::entity entity) { return scene.registry.get<SequenceComponent>(entity); }

    void begin() {
        auto sequences = scene.registry.view<SequenceComponent>();
        for (const entt::entity entity : sequences) {
            SequenceComponent& s = sequences.get<SequenceComponent>(entity);
            s.playing = false;
            s.stopped = false;
            s.time = 0.0f;
            s.fadeAmount = 0.0f;
            s.sounds.clear();
            s.savedLayers.clear();
            s.savedActors.clear();
        }
        const entt::entity autoPlay = Sequencer::autoPlaySequence(scene);
        if (autoPlay != entt::null) {
            playStart(autoPlay);
        }
    }

    void playStart(entt::entity entity) {
        SequenceComponent& s = sequence(entity);
        Sequencer::Playback::stopSounds(s);
        s.time = 0.0f;
        s.eventTime = -1.0f;
        s.playing = true;
        s.stopped = false;
        Sequencer::apply(scene, s, 0.0f);
        Sequencer::Playback::applyVisibility(scene, s, 0.0f, hooks());
        Sequencer::Playback::advance(scene, s, -1.0f, 0.0f, false);
        if (Sequencer::hasCameraCuts(scene, s)) {
            viewHolder = entity;
            viewBlend = s.blendIn > 0.0f ? s.blendIn : 0.0f;
        }
    }

    void deliver(entt::entity entity, float from, float to) {
        for (const Sequencer::FiredEvent& event : Sequencer::events(scene, sequence(entity), from, to)) {
            delivered.push_back(event.name);
        }
        for (const Sequencer::NamedEventHit& hit : Sequencer::namedEventsBetween(scene, entity, from, to)) {
            delivered.push_back(hit.name);
        }
    }

    void frame(float dt, bool skip = false) {
        auto sequences = scene.registry.view<SequenceComponent>();
        for (const entt::entity entity : sequences) {
            SequenceComponent& s = sequences.get<SequenceComponent>(entity);
            if (!s.playing) {
                continue;
            }
            const float old = s.time;
            s.time += dt;
            bool wrapped = false;
            if (s.time >= s.length) {
                if (s.loop) {
                    s.time = std::fmod(s.time, std::max(0.01f, s.length));
                    wrapped = true;
                } else {
                    s.time = s.length;
                }
            }
            Sequencer::apply(scene, s, s.time);
            Sequencer::Playback::applyVisibility(scene, s, s.time, hooks());
            if (wrapped) {
                Sequencer::Playback::advance(scene, s, old, s.length, false);
                Sequencer::Playback::advance(scene, s, -1.0f, s.time, false);
                deliver(entity, s.eventTime, s.length);
                s.eventTime = -1.0f;
            } else {
                Sequencer::Playback::advance(scene, s, old, s.time, false);
            }
            deliver(entity, s.eventTime, s.time);
            s.eventTime = s.time;
            if ((!s.loop && s.time >= s.length) || (skip && entity == viewHolder)) {
                stop(entity);
            }
        }
    }

    void setTime(entt::entity entity, float t) {
        SequenceComponent& s = sequence(entity);
        t = std::clamp(t, 0.0f, s.length);
        s.time = t;
        s.eventTime = t;
        Sequencer::apply(scene, s, t);
        if (s.playing) {
            Sequencer::Playback::stopSounds(s);
            Sequencer::Playback::advance(scene, s, t, t, true);
        }
    }

    void stop(entt::entity entity) {
        SequenceComponent& s = sequence(entity);
        s.playing = false;
        s.stopped = true;
        Sequencer::Playback::stopSounds(s);
        Sequencer::Playback::restore(scene, s, hooks());
        if (viewHolder == entity) {
            viewHolder = entt::null;
            viewBlend = s.blendOut > 0.0f ? s.blendOut : 0.0f;
        }
    }

    void endPlay() {
        auto sequences = scene.registry.view<SequenceComponent>();
        for (const entt::entity entity : sequences) {
            Sequencer::Playback::stopSounds(sequences.get<SequenceComponent>(entity));
            Sequencer::Playback::restore(scene, sequences.get<SequenceComponent>(entity), hooks());
        }
    }
};

} // namespace PlaybackTesting
