// Fuzz target: a prefab file of arbitrary bytes (JSON text, cooked MessagePack or anything else) loaded and placed
// into a scratch scene. A load either gives a document with an "actors" list or fails with its warning; placing
// either makes actors linked to one new placement, skipping entries that cannot be read, or stops on the JSON
// library's type error that a non-numeric stored uid raises.

#include "tools/prefabs/Prefabs.h"

#include "scene/Components.h"
#include "scene/Scene.h"

#include "ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string path = [] {
        const std::string& made = FuzzScratch::folder("kelmor-prefab-fuzz");
        Prefabs::setBaseFolder(made);
        return made;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(folder() + "/input.kprefab", std::ios::binary | std::ios::trunc) << bytes;
    nlohmann::json document;
    if (!Prefabs::load("input.kprefab", document))
        return 0;
    if (!document.is_object() || !document["actors"].is_array())
        __builtin_trap();
    Scene scene;
    try {
        std::vector<entt::entity> made = Prefabs::instantiate(scene, document, "input.kprefab", {1, 2, 3}, 45.0f);
        if (made.size() > document["actors"].size())
            __builtin_trap();
        for (entt::entity actor : made)
            if (scene.registry.get<PrefabComponent>(actor).file != "input.kprefab")
                __builtin_trap();
        (void)Prefabs::refreshInstances(scene, "input.kprefab");
    } catch (const nlohmann::json::type_error&) {
    }
    return 0;
}
