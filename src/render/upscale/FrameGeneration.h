#pragma once
/// Frame generation: every rendered picture is kept (a ping-pong pair at output size) with a quarter-resolution
/// luma copy, and on request a picture between the two newest is built at a time t, following the motion vectors
/// (or the camera's reprojection where a pixel has none) and, where enabled, an optical flow found by block
/// matching on the lumas. This header holds the passes as functions over GL textures and the upscaler state; the
/// renderer's entry points (`SuperResolution::capturePicture`, `generateFrame`, ...) are in
/// render/renderer/RendererUpscale.h.
///
/// Render thread only, with the context current.

#include <glm/mat4x4.hpp>

#include <cstdint>

struct UpscalerState;

namespace FrameGeneration {

/// Builds "FrameGen Luma", "FrameGen Flow" and "FrameGen Interpolate" into the state; false when one failed.
bool buildPrograms(UpscalerState& state);

/// Keeps the picture in colour attachment 0 of `source` (`width` x `height`, the output size) and its luma.
/// `velocityValid`: motion vectors were drawn for it and no camera cut happened.
void capture(UpscalerState& state, uint32_t source, int width, int height, const glm::mat4& viewProj,
             const glm::mat4& prevViewProj, bool cameraCut, bool velocityValid, uint32_t emptyVao);

/// Two consecutive pictures without a camera cut, and nothing generated since the frame began.
bool canGenerate(const UpscalerState& state);

/// Builds the picture at `t` (clamped to 0..1: 0 the older picture, 1 the newer) into the generated target and
/// returns its framebuffer; 0, drawing nothing, when `canGenerate` is false. `velocity` and `depth` are the
/// renderer's current velocity and depth textures.
uint32_t generate(UpscalerState& state, float t, uint32_t velocity, uint32_t depth, uint32_t emptyVao);

/// The generated picture's colour texture; 0 before the first capture.
uint32_t generatedTexture(const UpscalerState& state);

} // namespace FrameGeneration
