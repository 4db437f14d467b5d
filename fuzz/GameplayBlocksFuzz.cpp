// The sixteen gameplay blocks of an entity object on arbitrary bytes, read through the scene's entity reader as
// a level file's actor is read. A read either fails with the JSON library's error, leaving no actor behind, or
// makes an actor whose entity object reads back to itself.

#include "scene/gameplay/data/ComponentJson.h"

#include "core/JsonParse.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const bool hooksRegistered = [] {
    GameFramework::registerSceneHooks(Scene::hooks());
    return true;
}();

constexpr const char* kBlocks[] = {"abilitySystem", "viewModel",  "inventory",     "pickup",
                                   "perception",    "coverPoint", "navLink",       "buildArea",
                                   "buildPiece",    "safeZone",   "lootContainer", "lootSpawner",
                                   "constraint",    "vehicle",    "carrier",       "characterMovement"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json input;
    std::string error;
    if (!Json::parse(text, input, error) || !input.is_object()) {
        return 0;
    }
    // The gameplay blocks alone: the scene's own keys have fuzz targets of their own.
    nlohmann::json object = {{"name", "Fuzzed"}};
    for (const char* key : kBlocks) {
        if (const auto found = input.find(key); found != input.end()) {
            object[key] = *found;
        }
    }
    Scene scene;
    entt::entity actor = entt::null;
    try {
        actor = scene.entityFromJson(object, false);
    } catch (const std::exception&) {
        if (scene.registry.alive() != 0) {
            std::abort(); // a failed read destroys the half-made actor
        }
        return 0;
    }
    const nlohmann::json written = scene.writeEntity(actor);
    try {
        const entt::entity again = scene.entityFromJson(written, true);
        nlohmann::json rewritten = scene.writeEntity(again);
        if (rewritten != written) {
            std::abort();
        }
    } catch (const std::exception&) {
        std::abort(); // what the writer wrote must read
    }
    return 0;
}
