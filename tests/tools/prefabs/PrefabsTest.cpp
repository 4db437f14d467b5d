// Prefabs: ids, members, files, placing and re-making placements.

#include "tools/prefabs/Prefabs.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"
#include "tools/actors/ActorTools.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

glm::vec3 positionOf(Scene& scene, entt::entity e) {
    return scene.registry.get<TransformComponent>(e).position;
}

void expectNear(const glm::vec3& a, const glm::vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

json actorAt(const std::string& name, std::uint64_t uid, glm::vec3 p) {
    return json{{"uid", uid}, {"name", name}, {"transform", {{"position", {p.x, p.y, p.z}}}}};
}

class PrefabFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ActorTools::registerSceneHooks(Scene::hooks());
        Prefabs::setBaseFolder(temp.path().string());
        Log::clear();
    }
    void TearDown() override { Prefabs::setBaseFolder("."); }
    TestSupport::TempDir temp;
    Scene scene;
};

// Runs first in this program: the counter starts at 1 in a new process.
TEST(PrefabIds, IdsRiseAboveTheCounterAndEveryLink) {
    Scene scene;
    EXPECT_EQ(Prefabs::newInstanceId(scene), 1u);
    EXPECT_EQ(Prefabs::newInstanceId(scene), 2u);
    entt::entity linked = scene.createEntity("linked");
    scene.registry.emplace<PrefabComponent>(linked).instance = 7;
    EXPECT_EQ(Prefabs::newInstanceId(scene), 8u);
    EXPECT_EQ(Prefabs::newInstanceId(scene), 9u);
    Scene other;
    EXPECT_EQ(Prefabs::newInstanceId(other), 10u); // above every id given out before

    // Members: same instance and the same file text; the actor alone without a link; nothing for a dead one.
    entt::entity a = scene.createEntity("a", 5), b = scene.createEntity("b", (1ull << 63) + 1),
                 c = scene.createEntity("c");
    scene.registry.emplace<PrefabComponent>(a, PrefabComponent{"p.kprefab", 3});
    scene.registry.emplace<PrefabComponent>(b, PrefabComponent{"p.kprefab", 3});
    scene.registry.emplace<PrefabComponent>(c, PrefabComponent{"./p.kprefab", 3});
    EXPECT_EQ(Prefabs::instanceMembers(scene, a), (std::vector<entt::entity>{b, a}));
    EXPECT_EQ(Prefabs::instanceMembers(scene, c), std::vector<entt::entity>{c});
    entt::entity lone = scene.createEntity("lone");
    EXPECT_EQ(Prefabs::instanceMembers(scene, lone), std::vector<entt::entity>{lone});
    scene.destroyEntity(lone);
    EXPECT_TRUE(Prefabs::instanceMembers(scene, lone).empty());
    std::vector<entt::entity> order = {b, a};
    Prefabs::sortByUid(scene, order);
    EXPECT_EQ(order, (std::vector<entt::entity>{a, b})); // unsigned: the top bit sorts last
}

TEST_F(PrefabFiles, PlacingTurnsMovesAndLinks) {
    json document = {{"actors", {actorAt("first", 100, {0, 0, 0}), actorAt("second", 200, {2, 1, 0})}}};
    document["actors"][1]["prefab"] = {{"file", "stale"}, {"instance", 99}};
    auto made = Prefabs::instantiate(scene, document, "p.kprefab", {5, 0, 5}, 0.0f);
    ASSERT_EQ(made.size(), 2u);
    expectNear(positionOf(scene, made[0]), {5, 0, 5});
    expectNear(positionOf(scene, made[1]), {7, 1, 5});
    const auto& link0 = scene.registry.get<PrefabComponent>(made[0]);
    const auto& link1 = scene.registry.get<PrefabComponent>(made[1]);
    EXPECT_EQ(link0.instance, link1.instance);
    EXPECT_EQ(link1.file, "p.kprefab");
    EXPECT_EQ(link0.member, 0);
    EXPECT_EQ(link1.member, 1);
    EXPECT_NE(scene.registry.get<IdComponent>(made[0]).uid, 100u); // stored uids are never handed out

    json turned = {{"actors", {actorAt("x", 1, {1, 0, 0}), actorAt("z", 2, {0, 0, 1})}}};
    turned["actors"][0]["transform"]["rotation"] = {10, 20, 30};
    made = Prefabs::instantiate(scene, turned, "t", {5, 0, 5}, 90.0f);
    ASSERT_EQ(made.size(), 2u);
    expectNear(positionOf(scene, made[0]), {5, 0, 4});
    expectNear(positionOf(scene, made[1]), {6, 0, 5});
    expectNear(scene.registry.get<TransformComponent>(made[0]).rotation, {10, 110, 30});

    // An empty list makes nothing but still draws an id.
    std::uint64_t before = Prefabs::newInstanceId(scene);
    EXPECT_TRUE(Prefabs::instantiate(scene, json{{"actors", json::array()}}, "e", {}, 0).empty());
    EXPECT_EQ(Prefabs::newInstanceId(scene), before + 2);
}

