// Hierarchy queries, groups, layers and the relinking of copied actors on real scenes.

#include "tools/actors/ActorTools.h"

#include "anim/runtime/AnimComponents.h"
#include "characters/FaceComponent.h"
#include "scene/CameraComponents.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "tools/actors/ActorComponents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ActorTools;

namespace {

entt::entity make(Scene& scene, std::uint64_t uid, std::uint64_t parent = 0) {
    const entt::entity actor = scene.createEntity("A" + std::to_string(uid), uid);
    if (parent != 0) {
        scene.registry.emplace<AttachComponent>(actor).parent = parent;
    }
    return actor;
}

std::vector<std::uint64_t> uids(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::vector<std::uint64_t> result;
    for (const entt::entity actor : actors) {
        result.push_back(uidOf(scene, actor));
    }
    return result;
}

void group(Scene& scene, entt::entity actor, std::uint64_t id, bool locked = true) {
    scene.registry.emplace_or_replace<GroupComponent>(actor, GroupComponent{id, locked});
}

} // namespace

TEST(ActorHierarchy, SeventyDeepChainListsSixtyFiveLevelsThenTheRestAtTheEnd) {
    Scene scene;
    std::vector<entt::entity> chain;
    for (std::uint64_t uid = 1; uid <= 70; ++uid) {
        chain.push_back(make(scene, uid, uid > 1 ? uid - 1 : 0));
    }
    const auto order = hierarchyOrder(scene, chain);
    ASSERT_EQ(order.size(), 70u);
    for (int i = 0; i < 65; ++i) {
        EXPECT_EQ(order[std::size_t(i)].first, chain[std::size_t(i)]);
        EXPECT_EQ(order[std::size_t(i)].second, i);
    }
    for (int i = 65; i < 70; ++i) {
        EXPECT_EQ(order[std::size_t(i)].first, chain[std::size_t(i)]);
        EXPECT_EQ(order[std::size_t(i)].second, 0);
    }
}

TEST(ActorHierarchy, OrderOfCyclesRepeatsAndOutsideParents) {
    Scene scene;
    const entt::entity outside = make(scene, 1);
    const entt::entity a = make(scene, 2, 3);
    const entt::entity b = make(scene, 3, 2); // a and b are each other's parent
    const entt::entity below = make(scene, 4, 2);
    const entt::entity free = make(scene, 5, 1); // parent not given
    const entt::entity self = make(scene, 6, 6);
    const auto order = hierarchyOrder(scene, {below, a, free, b, self, a});
    const std::vector<std::pair<entt::entity, int>> expected{{free, 0}, {self, 0}, {below, 0}, {a, 0}, {b, 0}};
    EXPECT_EQ(order, expected);
    (void)outside;

    // A parent, its child and an unrelated actor, in two orders.
    Scene other;
    const entt::entity p = make(other, 10);
    const entt::entity c = make(other, 11, 10);
    const entt::entity u = make(other, 12);
    EXPECT_EQ(hierarchyOrder(other, {p, c, u}), (std::vector<std::pair<entt::entity, int>>{{p, 0}, {c, 1}, {u, 0}}));
    EXPECT_EQ(hierarchyOrder(other, {c, u, p}), (std::vector<std::pair<entt::entity, int>>{{u, 0}, {p, 0}, {c, 1}}));
    EXPECT_TRUE(hierarchyOrder(other, {}).empty());
}

TEST(ActorHierarchy, ParentsChildrenDescendantsAndDetach) {
    Scene scene;
    const entt::entity root = make(scene, 50);
    const entt::entity c2 = make(scene, 30, 50);
    const entt::entity c1 = make(scene, 20, 50);
    const entt::entity d = make(scene, 40, 30);
    const entt::entity e = make(scene, 60, 20);
    EXPECT_EQ(childrenOf(scene, root), (std::vector<entt::entity>{c1, c2}));
    EXPECT_EQ(descendantsOf(scene, root), (std::vector<entt::entity>{c1, c2, d, e}));
    EXPECT_EQ(childrenOfAll(scene, {c2, root}), (std::vector<entt::entity>{d, c1, c2}));
    EXPECT_EQ(parentOf(scene, d), c2);

    // A cycle ends at actors already visited.
    const entt::entity x = make(scene, 70, 71);
    const entt::entity y = make(scene, 71, 70);
    EXPECT_EQ(descendantsOf(scene, x), std::vector<entt::entity>{y});

    // A parent that is gone: no parent, but detach still removes the attachment.
    const entt::entity orphan = make(scene, 80, 999);
    EXPECT_EQ(parentOf(scene, orphan), entt::entity(entt::null));
    EXPECT_TRUE(detach(scene, orphan));
    EXPECT_FALSE(detach(scene, orphan));

    // An actor without a uid has no children, even where attachments name 0.
    const entt::entity nameless = scene.registry.create();
    scene.registry.emplace<AttachComponent>(make(scene, 81));
    EXPECT_TRUE(childrenOf(scene, nameless).empty());
    EXPECT_EQ(uidOf(scene, nameless), 0u);
    scene.destroyEntity(root);
    EXPECT_EQ(uidOf(scene, root), 0u);
    EXPECT_TRUE(childrenOf(scene, root).empty());
}

