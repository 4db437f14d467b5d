#pragma once
/// The engine's material record: the factors, texture names and shading
/// model that the renderer reads for one surface. Held by value: a
/// `ModelAsset` keeps one per material of its file and mesh components keep
/// their own copies; copying shares the compiled graph runtime. Plain data,
/// used from any thread; the texture names are GL names, valid on the thread
/// that owns the GL context.

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace MaterialSystem {
struct Runtime;
}

struct Material {
    std::string graph; ///< material-graph asset path; empty for a classic material
    std::shared_ptr<MaterialSystem::Runtime> runtime; ///< the graph's compiled runtime, shared by copies
    glm::vec4 baseColor{0.75f, 0.75f, 0.75f, 1.0f}; ///< linear RGBA
    float metallic = 0.0f;
    float roughness = 0.6f;
    glm::vec3 emissive{0.0f}; ///< linear RGB
    float emissiveStrength = 1.0f;
    bool worldGrid = false; ///< draw the world grid pattern
    uint32_t baseColorTexture = 0; ///< GL texture names, 0 = none
    uint32_t normalTexture = 0;
    uint32_t metallicRoughnessTexture = 0; ///< roughness in green, metal in blue, packed occlusion in red
    bool occlusionInMetallicRoughness = false; ///< occlusion sits in the red channel of the texture above
    uint32_t occlusionTexture = 0;
    uint32_t emissiveTexture = 0;
    bool occlusionUsesUv2 = false; ///< the map is read with the second UV set
    bool emissiveUsesUv2 = false;
    bool translucent = false; ///< drawn blended
    float normalScale = 1.0f;
    bool flipNormalGreen = false;
    float uvTransform[2][3] = {{1, 0, 0}, {0, 1, 0}}; ///< the colour map's UV transform, rows; every map follows it
    std::string surface; ///< surface name of the material library
    std::string appliedSurface; ///< the surface whose textures were last copied in
    float tiling = 1.0f;
    bool worldAligned = false;
    bool alphaTested = false;
    float alphaCutoff = 0.5f;
    int32_t shadingModel = 0; ///< 0 default lit, 1 skin, 2 eye, 3 hair, 4 cloth
    glm::vec3 subsurfaceColor{0.85f, 0.25f, 0.12f};
    float subsurface = 1.0f;
    glm::vec4 shadingParams{0.0f};

    /// Copies the material library's textures of `surface` into the colour,
    /// normal and ORM texture names when `surface` differs from
    /// `appliedSurface` (cheap otherwise: call it before every draw or bake).
    /// A surface the library does not know clears the three names. GL thread.
    void refreshSurface();
};
