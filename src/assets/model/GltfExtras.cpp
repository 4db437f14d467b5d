// The engine's own data in glTF "extras": under the key "kelmor", a
// material's shading model and parameters, and a mesh's ready-made levels of
// detail. A malformed or unexpected object leaves the record as it was; no
// message is logged.

#include "assets/model/GltfImport.h"

#include "core/JsonParse.h"
#include "assets/material/Material.h"
#include "assets/mesh/Mesh.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace GltfImport {

namespace {

// The "kelmor" object of an extras text, or null.
nlohmann::json engineObject(const char* extras) {
    if (!extras)
        return nullptr;
    nlohmann::json root;
    std::string error;
    if (!Json::parse(extras, root, error) || !root.is_object())
        return nullptr;
    auto it = root.find("kelmor");
    if (it == root.end() || !it->is_object())
        return nullptr;
    return *it;
}

template <class Vec> void readComponents(const nlohmann::json& object, const char* key, Vec& out, int components) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return;
    for (int i = 0; i < components && size_t(i) < it->size(); ++i)
        if ((*it)[size_t(i)].is_number())
            out[i] = (*it)[size_t(i)].template get<float>();
}

} // namespace

void readShadingExtras(const char* extras, Material& material) {
    nlohmann::json object = engineObject(extras);
    if (!object.is_object())
        return;
    if (auto it = object.find("shadingModel"); it != object.end()) {
        if (it->is_number_unsigned()) {
            material.shadingModel = int32_t(std::min<uint64_t>(it->get<uint64_t>(), 4));
        } else if (it->is_number_integer()) {
            material.shadingModel = int32_t(std::clamp<int64_t>(it->get<int64_t>(), 0, 4));
        } else if (it->is_string()) {
            static const struct {
                const char* name;
                int32_t model;
            } names[] = {{"Default Lit", 0}, {"Subsurface Profile", 1},
                         {"skin", 1},        {"Eye", 2},
                         {"eye", 2},         {"Hair", 3},
                         {"hair", 3},        {"Cloth", 4},
                         {"cloth", 4}};
            const std::string& text = it->get_ref<const std::string&>();
            for (const auto& entry : names)
                if (text == entry.name)
                    material.shadingModel = entry.model;
        }
    }
    readComponents(object, "subsurfaceColor", material.subsurfaceColor, 3);
    readComponents(object, "shadingParams", material.shadingParams, 4);
    if (auto it = object.find("subsurface"); it != object.end() && it->is_number())
        material.subsurface = it->get<float>();
}

bool readLodExtras(const char* extras, Mesh& mesh) {
    nlohmann::json object = engineObject(extras);
    if (!object.is_object())
        return false;
    auto lods = object.find("lods");
    if (lods == object.end() || !lods->is_array())
        return false;
    std::vector<MeshLod> collected;
    for (const nlohmann::json& entry : *lods) {
        if (!entry.is_array() || entry.size() < 2 || !entry[0].is_number() || !entry[1].is_number())
            continue;
        auto toU32 = [](const nlohmann::json& value) -> uint64_t {
            if (value.is_number_unsigned())
                return std::min<uint64_t>(value.get<uint64_t>(), UINT32_MAX);
            if (value.is_number_integer())
                return uint64_t(uint32_t(value.get<int64_t>()));
            double d = value.get<double>();
            return d >= 0.0 && d < 4294967296.0 ? uint64_t(uint32_t(d)) : 0;
        };
        uint64_t first = toU32(entry[0]);
        uint64_t count = toU32(entry[1]);
        if (first + count > mesh.indices.size() || count % 3 != 0)
            return false;
        collected.push_back({uint32_t(first), uint32_t(count), 0.0f});
    }
    if (collected.empty())
        return false;
    mesh.lods = std::move(collected);
    return true;
}

} // namespace GltfImport
