// The process-wide model tables behind every model name.
//
// Whoever shows a model asks for it by name: mesh components, animators, the game, renderers, the lighting bake,
// the character maker. `Scene::loadModel` turns the name into one shared `ModelAsset`, built at most once and kept
// in an ordered map under the name exactly as asked (two names of one file are two models). A null entry is a
// remembered failure: a file that could not be read is not read again until `Scene::releaseCaches`. Names take
// one of two roads. "@primitive/<shape>" wraps a built-in mesh in a one-node model with a plain grey material;
// every other name is a file, found through the sample catalogue (rows that name a model file under the asset
// root, with the height the loader fits the model to), or else resolved as a path of the open project. A path
// that comes from a level must lie inside the project, an enabled plugin, the engine folder or the game folder;
// any other is refused like a file that cannot be read. The file is built by the maker registered for its
// extension (the character maker's ".kchar") or read as glTF.
//
// Built-in meshes have a cache of their own, keyed by shape name; only the rocks, whose noise depends on a
// variation number, add the variation to the key. Unknown shape names give the cube without being stored.
//
// The tables have no lock: the main thread, which owns the GL context the meshes and textures live in, is their
// only user. Only the one-time registration of the model makers is guarded against concurrent first calls.
// `Scene::releaseCaches` deletes the textures of every cached model and empties the texture lists as it goes, so
// a model that outlives the cache in some other holder cannot delete a GL name that was handed out again.

#include "scene/Scene.h"

#include "assets/material/Materials.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "core/AsciiText.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <glad/gl.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace {

constexpr std::string_view PrimitivePrefix = "@primitive/";

struct ModelTables {
    std::string assetRoot = "assets";
    std::vector<Scene::SampleMesh> samples = {
        {"Cube", "StaticMesh", "", 0.0f, "1 m cube"},
        {"Sphere", "StaticMesh", "", 0.0f, "1 m sphere, auto LOD"},
        {"Plane", "StaticMesh", "", 0.0f, "1 m plane"},
        {"Cylinder", "StaticMesh", "", 0.0f, "1 m cylinder"},
        {"Cone", "StaticMesh", "", 0.0f, "1 m cone"},
        {"Rock", "StaticMesh", "", 0.0f, "20k-triangle rock, auto LOD (Kelmor Mesh test)"},
        {"RockHD", "StaticMesh", "", 0.0f, "1.3M-triangle rock (Kelmor Mesh)"},
        {"Mannequin", "SkeletalMesh", "models/Mannequin.glb", 1.78f, "Human mannequin, CMU motion capture"},
        {"Robot", "SkeletalMesh", "models/RobotExpressive.glb", 1.45f, "Robot with facial expressions (CC0)"},
        {"Fox", "SkeletalMesh", "models/Fox.glb", 0.62f, "Animated fox (CC-BY 4.0)"},
        {"BrickWall", "SkeletalMesh", "models/BrickWall.glb", 2.5f, "Brick wall with normal + ORM maps"},
    };
    std::map<std::string, std::shared_ptr<ModelAsset>> models; ///< null: a remembered failure
    std::map<std::string, std::shared_ptr<Mesh>> meshes;
    std::map<std::string, Scene::ModelMaker> makers; ///< by extension, lower case with its dot
};

ModelTables& tables() {
    static ModelTables instance;
    return instance;
}

std::once_flag makersRegistered;

void registerModelMakersOnce() {
    std::call_once(makersRegistered, [] {
        if (const auto& registerMakers = Scene::hooks().registerModelMakers) {
            registerMakers();
        }
    });
}

std::uint32_t triangleCountOf(const Mesh& mesh) {
    return mesh.lods.empty() ? 0u : mesh.lods[0].indexCount / 3u;
}

/// The one-node model of a built-in shape.
std::shared_ptr<ModelAsset> primitiveModel(const std::string& name, const std::string& shape) {
    std::shared_ptr<Mesh> mesh = Scene::builtinStaticMesh(shape, 1);
    auto model = std::make_shared<ModelAsset>();
    model->name = name;
    model->path = name;
    ModelNode node;
    node.mesh = 0;
    model->nodes.push_back(std::move(node));
    model->roots = {0};
    Material material;
    material.baseColor = shape == "Rock" ? glm::vec4(0.42f, 0.39f, 0.36f, 1.0f) : glm::vec4(0.7f, 0.7f, 0.7f, 1.0f);
    material.roughness = 0.9f;
    model->materials.push_back(std::move(material));
    ImportedMesh imported;
    imported.parts.push_back(ModelMeshPart{mesh, 0});
    model->meshes.push_back(std::move(imported));
    model->boundsMin = mesh->boundsMin;
    model->boundsMax = mesh->boundsMax;
    model->triangleCount = triangleCountOf(*mesh);
    return model;
}

