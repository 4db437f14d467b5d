#include "LogSupport.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/DataLayers.h"
#include "world/StreamerState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using World::CellKey;
using World::CellState;
using nlohmann::json;

namespace {

struct StreamerScratch {
    fs::path path;
    StreamerScratch() {
        path = fs::temp_directory_path() / ("kelmor_streamer_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~StreamerScratch() { fs::remove_all(path); }
};

void partitionForStreaming(Scene& scene, float cellSize = 128.0f) {
    scene.partition.enabled = true;
    scene.partition.cellSize = cellSize;
    scene.partition.loadingRange = 384.0f;
    scene.partition.unloadMargin = 64.0f;
}

entt::entity streamedMeshAt(Scene& scene, const std::string& name, float x, float z) {
    const entt::entity actor = scene.createEntity(name);
    scene.registry.get<TransformComponent>(actor).position = glm::vec3(x, 0.0f, z);
    scene.registry.emplace<StaticMeshComponent>(actor);
    return actor;
}

std::string cellName(int x, int z) {
    return std::to_string(x) + "_" + std::to_string(z);
}

std::size_t sceneActorCount(const Scene& scene) {
    return scene.registry.view<IdComponent>().size();
}

/// Ticks until the streamer's worker has answered `reads` requests (applied, cancelled or dropped), at most ten
/// seconds.
template <typename Done> void tickUntil(World::Streamer& streamer, Scene& scene, glm::vec3 viewer, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        streamer.tick(scene, viewer, false);
        std::this_thread::yield();
    }
    ASSERT_TRUE(done());
}

TEST(WorldStreamer, WantsCellsWithinRangeAndUnloadsBeyondTheMargin) {
    Scene scene;
    partitionForStreaming(scene);
    for (int x = -6; x <= 6; ++x) {
        for (int z = -6; z <= 6; ++z) {
            streamedMeshAt(scene, cellName(x, z), x * 128.0f + 64.0f, z * 128.0f + 64.0f);
        }
    }
    scene.createEntity("Stays");
    World::Streamer streamer;
    Log::clear();
    ASSERT_TRUE(streamer.begin(scene));
    EXPECT_EQ(TestSupport::countLogged(
                  "World streaming: 169 cells (169 actors taken out until they are near), 0 data layers"),
              1);
    EXPECT_EQ(sceneActorCount(scene), 1u);
    streamer.tick(scene, glm::vec3(0.0f), true);
    EXPECT_EQ(streamer.stats().loaded, 44);
    EXPECT_EQ(sceneActorCount(scene), 45u);
    struct Case {
        CellKey key;
        CellState state;
    } cases[] = {{{-4, 0}, CellState::loaded},   {{3, -1}, CellState::loaded},   {{3, 3}, CellState::unloaded},
                 {{0, 0}, CellState::loaded},    {{-5, 0}, CellState::unloaded}, {{99, 99}, CellState::unloaded}};
    for (const Case& c : cases) {
        EXPECT_EQ(streamer.cellState(c.key), c.state) << cellName(c.key.x, c.key.z);
    }
    EXPECT_NE(scene.findByName("-4_0"), entt::null);
    EXPECT_EQ(streamer.cellActors({-4, 0}).size(), 1u);
    EXPECT_TRUE(streamer.areaLoaded(glm::vec3(64.0f, 0.0f, 64.0f), 0.0f));
    EXPECT_FALSE(streamer.areaLoaded(glm::vec3(0.0f), 1000.0f));

    // Cell (-4, 0) ends at x = -384: 448 m from x = 64 is not beyond the margin, 448.5 m is.
    streamer.tick(scene, glm::vec3(64.0f, 0.0f, 0.0f), false);
    EXPECT_EQ(streamer.cellState({-4, 0}), CellState::loaded);
    streamer.tick(scene, glm::vec3(64.5f, 0.0f, 0.0f), false);
    EXPECT_EQ(streamer.cellState({-4, 0}), CellState::unloaded);
    EXPECT_EQ(scene.findByName("-4_0"), entt::null);
    EXPECT_GE(streamer.stats().cellUnloads, 1);

    // A source with radius 0 keeps the loading range around its place; removing it lets those cells go.
    streamer.addStreamingSource("gate", glm::vec3(-700.0f, 0.0f, 0.0f), 0.0f);
    streamer.addStreamingSource("gate", glm::vec3(-600.0f, 0.0f, 0.0f), 0.0f); // replaces
    streamer.tick(scene, glm::vec3(64.5f, 0.0f, 0.0f), true);
    EXPECT_EQ(streamer.cellState({-6, 0}), CellState::loaded);
    EXPECT_EQ(streamer.statusText().substr(streamer.statusText().rfind('\n')), "\nStreaming sources: 1");
    streamer.removeStreamingSource("gate");
    streamer.removeStreamingSource("gate");
    streamer.tick(scene, glm::vec3(64.5f, 0.0f, 0.0f), false);
    EXPECT_EQ(streamer.cellState({-6, 0}), CellState::unloaded);

    streamer.stop(scene);
    EXPECT_FALSE(streamer.isActive());
    EXPECT_TRUE(streamer.cellList().empty());
}

TEST(WorldStreamer, MakesNearestCellsFirstWithinTheBudget) {
    Scene scene;
    partitionForStreaming(scene);
    scene.partition.loadingRange = 1.0f;
    scene.partition.actorsPerFrame = 2;
    scene.partition.msPerFrame = 10000.0f;
    for (int i = 0; i < 4; ++i) {
        streamedMeshAt(scene, "a" + std::to_string(i), 100.0f, 64.0f); // cell (0, 0)
        streamedMeshAt(scene, "b" + std::to_string(i), 150.0f, 64.0f); // cell (1, 0)
    }
    World::Streamer streamer;
    ASSERT_TRUE(streamer.begin(scene));
    const glm::vec3 between(128.0f, 0.0f, 64.0f); // as near to both
    const std::pair<CellState, CellState> expected[] = {{CellState::loading, CellState::read},
                                                        {CellState::loaded, CellState::read},
                                                        {CellState::loaded, CellState::loading},
                                                        {CellState::loaded, CellState::loaded}};
    for (const auto& [first, second] : expected) {
        streamer.tick(scene, between, false);
        EXPECT_EQ(streamer.cellState({0, 0}), first);
        EXPECT_EQ(streamer.cellState({1, 0}), second);
        EXPECT_EQ(streamer.stats().madeThisFrame, 2);
    }
    EXPECT_EQ(streamer.stats().madeTotal, 8);
    EXPECT_EQ(streamer.stats().mostMadeInAFrame, 2);
}

/// A level whose cells lie only in files: `side` x `side` cells of `perCell` actors each.
struct FileLevel {
    StreamerScratch scratch;
    Scene scene;
    int side;
    int perCell;

