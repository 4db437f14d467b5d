// Fuzz target: the texture container readers and the block decoders.
//
// The input is a whole file for TextureFile::decode and inspect (both the
// DDS and the KTX2 road, three and four channels), and at the same time the
// block data of a small picture for every block decoder, whose size comes
// from the first two bytes.

#include "files/codec/texture/BlockDecode.h"
#include "files/codec/texture/TextureFiles.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TextureFile::Info info = TextureFile::inspect(data, size);
    (void)info;
    for (int channels : {3, 4}) {
        int width = 0, height = 0;
        if (unsigned char* pixels = TextureFile::decode(data, size, &width, &height, channels))
            std::free(pixels);
    }

    if (size < 2)
        return 0;
    const int width = 1 + data[0] % 32;
    const int height = 1 + data[1] % 32;
    const size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (size - 2 >= blocks * 8) {
        Textures::decodeBC1Image(data + 2, width, height, pixels.data());
        Textures::decodeBC4Image(data + 2, width, height, pixels.data());
    }
    if (size - 2 >= blocks * 16) {
        Textures::decodeBC2Image(data + 2, width, height, pixels.data());
        Textures::decodeBC3Image(data + 2, width, height, pixels.data());
        Textures::decodeBC5Image(data + 2, width, height, pixels.data());
        Textures::decodeBC6HImage(data + 2, width, height, pixels.data());
        Textures::decodeBC7Image(data + 2, width, height, pixels.data());
    }
    return 0;
}
