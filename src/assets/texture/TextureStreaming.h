#pragma once
/// Texture streaming: every texture made by Textures::upload or
/// Textures::uploadLevels keeps its whole mip chain in memory here, and only
/// the levels its on-screen size and the memory budget allow live on the
/// card. The card always holds a suffix of the chain: chain levels r..n−1
/// are the GL texture's levels 0..n−1−r, r being the resident level.
///
/// Each frame the renderer requests the textures it draws with their
/// on-screen size and then runs `update`, which moves textures toward their
/// targets within an upload allowance; a top level too large for one frame
/// goes up in bands of rows while the texture samples from the level below.
///
/// Everything runs on the thread that owns the GL context; nothing is
/// locked. Records are keyed by GL texture name and keep their address while
/// in the registry.

#include "files/codec/texture/TextureLevel.h"

#include <cstdint>
#include <string>

/// One streamed texture.
struct StreamedTexture {
    TextureChain levels; ///< the whole chain, level 0 the largest
    uint32_t internalFormat = 0x8058; ///< GL internal format of every level; GL_RGBA8 until set
    bool compressed = false; ///< the levels hold 4×4 blocks
    int residentLevel = -1; ///< first chain level on the card; −1 only for an empty chain
    int targetLevel = 0; ///< first chain level the last update wanted
    float wantedSize = 0.0f; ///< pixels: the largest request of this and the last window
    float currentWindowMax = 0.0f; ///< pixels
    float previousWindowMax = 0.0f; ///< pixels
    uint32_t windowStart = 0; ///< streaming frame the current window began
    uint32_t lastRequestFrame = 0; ///< streaming frame of the last request
    bool requested = false; ///< a renderer asked for it at least once
    int rowInFlight = -1; ///< next row of the resident top level to upload, −1 for none
};

namespace TextureStreaming {

/// Figures of the last update (resident bytes kept current at all times).
struct Stats {
    uint32_t textures = 0; ///< records in the registry
    int compressed = 0; ///< records with block-compressed levels
    int reduced = 0; ///< records holding fewer levels than their chain
    uint64_t residentBytes = 0; ///< bytes of all levels on the card
    uint64_t wholeBytes = 0; ///< bytes of all levels of all chains
    uint64_t askedBytes = 0; ///< bytes the targets would take before the budget
    uint64_t budgetBytes = 0; ///< the budget in force, 0 for none
    uint64_t allLevelBytes = 0; ///< the same sum as wholeBytes
    uint64_t floorBytes = 0; ///< bytes of the 6 smallest levels of every chain
    int uploads = 0; ///< chain and row uploads of the last update
    double updateMilliseconds = 0.0;
};

/// Bytes of the record's levels from `level` down (level taken as at least
/// 0; 0 when beyond the chain).
uint64_t bytesFrom(const StreamedTexture& record, int level);

/// Specifies the texture's storage from chain level `first` (clamped to the
/// chain) down to 1×1. With `deferTop` (and a level below), the top level is
/// specified without data and hidden by GL_TEXTURE_BASE_LEVEL 1 until
/// uploadTopRows has sent all its rows. Restores the caller's 2D binding.
/// The caller adjusts the resident bytes.
void uploadChain(uint32_t texture, StreamedTexture& record, int first, bool deferTop);

/// Sends the next bands of rows of a deferred top level within `allowance`
/// bytes (at least one band); returns the bytes sent.
uint64_t uploadTopRows(uint32_t texture, StreamedTexture& record, uint64_t allowance);

/// The renderer asks for a texture at `size` pixels on screen; names without
/// a record, 0 and sizes ≤ 0 are ignored.
void request(uint32_t texture, float size);

/// Drops the record (its resident bytes leave the total).
void forget(uint32_t texture);

int residentLevel(uint32_t texture); ///< −1 without a record
size_t levelCount(uint32_t texture); ///< 0 without a record
uint64_t residentBytes(uint32_t texture);
bool isCompressed(uint32_t texture);
const Stats& stats();

/// "Textures: 3 (1 BC1/BC3), 1.3 MB on the card of 1.3 MB whole, budget
/// none; 0 hold fewer levels; asked for 1.3 MB; 0 uploads, 0.01 ms".
std::string summary();

/// Removes every record and zeroes the statistics (GL textures and the frame
/// number stay).
void clear();

/// The once-a-frame step: targets from requests, the budget (MiB, ≤ 0 for
/// none) and streaming on or off, then uploads within `allowanceMiB`
/// (at least 1).
void update(bool enabled, int budgetMiB, int allowanceMiB);

/// The streaming frame number: 1 at start, +1 at every update.
uint32_t frameNumber();

/// Takes over the record of a texture just uploaded, replacing (and
/// un-counting) any record the name had; adds its resident bytes.
void adopt(uint32_t texture, StreamedTexture record);

} // namespace TextureStreaming
