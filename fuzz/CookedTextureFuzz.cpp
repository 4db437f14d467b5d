// Fuzz target: cooked textures (.ktex). The input is a whole file for the reader; every level it accepts is then
// decoded to pixels with three and four channels, so a level the reader lets through can never send a block decoder
// past its data.

#include "files/cook/CookedPicture.h"
#include "files/cook/TextureFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Cook::CookedTexture texture;
    if (!Cook::readCookedTexture(data, size, texture))
        return 0;
    for (size_t level = 0; level < texture.levels.size(); ++level)
        for (int channels : {3, 4}) {
            int width = 0, height = 0;
            if (unsigned char* pixels = Cook::decodeCookedPicture(texture, int(level), &width, &height, channels))
                std::free(pixels);
        }
    return 0;
}
