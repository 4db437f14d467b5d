// Visibility sections and named events of sequences in play.
//
// A visibility section shows or hides data layers and actors from `start` (included) to `end` (excluded). At one
// time the sections in effect are gathered in a fixed order, the sequence's own first and then those of each active
// shot's sequence depth first, and folded into one answer per layer name and actor uid: the later section wins, so a
// shot's sequence overrides the sequence that plays it. An actor uid that names a level instance also reaches every
// actor that instance placed.
//
// Playback takes over what a sequence asks for the first time it asks: it remembers the layer's on-state (through the
// host's hooks) or the actor's two mesh flags, then sets what is asked on every call. What is no longer asked is
// handed back at once, and everything still held is handed back when the sequence stops. The remembered state is
// the one before the first takeover, however often the asked state changes while it stays asked. The sequence never
// switches a layer itself: the host's `setLayer` does, and without it the layers are left alone.
//
// Named events are reported with their time on the outer sequence's time line, sorted by that time; equal times keep
// the walk's order (a sequence's own events in list order before those of its shots, shots depth first).

#include "sequencer/SequencePlayback.h"
#include "sequencer/ShotWalk.h"

#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/DataLayers.h"

#include <algorithm>

namespace Sequencer {

namespace {

void gatherSections(Scene& scene, const SequenceComponent& sequence, float t, int level,
                    std::vector<const VisibilitySection*>& sections, ShotWalk& walk) {
    for (const VisibilitySection& section : sequence.visibility) {
        if (section.start <= t && t < section.end) {
            sections.push_back(&section);
        }
    }
    if (level >= nestingLimit) {
        return;
    }
    for (const Shot& shot : sequence.shots) {
        if (!shotCovers(shot, t)) {
            continue;
        }
        const SequenceComponent* child = shotSequence(scene, shot.sequence, sequence);
        if (child != nullptr && walk.enter()) {
            gatherSections(scene, *child, shotLocalTime(shot, t), level + 1, sections, walk);
        }
    }
}

void askActor(Scene& scene, entt::entity entity, bool visible, VisibilityStates& states) {
    if (const IdComponent* id = scene.registry.try_get<IdComponent>(entity)) {
        states.actors[id->uid] = visible;
    }
}

/// The two mesh flags of a live actor, -1 for a mesh it lacks.
SavedActor meshFlagsOf(Scene& scene, entt::entity entity, std::uint64_t uid) {
    SavedActor saved;
    saved.uid = uid;
    if (const StaticMeshComponent* mesh = scene.registry.try_get<StaticMeshComponent>(entity)) {
        saved.staticMeshVisible = mesh->visible ? 1 : 0;
    }
    if (const SkeletalMeshComponent* mesh = scene.registry.try_get<SkeletalMeshComponent>(entity)) {
        saved.skeletalMeshVisible = mesh->visible ? 1 : 0;
    }
    return saved;
}

void putMeshFlagsBack(Scene& scene, const SavedActor& saved) {
    const entt::entity entity = scene.findByUid(saved.uid);
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return;
    }
    StaticMeshComponent* staticMesh = scene.registry.try_get<StaticMeshComponent>(entity);
    if (staticMesh != nullptr && saved.staticMeshVisible >= 0) {
        staticMesh->visible = saved.staticMeshVisible == 1;
    }
    SkeletalMeshComponent* skeletalMesh = scene.registry.try_get<SkeletalMeshComponent>(entity);
    if (skeletalMesh != nullptr && saved.skeletalMeshVisible >= 0) {
        skeletalMesh->visible = saved.skeletalMeshVisible == 1;
    }
}

void takeLayer(SequenceComponent& sequence, const std::string& name, bool visible, const PlaybackHooks& hooks) {
    const bool held = std::any_of(sequence.savedLayers.begin(), sequence.savedLayers.end(),
                                  [&](const SavedLayer& saved) { return saved.name == name; });
    if (!held) {
        sequence.savedLayers.push_back({name, hooks.isLayerOn ? hooks.isLayerOn(name) : true});
    }
    if (!hooks.setLayer) {
        return;
    }
    if (hooks.isLayerOn && hooks.isLayerOn(name) == visible) {
        return;
    }
    hooks.setLayer(name, visible);
}

void takeActor(Scene& scene, SequenceComponent& sequence, std::uint64_t uid, bool visible) {
    const entt::entity entity = scene.findByUid(uid);
    if (entity == entt::null || !scene.registry.valid(entity)) {
        return;
    }
    StaticMeshComponent* staticMesh = scene.registry.try_get<StaticMeshComponent>(entity);
    SkeletalMeshComponent* skeletalMesh = scene.registry.try_get<SkeletalMeshComponent>(entity);
    if (staticMesh == nullptr && skeletalMesh == nullptr) {
        return;
    }
    const bool held = std::any_of(sequence.savedActors.begin(), sequence.savedActors.end(),
                                  [&](const SavedActor& saved) { return saved.uid == uid; });
    if (!held) {
        sequence.savedActors.push_back(meshFlagsOf(scene, entity, uid));
    }
    if (staticMesh != nullptr) {
        staticMesh->visible = visible;
    }
    if (skeletalMesh != nullptr) {
        skeletalMesh->visible = visible;
    }
}

struct NamedEventWalk {
    Scene& scene;
    std::vector<NamedEventHit>& hits;
    ShotWalk budget;
};

void walkNamedEvents(NamedEventWalk& walk, entt::entity entity, float from, float to, int level, float scale,
                     float base) {
    const SequenceComponent* sequence = walk.scene.registry.try_get<SequenceComponent>(entity);
    if (sequence == nullptr) {
        return;
    }
    for (const NamedEvent& event : sequence->namedEvents) {
        if (from < event.time && event.time <= to) {
            walk.hits.push_back({entity, event.name, event.payload, event.time * scale + base});
        }
    }
    if (level > nestingLimit - 1) {
        return;
    }
    for (const Shot& shot : sequence->shots) {
        float localFrom = 0.0f;
        float localTo = 0.0f;
        if (!shot.mapInterval(from, to, localFrom, localTo)) {
            continue;
        }
        const entt::entity child = walk.scene.findByUid(shot.sequence);
        if (child == entt::null || child == entity || !walk.scene.registry.valid(child) || !walk.budget.enter()) {
            continue;
        }
        const float scaleHere = guardedTimeScale(shot);
        walkNamedEvents(walk, child, localFrom, localTo, level + 1, scale / scaleHere,
                        (shot.start - shot.offset / scaleHere) * scale + base);
    }
}

} // namespace

