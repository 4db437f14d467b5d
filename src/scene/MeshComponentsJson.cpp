// The entity-object form of the mesh components: static and skeletal meshes, instanced meshes, foliage and
// decals.
//
// Each component's plain keys are one table of fields (scene/ComponentFields.h), in the order the reader applies
// them; keys with a rule of their own (read with a fallback, written only when set) name their reader and writer
// in their record. The inline "material" and "pattern" objects are the surface objects of SurfaceJson.cpp.
//
// Instance data travels as flat lists of numbers, each rounded by the writer to a fixed grid (1/N in single
// precision, halves away from zero) so that a level saved twice is the same text. Readers take whole groups
// only: a list whose length is not a multiple of the group size loses its tail, and a rotation is normalised (a
// zero one becomes the identity). Foliage species are stored unchecked: renderers bound-check them.

#include "core/JsonNumbers.h"
#include "scene/ComponentFields.h"
#include "scene/GameComponentsJson.h"
#include "scene/JsonValues.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>

using ComponentFields::Field;
using ComponentFields::readFields;
using ComponentFields::writeFields;
using nlohmann::json;
using SceneJson::member;
using SceneJson::valueBool;
using SceneJson::valueString;

namespace SceneComponentsJson {

float roundTo(float v, float n) {
    const float scaled = v * n;
    return std::round(scaled) / n;
}

std::uint8_t valueByte(const json& object, const char* key, std::int32_t fallback, std::int32_t lo, std::int32_t hi) {
    return std::uint8_t(std::clamp(SceneJson::valueInt(object, key, fallback), lo, hi));
}

namespace {

// Keys read with a default of false and written only when true.
template <typename C, bool C::*M> void readFlag(const json& object, const char* key, C& component) {
    component.*M = valueBool(object, key, false);
}
template <typename C, bool C::*M> void writeFlag(json& object, const char* key, const C& component) {
    if (component.*M) {
        object[key] = true;
    }
}

// --- static mesh ----------------------------------------------------------------------------------------------------

using Static = StaticMeshComponent;
// The keys before the pattern, then those after it; the material is read last.
constexpr Field<Static> kStaticMeshHead[] = {{"mesh", &Static::mesh},
                                             {"castShadows", &Static::castShadows},
                                             {"visible", &Static::visible},
                                             {"seed", &Static::seed}};
constexpr Field<Static> kStaticMeshTail[] = {
    {"collision", &Static::collision},
    {"clusterLod", &Static::clusterLod, readFlag<Static, &Static::clusterLod>, writeFlag<Static, &Static::clusterLod>}};

// --- skeletal mesh --------------------------------------------------------------------------------------------------

using Skeletal = SkeletalMeshComponent;

/// Appends the string elements of a list, in order; other elements, and a value that is no list, are skipped.
void readClipLibraries(const json& object, const char* key, Skeletal& mesh) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) {
        return;
    }
    for (const json& element : *value) {
        if (element.is_string()) {
            mesh.clipLibraries.push_back(element.get<std::string>());
        }
    }
}

void writeClipLibraries(json& object, const char* key, const Skeletal& mesh) {
    if (!mesh.clipLibraries.empty()) {
        object[key] = mesh.clipLibraries;
    }
}

/// "complex" and "simple", compared exactly; an empty text keeps the field, any other text is the default.
void readCollisionComplexity(const json& object, const char* key, Skeletal& mesh) {
    const std::string text = valueString(object, key, std::string());
    if (!text.empty()) {
        mesh.collisionComplexity = text == "complex"  ? Skeletal::CollisionComplex
                                   : text == "simple" ? Skeletal::CollisionSimple
                                                      : Skeletal::CollisionDefault;
    }
}

void writeCollisionComplexity(json& object, const char* key, const Skeletal& mesh) {
    if (mesh.collisionComplexity != Skeletal::CollisionDefault) {
        object[key] = mesh.collisionComplexity == Skeletal::CollisionComplex ? "complex" : "simple";
    }
}