TEST_F(PrefabFiles, AFailingEntryIsSkippedAndReferencesFollowTheMadeActors) {
    json document = {{"actors", {actorAt("parent", 100, {0, 0, 0}), actorAt("broken", 200, {1, 0, 0}),
                                 actorAt("child", 300, {2, 0, 0})}}};
    document["actors"][1]["transform"]["position"] = "here";
    document["actors"][2]["attach"] = {{"parent", 100}};
    auto made = Prefabs::instantiate(scene, document, "group.kprefab", {}, 0.0f);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(scene.registry.get<PrefabComponent>(made[0]).member, 0);
    EXPECT_EQ(scene.registry.get<PrefabComponent>(made[1]).member, 2);
    EXPECT_EQ(TestSupport::countLoggedStarting("Prefab group.kprefab: an actor could not be read ("), 1u);
    ASSERT_TRUE(scene.registry.all_of<AttachComponent>(made[1]));
    EXPECT_EQ(scene.registry.get<AttachComponent>(made[1]).parent,
              scene.registry.get<IdComponent>(made[0]).uid);
}

TEST_F(PrefabFiles, SavedPositionsAreRelativeAndLoadRefusesWhatIsNoPrefab) {
    entt::entity a = scene.createEntity("a"), b = scene.createEntity("b"), nameless = scene.createEntity("n");
    scene.registry.get<TransformComponent>(a).position = {10, 0, 5};
    scene.registry.get<TransformComponent>(b).position = {12, 1, 5};
    scene.registry.emplace<PrefabComponent>(b, PrefabComponent{"old", 4});
    scene.registry.remove<NameComponent>(nameless);
    json forward = Prefabs::toJson(scene, {a, nameless, b});
    ASSERT_EQ(forward["actors"].size(), 2u);
    EXPECT_EQ(forward["actors"][1]["transform"]["position"], json({2.0, 1.0, 0.0}));
    EXPECT_FALSE(forward["actors"][1].contains("prefab"));
    EXPECT_EQ(Prefabs::toJson(scene, {b, a})["actors"][1]["transform"]["position"], json({-2.0, -1.0, 0.0}));

    ASSERT_TRUE(Prefabs::save("Prefabs/pair.kprefab", forward));
    std::string text = TestSupport::readFile(temp.path() / "Prefabs/pair.kprefab");
    EXPECT_EQ(text.rfind("{\n \"actors\": [\n  {\n", 0), 0u);
    EXPECT_NE(text.back(), '\n');
    json loaded;
    ASSERT_TRUE(Prefabs::load("Prefabs/pair.kprefab", loaded));
    EXPECT_EQ(loaded, forward);

    ASSERT_EQ(mkfifo((temp.path() / "fifo.kprefab").c_str(), 0600), 0);
    fs::path outside = fs::temp_directory_path() / ("outside-" + std::to_string(getpid()) + ".kprefab");
    ASSERT_TRUE(TestSupport::writeFile(outside, R"({"actors": []})"));
    struct Case {
        std::string path, content, message;
    };
    const Case cases[] = {
        {"array.kprefab", "[]", "Prefab array.kprefab is not a prefab file"},
        {"object.kprefab", R"({"actors": {}})", "Prefab object.kprefab is not a prefab file"},
        {"text.kprefab", "not json", "Prefab text.kprefab is not a prefab file"},
        {"missing.kprefab", "", "Prefab missing.kprefab: file not found"},
        {"fifo.kprefab", "", "Prefab fifo.kprefab: file not found"},
        {"Prefabs", "", "Prefab Prefabs: file not found"},
        {outside.string(), "", "Prefab " + outside.string() + ": file not found"},
        {"../" + outside.filename().string(), "", "Prefab ../" + outside.filename().string() + ": file not found"},
    };
    for (const Case& c : cases) {
        if (!c.content.empty())
            ASSERT_TRUE(TestSupport::writeFile(temp.path() / c.path, c.content));
        json value = "untouched";
        Log::clear();
        EXPECT_FALSE(Prefabs::load(c.path, value)) << c.path;
        EXPECT_EQ(value, "untouched");
        EXPECT_EQ(TestSupport::countLogged(c.message), 1) << c.path;
        EXPECT_TRUE(Prefabs::spawn(scene, c.path, {}, 0).empty());
    }
    fs::remove(outside);
    ASSERT_TRUE(TestSupport::writeFile(temp.path() / "v7.kprefab", R"({"version": 7, "actors": []})"));
    EXPECT_TRUE(Prefabs::load("v7.kprefab", loaded));
}

