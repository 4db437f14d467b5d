#pragma once
/// Everything the temporal upscaler (KSR), its sharpening, frame generation and the dynamic-resolution controller
/// keep on the GPU and between frames for one OpenGL renderer, plus the status values the status line shows.
///
/// One object per renderer, made on first use by `UpscalerState::create` and held by the renderer through a
/// shared pointer until `SuperResolution::release`. GL objects are made lazily by the upscaler's operations and
/// remade when a size changes. Render thread only, with the renderer's context current.

#include "gpu/gl/Framebuffer.h"
#include "gpu/gl/Shader.h"
#include "render/upscale/SuperResolution.h"

#include <glm/mat4x4.hpp>

#include <array>
#include <cstdint>

class Renderer;

struct UpscalerState {
    /// GPU timestamps of one frame: 0 frame start, 1 frame end, 2 KSR start, 3 KSR end, 4 generation start,
    /// 5 generation end. Read back when the ring comes back to the slot, four frames later.
    struct TimingSlot {
        std::array<uint32_t, 6> queries{}; ///< GL query names, made on first use
        std::array<uint8_t, 6> issued{};
    };
    static constexpr int kTimingSlots = 4;

    // KSR.
    Shader ksrPrepare; ///< "KSR Prepare"
    Shader ksrAccumulate; ///< "KSR Accumulate" (fragment path)
    Shader ksrAccumulateCompute; ///< "KSR Accumulate (compute)"
    Shader ksrRcas; ///< "KSR RCAS"
    bool computeReady = false; ///< the compute accumulation built
    Framebuffer prepareTarget; ///< render size: colour 0 RGBA16F motion/disocclusion/reactive, colour 1 R32F depth
    std::array<uint32_t, 2> viewDepth{}; ///< R32F textures at render size, nearest, clamped
    int depthIndex = 0; ///< the view-depth texture of this frame
    uint8_t prevDepthValid = 0; ///< the other view-depth texture holds a usable last frame
    uint8_t ksrRanThisFrame = 0;
    Framebuffer opaqueTarget; ///< render size, RGBA16F: the lit picture before see-through draws
    uint8_t opaqueCopied = 0; ///< the opaque snapshot was taken this frame (turns the reactive mask on)
    Framebuffer sharpenTarget; ///< post size, RGBA16F, linear
    int historyIndex = 0; ///< which of the renderer's two history targets holds the current history
    glm::mat4 lastFrameViewProj{1.0f}; ///< the unjittered view-projection of the frame that ended last
    uint8_t programsTried = 0; ///< the seven programs were built (or tried) once

    // Frame generation.
    Shader frameGenLuma; ///< "FrameGen Luma"
    Shader frameGenFlow; ///< "FrameGen Flow"
    Shader frameGenInterpolate; ///< "FrameGen Interpolate"
    /// 0, 1 pictures (RGBA8, output size); 2, 3 their lumas (R16F, quarter size); 4 optical flow (RGBA16F, a
    /// quarter of the luma); 5 the generated picture (RGBA8, output size).
    std::array<Framebuffer, 6> frameGenTargets;
    int pictureIndex = 0; ///< slot of the newest picture
    uint8_t havePrevious = 0;
    uint8_t frameGenReady = 0; ///< two consecutive pictures without a camera cut between them
    uint8_t generatedThisFrame = 0;
    glm::mat4 savedInvViewProj{1.0f}; ///< inverse unjittered view-projection of the newest picture
    glm::mat4 savedPrevViewProj{1.0f}; ///< unjittered view-projection of the frame before it
    uint8_t savedVelocityValid = 0; ///< motion vectors were valid for the newest picture

    // GPU timing.
    std::array<TimingSlot, kTimingSlots> timing{};
    int frameCounter = 0; ///< modulo 4: the current slot

    // Dynamic resolution.
    DynamicResolution controller;
    uint8_t controllerReady = 0;
    float lastFrameMs = 0.0f; ///< newest raw GPU frame time not yet given to the controller

    // Status; its three smoothed times double as the running averages.
    UpscalerStatus status;

    /// The renderer's state, made (with the values above) when it has none. Later calls return the same object.
    static UpscalerState& create(Renderer& renderer);
};