constexpr Field<Skeletal> kSkeletalMesh[] = {
    {"model", &Skeletal::model},
    {"previewClip", &Skeletal::previewClip},
    {"playRate", &Skeletal::playRate},
    {"morphWeights", &Skeletal::morphWeights},
    {"castShadows", &Skeletal::castShadows},
    {"visible", &Skeletal::visible},
    {"collision", &Skeletal::collision},
    {"clipLibraries", &Skeletal::clipLibraries, readClipLibraries, writeClipLibraries},
    {"collisionComplexity", &Skeletal::collisionComplexity, readCollisionComplexity, writeCollisionComplexity}};

// --- instanced mesh -------------------------------------------------------------------------------------------------

using Instanced = InstancedMeshComponent;

void readInstanceCollision(const json& object, const char* key, Instanced& mesh) {
    mesh.collision = valueByte(object, key, 0, 0, 255);
}

void readBreakMaterial(const json& object, const char* key, Instanced& mesh) {
    mesh.breakMaterial = valueByte(object, key, 0, 0, 255);
}

void readPieceSize(const json& object, const char* key, Instanced& mesh) {
    mesh.pieceSize = SceneJson::valueFloat(object, key, 0.0f);
}

void readHealth(const json& object, const char* key, Instanced& mesh) {
    mesh.health = SceneJson::valueFloat(object, key, 0.0f);
}

// The breaking keys travel only with a breakable mesh.
void writePieceSize(json& object, const char* key, const Instanced& mesh) {
    if (mesh.breakable) {
        object[key] = double(mesh.pieceSize);
    }
}

void writeHealth(json& object, const char* key, const Instanced& mesh) {
    if (mesh.breakable) {
        object[key] = double(mesh.health);
    }
}

void writeBreakMaterial(json& object, const char* key, const Instanced& mesh) {
    if (mesh.breakable) {
        object[key] = mesh.breakMaterial;
    }
}

void writeMaterialName(json& object, const char* key, const Instanced& mesh) {
    if (!mesh.material.empty()) {
        object[key] = mesh.material;
    }
}

constexpr Field<Instanced> kInstancedMesh[] = {
    {"model", &Instanced::model},
    {"cullDistance", &Instanced::cullDistance},
    {"castShadows", &Instanced::castShadows},
    {"collision", &Instanced::collision, readInstanceCollision},
    {"albedoTexture", &Instanced::albedoTexture},
    {"textureWorldScale", &Instanced::textureWorldScale},
    {"masked", &Instanced::masked},
    {"paintTexture", &Instanced::paintTexture},
    {"metallic", &Instanced::metallic},
    {"albedoEmissive", &Instanced::albedoEmissive},
    {"paintScale", &Instanced::paintScale},
    {"colorScale", &Instanced::colorScale},
    {"roughness", &Instanced::roughness},
    {"wind", &Instanced::wind},
    {"flipNormalGreen", &Instanced::flipNormalGreen, readFlag<Instanced, &Instanced::flipNormalGreen>,
     writeFlag<Instanced, &Instanced::flipNormalGreen>},
    {"breakable", &Instanced::breakable, readFlag<Instanced, &Instanced::breakable>,
     writeFlag<Instanced, &Instanced::breakable>},
    {"pieceSize", &Instanced::pieceSize, readPieceSize, writePieceSize},
    {"health", &Instanced::health, readHealth, writeHealth},
    {"breakMaterial", &Instanced::breakMaterial, readBreakMaterial, writeBreakMaterial},
    {"floats", &Instanced::floats, readFlag<Instanced, &Instanced::floats>, writeFlag<Instanced, &Instanced::floats>},
    {"hiddenInGame", &Instanced::hiddenInGame, readFlag<Instanced, &Instanced::hiddenInGame>,
     writeFlag<Instanced, &Instanced::hiddenInGame>},
    {"material", &Instanced::material, nullptr, writeMaterialName},
    {"clusterLod", &Instanced::clusterLod, readFlag<Instanced, &Instanced::clusterLod>,
     writeFlag<Instanced, &Instanced::clusterLod>}};

constexpr std::size_t kInstanceNumbers = 14;
constexpr std::size_t kTreeNumbers = 5;

