// Material instance and parameter collection files.
//
// Both are written like the graph file (one tab per level, keys in byte
// order, every member always present) and read tolerantly: a value of the
// wrong kind is refused whole with the record untouched, while a malformed
// member or element inside a right one falls back to its default or is
// skipped, so a hand-edited file loses only what it got wrong.

#include "assets/material/graph/MaterialAssetFiles.h"

#include "assets/material/graph/GraphFile.h"

#include <nlohmann/json.hpp>

namespace MaterialGraph {

namespace {

using json = nlohmann::json;

/// The member of an object under `key` when it holds `want`, else null.
const json* memberOfType(const json& object, const char* key, json::value_t want) {
    const auto found = object.find(key);
    return found != object.end() && found->type() == want ? &*found : nullptr;
}

std::string nameOf(const json& element) {
    const auto found = element.find("name");
    return found != element.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

json vec4ToJson(const Vec4& value) {
    json array = json::array();
    for (float component : value)
        array.push_back(static_cast<double>(component));
    return array;
}

json instanceToJson(const MaterialInstance& instance) {
    json scalars = json::object();
    for (const auto& [name, value] : instance.scalars)
        scalars[name] = static_cast<double>(value);
    json vectors = json::object();
    for (const auto& [name, value] : instance.vectors)
        vectors[name] = vec4ToJson(value);
    json textures = json::object();
    for (const auto& [name, path] : instance.textures)
        textures[name] = path;
    return json{{"kelmorMaterialInstance", 1},
                {"parent", instance.parent},
                {"scalars", std::move(scalars)},
                {"vectors", std::move(vectors)},
                {"textures", std::move(textures)}};
}

bool instanceFromJson(MaterialInstance& instance, const json& value) {
    if (!value.is_object() || !value.contains("parent"))
        return false;
    MaterialInstance read;
    const json& parent = value["parent"];
    if (parent.is_string())
        read.parent = parent.get<std::string>();
    if (const json* scalars = memberOfType(value, "scalars", json::value_t::object))
        for (const auto& [name, number] : scalars->items())
            if (number.is_number())
                read.scalars[name] = jsonFloat(number);
    if (const json* vectors = memberOfType(value, "vectors", json::value_t::object))
        for (const auto& [name, vector] : vectors->items())
            read.vectors[name] = vec4FromJson(vector, Vec4{0, 0, 0, 0});
    if (const json* textures = memberOfType(value, "textures", json::value_t::object))
        for (const auto& [name, path] : textures->items())
            if (path.is_string())
                read.textures[name] = path.get<std::string>();
    instance = std::move(read);
    return true;
}

json collectionToJson(const ParameterCollection& collection) {
    json scalars = json::array();
    for (const CollectionScalar& scalar : collection.scalars)
        scalars.push_back({{"name", scalar.name}, {"value", static_cast<double>(scalar.value)}});
    json vectors = json::array();
    for (const CollectionVector& vector : collection.vectors)
        vectors.push_back({{"name", vector.name}, {"value", vec4ToJson(vector.value)}});
    return json{{"kelmorMaterialCollection", 1}, {"scalars", std::move(scalars)}, {"vectors", std::move(vectors)}};
}

bool ParameterCollection::fromJson(const json& value) {
    if (!value.is_object() || !value.contains("kelmorMaterialCollection"))
        return false;
    std::vector<CollectionScalar> readScalars;
    std::vector<CollectionVector> readVectors;
    if (const json* list = memberOfType(value, "scalars", json::value_t::array))
        for (const json& element : *list)
            if (element.is_object()) {
                const auto number = element.find("value");
                readScalars.push_back(
                    {nameOf(element), number != element.end() && number->is_number() ? jsonFloat(*number) : 0.0f});
            }
    if (const json* list = memberOfType(value, "vectors", json::value_t::array))
        for (const json& element : *list)
            if (element.is_object()) {
                const auto vector = element.find("value");
                readVectors.push_back({nameOf(element), vector != element.end()
                                                            ? vec4FromJson(*vector, Vec4{0, 0, 0, 0})
                                                            : Vec4{0, 0, 0, 0}});
            }
    scalars = std::move(readScalars);
    vectors = std::move(readVectors);
    return true;
}

int ParameterCollection::kindOf(const std::string& name) const {
    for (const CollectionScalar& scalar : scalars)
        if (scalar.name == name)
            return 1;
    for (const CollectionVector& vector : vectors)
        if (vector.name == name)
            return 2;
    return 0;
}

bool saveInstance(const MaterialInstance& instance, const std::string& path) {
    return writeJsonFile(path, instanceToJson(instance));
}

bool saveCollection(const ParameterCollection& collection, const std::string& path) {
    return writeJsonFile(path, collectionToJson(collection));
}

} // namespace MaterialGraph
