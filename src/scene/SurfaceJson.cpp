// The two small surface objects that live inside the mesh components of an actor: the inline "material", which
// keeps the stored fields of a `Material` in the level file itself, and the "pattern", the procedural paint laid
// over a model.
//
// Both are written with every float widened exactly to a JSON double, so a write, read and write again gives the
// same bytes. The material writer leaves out what is at rest: the surface keys travel only with a named surface,
// the flipped normal only when set, the graph only when named. Readers start from the defaults every time: a
// material read from JSON replaces the component's material as a whole (missing keys go back to the defaults, not
// to what the component held), and a pattern read resets the pattern first, then fills in what the object has.
// Wrong JSON types raise the JSON library's own errors through the scene's read functions, which ends the read of
// the actor.

#include "scene/MeshPattern.h"

#include "assets/material/Material.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <array>

using nlohmann::json;

namespace {

constexpr std::array<const char*, MeshPattern::KindCount> KindNames = {"none",   "sheen", "stripes", "camo",
                                                                       "galaxy", "lava",  "neon"};

json colorToJson(const glm::vec4& color) {
    return json::array({double(color.r), double(color.g), double(color.b), double(color.a)});
}

} // namespace

const char* MeshPattern::kindName(std::int32_t kind) {
    return kind >= 0 && kind < KindCount ? KindNames[std::size_t(kind)] : KindNames[0];
}

MeshPattern::Kind MeshPattern::kindFromName(const std::string& name) {
    for (std::size_t i = 0; i < KindNames.size(); ++i) {
        if (name == KindNames[i]) {
            return Kind(i);
        }
    }
    return None;
}

// --- the inline material ------------------------------------------------------------------------------------------

json Scene::materialToJson(const Material& material) {
    json object(json::value_t::object);
    object["baseColor"] = colorToJson(material.baseColor);
    object["metallic"] = double(material.metallic);
    object["roughness"] = double(material.roughness);
    object["emissive"] = SceneJson::toJson(material.emissive);
    object["emissiveStrength"] = double(material.emissiveStrength);
    object["worldGrid"] = material.worldGrid;
    if (!material.surface.empty()) {
        object["surface"] = material.surface;
        object["tiling"] = double(material.tiling);
        object["worldAligned"] = material.worldAligned;
        object["normalScale"] = double(material.normalScale);
    }
    if (material.flipNormalGreen) {
        object["flipNormalGreen"] = true;
    }
    if (!material.graph.empty()) {
        object["graph"] = material.graph;
    }
    return object;
}

Material Scene::materialFromJson(const json& value) {
    Material material;
    if (!value.is_object()) {
        return material;
    }
    if (const json* color = SceneJson::member(value, "baseColor"); color && !color->is_null()) {
        material.baseColor = glm::vec4(numbersFromJson(*color, 0, 0.0f, true), numbersFromJson(*color, 1, 0.0f, true),
                                       numbersFromJson(*color, 2, 0.0f, true), numbersFromJson(*color, 3, 1.0f, false));
    }
    readFloat(value, "metallic", material.metallic);
    readFloat(value, "roughness", material.roughness);
    readVec3(value, "emissive", material.emissive);
    readFloat(value, "emissiveStrength", material.emissiveStrength);
    readBool(value, "worldGrid", material.worldGrid);
    readString(value, "surface", material.surface);
    readFloat(value, "tiling", material.tiling);
    readBool(value, "worldAligned", material.worldAligned);
    readFloat(value, "normalScale", material.normalScale);
    readBool(value, "flipNormalGreen", material.flipNormalGreen);
    readString(value, "graph", material.graph);
    return material;
}

void Scene::readMaterial(const json& component, Material& material) {
    if (const json* value = SceneJson::member(component, "material")) {
        material = materialFromJson(*value);
    }
}

// --- the pattern --------------------------------------------------------------------------------------------------

json Scene::patternToJson(const MeshPattern& pattern) {
    json object(json::value_t::object);
    object["kind"] = MeshPattern::kindName(pattern.kind);
    object["a"] = SceneJson::toJson(pattern.a);
    object["b"] = SceneJson::toJson(pattern.b);
    object["c"] = SceneJson::toJson(pattern.c);
    object["scale"] = double(pattern.scale);
    return object;
}

void Scene::readPattern(const json& component, MeshPattern& pattern) {
    pattern = MeshPattern{};
    const json* object = SceneJson::member(component, "pattern");
    if (!object || !object->is_object()) {
        return;
    }
    pattern.kind = MeshPattern::kindFromName(object->value("kind", std::string("none")));
    readTripleAtLeast(*object, "a", pattern.a);
    readTripleAtLeast(*object, "b", pattern.b);
    readTripleAtLeast(*object, "c", pattern.c);
    pattern.scale = SceneJson::valueFloat(*object, "scale", 1.0f);
}
