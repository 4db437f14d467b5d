#include "LogSupport.h"
#include "TestSupport.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Cells.h"
#include "world/EditorCells.h"
#include "world/HlodFile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::readFile;

namespace {

/// Every file under a folder, by path relative to it, with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = readFile(entry.path());
        }
    }
    return files;
}

/// The actors that stay in the level file of `buildLevel`.
constexpr std::size_t kAlwaysLoaded = 4;

/// A partitioned level: a sun, sky, fog and post-process that stay in the level file, crates in cells (0, 0), (1, 0) and (-1, 2), rocks cut
/// over (0, 0) and (1, 0), and an HLOD proxy for cell (1, 0).
void buildLevel(Scene& scene, const std::string& levelPath) {
    scene.name = "Island";
    scene.partition.enabled = true;
    scene.partition.cellSize = 100.0f;
    scene.registry.emplace<DirectionalLightComponent>(scene.createEntity("Sun"));
    scene.ensureEnvironment(); // what every opened level gets: the level file keeps it
    const std::pair<const char*, glm::vec3> crates[] = {
        {"CrateA", {10, 0, 10}}, {"CrateB", {150, 0, 20}}, {"CrateC", {-50, 0, 250}}};
    for (const auto& [name, at] : crates) {
        const entt::entity crate = scene.createEntity(name);
        scene.registry.get<TransformComponent>(crate).position = at;
        scene.registry.emplace<StaticMeshComponent>(crate);
    }
    const entt::entity rocks = scene.createEntity("Rocks");
    auto& mesh = scene.registry.emplace<InstancedMeshComponent>(rocks);
    mesh.instances.resize(3);
    mesh.instances[0].position = {10, 0, 10};
    mesh.instances[1].position = {150, 0, 10};
    mesh.instances[2].position = {20, 0, 10};
    World::HlodMesh proxy;
    proxy.fullTriangles = 12;
    ASSERT_TRUE(World::writeHlodFile(World::hlodPath(World::cellsFolder(levelPath), {1, 0}), proxy));
    scene.partition.hlods[{1, 0}] = {0, 12};
}

TEST(PartitionSave, SavedOpenedAndSavedAgainGivesTheSameFiles) {
    TestSupport::TempDir dir;
    const std::string first = dir.file("a/Island.klevel");
    Scene scene;
    buildLevel(scene, first);
    Log::clear();
    ASSERT_TRUE(scene.saveLevel(first));
    EXPECT_EQ(TestSupport::countLogged("Saved level " + first + ": 4 always-loaded actors, 3 cells written, 3 cells in all"),
              1);
    const std::map<std::string, std::string> saved = filesUnder(dir.path() / "a");
    EXPECT_EQ(saved.size(), 5u); // the level, three cells, one proxy
    const json cell = json::parse(saved.at("Island.cells/0_0.json"));
    EXPECT_EQ(cell["cell"], json::parse("[0, 0]"));
    EXPECT_EQ(cell["level"], "Island");
    EXPECT_EQ(cell["entities"].size(), 2u); // CrateA and the rocks' piece
    EXPECT_EQ(json::parse(saved.at("Island.klevel"))["entities"].size(), kAlwaysLoaded);

    Scene opened;
    ASSERT_TRUE(opened.loadLevel(first, 2));
    EXPECT_TRUE(opened.partition.allLoaded);
    EXPECT_EQ(opened.partition.cellsFolder, World::cellsFolder(first));
    EXPECT_EQ(opened.registry.get<InstancedMeshComponent>(opened.findByName("Rocks")).instances.size(), 3u);
    EXPECT_EQ(opened.registry.view<IdComponent>().size(), kAlwaysLoaded + 4);

    const std::string second = dir.file("b/Island.klevel");
    ASSERT_TRUE(opened.saveLevel(second));
    EXPECT_TRUE(filesUnder(dir.path() / "b") == saved);
    EXPECT_TRUE(filesUnder(dir.path() / "a") == saved);
}

