#pragma once
/// The components that put geometry on an actor: one built-in mesh or model (`StaticMeshComponent`), a skinned and
/// animated model (`SkeletalMeshComponent`), one model at many placements (`InstancedMeshComponent`), painted
/// trees (`FoliageComponent`) and a built-in decal (`DecalComponent`). Plain values in the scene's registry, used
/// by the thread that owns the scene; their entity-object keys are "staticMesh", "skeletalMesh", "instancedMesh",
/// "foliage" and "decal". Members after the stored settings are play state that no file holds.

#include "assets/material/Material.h"
#include "scene/MeshPattern.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Animator;

struct StaticMeshComponent {
    std::string mesh = "Cube"; ///< built-in mesh name or model name
    std::uint8_t renderState = 255; ///< kept by the renderers between frames; never stored
    Material material; ///< the inline material the mesh is drawn with
    bool castShadows = true;
    bool visible = true;
    bool collision = true; ///< collides in play
    std::uint32_t seed = 1; ///< detail level handed with the mesh name to `Scene::builtinStaticMesh`
    MeshPattern pattern;
    std::uint8_t mobility = 0; ///< 0 static, 1 stationary, 2 movable (stored by the lighting settings)
    std::int32_t lightmapResolution = 0; ///< lightmap size of the lighting bake; 0 for the default
    bool clusterLod = false; ///< drawn through the cluster-mesh path
};

struct SkeletalMeshComponent {
    /// `collisionComplexity` values.
    enum : std::uint8_t { CollisionDefault = 0, CollisionSimple = 1, CollisionComplex = 2 };

    std::string model; ///< model name
    std::vector<std::uint8_t> partState; ///< one value per model part, kept by the renderers (new entries 255)
    std::string previewClip; ///< clip shown outside play
    float playRate = 1.0f; ///< animation speed factor
    std::vector<float> morphWeights; ///< weight of each morph target of the model
    std::vector<std::string> clipLibraries; ///< models whose clips join this model's clips
    std::string appliedClipLibraries; ///< the libraries last applied to the animator
    bool castShadows = true;
    bool visible = true;
    bool collision = true;
    std::uint8_t collisionComplexity = CollisionDefault;
    std::shared_ptr<Animator> animator; ///< made on first animation; never stored or copied
    bool externallyAnimated = false;
    bool useModelMatrix = false; ///< draw with `modelMatrix` instead of the transform's matrix
    glm::mat4 modelMatrix{1.0f};
    MeshPattern pattern;
    Material material; ///< only its `graph` is stored; while set the mesh is drawn with it
};

/// One placement of an instanced mesh.
struct MeshInstance {
    glm::vec3 position{0.0f}; ///< metres, in the actor's space
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; ///< normalised; glm's (w, x, y, z) constructor: identity
    glm::vec3 scale{1.0f};
    glm::vec4 color{1.0f, 1.0f, 1.0f, 0.0f}; ///< r, g, b and a fourth look value
    float state = 0.0f; ///< game state (damage); never stored
};

struct InstancedMeshComponent {
    std::string model; ///< drawn at every instance
    std::vector<MeshInstance> instances; ///< stored under "data"
    float cullDistance = 0.0f; ///< metres past which the instances are culled
    bool castShadows = true;
    bool hiddenInGame = false;
    std::uint8_t collision = 0; ///< 0 none, 1 the model's shape, 2 an upright capsule from the model's bounds
    bool breakable = false;
    float pieceSize = 0.0f; ///< metres
    float health = 0.0f; ///< damage an instance takes before it breaks
    std::uint8_t breakMaterial = 0; ///< what the pieces are made of (1 wood, 2 stone, 3 other)
    bool floats = false; ///< placement checks for floating objects skip the instances
    std::string albedoTexture;
    float textureWorldScale = 0.0f;
    bool masked = false;
    std::string paintTexture;
    std::string runtimeTexture; ///< set by other subsystems; never stored
    float paintScale = 2.4f;
    float colorScale = 1.0f;
    float roughness = -1.0f;
    float metallic = -1.0f;
    float albedoEmissive = 0.0f;
    bool flipNormalGreen = false;
    std::string material; ///< material name
    float wind = 0.0f;
    bool clusterLod = false;
    std::string normalTexture; ///< normal map that code may set; never stored
    std::int32_t revision = 0; ///< raised by whoever changes the component, so renderers rebuild; never stored
};

/// One painted tree.
struct FoliageInstance {
    std::uint8_t species = 0; ///< index into the built-in tree species; unchecked: renderers bound-check it
    glm::vec3 position{0.0f}; ///< metres
    float yaw = 0.0f; ///< degrees about the vertical axis
    float scale = 1.0f; ///< uniform
};

struct FoliageComponent {
    std::vector<FoliageInstance> instances; ///< stored under "species" and "data"
    float wind = 1.0f;
    std::int32_t revision = 0; ///< raised by every change of the instances, so renderers rebuild; never stored
};

struct DecalComponent {
    std::string type = "Puddle"; ///< "Puddle", "Cracks", "Leaves", "Dirt", "Graffiti" or "Arrow"
    float opacity = 1.0f;
    float normalStrength = 1.0f;
};
