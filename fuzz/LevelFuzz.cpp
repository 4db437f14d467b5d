// Level loading on arbitrary bytes (JSON text, cooked MessagePack or anything else): a load either succeeds or
// leaves the open level exactly as it was, and never crashes.

#include "render/lighting/LightingLevel.h"
#include "scene/Scene.h"
#include "sequencer/SequenceJson.h"
#include "tools/schematic/SchematicRecords.h"
#include "world/PartitionLevel.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Levels are read with lighting, world partition, the sequencer's sections and rigs and the Schematic records
// joined, as the program reads them.
const bool hooksRegistered = [] {
    Lighting::registerSceneHooks(Scene::hooks());
    World::registerSceneHooks(Scene::hooks());
    Sequencer::registerSceneHooks(Scene::hooks());
    Schematic::registerSceneHooks(Scene::hooks());
    return true;
}();

const std::string& inputPath() {
    static const std::string path = "/tmp/kelmor-level-fuzz-" + std::to_string(getpid()) + ".klevel";
    return path;
}

/// The level that is open when each input is loaded.
void openLevel(Scene& scene) {
    scene.clear();
    scene.name = "Open";
    const entt::entity lamp = scene.createEntity("Lamp", 40);
    scene.registry.emplace<PointLightComponent>(lamp).mobility = MobilityStatic;
    scene.registry.emplace<WeatherComponent>(scene.createEntity("Rain", 7));
    scene.ensureEnvironment();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (FILE* file = std::fopen(inputPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        std::abort();
    }
    Scene scene;
    openLevel(scene);
    const nlohmann::json before = scene.toJson();
    if (!scene.loadLevel(inputPath())) {
        if (scene.toJson() != before) {
            std::abort(); // a failed load must give back the open level
        }
        return 0;
    }
    // A loaded level can be written, unless it holds text that is not UTF-8 (the save refuses it).
    try {
        const std::string text = Scene::levelJsonText(scene.toJson());
        (void)text;
    } catch (const nlohmann::json::type_error&) {
    }
    return 0;
}