    FileLevel(int side, int perCell) : side(side), perCell(perCell) {
        partitionForStreaming(scene);
        scene.partition.cellsFolder = (scratch.path / "Walk.cells").string();
        scene.partition.allLoaded = false;
        fs::create_directories(scene.partition.cellsFolder);
        for (int x = 0; x < side; ++x) {
            for (int z = 0; z < side; ++z) {
                scene.partition.cells[{x, z}] = perCell;
                std::string text = "{\"cell\":[" + std::to_string(x) + "," + std::to_string(z) + "],\"entities\":[";
                for (int i = 0; i < perCell; ++i) {
                    text += (i ? ",{\"uid\":" : "{\"uid\":") + std::to_string(firstUid({x, z}) + i) + "}";
                }
                std::ofstream(World::cellPath(scene.partition.cellsFolder, {x, z})) << text << "]}";
            }
        }
    }
    std::uint64_t firstUid(CellKey key) const { return 1 + std::uint64_t(key.x * side + key.z) * perCell; }
    /// The cell holds each of its uids once.
    void expectWhole(World::Streamer& streamer, CellKey key) {
        std::set<std::uint64_t> uids;
        for (const entt::entity actor : streamer.cellActors(key)) {
            uids.insert(scene.registry.get<IdComponent>(actor).uid);
        }
        ASSERT_EQ(uids.size(), std::size_t(perCell)) << cellName(key.x, key.z);
        EXPECT_EQ(*uids.begin(), firstUid(key));
        EXPECT_EQ(*uids.rbegin(), firstUid(key) + perCell - 1);
    }
};

TEST(WorldStreamer, WalkingALevelKeepsTheCellsOfTheRule) {
    FileLevel level(64, 100);
    World::Streamer streamer;
    ASSERT_TRUE(streamer.begin(level.scene));
    const float z = 32 * 128.0f + 10.0f;
    glm::vec3 viewer(10.0f, 0.0f, z);
    streamer.tick(level.scene, viewer, true);
    const int loadedAtStart = streamer.stats().loaded;
    std::vector<CellState> before(64 * 64, CellState::unloaded);
    int loads = 0;
    // 30 m/s at 20 frames a second.
    for (int frame = 0; viewer.x < 64 * 128.0f; ++frame) {
        viewer.x += 1.5f;
        streamer.tick(level.scene, viewer, false);
        for (const auto& [key, state] : streamer.cellList()) {
            const float d = World::distanceToCell(viewer.x, 0.0f, viewer.z, key, 128.0f);
            if (d <= 384.0f) {
                ASSERT_NE(state, CellState::unloaded) << cellName(key.x, key.z) << " frame " << frame;
            } else if (d > 448.0f) {
                ASSERT_EQ(state, CellState::unloaded) << cellName(key.x, key.z) << " frame " << frame;
            }
            CellState& old = before[std::size_t(key.x * 64 + key.z)];
            if (state == CellState::loaded && old != CellState::loaded) {
                level.expectWhole(streamer, key);
                ++loads;
            }
            old = state;
        }
    }
    EXPECT_EQ(sceneActorCount(level.scene), std::size_t(streamer.stats().streamedActors));
    EXPECT_EQ(loads, 64 * 7); // each cell of the seven rows near the path once
    EXPECT_EQ(streamer.stats().workerReads + loadedAtStart, loads);
    // The actor budget per frame is the next test's; the one in milliseconds depends on the machine and is not a test.
}

TEST(WorldStreamer, ReloadingACellFiftyTimesLosesNothing) {
    FileLevel level(4, 100);
    level.scene.partition.loadingRange = 1.0f;
    level.scene.partition.unloadMargin = 0.0f;
    World::Streamer streamer;
    ASSERT_TRUE(streamer.begin(level.scene));
    const glm::vec3 inside(64.0f, 0.0f, 64.0f);
    const glm::vec3 away(1000.0f, 0.0f, 1000.0f);
    for (int round = 0; round < 50; ++round) {
        tickUntil(streamer, level.scene, inside,
                  [&] { return streamer.cellState({0, 0}) == CellState::loaded; });
        level.expectWhole(streamer, {0, 0});
        EXPECT_EQ(sceneActorCount(level.scene), 100u);
        streamer.tick(level.scene, away, false);
        EXPECT_EQ(sceneActorCount(level.scene), 0u);
    }
    EXPECT_EQ(streamer.stats().cellLoads, 50);
    EXPECT_EQ(streamer.stats().cellUnloads, 50);
    EXPECT_EQ(streamer.stats().madeTotal, 5000);
}

TEST(WorldStreamer, StaleReadsAreDroppedAndCounted) {
    FileLevel level(8, 10);
    level.scene.partition.loadingRange = 2000.0f;
    World::Streamer streamer;
    ASSERT_TRUE(streamer.begin(level.scene));
    World::Streamer::Impl& impl = streamer.impl();
    // Results for a cell never requested and for an old sequence number.
    {
        std::lock_guard lock(impl.mutex);
        impl.results.push_back({{0, 0}, 77, {json{{"uid", 1}}}, {}});
        impl.results.push_back({{500, 500}, 1, {json{{"uid", 2}}}, {}});
    }
    streamer.tick(level.scene, glm::vec3(5000.0f), false);
    EXPECT_EQ(impl.resultsDropped, 2);
    EXPECT_EQ(sceneActorCount(level.scene), 0u);

    // Cells requested and unloaded at once: each read is cancelled before the worker took it, applied by the far
    // tick before it unloads, or thrown away when it comes back later; none makes an actor.
    streamer.tick(level.scene, glm::vec3(512.0f, 0.0f, 512.0f), false);
    const int requested = streamer.stats().reading;
    EXPECT_EQ(requested, 64);
    // A result of an older read of a cell now reading is stale too.
    {
        std::lock_guard lock(impl.mutex);
        impl.results.push_back({{0, 0}, impl.cells.at({0, 0}).sequence + 1000, {json{{"uid", 999999}}}, {}});
    }
    streamer.tick(level.scene, glm::vec3(512.0f, 0.0f, 512.0f), false);
    EXPECT_EQ(level.scene.findByUid(999999), entt::null);
    streamer.tick(level.scene, glm::vec3(5000.0f), false);
    tickUntil(streamer, level.scene, glm::vec3(5000.0f),
              [&] { return impl.readsCancelled + impl.resultsDropped + streamer.stats().workerReads == requested + 3; });
    EXPECT_EQ(streamer.stats().reading, 0);
    EXPECT_EQ(sceneActorCount(level.scene), 0u);
}

TEST(WorldStreamer, UnreadableCellsAreLoggedAndLoadEmpty) {
    FileLevel level(2, 3);
    fs::remove(World::cellPath(level.scene.partition.cellsFolder, {1, 1}));
    World::Streamer streamer;
    ASSERT_TRUE(streamer.begin(level.scene));
    Log::clear();
    streamer.tick(level.scene, glm::vec3(0.0f), true);
    EXPECT_EQ(TestSupport::countLoggedStarting("World Partition: cannot open "), 1u);
    EXPECT_EQ(streamer.cellState({1, 1}), CellState::loaded);
    EXPECT_EQ(sceneActorCount(level.scene), 9u);
}

} // namespace
