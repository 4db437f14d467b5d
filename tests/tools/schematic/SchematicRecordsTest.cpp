// The Schematic records through the scene's own entity writer, reader and actor copy.

#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/SchematicComponents.h"
#include "tools/schematic/SchematicRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace {

class SchematicRecords : public ::testing::Test {
protected:
    void SetUp() override { Schematic::registerSceneHooks(Scene::hooks()); }
    void TearDown() override { Scene::hooks().schematic = {}; }
    Scene scene;
};

TEST_F(SchematicRecords, RecordsRoundTripThroughTheEntityWriterAndReader) {
    const entt::entity actor = scene.createEntity("Enemy");
    scene.registry.emplace<SchematicComponent>(actor, "Classes/Enemy.kbp", std::numeric_limits<std::uint64_t>::max());
    scene.registry.emplace<SchematicPartComponent>(actor, 77u, "Gun", true);
    const nlohmann::json written = scene.writeEntity(actor);
    EXPECT_EQ("18446744073709551615", written["schematic"]["revision"]);
    EXPECT_EQ(R"({"component":"Gun","constructed":true,"owner":77})", written["schematicPart"].dump());

    const entt::entity back = scene.entityFromJson(written, false);
    const auto& made = scene.registry.get<SchematicComponent>(back);
    EXPECT_EQ("Classes/Enemy.kbp", made.file);
    EXPECT_EQ(std::numeric_limits<std::uint64_t>::max(), made.revision);
    const auto& part = scene.registry.get<SchematicPartComponent>(back);
    EXPECT_EQ(77u, part.owner);
    EXPECT_EQ("Gun", part.component);
    EXPECT_TRUE(part.constructed);
}

TEST_F(SchematicRecords, RevisionsAndMissingFieldsReadAsTheRulesSay) {
    const struct {
        nlohmann::json revision;
        std::uint64_t expected;
    } cases[] = {{42, 42},      {-1, 0},         {1.5, 0},          {"x12", 0},  {" +12x", 12},
                 {"99999999999999999999999", std::numeric_limits<std::uint64_t>::max()}, {true, 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        const entt::entity actor = scene.createEntity("A");
        Schematic::readComponents(scene, actor, {{"schematic", {{"file", "C.kbp"}, {"revision", c.revision}}}});
        EXPECT_EQ(c.expected, scene.registry.get<SchematicComponent>(actor).revision) << c.revision.dump();
    }
    const entt::entity actor = scene.createEntity("B");
    Schematic::readComponents(scene, actor, {{"schematic", {{"revision", "5"}}}, {"schematicPart", nlohmann::json::object()}});
    EXPECT_FALSE(scene.registry.all_of<SchematicComponent>(actor));
    const auto& part = scene.registry.get<SchematicPartComponent>(actor);
    EXPECT_EQ(0u, part.owner);
    EXPECT_EQ("", part.component);
    EXPECT_FALSE(part.constructed);
    Schematic::readComponents(scene, actor, {{"schematic", "C.kbp"}});
    EXPECT_FALSE(scene.registry.all_of<SchematicComponent>(actor));
    EXPECT_THROW(Schematic::readComponents(scene, actor, {{"schematic", {{"file", 3}}}}), nlohmann::json::type_error);
}

TEST_F(SchematicRecords, ACopyIsStaleAndAPartsCopyIsPlain) {
    const entt::entity actor = scene.createEntity("Enemy");
    scene.registry.emplace<SchematicComponent>(actor, "Classes/Enemy.kbp", 9u);
    const entt::entity copy = scene.copyActor(actor);
    ASSERT_TRUE(scene.registry.all_of<SchematicComponent>(copy));
    EXPECT_EQ("Classes/Enemy.kbp", scene.registry.get<SchematicComponent>(copy).file);
    EXPECT_EQ(0u, scene.registry.get<SchematicComponent>(copy).revision);

    const entt::entity part = scene.createEntity("Gun");
    scene.registry.emplace<SchematicPartComponent>(part, 1u, "Gun", false);
    EXPECT_FALSE(scene.registry.all_of<SchematicPartComponent>(scene.copyActor(part)));
}

} // namespace
