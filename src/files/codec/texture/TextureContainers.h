#pragma once
/// The texture-container files (DDS and KTX2) as the picture functions see
/// them: a test of the leading bytes and a decoder to 8-bit pixels. Both may
/// be called from any thread at once; they keep no shared state.

#include <cstddef>

namespace Textures {

/// True when `bytes` hold at least 128 bytes beginning with "DDS ", or at
/// least 80 bytes beginning with the 12-byte KTX2 identifier (each minimum is
/// the size of that format's header). False for null bytes and everything
/// else. Reads nothing beyond those leading bytes.
bool isContainerFile(const unsigned char* bytes, size_t size);

/// Decodes the picture of a DDS or KTX2 file into 8-bit pixels with
/// `wantedChannels` channels (3 or 4; other counts are refused), rows top to bottom, in a buffer from malloc that
/// the caller releases with Picture::free; sets `width` and `height` (pixels).
/// Null when the file cannot be decoded; TextureFile::lastError then tells
/// why.
unsigned char* decodeContainer(const unsigned char* bytes, size_t size, int* width, int* height, int wantedChannels);

} // namespace Textures
