#pragma once
/// The reload rule of the AI asset caches: two stamps of a file (Files::stamp)
/// describe the same state when the exists flags, write times and sizes are
/// equal and the content hashes are equal or one of them was not taken.

#include "core/Files.h"

namespace AI {

inline bool sameFileState(const Files::FileStamp& a, const Files::FileStamp& b) {
    return a.exists == b.exists && a.writeTime == b.writeTime && a.size == b.size &&
           (a.contentHash == b.contentHash || a.contentHash == 0 || b.contentHash == 0);
}

} // namespace AI
