#pragma once
/// The project's render settings: the feature switches a project fixes for every machine it runs on, kept in the
/// project file's "Settings" object ("rendering" and "textureCompression"). These two functions only read or change
/// the open project's descriptor in memory; `Projects::save` writes it out. They are the engine's interface for
/// editors and tools; the game's start-up does not call them.
///
/// Main thread (the project layer's thread).

#include "render/renderer/GraphicsSettings.h"

namespace RenderSettings {

/// Rewrites "Settings"."rendering" of the open project's descriptor from `settings`: the seven switches the project
/// owns ("motionVectors", "occlusion", "upscaler", "screenPercentage", "frameGeneration", "textureStreaming",
/// "textureBudgetMB") are written, the five that only lower a machine's choice ("giMethod", "shadowQuality",
/// "lightmaps", "farShadows", "shadowMethod") are carried over as they were, and every other key is dropped.
/// Throws nlohmann's type_error, leaving the descriptor unchanged, when "Settings" is neither null nor an object.
void saveToProject(const GraphicsSettings& settings);

/// `settings` with the open project's section applied. Loosely typed keys of the wrong type are skipped; a strictly
/// typed key of the wrong type throws nlohmann's type_error (302) before anything changed, the texture compression
/// switch included. A boolean "textureCompression" is passed to `Textures::setCompression`.
GraphicsSettings withProjectSettings(GraphicsSettings settings);

} // namespace RenderSettings