TEST(ActorGroups, MembersExpansionLocksAndUngroup) {
    Scene scene;
    const entt::entity a30 = make(scene, 30);
    const entt::entity a10 = make(scene, 10);
    const entt::entity a20 = make(scene, 20);
    const entt::entity b = make(scene, 40);
    const entt::entity c = make(scene, 50);
    for (const entt::entity actor : {a30, a10, a20}) {
        group(scene, actor, 5, false);
    }
    group(scene, b, 0);
    group(scene, c, 0);
    EXPECT_EQ(uids(scene, groupMembers(scene, a30)), (std::vector<std::uint64_t>{30, 10, 20}));
    EXPECT_EQ(uids(scene, groupMembers(scene, a20)), (std::vector<std::uint64_t>{20, 10, 30}));
    EXPECT_EQ(expandToLockedGroups(scene, {a20}), std::vector<entt::entity>{a20});
    setGroupsLocked(scene, {a20}, true);
    EXPECT_TRUE(scene.registry.get<GroupComponent>(a30).locked);
    EXPECT_EQ(uids(scene, expandToLockedGroups(scene, {a20})), (std::vector<std::uint64_t>{20, 10, 30}));
    EXPECT_EQ(ungroup(scene, {a10, b}), 5u); // both groups, id 0 counting as one
    EXPECT_FALSE(scene.registry.all_of<GroupComponent>(a30));
    EXPECT_EQ(ungroup(scene, {a10}), 0u);
}

TEST(ActorGroups, NewGroupIdsNeverWrapToNone) {
    Scene scene;
    const entt::entity a = make(scene, 1);
    const entt::entity b = make(scene, 2);
    const entt::entity c = make(scene, 3);
    EXPECT_EQ(groupActors(scene, {a, a}), 0u);
    group(scene, c, 7);
    EXPECT_EQ(groupActors(scene, {a, c}), 8u);
    EXPECT_EQ(scene.registry.get<GroupComponent>(c).id, 8u);
    EXPECT_TRUE(scene.registry.get<GroupComponent>(c).locked);
    // A file may hold the highest id: the next group takes the smallest free one, not 0.
    group(scene, b, std::numeric_limits<std::uint64_t>::max());
    group(scene, a, 1);
    EXPECT_EQ(groupActors(scene, {make(scene, 4), make(scene, 5)}), 2u);
}

