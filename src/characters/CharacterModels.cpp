#include "characters/CharacterModels.h"

#include "core/Log.h"
#include "assets/model/Model.h"
#include "scene/Scene.h"

namespace Characters {

void registerModelMaker() {
    Scene::registerModelMaker(".kchar", &makeModel);
}

std::shared_ptr<ModelAsset> makeModel(const std::string& name, const std::string&) {
    Log::print(2, "LogAsset", "Character %s could not be built: %s", name.c_str(),
               "this build cannot build characters from recipes yet");
    return nullptr;
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.registerModelMakers = &registerModelMaker;
}

} // namespace Characters
