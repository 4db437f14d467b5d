// Localised texts. No String Table can be loaded yet: every lookup misses and takes its fallback or key.

#include "files/loc/Loc.h"

namespace Loc {

std::string text(const std::string& key, const std::string& fallback) {
    return fallback.empty() ? key : fallback;
}

std::uint64_t stringTableCount() {
    return 0;
}

} // namespace Loc
