#pragma once
/// The landscape and particle-effect components: plain value records in the scene's registry. A
/// `LandscapeComponent` is a square height grid centred on its actor with eight paint layers, a hole mask, the look
/// of each layer, grass settings and the size of its render chunks; a `ParticleSystemComponent` plays one of the
/// particle runtime's presets or a particle system file. The stored settings come first, then the play state that
/// the landscape code and the particle runtime keep (never stored). The landscape's own operations (codecs, chunk
/// list, layer and hole counts) are defined by the landscape code in src/world/; the scene reaches them only
/// through its hooks. Used by the thread that owns the scene.

#include "assets/particles/emitter/ParticleState.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Mesh;

struct LandscapeComponent {
    static constexpr int kLayers = 8;

    std::int32_t resolution = 257; ///< samples per side
    float size = 256.0f; ///< side length in metres
    std::vector<float> heights; ///< resolution² samples, row by row, x fastest (once read or edited)
    std::vector<std::uint8_t> weights; ///< layers 0..3, four bytes per sample
    std::vector<std::uint8_t> weights2; ///< layers 4..7, four bytes per sample, or empty
    std::vector<std::uint8_t> holes; ///< (resolution − 1)² bytes, 1 where the cell is cut out; or empty
    std::array<glm::vec3, kLayers> layerColors = {glm::vec3(0.16f, 0.3f, 0.07f),  glm::vec3(0.34f, 0.32f, 0.3f),
                                                  glm::vec3(0.32f, 0.23f, 0.14f), glm::vec3(0.88f, 0.9f, 0.94f),
                                                  glm::vec3(0.78f, 0.68f, 0.48f), glm::vec3(0.24f, 0.19f, 0.14f),
                                                  glm::vec3(0.45f, 0.43f, 0.4f),  glm::vec3(0.5f, 0.5f, 0.5f)};
    std::array<std::string, kLayers> layerNames = {"Grass",   "Rock",    "Dirt",    "Snow",
                                                   "Layer 5", "Layer 6", "Layer 7", "Layer 8"};
    float rockSlope = 0.3f; ///< steepness (1 − normal.y) around which rock takes over
    float nearDetail = 0.7f;
    float textureContrast = 0.6f;
    float snowHeight = 38.0f; ///< metres above the actor's origin
    bool grass = true;
    float grassDensity = 6.0f;
    float grassHeight = 0.5f;
    float grassDistance = 40.0f; ///< metres
    glm::vec3 grassColor{0.17f, 0.31f, 0.07f};
    float wind = 0.6f;
    std::string colorMap; ///< texture covering the whole landscape; empty for none
    std::array<std::string, kLayers> layerTextures; ///< detail texture of each layer; empty for none
    std::array<float, kLayers> layerTiling = {7.6f, 14.0f, 6.4f, 8.0f, 6.0f, 6.0f, 6.0f, 6.0f}; ///< metres/repeat
    std::array<float, kLayers> layerRoughness = {0.92f, 0.78f, 0.95f, 0.55f, 0.9f, 0.9f, 0.9f, 0.9f};
    std::array<float, kLayers> layerTextureColor = {}; ///< 0..1: how much of the texture's own colour shows
    float specular = 0.5f;

    // Play state of the landscape code (never stored).
    std::vector<std::shared_ptr<Mesh>> chunkMeshes; ///< one per chunk
    std::vector<std::uint8_t> chunkDirty; ///< one per chunk, 1 when its mesh must be rebuilt
    bool gpuDirty = true;
    std::int32_t changeCount = 1; ///< raised whenever heights or weights are replaced or the chunks resized
    std::uint32_t weightTexture = 0;
    std::uint32_t weightTexture2 = 0;
    mutable std::int32_t layerCountChange = -1; ///< the change count `layerCount` was computed for
    mutable std::size_t layerCountBytes = 0; ///< and the size of `weights2`
    mutable std::int32_t layerCountWeights = 4; ///< its weights2 part, 4 in a new component

    std::int32_t chunkQuads = 32; ///< quads per side of one render chunk; divides resolution − 1

    // Landscape code (src/world/Landscape.cpp); the scene calls them only through its hooks.
    /// Raises the change count, resizes the chunk meshes and flags every chunk for rebuild; marks the GPU data.
    void resizeChunks();
    /// The number of cut-out cells.
    std::size_t holeCount() const;
    /// The paint layers in use, 4 to 8 (textures of layers 4..7 and the non-zero bytes of `weights2`).
    int layerCount() const;

    // Height-field sampling (scene/LandscapeSampling.cpp). Points are in metres relative to the actor's position.
    /// The bilinear height at a point, its coordinates clamped to the grid; 0 without heights.
    float heightAt(float x, float z) const;
    /// True when the cell under the point is cut out; false without a hole mask or outside the grid.
    bool isHole(float x, float z) const;
};

/// One grass type of a landscape: which paint layer grows it and how it looks.
struct LandscapeGrassType {
    std::string name;
    std::int32_t layer = 0; ///< paint layer 0..3 whose weight grows it
    float density = 1.0f; ///< 1 gives 256 candidate clumps per 16 m tile
    float height = 0.5f; ///< metres
    glm::vec3 color{0.17f, 0.31f, 0.07f};
    float distance = 40.0f; ///< fade distance, metres
    float maxSlope = -1.0f; ///< degrees; below 0 the default limit
    float minWeight = 0.0f; ///< 0..1
    float scaleMin = 0.6f;
    float scaleMax = 1.4f;
};

/// A landscape's layered extras; "grassTypes" replaces the landscape's own grass when not empty.
struct LandscapeLayersComponent {
    std::vector<LandscapeGrassType> grassTypes;
};

/// Marks a landscape actor as a streamed piece of a larger landscape.
struct LandscapePieceComponent {};

struct ParticleSystemComponent {
    float unseenTime = 0.0f; ///< seconds since a renderer last drew this system (runtime)
    std::string preset = "Campfire"; ///< built-in effect used when `asset` is empty
    std::string asset; ///< particle system file (".kfx"); replaces the preset when set
    std::map<std::string, glm::vec4> params; ///< user parameters of the file, by name
    std::string builtAsset; ///< the asset the current emitters were built from (runtime)
    std::uint64_t builtGeneration = 0; ///< the particle-file cache's generation at that build (runtime)
    bool rebuild = false; ///< the next tick rebuilds the emitters (set when `params` change)
    glm::vec3 tint{1.0f}; ///< colour multiplier
    float scale = 1.0f; ///< size scale (the runtime uses at least 0.01)
    float rateScale = 1.0f; ///< multiplier of the spawn rates
    bool playing = true; ///< the emitters make new particles
    bool gpu = false; ///< forces simulation on the graphics card
    bool collide = false; ///< card-simulated particles collide with the depth and the landscape
    std::vector<ParticleState> emitters; ///< the runtime, one per emitter
    std::string builtPreset; ///< the preset the current emitters were built from (runtime)
    std::uint32_t rng = 1; ///< the system's random generator state (runtime)
    float time = 0.0f; ///< seconds this system has been ticked (runtime)
};
