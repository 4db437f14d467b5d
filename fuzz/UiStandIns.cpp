// Stand-ins for the picture decoder the UI library calls when a picture's header cannot be read: the fuzz targets
// give no pictures, so a decode never succeeds.

#include "files/media/Picture.h"

namespace Picture {

unsigned char* load(const std::string&, int*, int*, int) {
    return nullptr;
}

void free(unsigned char*) {}

} // namespace Picture