/// Lies inside the folder that holds the asset root (the game folder), links followed.
bool insideGameFolder(const std::string& path) {
    std::error_code error;
    const std::filesystem::path root =
        std::filesystem::weakly_canonical(std::filesystem::absolute(tables().assetRoot, error), error);
    return !error && !root.empty() && Projects::liesWithin(path, root.parent_path().string());
}

/// The disk path of a model name from outside the program; false (with the reason) when it lies outside the
/// folders content may come from.
bool resolveModelPath(const std::string& name, std::string& path, std::string& error) {
    if (Projects::resolveContained(name, path, &error)) {
        return true;
    }
    path = Projects::resolvePath(name);
    return insideGameFolder(path);
}

std::shared_ptr<ModelAsset> loadModelFile(const std::string& name) {
    ModelTables& t = tables();
    std::string path = name;
    float fitHeight = 0.0f;
    for (const Scene::SampleMesh& row : t.samples) {
        if (row.name == name && row.kind == "SkeletalMesh") {
            path = t.assetRoot + "/" + row.path;
            fitHeight = row.fitHeight;
        }
    }
    registerModelMakersOnce();
    if (path == name) {
        std::string error;
        if (!resolveModelPath(name, path, error)) {
            Log::print(1, "LogAsset", "Model %s not loaded: %s", name.c_str(), error.c_str());
            return nullptr;
        }
    }
    if (auto maker = t.makers.find(AsciiText::lowerExtension(path)); maker != t.makers.end() && maker->second) {
        const Scene::ModelMaker make = maker->second; // the maker may register makers of its own
        return make(name, path);
    }
    auto model = std::make_shared<ModelAsset>();
    if (!model->loadGltf(path, fitHeight)) {
        return nullptr;
    }
    return model;
}

} // namespace

const std::string& Scene::assetRoot() {
    return tables().assetRoot;
}

void Scene::setAssetRoot(const std::string& root) {
    tables().assetRoot = root;
}

std::vector<Scene::SampleMesh>& Scene::sampleMeshes() {
    return tables().samples;
}

std::shared_ptr<ModelAsset> Scene::loadModel(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    if (auto found = tables().models.find(name); found != tables().models.end()) {
        return found->second;
    }
    std::shared_ptr<ModelAsset> model;
    if (name.compare(0, PrimitivePrefix.size(), PrimitivePrefix) == 0) {
        if (!glGenBuffers) {
            return nullptr; // no GL context: nothing to build the mesh in, and nothing remembered
        }
        model = primitiveModel(name, name.substr(PrimitivePrefix.size()));
    } else {
        model = loadModelFile(name);
    }
    tables().models[name] = model;
    return model;
}

void Scene::cacheModel(const std::string& name, std::shared_ptr<ModelAsset> model) {
    tables().models[name] = std::move(model);
}

void Scene::registerModelMaker(const std::string& extension, ModelMaker maker) {
    tables().makers[extension] = std::move(maker);
}

std::shared_ptr<Mesh> Scene::builtinStaticMesh(const std::string& shape, int detail) {
    detail &= 7;
    const bool rock = shape == "Rock" || shape == "RockHD";
    const std::string key = rock ? shape + "#" + char('0' + detail) : shape;
    if (auto found = tables().meshes.find(key); found != tables().meshes.end()) {
        return found->second;
    }
    std::shared_ptr<Mesh> mesh;
    if (shape == "Cube") {
        mesh = Mesh::cube();
    } else if (shape == "Sphere") {
        mesh = Mesh::sphere(48, 32);
    } else if (shape == "Plane") {
        mesh = Mesh::plane(1);
    } else if (shape == "Cylinder") {
        mesh = Mesh::cylinder(40);
    } else if (shape == "Cone") {
        mesh = Mesh::cone(40);
    } else if (shape == "Rock") {
        mesh = Mesh::rock(std::uint32_t(detail + 1), 5);
    } else if (shape == "RockHD") {
        mesh = Mesh::rock(std::uint32_t(detail + 1), 8);
    } else {
        return builtinStaticMesh("Cube", 1);
    }
    Log::print(0, "LogAsset", "Built static mesh %s: %u triangles, %zu LODs", key.c_str(), triangleCountOf(*mesh),
               mesh->lods.size());
    tables().meshes[key] = mesh;
    return mesh;
}

void Scene::releaseCaches() {
    ModelTables& t = tables();
    for (auto& [name, model] : t.models) {
        if (model) {
            model->releaseTextures();
        }
    }
    t.models.clear();
    t.meshes.clear();
    const SceneHooks& h = hooks();
    if (h.releaseModelTables) {
        h.releaseModelTables();
    }
    if (h.releaseTrees) {
        h.releaseTrees();
    }
    Materials::clear();
    if (h.releaseDecalAtlas) {
        h.releaseDecalAtlas();
    }
    if (h.releaseLightProfiles) {
        h.releaseLightProfiles();
    }
}