TEST(ActorLayers, AddRemoveRenameListAndLocks) {
    Scene scene;
    const entt::entity a = make(scene, 2);
    const entt::entity b = make(scene, 1);
    scene.registry.emplace<LayersComponent>(a).names = {"A", "B", "A"};
    EXPECT_EQ(removeFromLayer(scene, {a}, "A"), 1u);
    EXPECT_EQ(scene.registry.get<LayersComponent>(a).names, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(addToLayer(scene, {a, b}, "B"), 1);
    EXPECT_EQ(actorsInLayer(scene, "B"), (std::vector<entt::entity>{b, a}));
    EXPECT_EQ(listLayers(scene), (std::vector<std::pair<std::string, int>>{{"A", 1}, {"B", 2}}));
    EXPECT_EQ(renameLayer(scene, "B", "B"), 0);
    EXPECT_EQ(renameLayer(scene, "B", ""), 0);
    scene.registry.get<LayersComponent>(a).names = {"L1", "L3"};
    EXPECT_EQ(renameLayer(scene, "L1", "L2"), 1);
    EXPECT_EQ(scene.registry.get<LayersComponent>(a).names, (std::vector<std::string>{"L3", "L2"}));
    EXPECT_EQ(deleteLayer(scene, "b"), 0u); // letter case counts
    EXPECT_EQ(deleteLayer(scene, "B"), 1u);
    EXPECT_FALSE(scene.registry.all_of<LayersComponent>(b));

    EXPECT_FALSE(isMovementLocked(scene, a));
    setMovementLock(scene, {a}, true);
    EXPECT_TRUE(isMovementLocked(scene, a));
    scene.registry.get<MovementLockComponent>(a).locked = false;
    EXPECT_FALSE(isMovementLocked(scene, a));
    setMovementLock(scene, {a}, false);
    EXPECT_FALSE(scene.registry.all_of<MovementLockComponent>(a));
}

TEST(ActorRelink, EveryReferenceBetweenCopiesNamesTheCopies) {
    Scene scene;
    const entt::entity outside = make(scene, 100);
    const entt::entity a = make(scene, 1);
    const entt::entity b = make(scene, 2, 1);
    const entt::entity c = make(scene, 3, 100);
    // Copies with new uids and the sources' references.
    const entt::entity a2 = make(scene, 11);
    const entt::entity b2 = make(scene, 12, 1);
    const entt::entity c2 = make(scene, 13, 100);
    scene.registry.emplace<ConstraintComponent>(b2).other = 1;
    scene.registry.emplace<BuildPieceComponent>(c2).area = 2;
    scene.registry.emplace<Characters::FaceComponent>(b2).lookActor = 3;
    scene.registry.emplace<SocketAttachComponent>(a2).parent = 3;
    scene.registry.emplace<SocketAttachComponent>(outside).parent = 3;
    SequenceComponent& sequence = scene.registry.emplace<SequenceComponent>(a2);
    sequence.tracks.resize(2);
    sequence.tracks[0].actor = 2;
    sequence.tracks[1].actor = 100;
    sequence.cuts = {{0.0f, 3}, {1.0f, 100}};
    sequence.shots.resize(1);
    sequence.shots[0].sequence = 1;
    sequence.audio.resize(1);
    sequence.audio[0].attach = 2;
    scene.registry.emplace<SchematicPartComponent>(c2).owner = 1;

    relinkCopies(scene, {1, 2, 3}, {a2, b2, c2});
    EXPECT_EQ(scene.registry.get<SchematicPartComponent>(c2).owner, 11u);
    EXPECT_EQ(scene.registry.get<AttachComponent>(b2).parent, 11u);
    EXPECT_EQ(scene.registry.get<AttachComponent>(c2).parent, 100u);
    for (const entt::entity copy : {b2, c2}) {
        const AttachComponent& attach = scene.registry.get<AttachComponent>(copy);
        EXPECT_TRUE(attach.hasLast);
        EXPECT_TRUE(std::isnan(attach.lastPosition.x) && std::isnan(attach.lastPosition.z));
    }
    EXPECT_EQ(scene.registry.get<ConstraintComponent>(b2).other, 11u);
    EXPECT_EQ(scene.registry.get<BuildPieceComponent>(c2).area, 12u);
    EXPECT_EQ(scene.registry.get<Characters::FaceComponent>(b2).lookActor, 13u);
    EXPECT_EQ(scene.registry.get<SocketAttachComponent>(a2).parent, 13u);
    EXPECT_EQ(scene.registry.get<SocketAttachComponent>(outside).parent, 3u);
    EXPECT_EQ(sequence.tracks[0].actor, 12u);
    EXPECT_EQ(sequence.tracks[1].actor, 100u);
    EXPECT_EQ(sequence.cuts[0].camera, 13u);
    EXPECT_EQ(sequence.cuts[1].camera, 100u);
    EXPECT_EQ(sequence.shots[0].sequence, 11u);
    EXPECT_EQ(sequence.audio[0].attach, 12u);
    // The sources are untouched.
    EXPECT_EQ(scene.registry.get<AttachComponent>(b).parent, 1u);
    (void)a, (void)c, (void)outside;
}

TEST(ActorRelink, CopiedGroupsGetFreshIdsAndSinglesLeave) {
    Scene scene;
    std::vector<entt::entity> copies;
    for (std::uint64_t uid = 1; uid <= 5; ++uid) {
        copies.push_back(make(scene, uid));
    }
    group(scene, copies[0], 7);
    group(scene, copies[1], 3, false);
    group(scene, copies[2], 7);
    group(scene, copies[3], 3, false);
    group(scene, copies[4], 5); // alone in the copy
    relinkCopies(scene, {}, copies);
    EXPECT_EQ(scene.registry.get<GroupComponent>(copies[1]).id, 8u);
    EXPECT_EQ(scene.registry.get<GroupComponent>(copies[3]).id, 8u);
    EXPECT_FALSE(scene.registry.get<GroupComponent>(copies[3]).locked);
    EXPECT_EQ(scene.registry.get<GroupComponent>(copies[0]).id, 9u);
    EXPECT_EQ(scene.registry.get<GroupComponent>(copies[2]).id, 9u);
    EXPECT_FALSE(scene.registry.all_of<GroupComponent>(copies[4]));
}

TEST(ActorRelink, ZeroUidsDeadCopiesRepeatsAndCopiesWithoutUid) {
    Scene scene;
    const entt::entity first = make(scene, 21);
    const entt::entity later = make(scene, 22);
    const entt::entity child = make(scene, 23, 1);
    const entt::entity dead = make(scene, 24);
    scene.destroyEntity(dead);
    const entt::entity nameless = scene.registry.create();
    const entt::entity points = make(scene, 25, 9);
    relinkCopies(scene, {1, 1, 0, 5}, {first, later, child, dead, nameless, points});
    EXPECT_EQ(scene.registry.get<AttachComponent>(child).parent, 22u); // the later copy wins
    EXPECT_EQ(scene.registry.get<AttachComponent>(points).parent, 9u); // beyond sourceUids: no mapping of its own
    relinkCopies(scene, {9}, {nameless, points});
    EXPECT_EQ(scene.registry.get<AttachComponent>(points).parent, 0u); // a copy without uid maps to 0
}
