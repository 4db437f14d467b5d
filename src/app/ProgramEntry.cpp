#include "app/ProgramEntry.h"

#include "anim/Animator.h"
#include "anim/lua/AnimLua.h"
#include "anim/runtime/AnimComponents.h"
#include "api/ActorApi.h"
#include "api/LightingApi.h"
#include "api/datatable/DataApi.h"
#include "characters/CharacterModels.h"
#include "core/JsonParse.h"
#include "gameplay/GameWorld.h"
#include "net/session/Play.h"
#include "render/lighting/LightProfiles.h"

#include "render/lighting/LightingLevel.h"
#include "render/particles/Particles.h"
#include "scene/Scene.h"
#include "scene/gameplay/data/ComponentJson.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/graph/runtime/GraphRuntime.h"
#include "sequencer/SequenceJson.h"
#include "sequencer/camera/CameraSystemJson.h"
#include "store/Store.h"
#include "tools/lua/ToolsLua.h"
#include "tools/saves/SaveGame.h"
#include "tools/saves/lua/SaveLua.h"
#include "tools/schematic/SchematicLua.h"
#include "tools/schematic/SchematicRecords.h"
#include "ui/lua/UILua.h"
#include "world/PartitionLevel.h"
#include "world/decals/Decals.h"
#include "world/landscape/chunks/LandscapeChunks.h"
#include "world/script/LandscapeScript.h"
#include "world/script/WorldScript.h"
#include "world/trees/Trees.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace App {

bool isGameFolder(const std::string& folder) {
    std::error_code error;
    fs::path base = fs::path(folder);
    return fs::exists(base / "Levels", error) && fs::exists(base / "assets" / "tavrok", error);
}

namespace {

std::string searchUpward(fs::path candidate) {
    while (!candidate.empty()) {
        std::string text = candidate.string();
        if (isGameFolder(text))
            return text;
        fs::path parent = candidate.parent_path();
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return {};
}

} // namespace

std::string findGameFolder(const std::string& executable, const std::string& workingFolder) {
    if (!executable.empty()) {
        std::string found = searchUpward(fs::path(executable).parent_path());
        if (!found.empty())
            return found;
    }
    std::string found = searchUpward(fs::path(workingFolder));
    return found.empty() ? workingFolder : found;
}

namespace {

std::string backendFromSwitches(const std::vector<std::string>& args) {
    std::string name;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-dx12" || arg == "-d3d12" || arg == "--dx12")
            name = "dx12";
        else if (arg == "-vulkan" || arg == "--vulkan")
            name = "vulkan";
        else if (arg == "-opengl" || arg == "--opengl")
            name = "opengl";
    }
    return name;
}

std::string backendFromSettings(const std::string& gameFolder, std::string fallback) {
    std::ifstream file(fs::path(gameFolder) / "KelmorTavrok_settings.json", std::ios::binary);
    if (!file)
        return fallback;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    nlohmann::json settings;
    std::string error;
    if (!Json::parse(text, settings, error))
        return fallback; // a broken settings file keeps the default back end
    try {
        if (settings.is_object() && settings.value("rhiChosen", false))
            return settings.value("rhi", fallback);
    } catch (const nlohmann::json::exception&) {
        // A broken settings file keeps the default back end.
    }
    return fallback;
}

} // namespace

std::string chooseBackend(const std::vector<std::string>& args, const char* environmentChoice, bool automatedRun,
                          const std::string& gameFolder) {
    std::string name = backendFromSwitches(args);
    if (name.empty() && environmentChoice)
        name = environmentChoice;
    if (!name.empty())
        return name;
    name = "vulkan";
    return automatedRun ? name : backendFromSettings(gameFolder, name);
}

void registerSceneHooks() {
    SceneHooks& hooks = Scene::hooks();
    Lighting::registerSceneHooks(hooks);
    World::registerSceneHooks(hooks);
    Decals::registerSceneHooks(hooks);
    Trees::registerSceneHooks(hooks);
    Landscape::registerChunkHooks(hooks);
    Landscape::registerScriptHooks();
    scriptLibraries().world = [](lua_State* state, Scene* scene, GameWorld* world) {
        World::registerScript(state, scene, world != nullptr ? &world->streamer : nullptr);
    };
    Characters::registerSceneHooks(hooks);
    GameFramework::registerSceneHooks(hooks);
    CameraSystem::registerSceneHooks(hooks);
    Sequencer::registerSceneHooks(hooks);
    hooks.bindAnimator = bindAnimator;
    Anim::registerSceneHooks(hooks);
    Schematic::registerSceneHooks(hooks);
    scriptLibraries().animation = Anim::Lua::open;
    KGraph::fillScriptHooks(scriptLibraries()); // graphs as scripts, the graph runtime and its loader
    Schematic::fillScriptHooks(scriptLibraries()); // the Schematic script functions and construction runs
    hooks.editorAnimation.tickParticles = Particles::tick;
    hooks.editorAnimation.showClip = showEditorClip;
    hooks.editorAnimation.advance = [](Animator& animator, float dt) { animator.update(dt, 0.0f); };
    hooks.releaseLightProfiles = LightProfiles::releaseTexture;
    ScriptApi::install(); // the Actor, Engine, UI, Input and Audio tables, tweens and vector tables
    SaveLua::registerScriptHooks();
    EngineLua::apiTables().lighting = EngineLua::registerLightingApi;
    EngineLua::apiTables().data = DataTables::registerLua;
    UILua::registerScriptHooks();
    ToolsLua::registerHooks();
    GameNet::installHooks(); // the play session behind the game world's network calls
    Store::slotHooks() = {SaveGame::write, SaveGame::read}; // the local wallet's save slot "store"
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

} // namespace App
