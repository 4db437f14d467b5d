// Cooked content is not in use yet: no cooked pak is ever mounted.

#include "tools/cook/CookedContent.h"

namespace Cook {

bool cookedContentEnabled() {
    return false;
}

} // namespace Cook
