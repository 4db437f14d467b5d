#pragma once
/// The engine's material record: the factors, texture names and shading
/// model that the renderer reads for one surface. Copies are member-wise;
/// the GL texture names are not owned (the library that loaded them is). Held by value: a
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
    uint32_t albedoMap = 0; ///< GL texture names, not owned; 0 = none
    uint32_t normalMap = 0; ///< tangent-space normal map
    uint32_t ormMap = 0; ///< packed occlusion (red), roughness (green), metalness (blue)
    bool ormOcclusion = false; ///< the ORM map's red channel holds ambient occlusion
    uint32_t aoMap = 0; ///< separate ambient-occlusion map
    uint32_t emissiveMap = 0;
    bool aoMapUV1 = false; ///< the occlusion map is read with the second UV set
    bool emissiveMapUV1 = false; ///< the emissive map is read with the second UV set
    bool translucent = false; ///< drawn in the transparent pass instead of the opaque passes
    float normalScale = 1.0f;
    bool flipNormalGreen = false; ///< the normal map's green channel points down
    glm::vec3 uvRow0{1.0f, 0.0f, 0.0f}; ///< first row of the affine mesh-UV to map-UV transform
    glm::vec3 uvRow1{0.0f, 1.0f, 0.0f}; ///< second row of that transform
    std::string surface; ///< surface preset name of the material library
    std::string appliedSurface; ///< the preset whose textures were last copied in
    float tiling = 1.0f; ///< repeat factor of the preset textures
    bool worldAligned = false; ///< triplanar world-space mapping instead of the mesh UVs
    bool masked = false; ///< alpha-tested against `alphaCutoff` with the albedo map's alpha
    float alphaCutoff = 0.5f;
    uint32_t paintMap = 0; ///< detail texture of the paint layer, mapped in world space; 0 none
    float paintScale = 2.4f; ///< metres: world size of one repeat of the paint texture (at least 0.05 where used)
    float translucency = -1.0f; ///< light passing through thin surfaces such as leaves; negative for none
    float albedoEmissive = 0.0f; ///< self-illumination proportional to the base colour
    bool selfLightLocal = false; ///< the self-illumination is scaled by the open sky's light reaching the place
    int32_t shadingModel = 0; ///< 0 default lit, 1 subsurface profile (skin), 2 eye, 3 hair, 4 cloth
    glm::vec3 subsurfaceColor{0.85f, 0.25f, 0.12f}; ///< scattering colour
    float subsurface = 1.0f; ///< scattering amount
    glm::vec4 shadingParams{0.0f}; ///< parameters of the chosen shading model

    /// Copies the material library's textures of `surface` into the colour,
    /// normal and ORM texture names when `surface` differs from
    /// `appliedSurface` (cheap otherwise: call it before every draw or bake).
    /// A surface the library does not know clears the three names. GL thread.
    void refreshSurface();

    /// True when drawing with `other` sets exactly the uniforms and textures
    /// that drawing with this one sets: the texture names, factors and flags
    /// (floats compared with ==, so a NaN never matches). The name, graph,
    /// runtime, surface preset and texture transform are not compared.
    bool sameUniforms(const Material& other) const;
};
