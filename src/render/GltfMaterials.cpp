// The glTF loader's material step: one Material per glTF material, in file
// order, so that glTF material i is model material i.

#include "core/Log.h"
#include "render/GltfLoad.h"

namespace GltfImport {

namespace {

Material convertMaterial(LoadState& state, const cgltf_material& source) {
    Material material;
    if (source.has_pbr_metallic_roughness) {
        const cgltf_pbr_metallic_roughness& pbr = source.pbr_metallic_roughness;
        material.baseColor = glm::vec4(pbr.base_color_factor[0], pbr.base_color_factor[1], pbr.base_color_factor[2],
                                       pbr.base_color_factor[3]);
        material.metallic = pbr.metallic_factor;
        material.roughness = pbr.roughness_factor;
    } else if (source.has_pbr_specular_glossiness) {
        const cgltf_pbr_specular_glossiness& sg = source.pbr_specular_glossiness;
        material.baseColor =
            glm::vec4(sg.diffuse_factor[0], sg.diffuse_factor[1], sg.diffuse_factor[2], sg.diffuse_factor[3]);
        material.metallic = 0.0f;
        material.roughness = 1.0f - sg.glossiness_factor;
        if (!state.specularGlossinessLogged) {
            state.specularGlossinessLogged = true;
            Log::print(0, "LogAsset",
                       "%s: its materials are specular-glossiness ones (an older glTF): read as colour + roughness, "
                       "without metals",
                       state.model.name.c_str());
        }
    }
    if ((source.has_pbr_metallic_roughness || source.has_pbr_specular_glossiness) &&
        source.alpha_mode == cgltf_alpha_mode_blend)
        material.translucent = material.baseColor.a < 0.99f;
    material.emissive = glm::vec3(source.emissive_factor[0], source.emissive_factor[1], source.emissive_factor[2]);
    if (source.has_emissive_strength)
        material.emissiveStrength = source.emissive_strength.emissive_strength;
    if (source.extras.data)
        readShadingExtras(source.extras.data, material);
    return material;
}

} // namespace

void readMaterials(LoadState& state) {
    for (size_t i = 0; i < state.data->materials_count; ++i)
        state.model.materials.push_back(convertMaterial(state, state.data->materials[i]));
}

} // namespace GltfImport
