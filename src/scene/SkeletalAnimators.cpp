// Skeletal meshes name their model by text; before one is drawn or animated it needs the loaded model and an
// animator bound to it. `Scene::ensureAnimator` makes that so lazily, and every subsystem about to animate or draw
// a skeletal mesh calls it each frame, so its steady state is a cache lookup, the animator hook's pointer
// comparison and, with animation libraries, one short text built and compared.
//
// The animator belongs to the animation layer, above the scene: the scene holds it by pointer and has it made and
// bound through the `bindAnimator` hook. Clips of the libraries are merged into the shared cached model, so every
// user of the model sees them; the text of the last merged list is kept per component, and the model's own merge
// skips clip names it already has, so merging the same list again adds nothing.
//
// Outside play the scene animates itself: `updateEditorAnimation` shows each skeletal mesh's preview clip (an
// idle clip for characters and wanderers) and runs the other per-frame animation services once. Those services
// belong to the layers above; they reach the scene through `SceneHooks::editorAnimation`.

#include "scene/Scene.h"

#include "core/Log.h"
#include "assets/model/Model.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/SceneHooks.h"

namespace {

/// Each library name followed by "|".
std::string libraryListText(const std::vector<std::string>& libraries) {
    std::string text;
    for (const std::string& name : libraries) {
        text += name;
        text += '|';
    }
    return text;
}

void mergeClipLibraries(SkeletalMeshComponent& mesh, ModelAsset& model) {
    for (const std::string& name : mesh.clipLibraries) {
        const std::shared_ptr<ModelAsset> library = Scene::loadModel(name);
        if (!library || library.get() == &model) {
            continue;
        }
        const std::int32_t added = model.addClipsFrom(*library);
        if (added > 0) {
            Log::print(0, "LogAsset", "%s: %d clip(s) from the animation library %s", mesh.model.c_str(), int(added),
                       name.c_str());
        }
    }
}

/// The clip a skeletal mesh shows outside play: the preview clip, replaced by a character's idle clip, replaced
/// in turn by a wanderer's.
const std::string& editorClipOf(const entt::registry& registry, entt::entity entity,
                                const SkeletalMeshComponent& mesh) {
    if (const auto* wanderer = registry.try_get<WanderAIComponent>(entity)) {
        return wanderer->idleClip;
    }
    if (const auto* character = registry.try_get<CharacterComponent>(entity)) {
        return character->idleClip;
    }
    return mesh.previewClip;
}

} // namespace

void Scene::ensureAnimator(SkeletalMeshComponent& mesh) {
    const std::shared_ptr<ModelAsset> model = loadModel(mesh.model);
    if (!model) {
        return;
    }
    if (const auto& bind = hooks().bindAnimator) {
        bind(mesh.animator, model);
    }
    if (!mesh.clipLibraries.empty()) {
        std::string applied = libraryListText(mesh.clipLibraries);
        if (applied != mesh.appliedClipLibraries) {
            mergeClipLibraries(mesh, *model);
            mesh.appliedClipLibraries = std::move(applied);
        }
    }
    mesh.morphWeights.resize(model->morphTargetNames.size(), 0.0f);
}

void Scene::updateEditorAnimation(float dt) {
    const EditorAnimationHooks& services = hooks().editorAnimation;
    if (services.tickParticles) {
        services.tickParticles(*this, dt);
    }
    for (const auto [entity, mesh] : registry.view<SkeletalMeshComponent>().each()) {
        ensureAnimator(mesh);
        if (!mesh.animator || mesh.externallyAnimated) {
            continue;
        }
        Animator& animator = *mesh.animator;
        if (services.showClip) {
            services.showClip(animator, editorClipOf(registry, entity, mesh));
        }
        const float step = dt * mesh.playRate;
        const auto fallback = [&services, &animator, step] {
            if (services.advance) {
                services.advance(animator, step);
            }
        };
        if (services.tickActor) {
            services.tickActor(*this, entity, step, fallback);
        } else {
            fallback();
        }
    }
    if (services.discardEvents) {
        services.discardEvents(*this);
    }
    if (services.tickFaces) {
        services.tickFaces(*this, dt);
    }
    if (services.placeAttachments) {
        services.placeAttachments(*this);
    }
    if (services.placeSocketAttachments) {
        services.placeSocketAttachments(*this);
    }
    if (services.applyDeformers) {
        services.applyDeformers(*this);
    }
}
