#pragma once
/// What the engine's upscalers share: the process-wide tunables (`SuperResolution::Settings`, read and written by
/// the console variables), the quality modes and their screen percentages, the pending request through which
/// scripts ask for another upscaler, screen percentage or frame-generation switch, the status record with its
/// one-line text, and the dynamic-resolution controller that follows the GPU time of the frame.
///
/// The per-renderer GPU state lives in `UpscalerState`; the per-frame steps that need the renderer
/// (`beginFrame`, `endFrame`, the passes) are declared in render/renderer/RendererUpscale.h.
///
/// Threads: `postRequest` and `takeRequest` share a mutex and may be called from any thread; everything else is
/// for the main (render) thread, without locks.

#include <cstdint>
#include <string>

namespace Console {
class Registry;
}

/// The status of the upscaler as the renderer last ran it.
struct UpscalerStatus {
    int upscaler = 0; ///< 0 none, 1 KSR, 2 FSR 1: the upscaler actually running
    float screenPercentage = 100.0f;
    int renderWidth = 0;
    int renderHeight = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    bool compute = false; ///< KSR ran its compute variant
    float upscaleMs = 0.0f; ///< smoothed GPU time of the KSR passes
    float frameMs = 0.0f; ///< smoothed GPU time of the whole frame
    bool frameGenerationActive = false;
    std::string frameGenerationText; ///< why frame generation does not run; empty while it runs
    float generatedMs = 0.0f; ///< smoothed GPU time of one generated frame
    float latencyMs = 0.0f;
    float renderedFps = 0.0f;
    float shownFps = 0.0f;
};

namespace SuperResolution {

/// The process-wide upscaler tunables.
struct Settings {
    float historySamples = 16.0f; ///< most samples a still pixel's history counts (KSR)
    float varianceClip = 1.25f; ///< width of KSR's colour box, standard deviations
    float antiGhosting = 1.0f; ///< how much of a pulled history KSR forgets, 0..1
    float reactive = 1.0f; ///< strength of KSR's reactive mask, 0..1; 0 also stops the opaque copy
    float sharpness = -1.0f; ///< sharpening after KSR, 0..1; below 0: from the render settings
    bool compute = true; ///< KSR accumulation as a compute shader where available
    bool dynamicResolution = false; ///< the screen percentage follows the GPU time
    float budgetMs = 16.6f; ///< GPU frame time to keep under, milliseconds
    float minPercent = 50.0f; ///< smallest screen percentage of dynamic resolution
    float maxPercent = 100.0f; ///< largest screen percentage of dynamic resolution
    bool opticalFlow = true; ///< frame generation refines motion by block matching
    int flowSearch = 6; ///< optical-flow search radius, quarter-resolution pixels
    bool pacing = true; ///< frame-generation pacing without V-Sync
    int minRefresh = 90; ///< least monitor refresh (Hz) for frame generation with V-Sync
    int swapInterval = 1; ///< the window's swap interval: 0 off, 1 V-Sync, -1 adaptive
};

/// A script's request; negative fields (a screen percentage of 0 or less) leave their setting unchanged.
struct Request {
    int upscaler = -1; ///< 0 off, 1 KSR, 2 FSR 1
    float screenPercentage = -1.0f;
    int frameGeneration = -1; ///< 0 off, anything else on
};

/// The process-wide tunables.
Settings& settings();

/// The quality mode's screen percentage: 100, 67, 58, 50, 33 for modes 0..4; 100 for any other mode.
float modePercent(int mode);
/// The first mode 0..4 whose percentage lies within 0.5 of `percent`, else 5 (custom).
int modeForPercent(float percent);
/// "Native AA", "Quality", "Balanced", "Performance", "Ultra Performance"; "Custom" for anything else.
const char* modeName(int mode);
/// "Kelmor Super Resolution" for 1, "FSR 1" for 2, "" otherwise.
const char* upscalerName(int upscaler);
/// A mode from its name, ignoring white space, '_', '-' and letter case. False leaves `mode` untouched.
bool parseMode(const std::string& text, uint8_t& mode);

/// Stores the request's meaningful fields as pending (over those of an earlier request not yet taken). Any thread.
void postRequest(const Request& request);
/// Takes the pending request, if any, and resets it. Any thread.
bool takeRequest(Request& out);

/// The status of the renderer that last ended a frame.
UpscalerStatus& lastStatus();
/// The status as one or two lines of text (at most 639 characters).
std::string statusText(const UpscalerStatus& status);

/// The swap interval the display code gave the window.
void setSwapInterval(int interval);
int swapInterval();

/// Registers the fourteen console variables of the tunables, in their fixed order.
void registerConsole(Console::Registry& registry);

/// A running average step: `sample` when `average` is 0 or less, else average + k (sample - average).
float smooth(float average, float sample, float k);

} // namespace SuperResolution

/// The dynamic-resolution controller: the screen percentage that keeps the GPU frame time under the budget.
struct DynamicResolution {
    float percent = 100.0f; ///< the screen percentage it last chose
    int framesSinceChange = 1000; ///< samples since the last change
    float smoothedMs = 0.0f; ///< smoothed GPU frame time, milliseconds
    int minInterval = 12; ///< samples between two changes

    /// One step with the frame's GPU time; true when `percent` changed.
    bool update(float gpuMs, const SuperResolution::Settings& settings);
};
