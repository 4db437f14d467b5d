// Texture containers. The leading-byte test is complete; the DDS and KTX2
// decoders themselves are not written yet, so every decode reports failure
// (null) until they are.

#include "render/TextureContainers.h"

#include <cstring>

namespace Textures {

namespace {

constexpr unsigned char DdsMagic[4] = {0x44, 0x44, 0x53, 0x20}; // "DDS "
constexpr size_t DdsHeaderSize = 128; // bytes: magic + header record
constexpr unsigned char Ktx2Identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t Ktx2HeaderSize = 80; // bytes: identifier + header + index

} // namespace

bool isContainerFile(const unsigned char* bytes, size_t size) {
    if (!bytes)
        return false;
    if (size >= DdsHeaderSize && std::memcmp(bytes, DdsMagic, sizeof DdsMagic) == 0)
        return true;
    return size >= Ktx2HeaderSize && std::memcmp(bytes, Ktx2Identifier, sizeof Ktx2Identifier) == 0;
}

unsigned char* decodeContainer(const unsigned char* bytes, size_t size, int* width, int* height, int wantedChannels) {
    (void)bytes;
    (void)size;
    (void)width;
    (void)height;
    (void)wantedChannels;
    return nullptr;
}

} // namespace Textures
