// Skeletal meshes name their model by text; before one is drawn or animated it needs the loaded model and an
// animator bound to it. `Scene::ensureAnimator` makes that so lazily, and every subsystem about to animate or draw
// a skeletal mesh calls it each frame, so its steady state is a cache lookup, the animator hook's pointer
// comparison and, with animation libraries, one short text built and compared.
//
// The animator belongs to the animation layer, above the scene: the scene holds it by pointer and has it made and
// bound through the `bindAnimator` hook. Clips of the libraries are merged into the shared cached model, so every
// user of the model sees them; the text of the last merged list is kept per component, and the model's own merge
// skips clip names it already has, so merging the same list again adds nothing.

#include "scene/Scene.h"

#include "core/Log.h"
#include "render/model/Model.h"
#include "scene/MeshComponents.h"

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
