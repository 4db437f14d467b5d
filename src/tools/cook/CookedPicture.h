#pragma once
/// The cooked counterpart of a picture: when cooked content is in use, the
/// ".ktex" file under the cooked root that stands for a source picture. Any
/// thread may call it.

#include <string>

namespace Cook {

/// The first level of the cooked counterpart of `path` as 8-bit pixels with
/// `wantedChannels` channels, in a buffer from malloc that the caller releases
/// with Picture::free; sets `width` and `height` (pixels). Null when cooked
/// content is not in use, the path has no cooked counterpart, or it does not
/// read.
unsigned char* readCookedPicture(const std::string& path, int* width, int* height, int wantedChannels);

} // namespace Cook
