// Levels whose actors carry the animation keys ("animGraph", "socketAttach") from any bytes, read with the
// animation's entity hooks joined: a load either succeeds or leaves the open level as it was; a loaded level is
// written and copied with its animation components.

#include "anim/runtime/AnimComponents.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const bool hooksRegistered = [] {
    SceneHooks& hooks = Scene::hooks();
    hooks.animation.write = Anim::writeAnimationComponents;
    hooks.animation.read = Anim::readAnimationComponents;
    hooks.animation.copy = Anim::copyAnimationComponents;
    return true;
}();

const std::string& inputPath() {
    static const std::string path = "/tmp/kelmor-animlevel-fuzz-" + std::to_string(getpid()) + ".klevel";
    return path;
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
    const entt::entity held = scene.createEntity("Held", 40);
    scene.registry.emplace<SocketAttachComponent>(held).socket = "Hand";
    const nlohmann::json before = scene.toJson();
    if (!scene.loadLevel(inputPath())) {
        if (scene.toJson() != before)
            std::abort(); // a failed load must give back the open level
        return 0;
    }
    for (const entt::entity entity : scene.registry.view<AnimGraphComponent>())
        (void)scene.copyActor(entity);
    try {
        (void)Scene::levelJsonText(scene.toJson());
    } catch (const nlohmann::json::type_error&) {
    }
    return 0;
}
