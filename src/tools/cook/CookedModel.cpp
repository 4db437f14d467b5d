// Cooked models. Cooked content is not in use yet (see CookedContent.h), so
// no model has a cooked counterpart and the source is always read.

#include "tools/cook/CookedModel.h"

namespace Cook {

bool loadCookedModel(ModelAsset&, const std::string&, float) {
    return false;
}

} // namespace Cook
