#pragma once
/// Pictures by path as GL textures: `loadFile` turns a content path into a
/// texture once per process (per colour space and alpha-test cutoff) and
/// hands out the same texture afterwards, recording the picture's average
/// colour for Textures::averageColor; `listProjectTextures` lists the
/// pictures of the project's texture folder.
///
/// GL thread only: the caches (TextureCache.h) are not locked. Textures
/// handed out stay valid until Materials::clear.

#include <cstdint>
#include <string>
#include <vector>

namespace Textures {

/// The texture of the picture at `path` (resolved against the content root;
/// the cooked counterpart first), 0 for an empty path or a picture that does
/// not load. Cached under the key path + "|s" (sRGB) or "|l" (linear), plus
/// for an alpha-tested request "m" and the cutoff in thousandths, rounded
/// (tex/leaf.png|sm500); a failure is remembered until Materials::clear.
uint32_t loadFile(const std::string& path, bool srgb, bool alphaTested, float alphaCutoff);

/// The pictures (.png, .jpg, .jpeg, .tga) directly in the project's texture
/// folder (Content/Textures, else Textures, under the content root) as
/// content-relative paths with "/" separators, sorted by byte; companion maps
/// (names ending in "_normal", "_n" or "_orm") are left out.
std::vector<std::string> listProjectTextures();

} // namespace Textures
