#pragma once
/// KSR, the temporal upscaler: the jittered picture lit at render size becomes a picture at output size by
/// accumulating samples over frames in an output-size history, with motion reprojection, a colour box against
/// ghosting, a disocclusion test, a reactive mask and optional sharpening. This header holds the passes as
/// functions over GL textures and the upscaler state; `SuperResolution::resolve` (render/renderer/RendererUpscale.h)
/// runs them for the renderer.
///
/// Render thread only, with the context current.

#include "gpu/gl/Framebuffer.h"

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>

struct UpscalerState;

namespace Ksr {

/// What one frame hands to KSR. Textures are GL names; all but the history are at render size.
struct Frame {
    uint32_t sceneDepth = 0; ///< device depth 0..1, 1 the far plane
    uint32_t velocity = 0; ///< this frame's UV motion (x >= 9000: no motion of its own)
    uint32_t previousVelocity = 0; ///< the last frame's
    uint32_t litColour = 0; ///< the lit colour target (the picture after see-through draws)
    uint32_t sceneColour = 0; ///< the colour to upscale
    int renderWidth = 0;
    int renderHeight = 0;
    glm::mat4 viewProj{1.0f}; ///< this frame's, without jitter
    glm::mat4 previousViewProj{1.0f};
    glm::vec2 jitter{0.0f}; ///< render pixels: a point at p of the plain picture was drawn at p + jitter
    bool motionVectors = false; ///< drawn this frame
    bool previousVelocityValid = false;
    bool historyReset = false; ///< restart the history from this frame
    bool orthographic = false;
    float renderSharpening = 0.6f; ///< the render settings' sharpening
};

/// Builds "KSR Prepare", "KSR Accumulate", "KSR RCAS" and, where compute shaders exist, "KSR Accumulate
/// (compute)" into the state. False when a graphics program failed; the compute result is `computeReady`.
bool buildPrograms(UpscalerState& state);

/// Copies the opaque picture (colour attachment 0 of `litFramebuffer`, render size) for the reactive mask, then
/// binds `litFramebuffer` again. Nothing while the reactive strength is 0 or less.
void captureOpaque(UpscalerState& state, uint32_t litFramebuffer, int renderWidth, int renderHeight);

/// Runs the prepare, accumulation and sharpening passes: reads `history[historyIndex]`, writes the other one and
/// makes it current. Returns the texture holding the output-size result (the history just written, or the
/// sharpen target's texture).
uint32_t resolve(UpscalerState& state, const Frame& frame, std::array<Framebuffer, 2>& history, int& historyIndex,
                 uint32_t emptyVao);

/// The sharpening strength Z: the tunable when it is 0 or more, else 0.6 x the render settings' sharpening.
float sharpening(float tunable, float renderSharpening);

} // namespace Ksr
