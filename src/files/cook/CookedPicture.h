#pragma once
/// Cooked textures back to pixels: the decoding of one cooked level (the upload's fallback when the card does not
/// take the stored format, and the picture reader's road to a cooked picture whose source was not shipped). Buffers
/// come from the C allocator; the caller frees them with Picture::free. No shared state: any thread.

#include <cstdint>
#include <string>

namespace Cook {

struct CookedTexture;

/// Level `level` of the texture as RGBA8 pixels; `width` and `height` receive its size. BC4 decodes to grey (red in
/// red, green and blue), BC5 to a normal (red, green, the rebuilt z, 255). Null for a level that does not exist or
/// memory that cannot be had.
unsigned char* decodeCookedLevel(const CookedTexture& texture, int level, int* width, int* height);

/// The same with `channels` (3 or 4) bytes per pixel; null for any other channel count.
unsigned char* decodeCookedPicture(const CookedTexture& texture, int level, int* width, int* height, int channels);

/// Level 0 of the cooked counterpart of `path` with `wantedChannels` channels. Null, silently, when cooked content
/// is off, the path has no counterpart or the counterpart cannot be read.
unsigned char* readCookedPicture(const std::string& path, int* width, int* height, int wantedChannels);

} // namespace Cook
