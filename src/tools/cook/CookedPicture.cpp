// Cooked pictures. Cooked content is not in use yet: no cooked root exists,
// so no picture has a cooked counterpart and every read gives null.

#include "tools/cook/CookedPicture.h"

namespace Cook {

unsigned char* readCookedPicture(const std::string& path, int* width, int* height, int wantedChannels) {
    (void)path;
    (void)width;
    (void)height;
    (void)wantedChannels;
    return nullptr;
}

} // namespace Cook
