// Schematic class files from any bytes: loaded by path from a game folder, spawned into a scratch scene with their
// parts, and every made actor written through the scene's entity writer with the Schematic records joined. A load
// either fails with a text or gives a class whose spawn writes cleanly; nothing crashes or hangs.

#include "ScratchFolder.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "script/ScriptSystem.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicRecords.h"
#include "tools/schematic/SchematicSpawn.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const std::string& gameFolder() {
    static const std::string folder = [] {
        const std::string made = FuzzScratch::folder("kelmor-schematic-fuzz");
        std::filesystem::create_directories(made + "/Classes");
        ScriptSystem::setContentRoot(made);
        Schematic::registerSceneHooks(Scene::hooks());
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = gameFolder() + "/Classes/Fuzz.kbp";
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    } else {
        std::abort();
    }
    Schematic::clearClassCache();
    std::string error;
    const auto cls = Schematic::loadClass("Classes/Fuzz.kbp", &error);
    if (!cls) {
        if (error.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    if (cls->revision == 0) std::abort();
    Scene scene;
    const entt::entity actor = Schematic::spawnFromClass(scene, *cls, {1, 2, 3}, 90.0f, {{"Speed", 2}});
    if (actor == entt::null) return 0;
    for (const entt::entity entity : scene.registry.view<IdComponent>()) (void)scene.writeEntity(entity).dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
