#include "assets/texture/TextureLoading.h"

#include <atomic>

namespace Textures {

namespace {
std::atomic<bool> skip{false};
}

bool skipLoading() {
    return skip.load(std::memory_order_relaxed);
}

} // namespace Textures
