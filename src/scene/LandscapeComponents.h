#pragma once
/// The landscape and particle-effect components: plain value records in the scene's registry. A
/// `LandscapeComponent` is a square height grid centred on its actor with eight paint layers, a hole mask, the look
/// of each layer, grass settings and the size of its render chunks; a `ParticleSystemComponent` plays one of the
/// particle runtime's presets or a particle system file. The stored settings come first, then the play state that
/// the landscape code and the particle runtime keep (never stored).
///
/// The scene owns these records and the read-only queries on a landscape's grid (heights, holes, weights, normals,
/// rays and the collision mesh: scene/LandscapeSampling.cpp). Everything that builds, edits, encodes or draws a
/// landscape is the landscape code's (src/world/landscape/, namespace `Landscape`); the scene reaches the part it
/// needs for its files and copies through its landscape hooks. Used by the thread that owns the scene.

#include "assets/particles/emitter/ParticleState.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <array>
#include <cmath>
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

    // Queries on the grid (scene/LandscapeSampling.cpp). Points are in metres relative to the actor's position
    // (landscape-local), except for `raycast`. A coordinate that is not a finite number counts as 0.
    /// The bilinear height at a point, its coordinates clamped to the grid (at most 0.999 of the way into the last
    /// cell); 0 without resolution² heights.
    float heightAt(float x, float z) const;
    /// The bilinear height of a grid of n x n heights spaced `step` apart over `size` metres (n at least 2, step
    /// the grid's positive finite spacing), for callers that checked the grid once and sample it many times.
    static float bilinearHeight(const float* heights, std::size_t n, float size, float step, float x, float z);
    /// True when the cell under the point is cut out (a point on a shared edge belongs to the cell on its positive
    /// side); false without a hole mask of (resolution − 1)² bytes or outside the grid.
    bool isHole(float x, float z) const;
    /// The weight 0..1 of paint layer 0..7 at a sample (index row x resolution + column); 0 for another layer or a
    /// byte outside the weight lists.
    float layerWeight(std::size_t sample, int layer) const;
    /// A world-space ray against the surface: marches along the direction in steps of half a sample spacing, at most
    /// 4000 of them, and reports the first step that goes from above the ground to at or below it (interpolated
    /// between the two steps) as a world point. Points outside the square count as far above the ground; the march
    /// gives up 1000 m below the origin or 4 x size away from it. False without resolution² heights.
    bool raycast(const glm::vec3& landscapeOrigin, const glm::vec3& rayOrigin, const glm::vec3& rayDirection,
                 glm::vec3& hit) const;
    /// The unit normal at grid sample (x, z) from its neighbours (one-sided on the border); (0, 1, 0) without
    /// heights. `slopeAt` is its angle from the vertical in degrees.
    glm::vec3 normalAt(int x, int z) const;
    float slopeAt(int x, int z) const;
    /// The static triangle mesh of the ground for the physics world: resolution² points in the order of `heights`,
    /// two triangles per cell that is not a hole.
    void collisionPoints(std::vector<glm::vec3>& points, std::vector<std::uint32_t>& indices) const;
};

// Inline: the world's generators sample millions of points a run.
inline float LandscapeComponent::heightAt(float x, float z) const {
    if (resolution < 2 || !std::isfinite(size) || size <= 0.0f) {
        return 0.0f;
    }
    const float step = size / static_cast<float>(resolution - 1);
    const std::size_t n = static_cast<std::size_t>(resolution);
    if (!std::isfinite(step) || step <= 0.0f || heights.size() != n * n) {
        return 0.0f;
    }
    return bilinearHeight(heights.data(), n, size, step, x, z);
}

inline float LandscapeComponent::bilinearHeight(const float* heights, std::size_t n, float size, float step, float x,
                                                float z) {
    const float largest = static_cast<float>(n - 1) - 0.001f;
    const float gx = std::clamp(((std::isfinite(x) ? x : 0.0f) + size / 2.0f) / step, 0.0f, largest);
    const float gz = std::clamp(((std::isfinite(z) ? z : 0.0f) + size / 2.0f) / step, 0.0f, largest);
    // The clamp keeps both below n - 1; the min guards grids so large that the margin rounds away.
    const std::size_t ix = std::min(static_cast<std::size_t>(gx), n - 2);
    const std::size_t iz = std::min(static_cast<std::size_t>(gz), n - 2);
    const float fx = gx - static_cast<float>(ix);
    const float fz = gz - static_cast<float>(iz);
    const float* row = heights + iz * n + ix;
    return (row[0] * (1.0f - fx) + row[1] * fx) * (1.0f - fz) + (row[n] * (1.0f - fx) + row[n + 1] * fx) * fz;
}