TEST_F(PrefabFiles, ListSortsByBytes) {
    for (const char* name : {"Prefabs/a.kprefab", "Prefabs/B.kprefab", "Prefabs/sub/deep/c.kprefab",
                             "Prefabs/X.KPREFAB", "Prefabs/notes.txt", "elsewhere.kprefab"})
        ASSERT_TRUE(TestSupport::writeFile(temp.path() / name, "{}"));
    EXPECT_EQ(Prefabs::list(), (std::vector<std::string>{"Prefabs/B.kprefab", "Prefabs/a.kprefab",
                                                         "Prefabs/sub/deep/c.kprefab"}));
    fs::create_directories(temp.path() / "Content/Prefabs");
    ASSERT_TRUE(TestSupport::writeFile(temp.path() / "Content/Prefabs/d.kprefab", "{}"));
    EXPECT_EQ(Prefabs::list(), std::vector<std::string>{"Content/Prefabs/d.kprefab"});
}

TEST_F(PrefabFiles, RefreshingRemakesEveryPlacementKeepingUids) {
    json document = {{"actors", {actorAt("a", 100, {0, 0, 0}), actorAt("b", 200, {2, 1, 0})}}};
    ASSERT_TRUE(Prefabs::save("pair.kprefab", document));
    auto first = Prefabs::spawn(scene, "pair.kprefab", {0, 0, 0}, 0.0f);
    auto second = Prefabs::spawn(scene, "pair.kprefab", {20, 0, 0}, 90.0f);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    std::uint64_t uidA = scene.registry.get<IdComponent>(first[0]).uid;
    std::uint64_t uidB = scene.registry.get<IdComponent>(first[1]).uid;
    std::uint64_t oldInstance = scene.registry.get<PrefabComponent>(first[0]).instance;
    for (entt::entity e : first)
        scene.registry.get<TransformComponent>(e).position += glm::vec3(10, 0, 0);

    // The file changes: b moves, a third actor comes.
    document["actors"][1]["transform"]["position"] = {0, 3, 0};
    document["actors"].push_back(actorAt("c", 300, {0, 0, 4}));
    ASSERT_TRUE(Prefabs::save("pair.kprefab", document));
    EXPECT_EQ(Prefabs::refreshInstances(scene, "./pair.kprefab"), 0); // another spelling is another file
    EXPECT_EQ(Prefabs::refreshInstances(scene, "pair.kprefab"), 2);

    entt::entity a = scene.findByUid(uidA), b = scene.findByUid(uidB);
    ASSERT_NE(a, entt::null);
    ASSERT_NE(b, entt::null);
    expectNear(positionOf(scene, a), {10, 0, 0});
    expectNear(positionOf(scene, b), {10, 3, 0});
    EXPECT_GT(scene.registry.get<PrefabComponent>(a).instance, oldInstance);
    EXPECT_EQ(Prefabs::instanceMembers(scene, a).size(), 3u);
    std::size_t linked = scene.registry.view<PrefabComponent>().size();
    EXPECT_EQ(linked, 6u);

    // Entries removed from the end: their actors go and their uids are free.
    document["actors"].erase(1);
    document["actors"].erase(1);
    ASSERT_TRUE(Prefabs::save("pair.kprefab", document));
    EXPECT_EQ(Prefabs::refreshInstances(scene, "pair.kprefab"), 2);
    EXPECT_EQ(scene.findByUid(uidB), entt::null);
    EXPECT_NE(scene.findByUid(uidA), entt::null);
    EXPECT_EQ(scene.registry.view<PrefabComponent>().size(), 2u);
}

} // namespace