json instanceData(const std::vector<MeshInstance>& instances) {
    json data(json::value_t::array);
    auto& numbers = data.get_ref<json::array_t&>();
    numbers.reserve(instances.size() * kInstanceNumbers);
    for (const MeshInstance& instance : instances) {
        for (int i = 0; i < 3; ++i) {
            numbers.emplace_back(double(roundTo(instance.position[i], 1000.0f)));
        }
        const float rotation[4] = {instance.rotation.x, instance.rotation.y, instance.rotation.z, instance.rotation.w};
        for (float component : rotation) {
            numbers.emplace_back(double(roundTo(component, 100000.0f)));
        }
        for (int i = 0; i < 3; ++i) {
            numbers.emplace_back(double(roundTo(instance.scale[i], 10000.0f)));
        }
        for (int i = 0; i < 4; ++i) {
            numbers.emplace_back(double(roundTo(instance.color[i], 1000.0f)));
        }
    }
    return data;
}

void readInstanceData(const json& object, Instanced& mesh) {
    const json* data = member(object, "data");
    if (!data || !data->is_array()) {
        return;
    }
    const std::size_t count = data->size() / kInstanceNumbers;
    mesh.instances.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t base = i * kInstanceNumbers;
        MeshInstance& instance = mesh.instances[i];
        instance.position = {Scene::numberAt(*data, base, 0), Scene::numberAt(*data, base, 1),
                             Scene::numberAt(*data, base, 2)};
        const float x = Scene::numberAt(*data, base, 3), y = Scene::numberAt(*data, base, 4);
        const float z = Scene::numberAt(*data, base, 5), w = Scene::numberAt(*data, base, 6);
        const float length = std::sqrt(x * x + y * y + z * z + w * w);
        instance.rotation = length > 0.0f ? glm::quat(w / length, x / length, y / length, z / length)
                                          : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        instance.scale = {Scene::numberAt(*data, base, 7), Scene::numberAt(*data, base, 8),
                          Scene::numberAt(*data, base, 9)};
        instance.color = {Scene::numberAt(*data, base, 10), Scene::numberAt(*data, base, 11),
                          Scene::numberAt(*data, base, 12), Scene::numberAt(*data, base, 13)};
    }
}

// --- foliage and decals ---------------------------------------------------------------------------------------------

/// The value-with-default access for a list: the empty list when missing, error 302 for a present value that is
/// not a list (null included).
const json& listOrEmpty(const json& object, const char* key) {
    static const json empty(json::value_t::array);
    const json* value = member(object, key);
    if (!value) {
        return empty;
    }
    if (!value->is_array()) {
        SceneJson::throwTypeMismatch("array", *value);
    }
    return *value;
}

constexpr Field<DecalComponent> kDecal[] = {{"type", &DecalComponent::type},
                                            {"opacity", &DecalComponent::opacity},
                                            {"normalStrength", &DecalComponent::normalStrength}};

} // namespace

// --- writers --------------------------------------------------------------------------------------------------------

void writeStaticMesh(Scene& scene, entt::entity entity, json& object) {
    const Static* mesh = scene.registry.try_get<Static>(entity);
    if (!mesh) {
        return;
    }
    json& o = object["staticMesh"];
    writeFields(*mesh, kStaticMeshHead, o);
    writeFields(*mesh, kStaticMeshTail, o);
    o["material"] = Scene::materialToJson(mesh->material);
    if (mesh->pattern.kind != MeshPattern::None) {
        o["pattern"] = Scene::patternToJson(mesh->pattern);
    }
}

void writeSkeletalMesh(Scene& scene, entt::entity entity, json& object) {
    const Skeletal* mesh = scene.registry.try_get<Skeletal>(entity);
    if (!mesh) {
        return;
    }
    json& o = object["skeletalMesh"];
    writeFields(*mesh, kSkeletalMesh, o);
    if (mesh->pattern.kind != MeshPattern::None) {
        o["pattern"] = Scene::patternToJson(mesh->pattern);
    }
    if (!mesh->material.graph.empty()) {
        o["material"] = mesh->material.graph;
    }
}

