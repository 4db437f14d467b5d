#pragma once
/// The one record of quality levels and feature switches that the renderers
/// read every frame, with its five quality presets and their names, the
/// graphics-card tier that picks a preset on first start, the reduced copy
/// used on OpenGL ES, and the KELMOR_* environment overrides of single fields.
///
/// A plain copyable value; every function is pure except `withEnvironment`
/// and `readEnvFlag`, which read the process environment. Any thread.

#include <string_view>

struct GraphicsSettings {
    int shadowQuality = 3; ///< 0 none .. 3 best sun shadows
    bool ambientOcclusion = true;
    bool bloom = true;
    int antiAliasing = 2; ///< 0 off, 1 FXAA, 2 TAA
    float brightness = 1.0f; ///< exposure factor
    int effects = 1; ///< 0 low, 1 high
    int giMethod = 2; ///< GI level: 0 none, 1 probes, 2 probes + SSGI, 3 SSGI, 4 voxel GI
    float viewDistance = 1.0f; ///< multiplies draw distances and the LOD bias
    float sharpening = 0.6f; ///< 0..1 after upscaling
    int textureQuality = 2; ///< 0..3
    bool outlines = false;
    bool motionBlur = true;
    bool motionVectors = true;
    bool occlusion = true; ///< GPU occlusion culling
    int upscaler = 0; ///< 0 none, 1 temporal (KSR), 2 FSR 1
    float screenPercentage = 100.0f; ///< render size in percent of the output with an upscaler
    bool frameGeneration = false;
    bool textureStreaming = true;
    int textureBudgetMB = 1536; ///< megabytes, at least 0
    bool farShadows = true;
    bool lightmaps = true;
    int shadowMethod = 0; ///< 0 cascades, 1 virtual shadow maps
    bool rtGI = false;
    bool rtReflections = false;

    /// "Performance Mode", "Low", "Medium", "High", "Epic"; anything else "Custom".
    static const char* qualityName(int preset);
    /// The preset's record; an unknown preset gives the defaults with occlusion off.
    static GraphicsSettings forQuality(int preset);
    /// The reduced copy for OpenGL ES and weak cards.
    static GraphicsSettings weakGpuFallback(const GraphicsSettings& settings);
    /// The settings with the KELMOR_* overrides applied, in their fixed order.
    static GraphicsSettings withEnvironment(GraphicsSettings settings);
    /// Preset 0..3 for a GL_RENDERER text.
    static int qualityForGpu(std::string_view gpuName);
    /// Exactly "0", "off", "OFF" set false; "1", "on", "ON" set true; anything
    /// else (or an unset variable) leaves `field`.
    static void readEnvFlag(const char* name, bool& field);
    /// "Maximum", "Scalable", or the defaults for any other name.
    static GraphicsSettings forScalabilityName(std::string_view name);

    bool operator==(const GraphicsSettings&) const = default;
};
