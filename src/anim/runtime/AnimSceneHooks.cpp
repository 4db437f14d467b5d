// The scene's animation hooks: the entity object's animation keys, and the editor step's graph update, event
// drain and socket placement.

#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "anim/runtime/Sockets.h"
#include "scene/SceneHooks.h"

namespace Anim {

void registerSceneHooks(SceneHooks& hooks) {
    hooks.animation.write = writeAnimationComponents;
    hooks.animation.read = readAnimationComponents;
    hooks.animation.copy = copyAnimationComponents;
    hooks.editorAnimation.tickActor = [](Scene& scene, entt::entity entity, float dt,
                                         const std::function<void()>& fallback) {
        tickActor(scene, entity, dt, nullptr, fallback);
    };
    hooks.editorAnimation.discardEvents = [](Scene& scene) { dispatchEvents(scene, {}); };
    hooks.editorAnimation.placeSocketAttachments = [](Scene& scene) { updateSocketAttachments(scene, false); };
}

} // namespace Anim
