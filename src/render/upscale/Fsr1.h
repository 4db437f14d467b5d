#pragma once
/// FSR 1, the spatial upscaler that runs last on the finished (tone-mapped, anti-aliased) picture: EASU enlarges
/// it to the output size along its edges, RCAS sharpens it. This header holds the two passes as functions over GL
/// textures and targets; `FSR1::apply` (render/renderer/RendererUpscale.h) runs them for the renderer.
///
/// Render thread only, with the context current.

#include <cstdint>

class Framebuffer;
class Shader;

namespace FSR1 {

/// The fragment stages of "FSR1 EASU" and "FSR1 RCAS", without the version line.
extern const char* const kEasuFragment;
extern const char* const kRcasFragment;

/// The RCAS strength for the render settings' sharpening (0..1): 2^-(1 - 0.6 sharpening), stops clamped to 0..1.
float sharpnessFor(float sharpening);

/// Draws EASU: `input` (`inputWidth` x `inputHeight` pixels) enlarged into `target`, whose size is the output size.
void drawEasu(Shader& program, uint32_t input, int inputWidth, int inputHeight, Framebuffer& target, uint32_t emptyVao);
/// Draws RCAS of `input` (the size of `target`) into `target` with the given strength (1 the sharpest).
void drawRcas(Shader& program, uint32_t input, float sharpness, Framebuffer& target, uint32_t emptyVao);

} // namespace FSR1

namespace Upscale {

/// The full-screen triangle every upscaler pass draws with (vertex i at ((i << 1) & 2, i & 2), depth on the far
/// plane), without the version line. Writes `vUV`.
extern const char* const kFullscreenVertex;
/// "#version 410 core\n".
extern const char* const kGlslVersion;

/// Draws the full-screen triangle with the bound program into the bound framebuffer.
void drawFullscreenTriangle(uint32_t emptyVao);

} // namespace Upscale
