#pragma once
/// The character maker's place in the scene's model loader: the maker of ".kchar" models, registered with the
/// scene's model-maker table the first time a model name reaches a file.
///
/// Character recipes cannot be built into models yet: the maker reports that on "LogAsset" and gives no model,
/// which the model cache remembers as a failure. Main thread, like the model cache.

#include <memory>
#include <string>

class ModelAsset;
struct SceneHooks;

namespace Characters {

/// Registers `makeModel` for the extension ".kchar" through `Scene::registerModelMaker`.
void registerModelMaker();

/// The model of a character file (model name, resolved path), or null with an Error on "LogAsset".
std::shared_ptr<ModelAsset> makeModel(const std::string& name, const std::string& path);

/// Fills the scene's hooks that the character maker owns. Start-up, before any model is loaded.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Characters
