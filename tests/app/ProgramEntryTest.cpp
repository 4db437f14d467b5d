#include "app/ProgramEntry.h"

#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/gameplay/ItemComponents.h"
#include "script/ScriptSystem.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

struct SizeCase {
    std::vector<std::string> args;
    int width, height;
    std::string autotest;
};

TEST(ProgramEntry, ClientCommandLine) {
    const SizeCase cases[] = {
        {{"p"}, 1600, 900, ""},
        {{"p", "--size", "1280x720"}, 1280, 720, ""},
        {{"p", "--size", "1280"}, 1280, 900, ""},
        {{"p", "--size", "big"}, 1600, 900, ""},
        {{"p", "--size"}, 1600, 900, ""},
        {{"p", "--autotest", "out", "--size", "800x600"}, 800, 600, "out"},
        {{"p", "--autotest"}, 1600, 900, ""},
        {{"p", "-vulkan", "--size", "640x480", "extra"}, 640, 480, ""},
        {{"p", "--autotest", "--size", "640x480"}, 1600, 900, "--size"},
    };
    for (const auto& c : cases) {
        auto options = App::parseClientOptions(c.args);
        EXPECT_EQ(options.width, c.width) << testing::PrintToString(c.args);
        EXPECT_EQ(options.height, c.height) << testing::PrintToString(c.args);
        EXPECT_EQ(options.autotestFolder, c.autotest) << testing::PrintToString(c.args);
    }
}

TEST(ProgramEntry, ServerRoadNeedsServerSwitchAfterProgramName) {
    EXPECT_TRUE(App::wantsServer({"p", "-port", "1", "-server"}));
    EXPECT_TRUE(App::wantsServer({"p", "--server"}));
    EXPECT_FALSE(App::wantsServer({"-server"}));
    EXPECT_FALSE(App::wantsServer({"p", "-servers"}));
}

TEST(ProgramEntry, GameFolderSearch) {
    TestSupport::TempDir dir;
    auto root = dir.path();
    // The real game folder, two levels above the executable.
    TestSupport::writeFile(root / "game" / "Levels" / "a.klevel", "{}");
    TestSupport::writeFile(root / "game" / "assets" / "tavrok" / "x", "");
    TestSupport::writeFile(root / "game" / "bin" / "sub" / "KelmorTavrok", "");
    // A decoy holding Levels but no assets/tavrok.
    TestSupport::writeFile(root / "game" / "bin" / "Levels" / "b", "");
    std::string exe = (root / "game" / "bin" / "sub" / "KelmorTavrok").string();
    std::string elsewhere = (root / "elsewhere").string();
    std::filesystem::create_directories(elsewhere);

    EXPECT_EQ(App::findGameFolder(exe, elsewhere), (root / "game").string());
    // From the working folder when the executable gives nothing.
    EXPECT_EQ(App::findGameFolder("", (root / "game" / "bin").string()), (root / "game").string());
    // Nowhere: the working folder itself.
    EXPECT_EQ(App::findGameFolder((root / "elsewhere" / "p").string(), elsewhere), elsewhere);
    // Marks may be files.
    TestSupport::writeFile(root / "flat" / "Levels", "");
    TestSupport::writeFile(root / "flat" / "assets" / "tavrok", "");
    EXPECT_TRUE(App::isGameFolder((root / "flat").string()));
}

} // namespace