TEST(PartitionSave, AFailedSaveLeavesEveryFileAsItWas) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("Island.klevel");
    Scene scene;
    buildLevel(scene, path);
    ASSERT_TRUE(scene.saveLevel(path));
    const std::map<std::string, std::string> before = filesUnder(dir.path());
    // Every cell changes and a new one appears: four cell files and the level file to commit.
    for (const entt::entity crate : scene.registry.view<StaticMeshComponent>()) {
        scene.registry.get<TransformComponent>(crate).position.y += 1.0f;
    }
    const entt::entity extra = scene.createEntity("CrateD");
    scene.registry.get<TransformComponent>(extra).position = {450, 0, 450};
    scene.registry.emplace<StaticMeshComponent>(extra);
    const World::PartitionState partitionBefore = scene.partition;

    for (int step = -1; step < 5; ++step) {
        Log::clear();
        if (step < 0) {
            World::failNextSave();
        } else {
            World::failSaveWrite(step);
        }
        EXPECT_FALSE(scene.saveLevel(path)) << step;
        EXPECT_TRUE(filesUnder(dir.path()) == before) << step; // no staged or backup file left either
        const std::string expected = step < 0 ? "Could not save " + path + " (nothing was changed)"
                                              : "Could not save " + path + ": a failure the tests asked for (nothing "
                                                                           "was changed)";
        EXPECT_EQ(TestSupport::countLogged(expected), 1) << step;
        EXPECT_EQ(scene.partition.cells, partitionBefore.cells);
    }
    ASSERT_TRUE(scene.saveLevel(path)); // the hooks are off again
    EXPECT_EQ(json::parse(readFile(dir.path() / "Island.cells" / "4_4.json"))["entities"].size(), 1u);
}

TEST(PartitionSave, MissingAndHeldBackCells) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("Island.klevel");
    {
        Scene scene;
        buildLevel(scene, path);
        ASSERT_TRUE(scene.saveLevel(path));
    }
    const std::string crateCell = World::cellPath(World::cellsFolder(path), {-1, 2});
    const std::string rockCell = World::cellPath(World::cellsFolder(path), {1, 0});
    struct Case {
        std::string missing;
        const char* warning;
        std::size_t actors; // besides the sun
        bool rocks;
    } cases[] = {
        {crateCell, "World Partition: 1 cell(s) cannot be read: not loaded, and left on disk as they are (0 more held "
                    "back with them)", 3, true},
        // The rocks have a piece in the missing cell: the cell of their other piece is held back too.
        {rockCell, "World Partition: 1 cell(s) cannot be read: not loaded, and left on disk as they are (1 more held "
                   "back with them)", 1, false},
    };
    for (const Case& c : cases) {
        const std::string bytes = readFile(c.missing);
        fs::rename(c.missing, c.missing + ".away");
        Scene scene;
        Log::clear();
        ASSERT_TRUE(scene.loadLevel(path, 2));
        EXPECT_EQ(TestSupport::countLogged("World Partition: cannot open " + c.missing +
                                           " - the cell is left as it is on disk"),
                  1);
        EXPECT_EQ(TestSupport::countLogged(c.warning), 1);
        EXPECT_FALSE(scene.partition.allLoaded);
        EXPECT_EQ(scene.registry.view<IdComponent>().size(), kAlwaysLoaded + c.actors);
        EXPECT_EQ(scene.findByName("Rocks") != entt::null, c.rocks);
        // Saving in place keeps the unreadable cell's entry and writes nothing over it.
        ASSERT_TRUE(scene.saveLevel(path));
        EXPECT_EQ(scene.partition.cells.count(*World::parseCellName(fs::path(c.missing).filename().string())), 1u);
        EXPECT_FALSE(fs::exists(c.missing));
        fs::rename(c.missing + ".away", c.missing);
        EXPECT_EQ(readFile(c.missing), bytes);
    }
}

