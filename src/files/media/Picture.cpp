// Pictures: bytes in, 8-bit pixels out, and PNG files out.
//
// Three engines decode, and the leading bytes alone choose one of them, so no
// engine is ever tried in vain: "RIFF"…"WEBP" goes to libwebp, a DDS or KTX2
// header goes to the texture-container decoder, and everything else goes to
// stb_image, which tells its own formats apart. Fewer than 12 bytes are no
// picture at all. Every engine allocates its result with malloc, so
// Picture::free serves all of them.
//
// decode never logs: callers decide what a failure means. load is the road of
// files named by content and logs a failure once per path for the whole run
// (the warn-once set below), so a broken file that is asked for every frame
// fills the log with one line, not thousands. A file that cannot be read at
// all is not a broken picture: load then asks for the cooked counterpart and
// logs nothing.
//
// The reason in the warning is stb_image's failure text of the calling thread
// when it has one; that text is per thread and stays from the thread's last
// failing stb_image call, so for a WebP or container failure it may be older
// than the file in question.

#include "files/media/Picture.h"

#include "core/Log.h"
#include "files/codec/texture/TextureContainers.h"
#include "files/cook/CookedPicture.h"
#include "files/pak/Pak.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/decode.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace Picture {

namespace {

constexpr size_t MinimumPictureSize = 12; // bytes: enough to tell every format apart

bool isWebp(const unsigned char* bytes) {
    return std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

unsigned char* decodeWebp(const unsigned char* bytes, size_t size, int* width, int* height, int wantedChannels) {
    if (!WebPGetInfo(bytes, size, width, height) || *width <= 0 || *height <= 0)
        return nullptr;
    // libwebp writes only RGB and RGBA rows; any other count cannot fit the
    // stride, so it fails here rather than after an allocation.
    if (wantedChannels != 3 && wantedChannels != 4)
        return nullptr;
    size_t stride = size_t(*width) * size_t(wantedChannels);
    size_t bufferSize = stride * size_t(*height);
    auto* pixels = static_cast<unsigned char*>(std::malloc(bufferSize));
    if (!pixels)
        return nullptr;
    uint8_t* written = wantedChannels == 3 ? WebPDecodeRGBInto(bytes, size, pixels, bufferSize, int(stride))
                                           : WebPDecodeRGBAInto(bytes, size, pixels, bufferSize, int(stride));
    if (!written) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

/// The paths whose failure was logged. Made on first use and never freed, so
/// it outlives every caller, including those running at exit.
struct WarnOnce {
    std::mutex mutex;
    std::set<std::string> paths;
};

WarnOnce& warnOnce() {
    static WarnOnce* state = new WarnOnce;
    return *state;
}

void warnUnreadable(const std::string& path, bool empty) {
    const char* reason = "not a picture";
    if (empty)
        reason = "the file is empty";
    else if (const char* stbReason = stbi_failure_reason())
        reason = stbReason;
    WarnOnce& state = warnOnce();
    std::lock_guard lock(state.mutex);
    if (state.paths.insert(path).second)
        Log::print(1, "LogAsset", "The picture %s cannot be read (%s)", path.c_str(), reason);
}

} // namespace

unsigned char* decode(const unsigned char* bytes, size_t size, int* width, int* height, int wantedChannels) {
    if (!bytes || size < MinimumPictureSize)
        return nullptr;
    if (isWebp(bytes))
        return decodeWebp(bytes, size, width, height, wantedChannels);
    if (Textures::isContainerFile(bytes, size))
        return Textures::decodeContainer(bytes, size, width, height, wantedChannels);
    // stb_image takes an int length and asserts on a channel count outside
    // 0..4; both are refused here instead.
    if (size > size_t(INT_MAX) || wantedChannels < 0 || wantedChannels > 4)
        return nullptr;
    int channelsInFile = 0;
    return stbi_load_from_memory(bytes, int(size), width, height, &channelsInFile, wantedChannels);
}

unsigned char* load(const std::string& path, int* width, int* height, int wantedChannels) {
    std::string bytes;
    if (!Pak::readFile(path, bytes))
        return Cook::readCookedPicture(path, width, height, wantedChannels);
    auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (unsigned char* pixels = decode(data, bytes.size(), width, height, wantedChannels))
        return pixels;
    warnUnreadable(path, bytes.empty());
    return nullptr;
}

void free(unsigned char* pixels) {
    std::free(pixels);
}

bool writePng(const std::string& path, int width, int height, int channels, const unsigned char* pixels, bool flip) {
    if (!pixels || width <= 0)
        return false;
    if (channels < 1 || channels > 4 || height <= 0)
        return false;
    if (width > INT_MAX / channels) // the writer takes the row stride as an int
        return false;
    stbi_flip_vertically_on_write(flip ? 1 : 0);
    int written = stbi_write_png(path.c_str(), width, height, channels, pixels, width * channels);
    stbi_flip_vertically_on_write(0);
    return written != 0;
}

} // namespace Picture
