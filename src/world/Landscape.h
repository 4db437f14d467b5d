#pragma once
/// The landscape's stored forms and chunk sizes: the Base64 codecs of its heights and paint weights, the chunk
/// size picked for a resolution, and the hooks through which the scene's entity object reaches them. The
/// `LandscapeComponent` record is the scene's (scene/LandscapeComponents.h); its chunk list, hole count and layer
/// count are defined here. Called on the thread that owns the landscape's scene; `chunkQuadsFor` on any thread.

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct LandscapeComponent;
struct SceneHooks;

namespace Landscape {

/// Quads per side of one render chunk for a resolution: the first of the preferred sizes that divides
/// resolution − 1 into at most 64 chunks a side; else one chunk (resolution − 1, at least 1).
int chunkQuadsFor(int resolution);

/// Base64 (standard alphabet, "=" padded) of bytes, and back: characters outside the alphabet are skipped, every
/// eight bits gathered make a byte, bits left over are dropped. `limit` stops decoding after that many bytes.
std::string base64Encode(const std::uint8_t* bytes, std::size_t count);
std::vector<std::uint8_t> base64Decode(const std::string& text, std::size_t limit = SIZE_MAX);

/// The heights as Base64 of unsigned 16-bit little-endian steps between the smallest and largest sample (given
/// back); an empty list gives the empty text and both bounds 0.
std::string encodeHeights(const LandscapeComponent& landscape, float& heightMin, float& heightMax);
/// `weights` as Base64; `weights2` as Base64, or the empty text when it is empty or all zero.
std::string encodeWeights(const LandscapeComponent& landscape);
std::string encodeWeights2(const LandscapeComponent& landscape);

/// resolution² heights, all 0, then as many as the text holds set from its steps; then resizes the chunk list.
void decodeHeights(LandscapeComponent& landscape, const std::string& text, float heightMin, float heightMax);
/// `weights` from the text, cut or filled with zeros to 4 · resolution² bytes; marks the change.
void decodeWeights(LandscapeComponent& landscape, const std::string& text);
/// `weights2` likewise, except that an empty text empties it; marks the change.
void decodeWeights2(LandscapeComponent& landscape, const std::string& text);

/// Splits a texture reference "path#rect=x,y,w,h" (the last "#rect=" and four numbers after it) into the path and
/// the rectangle; false, with both left as they were, when there is no such suffix.
bool splitTextureRect(const std::string& text, std::string& path, glm::vec4& rect);

/// Puts the functions above into the scene's landscape hooks. Start-up, before any level is read.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Landscape

namespace Trees {
/// Frees the procedural tree species and their meshes (none are grown yet: nothing to free).
void releaseAll();
} // namespace Trees