TEST(PartitionSave, OpeningWithoutCellsAndSavingWithPartitionOff) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("Island.klevel");
    {
        Scene scene;
        buildLevel(scene, path);
        ASSERT_TRUE(scene.saveLevel(path));
    }
    const std::map<std::string, std::string> before = filesUnder(dir.path());
    Scene scene;
    ASSERT_TRUE(scene.loadLevel(path, 0));
    EXPECT_EQ(scene.registry.view<IdComponent>().size(), kAlwaysLoaded);
    EXPECT_FALSE(World::isCellLoadedInEditor(scene, {0, 0}));
    Log::clear();
    ASSERT_TRUE(scene.saveLevel(path));
    EXPECT_EQ(TestSupport::countLogged("Saved level " + path + ": 4 always-loaded actors, 0 cells written, 3 cells in all"),
              1);
    EXPECT_TRUE(filesUnder(dir.path()) == before);

    scene.partition.enabled = false;
    ASSERT_TRUE(scene.saveLevel(path));
    EXPECT_FALSE(fs::exists(World::cellsFolder(path)));
    const json level = json::parse(readFile(path));
    EXPECT_FALSE(level.contains("worldPartition"));
    EXPECT_EQ(level["entities"].size(), kAlwaysLoaded + 4);
}

} // namespace

namespace {

TEST(EditorCells, UnloadingKeepsActorsUntilTheSave) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("Island.klevel");
    Scene scene;
    buildLevel(scene, path);
    ASSERT_TRUE(scene.saveLevel(path));
    const std::string rockCellBytes = readFile(World::cellPath(World::cellsFolder(path), {0, 0}));

    // The rocks are cut over (0, 0) and (1, 0): they stay while one of their cells is loaded.
    Log::clear();
    EXPECT_EQ(World::unloadEditorCells(scene, {{1, 0}}), 1);
    EXPECT_EQ(TestSupport::countLogged("World Partition: 1 cells unloaded in the editor (1 actors out)"), 1);
    EXPECT_EQ(scene.findByName("CrateB"), entt::null);
    ASSERT_NE(scene.findByName("Rocks"), entt::null);
    EXPECT_EQ(scene.partition.kept.at({1, 0}).size(), 2u);
    // Move the piece in (0, 0) before its cell goes: the kept copy of (1, 0) follows the actor as it is now.
    scene.registry.get<InstancedMeshComponent>(scene.findByName("Rocks")).instances[0].position.y = 5.0f;
    EXPECT_EQ(World::unloadEditorCells(scene, {{0, 0}}), 1);
    EXPECT_EQ(scene.findByName("Rocks"), entt::null);
    EXPECT_EQ(scene.partition.kept.at({1, 0}).size(), 2u);
    EXPECT_EQ(World::unloadEditorCells(scene, {{0, 0}}), 0); // no longer loaded

    // Loading (0, 0) again joins the rocks from both kept cells without loading (1, 0).
    EXPECT_EQ(World::loadEditorCells(scene, {{0, 0}}), 1);
    const entt::entity rocks = scene.findByName("Rocks");
    ASSERT_NE(rocks, entt::null);
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(rocks).instances.size(), 3u);
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(rocks).instances[0].position.y, 5.0f);
    EXPECT_FALSE(World::isCellLoadedInEditor(scene, {1, 0}));
    EXPECT_EQ(scene.partition.kept.count({0, 0}), 0u);

    // Saving writes the kept cell; the region keeps only the cell holding the point.
    ASSERT_TRUE(scene.saveLevel(path));
    EXPECT_NE(readFile(World::cellPath(World::cellsFolder(path), {0, 0})), rockCellBytes);
    EXPECT_TRUE(scene.partition.kept.empty());
    World::updateEditorRegion(scene, glm::vec3(150, 0, 20), 0.0f);
    EXPECT_TRUE(World::isCellLoadedInEditor(scene, {1, 0}));
    EXPECT_FALSE(World::isCellLoadedInEditor(scene, {0, 0}));
    EXPECT_NE(scene.findByName("CrateB"), entt::null);
    // Loading one cell of a cut actor brings it whole, its other pieces read from where they are kept.
    ASSERT_NE(scene.findByName("Rocks"), entt::null);
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(scene.findByName("Rocks")).instances.size(), 3u);
    World::updateEditorRegion(scene, glm::vec3(0.0f), -1.0f);
    EXPECT_EQ(scene.registry.view<IdComponent>().size(), kAlwaysLoaded);
    EXPECT_EQ(World::loadAllEditorCells(scene), 3);
    EXPECT_TRUE(scene.partition.allLoaded);
    EXPECT_EQ(scene.registry.view<IdComponent>().size(), kAlwaysLoaded + 4);
}

} // namespace