/// One grass type of a landscape: which paint layer grows it and how it looks.
struct LandscapeGrassType {
    std::string name = "Grass";
    std::int32_t layer = 0; ///< paint layer 0..3 whose weight grows it
    float density = 6.0f; ///< 0..64; 1 gives 256 candidate clumps per 16 m tile
    float height = 0.5f; ///< metres
    glm::vec3 color{0.17f, 0.31f, 0.07f};
    float distance = 40.0f; ///< fade distance, metres
    float maxSlope = 35.0f; ///< degrees; the steepest ground that carries it
    float minWeight = 0.25f; ///< 0..1; the least weight of its layer that carries it
    float scaleMin = 0.6f;
    float scaleMax = 1.4f;

    bool operator==(const LandscapeGrassType&) const = default;
};

/// One rule of the auto material: where (heights and slopes, with soft edges broken up by noise) it paints one of
/// the paint layers 0..3. Later rules blend over earlier ones.
struct LandscapeAutoRule {
    std::int32_t layer = 1; ///< paint layer 0..3
    float minHeight = -100000.0f; ///< metres
    float maxHeight = 100000.0f;
    float minSlope = 0.0f; ///< degrees
    float maxSlope = 90.0f;
    float blend = 4.0f; ///< width of the soft edges (metres for heights, degrees for slopes); also scales the noise
    float strength = 1.0f; ///< used clamped to 0..1
    float noise = 0.3f; ///< 0 or less: no noise

    bool operator==(const LandscapeAutoRule&) const = default;
};

/// One edit layer of a landscape: height contributions, paint for paint layers 0..3 and a coverage mask, each
/// counting only at its exact length for the landscape's resolution (n = resolution²).
struct LandscapeEditLayer {
    std::uint32_t id = 0; ///< stable identity, from `Landscape::newLayerId`
    std::string name = "Layer";
    bool visible = true; ///< a hidden layer takes no part in compositing
    bool locked = false; ///< strokes are refused while a locked layer is active
    float alpha = 1.0f; ///< -1..1: multiplies the heights; scales the paint's coverage except on the base layer
    std::string owner; ///< empty for the user's layers; "auto" for the auto material's; a generator's own text
    std::vector<float> height; ///< n metres, or empty
    std::vector<std::uint8_t> paint; ///< 4 x n bytes (paint layers 0..3), or empty
    std::vector<std::uint8_t> mask; ///< n coverage bytes, or empty for full coverage
};

/// A landscape's edit-layer stack, its auto material and its grass types ("landscapeLayers" in level files).
struct LandscapeLayersComponent {
    std::vector<LandscapeEditLayer> layers; ///< bottom first; index 0 is the base layer
    std::int32_t active = 0; ///< the layer brush strokes go to
    std::uint32_t nextId = 1; ///< the next layer id to hand out
    bool autoMaterial = false; ///< the auto material paints the landscape by `autoRules`
    std::vector<LandscapeAutoRule> autoRules;
    std::vector<LandscapeGrassType> grassTypes; ///< replace the landscape's own grass when not empty
    bool autoMaterialDirty = true; ///< the auto material must be computed again (never stored)
};

/// Marks a landscape actor as piece (x, z) of a streamed landscape ("landscapePiece" in level files); the owner
/// actor holds the grid's shape and shared look (world/landscape/LandscapeStream.h).
struct LandscapePieceComponent {
    std::uint64_t owner = 0; ///< uid of the owner actor; 0 = none
    std::int32_t x = 0; ///< column in the piece grid, 0 at the smallest world x
    std::int32_t z = 0; ///< row in the piece grid, 0 at the smallest world z
    // Run-time state (never stored).
    std::uint64_t lookFingerprint = 0; ///< the owner's look signature last applied; 0 = never
    std::int32_t sampledRevision = 0; ///< `changeCount` when the samples were last copied to the distant grid
    std::uint64_t seamFingerprint = 0; ///< change counts of the piece and its neighbours at the last seam pass
};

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
