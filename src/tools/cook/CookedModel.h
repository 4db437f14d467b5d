#pragma once
/// The cooked counterpart of a model: when cooked content is in use, the
/// ".kmesh" file under the cooked root that stands for a source model. Runs
/// on the thread that owns the GL context (it makes the model's textures and
/// meshes).

#include <string>

class ModelAsset;

namespace Cook {

/// Reads the cooked counterpart of `path` into `model`, replacing its path,
/// name and content, and logs the load. False when cooked content is off or
/// no cooked file can be read; the caller then reads the source.
bool loadCookedModel(ModelAsset& model, const std::string& path, float targetHeight);

} // namespace Cook
