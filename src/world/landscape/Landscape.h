#pragma once
/// The landscape code's base: the stored forms of a landscape's grid (Base64 heights, weights and their coders),
/// the chunk layout and the counts the scene's files need, and texture references with a "#rect=" suffix. The
/// `LandscapeComponent` record and its read-only queries are the scene's (scene/LandscapeComponents.h); the edits
/// (LandscapeEdits.h), edit layers (LandscapeLayers.h), look (LandscapeLook.h) and chunk meshes
/// (chunks/LandscapeChunks.h) build on this.
///
/// Called on the thread that owns the landscape's scene; the pure text functions (`chunkQuadsFor`, Base64,
/// texture references) on any thread.

#include <nlohmann/json_fwd.hpp>

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct LandscapeComponent;
struct SceneHooks;

namespace Landscape {

/// The largest resolution a stored landscape may have (the scene's reader refuses larger ones).
constexpr int kMaxResolution = 8193;

/// The most samples a grid read from a file may have beyond what its data holds (1025 x 1025): a flat landscape
/// up to that size needs no height text, a larger one is refused unless its text holds every sample. The same holds
/// for the arrays of an edit layer and the distant grid of a streamed landscape.
constexpr std::size_t kMostUnbackedSamples = std::size_t(1025) * 1025;

/// The most bytes that the grids of one level's landscapes may take once read (1 GiB): heights, weights, holes,
/// edit-layer arrays and distant grids together. A level asking for more is refused before any actor is made.
constexpr std::uint64_t kLevelGridBudget = std::uint64_t(1) << 30;

/// Throws the JSON library's out-of-range error 406 ("<what> of a landscape of resolution R: the data holds H of
/// its N samples") when `held` < `wanted` and `wanted` exceeds `kMostUnbackedSamples`.
void requireBacked(std::size_t held, std::size_t wanted, const char* what, long long resolution);

/// The bytes the landscapes of a level document would take once read: per actor its "landscape" grids (heights and
/// weights; holes and weights2 when present), the arrays of its edit layers ("landscapeLayers") and its distant grid
/// ("landscapeStream"). Reads only what sizes them and never throws; values of the wrong type count as absent.
std::uint64_t levelGridBytes(const nlohmann::json& document);

/// Throws the JSON library's out-of-range error 406 when `levelGridBytes` of the document exceeds
/// `kLevelGridBudget`: "the level's landscapes would take N MiB, above the budget of 1024 MiB".
void checkLevelGridBudget(const nlohmann::json& document);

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

/// Chunks a side: (resolution − 1) / chunkQuads, 0 for a grid without cells.
int chunksPerSide(const LandscapeComponent& landscape);
/// Lays the chunk list out for the landscape's resolution and chunk size (new entries empty, surplus meshes
/// released), flags every chunk for rebuild, raises the change count and marks the weight textures. Must run on
/// the thread that owns the GL context when meshes may be released.
void resizeChunks(LandscapeComponent& landscape);
/// The number of cut-out cells (non-zero bytes of the hole mask).
std::size_t holeCount(const LandscapeComponent& landscape);
/// The paint layers in use, 4 to 8: the highest of layers 5..8 with a texture, raised by the highest channel of
/// `weights2` that holds paint (that part cached with the change count and the list's length).
int layerCount(const LandscapeComponent& landscape);

/// Splits a texture reference "path#rect=x,y,w,h" at its last "#rect=" into the path and the rectangle (the four
/// numbers read like "%f": blanks may lead a number, a comma must follow it directly, text after the fourth is
/// ignored; numbers that are not finite fail). False, with both outputs left as they were, when there is no such
/// suffix.
bool splitTextureRect(const std::string& text, std::string& path, glm::vec4& rect);
/// The path of a reference: the text before a valid suffix, or the whole reference.
std::string texturePath(const std::string& reference);
/// The reference of tile (column, row) of a count x count grid over the image at `path`: the path with
/// "#rect=x,y,k,k" (k = 1 / count, numbers as "%.9g"); the path itself when count < 1 or the path is empty.
std::string tileTextureRef(const std::string& path, int column, int row, int count);

/// Puts the landscape's codecs, chunk layout and counts into the scene's landscape hooks. Start-up, before any
/// level is read.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Landscape