namespace {

TEST(ProgramEntry, BackendChoice) {
    TestSupport::TempDir dir;
    std::string game = dir.path().string();
    auto settings = [&](const std::string& text) { TestSupport::writeFile(dir.path() / "KelmorTavrok_settings.json", text); };
    using Args = std::vector<std::string>;

    // Switches: the last wins, and beat the environment.
    EXPECT_EQ(App::chooseBackend({"p", "-opengl", "x", "-vulkan"}, nullptr, false, game), "vulkan");
    EXPECT_EQ(App::chooseBackend({"p", "--dx12"}, "opengl", false, game), "dx12");
    EXPECT_EQ(App::chooseBackend({"p", "-d3d12", "--opengl"}, nullptr, false, game), "opengl");

    settings(R"({"rhi": "dx12", "rhiChosen": true})");
    // The environment beats the settings file; an empty one counts as unset.
    EXPECT_EQ(App::chooseBackend(Args{"p"}, "metal", false, game), "metal");
    EXPECT_EQ(App::chooseBackend(Args{"p"}, "", false, game), "dx12");
    // Automated runs never read the settings file.
    EXPECT_EQ(App::chooseBackend(Args{"p"}, nullptr, true, game), "vulkan");

    const std::pair<const char*, const char*> files[] = {
        {R"({"rhi": "dx12"})", "vulkan"},
        {R"({"rhi": "dx12", "rhiChosen": false})", "vulkan"},
        {R"({"rhiChosen": true})", "vulkan"},
        {R"({"rhi": "opengl", "rhiChosen": true})", "opengl"},
        {R"({"rhi": 5, "rhiChosen": true})", "vulkan"},
        {R"({"rhi": "dx12", "rhiChosen": "yes"})", "vulkan"},
        {R"([1, 2])", "vulkan"},
        {"{broken", "vulkan"},
        {"", "vulkan"},
    };
    for (const auto& [text, expected] : files) {
        settings(text);
        EXPECT_EQ(App::chooseBackend(Args{"p"}, nullptr, false, game), expected) << text;
    }
}

TEST(ProgramEntry, StartUpJoinsTheGameplayBlocksToTheScene) {
    App::registerSceneHooks();
    const EntityJsonHook& gameplay = Scene::hooks().gameFramework;
    ASSERT_TRUE(gameplay.write && gameplay.read && gameplay.copy);
    Scene scene;
    const entt::entity actor = scene.createEntity("Carrier");
    scene.registry.emplace<InventoryComponent>(actor).slots = 2;
    const nlohmann::json object = scene.writeEntity(actor);
    EXPECT_EQ(object.at("inventory").at("slots"), 2);
    EXPECT_EQ(scene.registry.get<InventoryComponent>(scene.copyActor(actor)).slots, 2);
}

TEST(ProgramEntry, StartUpGivesScriptsTheDataTable) {
    App::registerSceneHooks();
    ScriptSystem scripts;
    ASSERT_TRUE(scripts.begin(nullptr));
    std::string error;
    EXPECT_TRUE(scripts.runString("assert(type(Data.rows) == 'function' and type(Data.find) == 'function')", "test",
                                  error))
        << error;
}

// Every slot of the scene's hook table by name, and whether the program's start-up filled it.
#define HOOK_SLOT(member) HookSlot{#member, static_cast<bool>(hooks.member)}
#define ENTITY_HOOK_SLOTS(member) HOOK_SLOT(member.write), HOOK_SLOT(member.read), HOOK_SLOT(member.copy)

struct HookSlot {
    const char* name;
    bool set;
};

std::vector<HookSlot> sceneHookSlots(const SceneHooks& hooks) {
    return {ENTITY_HOOK_SLOTS(lightingSettings),
            ENTITY_HOOK_SLOTS(characters),
            ENTITY_HOOK_SLOTS(animation),
            ENTITY_HOOK_SLOTS(mlDeformer),
            ENTITY_HOOK_SLOTS(gameFramework),
            ENTITY_HOOK_SLOTS(actorTools),
            ENTITY_HOOK_SLOTS(physicsEffects),
            ENTITY_HOOK_SLOTS(schematic),
            ENTITY_HOOK_SLOTS(ai),
            ENTITY_HOOK_SLOTS(cameraSystem),
            ENTITY_HOOK_SLOTS(cameraRigs),
            ENTITY_HOOK_SLOTS(sprites2D),
            HOOK_SLOT(landscape.chunkQuadsFor),
            HOOK_SLOT(landscape.encodeHeights),
            HOOK_SLOT(landscape.encodeWeights),
            HOOK_SLOT(landscape.encodeWeights2),
            HOOK_SLOT(landscape.decodeHeights),
            HOOK_SLOT(landscape.decodeWeights),
            HOOK_SLOT(landscape.decodeWeights2),
            HOOK_SLOT(landscape.layerCount),
            HOOK_SLOT(landscape.holeCount),
            HOOK_SLOT(landscape.resizeChunks),
            HOOK_SLOT(landscape.releaseChunks),
            ENTITY_HOOK_SLOTS(worldKeys),
            HOOK_SLOT(writeSequenceJson),
            HOOK_SLOT(readSequenceJson),
            HOOK_SLOT(decalLayerOf),
            HOOK_SLOT(readLevelSettings),
            HOOK_SLOT(writeLevelSettings),
            HOOK_SLOT(refreshLevelInstances),
            HOOK_SLOT(openLevelFiles),
            HOOK_SLOT(saveSpreadLevel),
            HOOK_SLOT(afterLevelOpened),
            HOOK_SLOT(afterLevelSaved),
            HOOK_SLOT(registerModelMakers),
            HOOK_SLOT(releaseTrees),
            HOOK_SLOT(releaseDecalAtlas),
            HOOK_SLOT(releaseLightProfiles),
            HOOK_SLOT(bindAnimator),
            HOOK_SLOT(editorAnimation.tickParticles),
            HOOK_SLOT(editorAnimation.showClip),
            HOOK_SLOT(editorAnimation.advance),
            HOOK_SLOT(editorAnimation.tickActor),
            HOOK_SLOT(editorAnimation.discardEvents),
            HOOK_SLOT(editorAnimation.tickFaces),
            HOOK_SLOT(editorAnimation.placeAttachments),
            HOOK_SLOT(editorAnimation.placeSocketAttachments),
            HOOK_SLOT(editorAnimation.applyDeformers),
            HOOK_SLOT(releaseModelTables)};
}

#undef ENTITY_HOOK_SLOTS
#undef HOOK_SLOT

TEST(ProgramEntry, StartUpFillsEveryHookSlotWhoseOwnerIsInTheProgram) {
    App::registerSceneHooks();
    const std::vector<HookSlot> slots = sceneHookSlots(Scene::hooks());
    // Every slot is a function object: a slot added to the table and not listed above fails here.
    EXPECT_EQ(slots.size() * sizeof(std::function<void()>), sizeof(SceneHooks))
        << "a hook slot is missing from this test's list";
    // The slots whose owning subsystem the program does not hold yet (the character maker's faces and grooms, learned
    // deformers, the physics effects' components, the AI components, 2D); each of them must
    // still be empty, so that an owner's arrival moves its slots off this list.
    const std::vector<std::string> noOwner = {"characters.write",
                                              "characters.read",
                                              "characters.copy",
                                              "mlDeformer.write",
                                              "mlDeformer.read",
                                              "mlDeformer.copy",
                                              "physicsEffects.write",
                                              "physicsEffects.read",
                                              "physicsEffects.copy",
                                              "ai.write",
                                              "ai.read",
                                              "ai.copy",
                                              "sprites2D.write",
                                              "sprites2D.read",
                                              "sprites2D.copy",
                                              "editorAnimation.tickFaces",
                                              "editorAnimation.applyDeformers",
                                              // Filled by the match when it first animates a fighter.
                                              "releaseModelTables"};
    for (const HookSlot& slot : slots) {
        const bool owned = std::find(noOwner.begin(), noOwner.end(), slot.name) == noOwner.end();
        EXPECT_EQ(slot.set, owned) << slot.name << (owned ? " is not filled at start-up" : " has an owner now");
    }
}

} // namespace
