#pragma once
/// The program's one entry for turning picture bytes into 8-bit pixels and
/// for writing pixels as a PNG file.
///
/// Pixel buffers are 8 bits per channel, rows top to bottom, each row exactly
/// width × channels bytes with no padding; 1 channel is grey, 2 grey and
/// alpha, 3 red, green, blue, 4 red, green, blue, alpha. A returned buffer
/// belongs to the caller, who releases it with Picture::free.
///
/// decode and load may run on any thread at once. writePng may run on any
/// thread, but writes with different flip flags must not overlap (the flip
/// setting of the PNG writer is process-wide).

#include <cstddef>
#include <string>

namespace Picture {

/// Decodes picture bytes, choosing the decoder by the leading bytes (never by
/// a name): WebP, a DDS or KTX2 texture container, else PNG, JPEG, TGA, BMP,
/// HDR, GIF, PSD, PIC or PNM. Sets `width` and `height` (pixels; meaningless
/// after a failure). WebP serves only 3 and 4 wanted channels. Null on any
/// failure; never logs.
unsigned char* decode(const unsigned char* bytes, size_t size, int* width, int* height, int wantedChannels);

/// Reads the file at `path` (UTF-8; pak archives first, then the loose file)
/// and decodes it. A file that cannot be read gives its cooked counterpart, if
/// any, silently. A file that does not decode gives null and a warning under
/// "LogAsset", at most once per path for the whole run.
unsigned char* load(const std::string& path, int* width, int* height, int wantedChannels);

/// Releases a buffer from decode or load. Null does nothing.
void free(unsigned char* pixels);

/// Writes `pixels` (width × height, `channels` 1..4) as a PNG file at `path`
/// (UTF-8; the folder must exist). With `flip` the last row of the buffer
/// becomes the first row of the file. False on a bad argument or a failed
/// write; never logs.
bool writePng(const std::string& path, int width, int height, int channels, const unsigned char* pixels, bool flip);

} // namespace Picture