void writeFoliage(Scene& scene, entt::entity entity, json& object) {
    const FoliageComponent* foliage = scene.registry.try_get<FoliageComponent>(entity);
    if (!foliage) {
        return;
    }
    json species(json::value_t::array);
    json data(json::value_t::array);
    data.get_ref<json::array_t&>().reserve(foliage->instances.size() * kTreeNumbers);
    for (const FoliageInstance& tree : foliage->instances) {
        species.push_back(tree.species);
        for (float number : {tree.position.x, tree.position.y, tree.position.z, tree.yaw, tree.scale}) {
            data.push_back(double(roundTo(number, 1000.0f)));
        }
    }
    json& o = object["foliage"];
    o["species"] = std::move(species);
    o["data"] = std::move(data);
    o["wind"] = double(foliage->wind);
}

void writeInstancedMesh(Scene& scene, entt::entity entity, json& object) {
    const Instanced* mesh = scene.registry.try_get<Instanced>(entity);
    if (!mesh) {
        return;
    }
    json& o = object["instancedMesh"];
    writeFields(*mesh, kInstancedMesh, o);
    o["data"] = instanceData(mesh->instances);
}

void writeDecal(Scene& scene, entt::entity entity, json& object) {
    if (const DecalComponent* decal = scene.registry.try_get<DecalComponent>(entity)) {
        writeFields(*decal, kDecal, object["decal"]);
    }
}

// --- readers --------------------------------------------------------------------------------------------------------

void readStaticMesh(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "staticMesh");
    if (!value) {
        return;
    }
    Static& mesh = scene.registry.emplace<Static>(entity);
    readFields(*value, mesh, kStaticMeshHead);
    Scene::readPattern(*value, mesh.pattern);
    readFields(*value, mesh, kStaticMeshTail);
    Scene::readMaterial(*value, mesh.material);
}

void readSkeletalMesh(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "skeletalMesh");
    if (!value) {
        return;
    }
    Skeletal& mesh = scene.registry.emplace<Skeletal>(entity);
    readFields(*value, mesh, kSkeletalMesh);
    Scene::readPattern(*value, mesh.pattern);
    Scene::readString(*value, "material", mesh.material.graph);
}

void readDecal(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "decal");
    if (!value) {
        return;
    }
    DecalComponent& decal = scene.registry.emplace<DecalComponent>(entity);
    if (!value->is_object()) {
        return;
    }
    readFields(*value, decal, kDecal);
    const auto& layerOf = Scene::hooks().decalLayerOf;
    if (layerOf && layerOf(decal.type) < 0) {
        const json* name = member(object, "name");
        const std::string actorName = name && name->is_string() ? name->get<std::string>() : std::string();
        Log::print(1, "LogLevel",
                   "The decal %s has the type \"%s\", which is none of Puddle, Cracks, Leaves, Dirt, Graffiti, "
                   "Arrow: it is not drawn",
                   actorName.c_str(), decal.type.c_str());
    }
}

void readFoliage(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "foliage");
    if (!value) {
        return;
    }
    FoliageComponent& foliage = scene.registry.emplace<FoliageComponent>(entity);
    Scene::readFloat(*value, "wind", foliage.wind);
    if (!value->is_object()) {
        SceneJson::throwNotObject(*value);
    }
    const json& species = listOrEmpty(*value, "species");
    const json& data = listOrEmpty(*value, "data");
    // Both lists are checked whole before any tree is added, as the library reads them as lists of numbers.
    std::vector<std::int32_t> speciesNumbers;
    speciesNumbers.reserve(species.size());
    for (const json& number : species) {
        speciesNumbers.push_back(SceneJson::toInt32(number));
    }
    std::vector<float> numbers;
    numbers.reserve(data.size());
    for (const json& number : data) {
        numbers.push_back(Json::floatOf(number));
    }
    const std::size_t count = std::min(speciesNumbers.size(), numbers.size() / kTreeNumbers);
    foliage.instances.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float* tree = numbers.data() + i * kTreeNumbers;
        foliage.instances.push_back(
            {std::uint8_t(std::uint32_t(speciesNumbers[i]) & 0xffu), {tree[0], tree[1], tree[2]}, tree[3], tree[4]});
    }
}

void readInstancedMesh(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "instancedMesh");
    if (!value) {
        return;
    }
    Instanced& mesh = scene.registry.emplace<Instanced>(entity);
    readFields(*value, mesh, kInstancedMesh);
    readInstanceData(*value, mesh);
}

} // namespace SceneComponentsJson
