// Relinking copied actors. A set of actors copied into a scene gets new uids, but the copies' references still
// name the sources. The uid map (source uid -> copy uid) turns every reference between members of the set into a
// reference between the copies; references to actors outside the set stay. Copied groups get ids of their own so
// that a copy is an independent second instance of the set.

#include "tools/actors/ActorTools.h"

#include "anim/runtime/AnimComponents.h"
#include "characters/FaceComponent.h"
#include "scene/CameraComponents.h"
#include "scene/SchematicComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "tools/actors/ActorComponents.h"

#include <algorithm>
#include <limits>
#include <map>

namespace ActorTools {

namespace {

using UidMap = std::map<std::uint64_t, std::uint64_t>;

void remap(const UidMap& map, std::uint64_t& field) {
    const auto found = map.find(field);
    if (found != map.end()) {
        field = found->second;
    }
}

void relinkSequence(const UidMap& map, SequenceComponent& sequence) {
    for (Sequence::Track& track : sequence.tracks) {
        remap(map, track.actor);
    }
    for (Sequence::Cut& cut : sequence.cuts) {
        remap(map, cut.camera);
    }
    for (Sequencer::Shot& shot : sequence.shots) {
        remap(map, shot.sequence);
    }
    for (Sequencer::AudioSection& section : sequence.audio) {
        remap(map, section.attach);
    }
}

void relinkActor(Scene& scene, const UidMap& map, entt::entity copy) {
    entt::registry& registry = scene.registry;
    if (AttachComponent* attach = registry.try_get<AttachComponent>(copy)) {
        remap(map, attach->parent);
        attach->hasLast = true;
        attach->lastPosition = glm::vec3(std::numeric_limits<float>::quiet_NaN());
    }
    if (SocketAttachComponent* socket = registry.try_get<SocketAttachComponent>(copy)) {
        remap(map, socket->parent);
    }
    if (ConstraintComponent* joint = registry.try_get<ConstraintComponent>(copy)) {
        remap(map, joint->other);
    }
    if (BuildPieceComponent* piece = registry.try_get<BuildPieceComponent>(copy)) {
        remap(map, piece->area);
    }
    if (Characters::FaceComponent* face = registry.try_get<Characters::FaceComponent>(copy)) {
        remap(map, face->lookActor);
    }
    if (SequenceComponent* sequence = registry.try_get<SequenceComponent>(copy)) {
        relinkSequence(map, *sequence);
    }
    if (SchematicPartComponent* part = registry.try_get<SchematicPartComponent>(copy)) {
        remap(map, part->owner);
    }
}

/// Gives each copied group of two or more copies a fresh id; a copy alone with its id leaves its group.
void regroupCopies(Scene& scene, const std::vector<entt::entity>& copies) {
    std::map<std::uint64_t, std::vector<entt::entity>> bySourceId;
    for (const entt::entity copy : copies) {
        if (!scene.registry.valid(copy)) {
            continue;
        }
        if (const GroupComponent* group = scene.registry.try_get<GroupComponent>(copy)) {
            std::vector<entt::entity>& members = bySourceId[group->id];
            if (std::find(members.begin(), members.end(), copy) == members.end()) {
                members.push_back(copy);
            }
        }
    }
    std::vector<std::uint64_t> given;
    std::uint64_t next = newGroupId(scene);
    for (const auto& [sourceId, members] : bySourceId) {
        if (members.size() < 2) {
            scene.registry.remove<GroupComponent>(members.front());
            continue;
        }
        for (const entt::entity member : members) {
            scene.registry.get<GroupComponent>(member).id = next;
        }
        given.push_back(next);
        // One above the id just given, or, past the highest id, the smallest free one.
        next = newGroupId(scene, given);
    }
}

} // namespace

void relinkCopies(Scene& scene, const std::vector<std::uint64_t>& sourceUids, const std::vector<entt::entity>& copies) {
    UidMap map;
    const std::size_t paired = std::min(sourceUids.size(), copies.size());
    for (std::size_t i = 0; i < paired; ++i) {
        if (sourceUids[i] != 0 && scene.registry.valid(copies[i])) {
            map[sourceUids[i]] = uidOf(scene, copies[i]);
        }
    }
    for (const entt::entity copy : copies) {
        if (scene.registry.valid(copy)) {
            relinkActor(scene, map, copy);
        }
    }
    regroupCopies(scene, copies);
}

} // namespace ActorTools
