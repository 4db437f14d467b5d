// The picture functions' view of the texture containers: the work is done by
// TextureFile (TextureFiles.cpp); this keeps the two entry points that the
// picture reader calls.

#include "files/codec/texture/TextureContainers.h"

#include "files/codec/texture/TextureFiles.h"

namespace Textures {

bool isContainerFile(const unsigned char* bytes, size_t size) {
    return TextureFile::isContainer(bytes, size);
}

unsigned char* decodeContainer(const unsigned char* bytes, size_t size, int* width, int* height, int wantedChannels) {
    return TextureFile::decode(bytes, size, width, height, wantedChannels);
}

} // namespace Textures
