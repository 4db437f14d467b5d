// Owners, parts and construction runs of Schematic actors in a real scene, with the actor tools' attachments.

#include "scene/Components.h"
#include "scene/PartitionState.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "tools/actors/ActorComponents.h"
#include "tools/actors/ActorTools.h"
#include "tools/schematic/SchematicActors.h"

#include <gtest/gtest.h>

namespace {

std::uint64_t uid(Scene& scene, entt::entity e) {
    return scene.registry.get<IdComponent>(e).uid;
}

entt::entity schematicActor(Scene& scene, const std::string& name, const std::string& file) {
    const entt::entity actor = scene.createEntity(name);
    scene.registry.emplace<SchematicComponent>(actor, file, 1u);
    return actor;
}

entt::entity part(Scene& scene, const std::string& name, std::uint64_t owner, entt::entity attachedTo = entt::null) {
    const entt::entity e = scene.createEntity(name);
    scene.registry.emplace<SchematicPartComponent>(e, owner, name, false);
    if (attachedTo != entt::null) scene.registry.emplace<AttachComponent>(e).parent = uid(scene, attachedTo);
    return e;
}

TEST(SchematicActors, OwnersFollowRecordsThenAttachmentsForSixtyFourActors) {
    Scene scene;
    const entt::entity actor = schematicActor(scene, "Door", "Classes/Door.kbp");
    const entt::entity panel = part(scene, "Panel", uid(scene, actor), actor);
    const entt::entity loose = part(scene, "Loose", 999, panel); // its owner is gone: its attach parent decides
    const entt::entity plain = scene.createEntity("Plain");
    scene.registry.emplace<AttachComponent>(plain).parent = uid(scene, actor);
    EXPECT_EQ(actor, Schematic::ownerOf(scene, actor));
    EXPECT_EQ(actor, Schematic::ownerOf(scene, panel));
    EXPECT_EQ(actor, Schematic::ownerOf(scene, loose));
    EXPECT_EQ(entt::entity(entt::null), Schematic::ownerOf(scene, plain));
    EXPECT_EQ("Classes/Door.kbp", Schematic::classOf(scene, loose));
    EXPECT_EQ("", Schematic::classOf(scene, plain));

    // A chain of owner-less parts: 63 attach steps below the actor still find it, 64 do not.
    entt::entity below = actor;
    std::vector<entt::entity> chain;
    for (int step = 1; step <= 64; ++step) chain.push_back(below = part(scene, "C", 0, below));
    EXPECT_EQ(actor, Schematic::ownerOf(scene, chain[62]));
    EXPECT_EQ(entt::entity(entt::null), Schematic::ownerOf(scene, chain[63]));

    scene.registry.get<SchematicPartComponent>(panel).constructed = true;
    const auto all = Schematic::partsOf(scene, actor, true);
    EXPECT_EQ(2u + 63u, all.size());
    EXPECT_EQ(all.size() - 1, Schematic::partsOf(scene, actor, false).size());

    const entt::entity later = schematicActor(scene, "Gate", "Classes/Gate.kbp");
    EXPECT_EQ((std::vector<entt::entity>{actor, later}), Schematic::actorsOfClass(scene, ""));
    EXPECT_EQ((std::vector<entt::entity>{later}), Schematic::actorsOfClass(scene, "Classes/Gate.kbp"));
    EXPECT_TRUE(Schematic::actorsOfClass(scene, "classes/gate.kbp").empty());
}

TEST(SchematicActors, ARunMakesWhatItCreatesConstructedPartsAndTheNextRunReplacesThem) {
    Scene scene;
    const entt::entity actor = schematicActor(scene, "Tower", "Classes/Tower.kbp");
    const entt::entity mesh = part(scene, "Mesh", uid(scene, actor), actor);
    Schematic::endConstruction(scene, actor, nullptr); // no open run: nothing happens
    for (int run = 0; run < 2; ++run) {
        Schematic::beginConstruction(scene, actor);
        const entt::entity a = scene.createEntity("A");
        const entt::entity b = scene.createEntity("B");
        ActorTools::attach(scene, b, mesh); // the script attached it elsewhere: that stays
        Schematic::endConstruction(scene, actor, nullptr);
        const auto& record = scene.registry.get<SchematicPartComponent>(a);
        EXPECT_TRUE(record.constructed);
        EXPECT_EQ("A", record.component);
        EXPECT_EQ(uid(scene, actor), record.owner);
        EXPECT_TRUE(scene.registry.all_of<World::TransientComponent>(b));
        EXPECT_EQ(uid(scene, actor), scene.registry.get<AttachComponent>(a).parent);
        EXPECT_EQ(uid(scene, mesh), scene.registry.get<AttachComponent>(b).parent);
    }
    EXPECT_EQ(3u, Schematic::partsOf(scene, actor, true).size()) << "the first run's two are gone";
    EXPECT_TRUE(scene.registry.valid(mesh));
    EXPECT_TRUE(Schematic::captureStack().lists.empty());
    EXPECT_EQ(nullptr, Schematic::captureStack().registry);
}

TEST(SchematicActors, NestedRunsCaptureIntoTheInnermostList) {
    Scene scene;
    const entt::entity outer = schematicActor(scene, "Outer", "Classes/Outer.kbp");
    Schematic::beginConstruction(scene, outer);
    const entt::entity inner = schematicActor(scene, "Inner", "Classes/Inner.kbp");
    Schematic::beginConstruction(scene, inner);
    const entt::entity made = scene.createEntity("Made");
    Schematic::endConstruction(scene, inner, nullptr);
    Schematic::endConstruction(scene, outer, nullptr);
    EXPECT_EQ(uid(scene, inner), scene.registry.get<SchematicPartComponent>(made).owner);
    EXPECT_EQ(uid(scene, outer), scene.registry.get<SchematicPartComponent>(inner).owner);
    EXPECT_EQ(inner, Schematic::ownerOf(scene, inner)) << "a Schematic actor belongs to itself";
    // The actor destroyed during its own run: the captured actors stay plain.
    Schematic::beginConstruction(scene, outer);
    const entt::entity orphan = scene.createEntity("Orphan");
    scene.destroyEntity(outer);
    Schematic::endConstruction(scene, outer, nullptr);
    EXPECT_FALSE(scene.registry.all_of<SchematicPartComponent>(orphan));
    EXPECT_TRUE(Schematic::captureStack().lists.empty());
}

} // namespace
