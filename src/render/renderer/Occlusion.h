#pragma once
/// GPU occlusion culling for the OpenGL renderer: after each depth prepass the depth is reduced on the GPU to a
/// coarse grid of the farthest depth per cell and copied to the CPU asynchronously; a later frame reprojects the
/// newest finished grid into its own camera, widens it, builds a maximum pyramid and tests bounding boxes against
/// it. The CPU never waits for the GPU: a grid that has not arrived is not used, and culling pauses when the
/// newest grid is more than 8 frames old.
///
/// The state is one per renderer (`Renderer::occlusionState`, made on first use). Render thread only, with the
/// renderer's context current.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "gpu/gl/Framebuffer.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class Renderer;

struct OcclusionState {
    /// One asynchronous read-back of a reduced depth grid.
    struct ReadbackSlot {
        uint32_t buffer = 0; ///< GL pixel-pack buffer, 0 until first used
        void* fence = nullptr; ///< GL sync object; null for none
        glm::mat4 viewProj{1.0f}; ///< of the frame whose depth the slot holds
        int width = 0; ///< grid size the buffer was sized for
        int height = 0;
        int64_t frame = 0; ///< the renderer's frame number when issued
        bool ready = false; ///< in flight or finished, not yet consumed
    };
    static constexpr int kRingSize = 3;
    static constexpr int kGridWidth = 128;
    static constexpr int kMaxAge = 8; ///< frames

    std::array<ReadbackSlot, kRingSize> slots;
    int ringPos = 0; ///< the slot the next read-back fills
    Framebuffer reduceTarget; ///< R32F, 128 x h
    std::vector<float> grid; ///< newest consumed read-back, window depth 0..1, bottom row first
    glm::mat4 gridViewProj{1.0f};
    int64_t gridFrame = 0;
    int gridWidth = 0;
    int gridHeight = 0;
    std::vector<std::vector<float>> levels; ///< distances in front of the camera; 1e30 nothing known
    std::vector<std::pair<int, int>> levelSizes;
    glm::mat4 cullViewProj{1.0f};
    glm::mat4 cullView{1.0f};
    bool valid = false; ///< the pyramid may be used this frame

    // Statistics of the frame.
    int tests = 0;
    int hits = 0;
    double cpuMilliseconds = 0.0;
};

namespace Occlusion {

/// The reducer's fragment stage (without the version line): farthest depth per cell, moving-object pixels
/// (normal alpha strictly between 0.6 and 0.9) counted as the far plane.
extern const char* const kReduceFragment;

/// The grid height for a prepass size: height x 128 / width to the nearest integer, clamped to 8..128.
int gridHeight(int prepassWidth, int prepassHeight);

/// The renderer's state, made on first use.
OcclusionState& state(Renderer& renderer);

/// Reduces this frame's prepass depth and issues the asynchronous read-back (after the depth prepass).
void reduceAndReadBack(Renderer& renderer, const glm::mat4& viewProj);
/// Consumes finished read-backs and builds this frame's pyramid (at the start of a frame's gather). Clears
/// `valid` and the frame's statistics first.
void prepareFrame(Renderer& renderer, const glm::mat4& projection, const glm::mat4& view);
/// True when the world-space box is certainly hidden; false whenever it cannot decide.
bool isBoxOccluded(Renderer& renderer, const glm::vec3& boxMin, const glm::vec3& boxMax);
/// Tests every draw item in view; hidden ones leave the view and are marked occluded.
void cullDrawList(Renderer& renderer);
/// Releases the state's GL objects and empties it.
void release(Renderer& renderer);

} // namespace Occlusion