void collectVisibility(Scene& scene, const SequenceComponent& sequence, float t, int level,
                       std::vector<const VisibilitySection*>& sections) {
    ShotWalk walk;
    gatherSections(scene, sequence, t, level, sections, walk);
}

VisibilityStates visibilityAt(Scene& scene, const SequenceComponent& sequence, float t) {
    std::vector<const VisibilitySection*> sections;
    collectVisibility(scene, sequence, t, 0, sections);
    VisibilityStates states;
    if (sections.empty()) {
        return states;
    }
    auto children = scene.registry.view<World::LevelInstanceChildComponent>();
    for (const VisibilitySection* section : sections) {
        for (const std::string& name : section->layers) {
            states.layers[name] = section->visible;
        }
        for (const std::uint64_t uid : section->actors) {
            const entt::entity entity = scene.findByUid(uid);
            if (entity != entt::null && scene.registry.valid(entity)) {
                askActor(scene, entity, section->visible, states);
            }
            for (const entt::entity child : children) {
                if (children.get<World::LevelInstanceChildComponent>(child).ownerUid == uid) {
                    askActor(scene, child, section->visible, states);
                }
            }
        }
    }
    return states;
}

void Playback::applyVisibility(Scene& scene, SequenceComponent& sequence, float t, const PlaybackHooks& hooks) {
    const VisibilityStates asked = visibilityAt(scene, sequence, t);

    std::vector<SavedLayer> keptLayers;
    for (SavedLayer& saved : sequence.savedLayers) {
        if (asked.layers.count(saved.name) != 0) {
            keptLayers.push_back(std::move(saved));
        } else if (hooks.setLayer) {
            hooks.setLayer(saved.name, saved.wasOn);
        }
    }
    sequence.savedLayers = std::move(keptLayers);

    std::vector<SavedActor> keptActors;
    for (const SavedActor& saved : sequence.savedActors) {
        if (asked.actors.count(saved.uid) != 0) {
            keptActors.push_back(saved);
        } else {
            putMeshFlagsBack(scene, saved);
        }
    }
    sequence.savedActors = std::move(keptActors);

    for (const auto& [name, visible] : asked.layers) {
        takeLayer(sequence, name, visible, hooks);
    }
    for (const auto& [uid, visible] : asked.actors) {
        takeActor(scene, sequence, uid, visible);
    }
}

void Playback::restore(Scene& scene, SequenceComponent& sequence, const PlaybackHooks& hooks) {
    if (hooks.setLayer) {
        for (const SavedLayer& saved : sequence.savedLayers) {
            hooks.setLayer(saved.name, saved.wasOn);
        }
    }
    for (const SavedActor& saved : sequence.savedActors) {
        putMeshFlagsBack(scene, saved);
    }
    sequence.savedLayers.clear();
    sequence.savedActors.clear();
}

std::vector<entt::entity> hiddenActorsAt(Scene& scene, const SequenceComponent& sequence, float t) {
    const VisibilityStates asked = visibilityAt(scene, sequence, t);
    std::vector<entt::entity> hidden;
    for (const auto& [uid, visible] : asked.actors) {
        if (visible) {
            continue;
        }
        const entt::entity entity = scene.findByUid(uid);
        if (entity != entt::null && scene.registry.valid(entity)) {
            hidden.push_back(entity);
        }
    }
    auto members = scene.registry.view<World::DataLayersComponent>();
    for (const auto& [name, visible] : asked.layers) {
        if (visible) {
            continue;
        }
        for (const entt::entity entity : members) {
            const std::vector<std::string>& layers = members.get<World::DataLayersComponent>(entity).layers;
            if (std::find(layers.begin(), layers.end(), name) != layers.end()) {
                hidden.push_back(entity);
            }
        }
    }
    std::sort(hidden.begin(), hidden.end(),
              [](entt::entity a, entt::entity b) { return entt::to_integral(a) < entt::to_integral(b); });
    hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
    return hidden;
}

std::vector<NamedEventHit> namedEventsBetween(Scene& scene, entt::entity sequenceActor, float from, float to) {
    std::vector<NamedEventHit> hits;
    if (sequenceActor == entt::null || !scene.registry.valid(sequenceActor)) {
        return hits;
    }
    NamedEventWalk walk{scene, hits, {}};
    walkNamedEvents(walk, sequenceActor, from, to, 0, 1.0f, 0.0f);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const NamedEventHit& a, const NamedEventHit& b) { return a.time < b.time; });
    return hits;
}

} // namespace Sequencer
