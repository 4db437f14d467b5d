#pragma once
/// The process-wide texture tables beside the material library:
/// - capture targets, the GL textures the scene-capture pass renders into,
///   one per target name;
/// - the file-texture cache (key → GL texture) that Textures::loadFile fills;
/// - the average linear colour of every image Textures::loadFile loaded;
/// - the image cache: small CPU copies of images as square grids of linear
///   colours, for the landscape.
/// Plus `uploadPixels`, the entry by which model import and the character
/// maker upload raw pixels.
///
/// No locks: GL work runs on the GL thread, and writers and readers of the
/// maps must not overlap. Pointers from loadImageCached stay valid until
/// `clearCaches`, which the material library's clear calls at shutdown.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Textures {

/// A linear RGB colour.
struct LinearColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};

struct CaptureTarget {
    uint32_t texture = 0; ///< GL texture, 0 = not created
    int width = 0; ///< pixels
    int height = 0; ///< pixels
};

/// The target's texture, created or given new storage when the size (each
/// side clamped to 1..4096) changed; the id never changes. Fresh storage
/// holds the byte 40 in every channel until a capture is rendered into it.
uint32_t captureTarget(const std::string& name, int width, int height);
/// 0 when there is no such target.
uint32_t captureTexture(const std::string& name);
/// Pixels; (0, 0) when there is no such target.
void captureSize(const std::string& name, int& width, int& height);
/// Reads one pixel of level 0 at (u, v) in 0..1 (clamped to the edges; row 0
/// is the texture's first row) as RGBA in 0..1. False without the target.
bool readCapturePixel(const std::string& name, float u, float v, float destination[4]);

/// The average colour of an image Textures::loadFile loaded, each component
/// at least 0.001; (1, 1, 1) for a path never loaded.
LinearColor averageColor(const std::string& path);

/// The image at `path` box-filtered into size × size linear colours, row
/// major, first image row first; null for an empty path, a size ≤ 0 or an
/// image that does not load (remembered until the clear).
const std::vector<LinearColor>* loadImageCached(const std::string& path, int size);

/// Textures::upload with the same arguments.
uint32_t uploadPixels(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff);

/// The file-texture cache and the average-colour map, for Textures::loadFile.
std::map<std::string, uint32_t>& fileTextureCache();
std::map<std::string, LinearColor>& averageColors();

/// Deletes every capture texture and every cached file texture (streaming
/// record, sampling registry, GL texture, in that order) and empties the
/// four tables. GL thread, with the context current.
void clearCaches();

} // namespace Textures
