#pragma once
/// The upscalers' services that need the OpenGL renderer: the per-frame bookkeeping at the start and end of
/// every frame (GPU timing, script requests, dynamic resolution, the status), the KSR and FSR 1 passes, frame
/// generation and the texture streaming requests of a frame. The renderer calls them at fixed points of
/// `Renderer::render`; tools and presentation loops call the rest.
///
/// Render thread only, with the renderer's context current.

#include "render/upscale/SuperResolution.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

class Renderer;
struct Camera;
struct GraphicsSettings;

namespace SuperResolution {

/// Applies a request's meaningful fields to render settings (KSR also selects temporal anti-aliasing).
void applyRequest(const Request& request, GraphicsSettings& settings);

/// Start of a frame, before the renderer decides its render size: reads the timestamps of four frames ago, takes a
/// script request, steps dynamic resolution and writes timestamp 0.
void beginFrame(Renderer& renderer);
/// End of a frame: writes timestamp 1 and refreshes the status (the renderer's and `lastStatus`).
void endFrame(Renderer& renderer);
/// Writes timestamp `index` (0..5) of the current slot; nothing without a state or timestamp queries.
void markTimestamp(Renderer& renderer, int index);
/// For a presentation loop: its figures, or the reason why it does not generate frames (empty while it does).
void setFrameGenerationStatus(Renderer& renderer, float renderedFps, float shownFps, float latencyMs,
                              const std::string& reason);
/// The renderer's own status; a default record when it has no state.
const UpscalerStatus& statusOf(const Renderer& renderer);
/// Releases the renderer's state and every GL object in it; the next use starts afresh. Nothing without a state.
void release(Renderer& renderer);

/// True when timestamp queries can be written on the current context.
bool timestampsAvailable();

/// Builds the seven programs of the state (KSR and frame generation); true when the six graphics programs built
/// (the compute accumulation does not count).
bool buildPrograms(Renderer& renderer);
/// Copies the opaque lit picture for KSR's reactive mask; the lighting pass calls it before see-through draws.
void captureOpaque(Renderer& renderer);
/// Runs KSR in the temporal anti-aliasing slot and returns the texture of the output-size result. `viewProj` is
/// the frame's view-projection without jitter. 0 when the programs could not be built.
uint32_t resolve(Renderer& renderer, const glm::mat4& viewProj, bool orthographic);
/// KSR's prepare target texture when KSR ran this frame, else 0 (for debug views).
uint32_t prepareTexture(const Renderer& renderer);

/// Keeps the frame's finished picture (the presented framebuffer) for frame generation.
void capturePicture(Renderer& renderer, const glm::mat4& viewProj, const glm::mat4& prevViewProj, bool cameraCut);
/// A state, the `frameGeneration` setting on, two consecutive captures and nothing generated this frame.
bool canGenerateFrame(const Renderer& renderer);
/// Builds the picture at `t` between the two newest captures; its framebuffer, or 0 when refused.
uint32_t generateFrame(Renderer& renderer, float t);
/// The generated picture's colour texture; 0 when there is none.
uint32_t generatedFrameTexture(const Renderer& renderer);

} // namespace SuperResolution

struct Material;

namespace FSR1 {

/// Upscales (EASU, when the post size differs from the output size) and sharpens (RCAS, when the sharpening
/// setting exceeds 0.001 and the target exists) the finished picture `picture`; the result becomes the presented
/// picture. Called by the frame only while FSR 1 is the upscaler in use.
void apply(Renderer& renderer, uint32_t picture);

} // namespace FSR1

namespace TextureStreaming {

/// Pixels to ask for each map of `material` on an object with the world bounding sphere (`centre`, `radius`)
/// seen by `camera` in an output `outputHeight` pixels tall.
float requestedPixels(const Material& material, const Camera& camera, int outputHeight, glm::vec3 centre, float radius);

/// Asks texture streaming for every texture of the frame's draw list that is in view or hidden by occlusion,
/// at twice its on-screen height in pixels divided by its repeats across the object, and for those of the visible
/// instanced clusters alike; a landscape piece asks for its colour map and layer textures at full resolution.
void requestForFrame(Renderer& renderer, const Camera& camera);

} // namespace TextureStreaming
