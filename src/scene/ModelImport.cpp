// Importing a model file gives it a short name, the way the built-in samples have one: a catalogue row named
// after the file's stem points at the file relative to the asset root, and the model is loaded into the cache at
// once. The first row of a name wins, built-in rows included, so importing a file whose stem is already taken
// changes nothing.

#include "scene/Scene.h"

#include "core/Log.h"
#include "core/crash/Crash.h"
#include "assets/model/Model.h"

#include <filesystem>
#include <system_error>

bool Scene::importModel(const std::string& path) {
    namespace fs = std::filesystem;
    Crash::Activity activity("importing the model " + path);
    std::error_code error;
    const fs::path file(path);
    if (path.empty() || !fs::exists(file, error)) {
        Log::print(2, "LogAsset", "Import failed, file not found: %s", path.c_str());
        return false;
    }
    const std::string name = file.filename().stem().string();
    for (const SampleMesh& row : sampleMeshes()) {
        if (row.name == name) {
            return true;
        }
    }
    const fs::path absoluteFile = fs::absolute(file, error);
    const fs::path absoluteRoot = fs::absolute(fs::path(assetRoot()), error);
    const std::string relative = fs::relative(absoluteFile, absoluteRoot, error).generic_string();
    if (error) {
        Log::print(2, "LogAsset", "Import failed, %s cannot be placed relative to the asset root %s: %s", path.c_str(),
                   assetRoot().c_str(), error.message().c_str());
        return false;
    }
    sampleMeshes().push_back(SampleMesh{name, "SkeletalMesh", relative, 0.0f, "Imported glTF"});
    return loadModel(name) != nullptr;
}
